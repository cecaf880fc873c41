// The older framework's pure pieces: hexadecimal text, trigger-program texts, the number edits'
// key filters and the help topic paths.
#include <gtest/gtest.h>

#include "framework-old/HelpTopics.h"
#include "framework-old/HexEditKeys.h"
#include "framework-old/TriggerBuilder.h"

namespace {

// Nine digits, "100000000", exceed 32 bits and give 0, not the largest value; an empty text gives
// 0 as well. Both letter cases are read.
TEST(OldTriggerText, ParseHexText)
{
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {{"1F", 31}, {"FFFFFFFF", 4294967295u}, {"", 0}, {"0", 0}, {"A0", 160}, {"100000000", 0}, {"1ff", 511}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseHexText(c.text), c.value) << c.text;
}

// The pieces are joined by plain concatenation, so the blanks matter: JoinSpaced puts one in
// front, JoinSpaced3 does not, and GotoElse ends its line with CR LF.
TEST(OldTriggerText, Fragments)
{
    EXPECT_EQ(FormatStepLabel("step", 0), "step_0");
    EXPECT_EQ(JoinNameIndex("bus", "_", 3), "bus_3");
    EXPECT_EQ(GotoElse("trigger", "step_1"), "{goto trigger;} else {goto step_1;}\r\n");
    EXPECT_EQ(IfClause("SDA == 0"), " : if( SDA == 0 )");
    EXPECT_EQ(JoinSpaced("a", "b"), " a b");
    EXPECT_EQ(JoinSpaced3("a", "b"), "a b");
}

// A run of "_0" goes only when a delimiter such as a colon or semicolon follows, so "s_0_0;"
// becomes "s;". At the end of the text it stays, and "s_10_0:" keeps "_10" because that zero
// belongs to the number 10.
TEST(OldTriggerText, StripZeroLabels)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"step_0:", "step:"},
        {"s_0_0;", "s;"},
        {"s_0_1 ", "s_0_1 "},
        {"s_10_0:", "s_10:"},
        {"tail_0", "tail_0"},
        {"step_01:", "step_01:"},
        {"no labels here", "no labels here"},
        {"{goto a_0;} else {goto b_0_0;}", "{goto a;} else {goto b;}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripZeroLabels(c.in), c.out) << c.in;
}

// clearFirst means the key replaces the text: "0" and then 5 gives "5", while x after "0" is
// appended to begin "0x". The text is full at two hexadecimal or three decimal digits, and
// backspace still passes then.
TEST(OldControls, NumberKeyFilter)
{
    struct Case {
        const char* text;
        unsigned key;
        bool accept;
        bool clearFirst;
    } cases[] = {
        {"0", '5', true, true},      {"0", 'x', true, false},     {"0", 'A', false, false},
        {"0x1F", '3', false, false}, {"0x1F", 'b', false, false}, {"0x1F", kBackspaceKey, true, false},
        {"0x1", 'f', true, false},   {"0X", '9', true, false},    {"255", '1', false, false},
        {"25", '1', true, false},    {"12", 'x', false, false},   {"", 'x', false, false},
        {"", '7', true, false},      {"", '-', false, false},
    };
    for (const Case& c : cases) {
        const NumberKeyDecision d = FilterNumberKey(c.text, c.key);
        EXPECT_EQ(d.accept, c.accept) << c.text << " + " << char(c.key);
        EXPECT_EQ(d.clearFirst, c.clearFirst) << c.text << " + " << char(c.key);
    }
}

// Four hexadecimal digits at most, without a prefix, so x is refused even after one digit.
TEST(OldControls, AddressKeyFilter)
{
    struct Case {
        const char* text;
        unsigned key;
        bool accept;
    } cases[] = {{"", 'a', true},   {"12F", '0', true}, {"12F0", '1', false}, {"12F0", kBackspaceKey, true},
                 {"1", 'g', false}, {"1", 'x', false}};
    for (const Case& c : cases)
        EXPECT_EQ(FilterAddressKey(c.text, c.key), c.accept) << c.text << " + " << char(c.key);
}

// The language picks the folder and the topic follows the help file's name after "::".
TEST(OldControls, HelpTopicPathFollowsTheLanguage)
{
    EXPECT_EQ(HelpTopicPath("/opt/vyn", kPlugLanguageChinese, kI2cSetupTopic),
              "/opt/vyn/Language/Chinese/vynTrace.chm::/chajianfenxi/bus-analy/i2cbus.htm");
    EXPECT_EQ(HelpTopicPath("/opt/vyn", 1, kSsiTriggerTopic),
              "/opt/vyn/Language/English/vynTrace.chm::/chajianfenxi/insspring/ssispring.htm");
}

}  // namespace
