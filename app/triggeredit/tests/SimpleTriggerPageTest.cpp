/*
 * Checks the store of simple-trigger values, addressed by element name, and the XML that lists the
 * buses with their channel counts. The value tests follow a value from SetValue through TakeKept
 * and RestoreKept into a second object, where CompilerForm or GetValue reads it. The XML tests
 * compare the text BusNameXml builds, then the file WriteBusNameFile makes from it, which differs
 * in encoding.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/CodePage.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "trigger/tests/TriggerTestSupport.h"
#include "triggeredit/BusNameFile.h"
#include "triggeredit/SimpleTriggerValues.h"

namespace {

TEST(SimpleTriggerValues, ValuesByElementName)
{
    CSimpleTriggerValues values;
    EXPECT_STREQ(values.GetType(), "Immediately");
    // Both ends of each range, plus Text16 and Text17, which lie on either side of the limit for
    // texts kept in the document.
    const char* valid[] = {"Select1", "Select3", "Text1", "Text16", "Text17", "Text255"};
    for (const char* name : valid) {
        EXPECT_TRUE(values.SetValue(name, name)) << name;
        CString back;
        ASSERT_TRUE(values.GetValue(name, back));
        EXPECT_STREQ(back, name);
    }
    // Names must match exactly: one past either end, a leading zero, a trailing letter, lower case
    // and a missing number are refused by setter and getter alike.
    const char* invalid[] = {"Select0", "Select4", "Text0", "Text256", "Text01", "Text1x", "text1", "Text", ""};
    for (const char* name : invalid) {
        CString back;
        EXPECT_FALSE(values.SetValue(name, "x")) << name;
        EXPECT_FALSE(values.GetValue(name, back)) << name;
    }
    EXPECT_FALSE(values.SetValue(nullptr, "x"));
}

TEST(SimpleTriggerValues, DocumentKeepsNineteenValuesNotTheTypeNorLaterTexts)
{
    CSimpleTriggerValues before;
    before.SetType("DataQueue");
    before.SetValue("Select1", "D");
    before.SetValue("Select2", "==");
    before.SetValue("Text2", "10");
    before.SetValue("Text12", "1 2 3");
    // Three selects and sixteen texts make up the nineteen kept values, so Text16 is the last one
    // to survive.
    before.SetValue("Text16", "last kept");
    before.SetValue("Text17", "not kept");
    std::array<CString, kSimpleSelectCount> selects;
    std::array<CString, kKeptSimpleTextCount> texts;
    before.TakeKept(selects, texts);

    CSimpleTriggerValues reopened;
    reopened.SetType("Posedge");  // the tree's choice stays
    // Restoring comes after SetType, so a restore that touched the type would show up in the form
    // below.
    reopened.RestoreKept(selects, texts);
    const SimpleTriggerForm form = reopened.CompilerForm();
    EXPECT_STREQ(form.type, "Posedge");
    EXPECT_STREQ(form.select1, "D");
    EXPECT_STREQ(form.select2, "==");
    EXPECT_STREQ(form.text2, "10");
    EXPECT_STREQ(form.text12, "1 2 3");
    CString value;
    reopened.GetValue("Text16", value);
    EXPECT_STREQ(value, "last kept");
    reopened.GetValue("Text17", value);
    EXPECT_STREQ(value, "");
}

TEST(SimpleTriggerValues, EmptySelectsTakeTheirFirstOption)
{
    CSimpleTriggerValues values;
    values.SetValue("Select2", "us");
    // Select1 is empty and takes "D"; Select2 already holds "us" and keeps it although "ns" comes
    // first; Select3 has no options and stays empty.
    const std::array<std::vector<CString>, kSimpleSelectCount> options = {
        std::vector<CString>{"D", "C"}, std::vector<CString>{"ns", "us"}, std::vector<CString>{}};
    values.ChooseFirstOptions(options);
    const SimpleTriggerForm form = values.CompilerForm();
    EXPECT_STREQ(form.select1, "D");
    EXPECT_STREQ(form.select2, "us");
    EXPECT_STREQ(form.select3, "");
}

TEST(BusNameFile, EachBusThenEachChannelOfAWiderOne)
{
    const FakeBusList buses{{"D", Channels({4, 5, 6, 7})}, {"C", Channels({0})}};
    std::string expected = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Buses>\r\n";
    // Each line ends in CR LF, except that nothing follows the closing Buses tag.
    auto entry = [](const char* name, int length) {
        return std::string("<Bus>\r\n<BusName>") + name + "</BusName>\r\n<DataLen>" + std::to_string(length) +
               "</DataLen>\r\n</Bus>\r\n";
    };
    // D has four channels, so its own entry is followed by four of length 1, numbered by position
    // and not by channel. C has one channel and gets no C[0].
    expected += entry("D", 4) + entry("D[0]", 1) + entry("D[1]", 1) + entry("D[2]", 1) + entry("D[3]", 1) +
                entry("C", 1) + "</Buses>";
    EXPECT_EQ(std::string(BusNameXml(buses).GetString()), expected);
}

TEST(BusNameFile, NamesAreEscapedAndTheFileIsGb2312)
{
    const FakeBusList buses{{"a<b>&\"c'", Channels({0})}, {"\xE6\x80\xBB\xE7\xBA\xBF", Channels({1})}};
    vyn::testkit::TempFolder folder;
    const CString path = WriteBusNameFile(buses, folder.Path().c_str());
    EXPECT_EQ(std::string(path.GetString()), folder / "BusName.xml");
    const std::string text = vyn::testkit::ReadFileText(path.GetString());
    // Each of the five characters is replaced once; the ampersands that the replacements bring in
    // are not escaped again.
    EXPECT_NE(text.find("<BusName>a&lt;b&gt;&amp;&quot;c&apos;</BusName>"), std::string::npos);
    EXPECT_NE(text.find("<BusName>\xD7\xDC\xCF\xDF</BusName>"), std::string::npos);  // "总线" in GB2312
    // GB18030 extends GB2312, so its decoder reads the file, and the match shows that encoding is
    // the only difference.
    EXPECT_EQ(vyn::Gb18030ToUtf8(text), std::string(BusNameXml(buses).GetString()));
}

}  // namespace
