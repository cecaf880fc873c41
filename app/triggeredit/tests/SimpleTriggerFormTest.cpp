#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ContainerDlg.h"
#include "SimpleTriggerForm.h"
#include "TriggerTestSupport.h"
#include "app/settings/LanguageCommands.h"
#include "platform/testkit/TempFolder.h"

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
        const SimpleFormLayout layout = SimpleFormLayoutFor(c.type, buses, TriggerLabelLanguage::English);
        EXPECT_EQ(FieldNames(layout), c.names) << c.type;
    }
    // Edges choose one channel: a one-channel bus or a channel of a wider one; the others a bus.
    const SimpleFormLayout edge = SimpleFormLayoutFor("Posedge", buses, TriggerLabelLanguage::English);
    EXPECT_EQ(edge.fields[0].options, (std::vector<CString>{"D[0]", "D[1]", "D[2]", "D[3]", "C"}));
    const SimpleFormLayout data = SimpleFormLayoutFor("Data", buses, TriggerLabelLanguage::Chinese);
    EXPECT_EQ(data.fields[0].options, (std::vector<CString>{"D", "C"}));
    EXPECT_EQ(data.fields[0].label, "总线:");
    EXPECT_EQ(SimpleFormLayoutFor("Bdelay", buses, TriggerLabelLanguage::English).fields[1].options,
              (std::vector<CString>{"ns", "us", "ms", "s"}));
}

TEST(SimpleTriggerForm, TheLanguagesTriggerDirChoosesTheLabels)
{
    vyn::testkit::TempFolder program;
    std::filesystem::create_directories(program / "Language");
    std::ofstream(program / "Language/index.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Languages>"
           "<Language><Name>English</Name><TriggerDir>English\\XML</TriggerDir></Language>"
           "<Language><Name>Chinese Traditional</Name><TriggerDir>Chinese\\XML</TriggerDir></Language>"
           "</Languages>";
    struct Case {
        UINT command;
        const char* folder;
        TriggerLabelLanguage labels;
    };
    const Case cases[] = {
        {kLanguageCommandFirst, "Chinese\\XML", TriggerLabelLanguage::Chinese},
        {kLanguageCommandFirst + 1, "English\\XML", TriggerLabelLanguage::English},
        {kLanguageCommandFirst + 2, "Chinese\\XML", TriggerLabelLanguage::Chinese},
        {kLanguageCommandFirst + 3, "", TriggerLabelLanguage::English},  // no such entry
    };
    for (const Case& c : cases) {
        const CString folder = TriggerFormFolder(c.command, program.Path().c_str());
        EXPECT_EQ(folder, c.folder) << c.command;
        EXPECT_EQ(LabelLanguageOfFolder(folder), c.labels) << c.command;
    }
}

TEST(ContainerScroll, MovesByLinesPagesEndsAndThumbWithinTheContent)
{
    constexpr int kPage = 100, kContent = 350;  // positions 0 to 250
    struct Case {
        UINT code;
        int position;
        int thumb;
        int expected;
    };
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
