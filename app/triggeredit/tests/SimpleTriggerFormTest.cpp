/*
 * Checks the form layouts that SimpleFormLayoutFor derives from a type name and a bus list, and
 * the position arithmetic of ContainerScrollPosition. The layout tests use small fake bus lists
 * and compare field names, options and labels. One of them loads language overrides and has to
 * clear them again, since they apply to the module and not to a single layout.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/testkit/TempFolder.h"
#include "platform/ui/Resources.h"
#include "trigger/tests/TriggerTestSupport.h"
#include "triggeredit/ContainerDlg.h"
#include "triggeredit/SimpleTriggerForm.h"

namespace {

std::vector<CString> FieldNames(const SimpleFormLayout& layout)
{
    std::vector<CString> names;
    for (const SimpleFormField& field : layout.fields)
        names.push_back(field.name);
    return names;
}

TEST(SimpleTriggerForm, EachTypeAsksForTheValuesItsCompileReads)
{
    const FakeBusList buses{{"D", Channels({0, 1, 2, 3})}, {"C", Channels({8})}};
    struct Case {
        const char* type;
        std::vector<CString> names;
    };
    // The order of the names counts as well, since whole vectors are compared. "negedge" in lower
    // case is still recognised, and an unknown type gives an empty form instead of an error.
    const Case cases[] = {
        {"Immediately", {}},
        {"External", {}},
        {"Posedge", {"Select1"}},
        {"negedge", {"Select1"}},
        {"Data", {"Select1", "Select2", "Text1"}},
        {"DataQueue", {"Select1", "Text12"}},
        {"PosedgePtn", {"Select1", "Select3", "Text1"}},
        {"DataWidth", {"Select1", "Select2", "Select3", "Text1", "Text2"}},
        {"Fdelay", {"Select1", "Select2", "Text1", "Text2"}},
        {"DataCount", {"Select1", "Text1", "Text2"}},
        {"Nonsense", {}},
    };
    for (const Case& c : cases) {
        const SimpleFormLayout layout = SimpleFormLayoutFor(c.type, buses);
        EXPECT_EQ(FieldNames(layout), c.names) << c.type;
    }
    // Edges choose one channel: a one-channel bus or a channel of a wider one; the others a bus.
    const SimpleFormLayout edge = SimpleFormLayoutFor("Posedge", buses);
    // The number in brackets is the position within the bus. C has a single channel, so it appears
    // under its plain name although that channel is number 8.
    EXPECT_EQ(edge.fields[0].options, (std::vector<CString>{"D[0]", "D[1]", "D[2]", "D[3]", "C"}));
    const SimpleFormLayout data = SimpleFormLayoutFor("Data", buses);
    EXPECT_EQ(data.fields[0].options, (std::vector<CString>{"D", "C"}));
    EXPECT_EQ(data.fields[0].label, "总线:");
    EXPECT_EQ(SimpleFormLayoutFor("Bdelay", buses).fields[1].options, (std::vector<CString>{"ns", "us", "ms", "s"}));
}

// The title and labels are the string table's, so the language file in force translates them.
TEST(SimpleTriggerForm, TitleAndLabelsAreInTheLanguageInForce)
{
    const FakeBusList buses{{"D", Channels({0, 1, 2, 3})}};
    const SimpleFormLayout chinese = SimpleFormLayoutFor("DataCount", buses);
    EXPECT_EQ(chinese.title, "数据次数：数值出现指定次数时触发");
    EXPECT_EQ(chinese.fields[2].label, "次数:");

    vyn::testkit::TempFolder folder;
    // The two ids are those of the title and of the third field's label; no other text is
    // overridden.
    std::ofstream(folder / "English.lang") << "[strings]\n62195=Data count\n62204=Count:\n";
    CString error;
    ASSERT_TRUE(vyn::ui::LoadLanguageFile(AfxGetInstanceHandle(), (folder / "English.lang").c_str(), &error))
        << error.GetString();
    const SimpleFormLayout english = SimpleFormLayoutFor("DataCount", buses);
    // The layout was made while the overrides were in force and keeps its texts, so they can be
    // cleared before the checks and don't reach later tests.
    vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
    EXPECT_EQ(english.title, "Data count");
    EXPECT_EQ(english.fields[0].label, "总线:");  // a text the file leaves out stays built in
    EXPECT_EQ(english.fields[2].label, "Count:");
}

TEST(ContainerScroll, MovesByLinesPagesEndsAndThumbWithinTheContent)
{
    // The last position is content minus page, 350 - 100 = 250. For the content of 60 used at the
    // end the difference is negative, and 0 is the only position left.
    constexpr int kPage = 100, kContent = 350;  // positions 0 to 250
    struct Case {
        UINT code;
        int position;
        int thumb;
        int expected;
    };
    // A line moves by 20 and a page by 100, then the result is clamped: 10 - 20 gives 0, 200 + 100
    // gives 250, and a thumb at 400 gives 250. SB_ENDSCROLL leaves the position alone.
    const Case cases[] = {
        {SB_LINEDOWN, 0, 0, 20},   {SB_LINEUP, 10, 0, 0},  {SB_PAGEDOWN, 200, 0, 250}, {SB_PAGEUP, 150, 0, 50},
        {SB_TOP, 120, 0, 0},       {SB_BOTTOM, 0, 0, 250}, {SB_THUMBTRACK, 0, 77, 77}, {SB_THUMBPOSITION, 0, 400, 250},
        {SB_ENDSCROLL, 40, 0, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainerScrollPosition(c.code, c.position, c.thumb, kPage, kContent), c.expected) << c.code;
    // Content smaller than the view never scrolls.
    EXPECT_EQ(ContainerScrollPosition(SB_LINEDOWN, 0, 0, kPage, 60), 0);
}

}  // namespace
