// Bit vectors, patterns, time texts, trigger text pieces, numeric texts and row names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "framework/BitPattern.h"
#include "framework/PlugControls.h"
#include "framework/PlugRows.h"
#include "framework/TimeText.h"
#include "framework/TriggerText.h"

namespace {

CBitVector Pushed(const char* bits, bool lsbFirst)
{
    CBitVector v(32);
    v.lsbFirst = lsbFirst;
    for (const char* b = bits; *b; ++b)
        v.PushBit(*b == '1');
    return v;
}

TEST(BitVector, ReadsAsANumberInItsOrder)
{
    struct Case {
        const char* bits;
        bool lsbFirst;
        DWORD value;
    } cases[] = {
        {"10000000", true, 1},
        {"10000000", false, 128},
        {"1101", false, 13},
        {"1101", true, 11},
        {"", true, 0},
        {"111111111111111111111111111111111", true, 0},
        {"10000000000000000000000000000011", false, 0x80000003u},
        {"10000000000000000000000000000011", true, 0xC0000001u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pushed(c.bits, c.lsbFirst).ToUInt(), c.value) << c.bits << " lsbFirst " << c.lsbFirst;
    // A shorter word pushed after Clear is read without the bits the longer one left behind.
    for (bool lsbFirst : {true, false}) {
        CBitVector v = Pushed("11111111", lsbFirst);
        v.Clear();
        v.PushBit(false);
        v.PushBit(true);
        EXPECT_EQ(v.ToUInt(), lsbFirst ? 2u : 1u) << lsbFirst;
    }
}

TEST(BitVector, GrowsAndTestsBitsInsideItsLength)
{
    CBitVector v(1);
    EXPECT_EQ(v.Capacity(), 32u);
    v.PushBits(true, 40);
    EXPECT_EQ(v.Capacity(), 64u);
    EXPECT_EQ(v.CountOnes(), 40u);
    EXPECT_TRUE(v.TestBit(39));
    EXPECT_FALSE(v.TestBit(40));  // beyond the length
    v.Reset(3);
    EXPECT_FALSE(v.TestBit(3));
    v.ZeroFill();
    EXPECT_EQ(v.Length(), 64u);
    EXPECT_EQ(v.CountOnes(), 0u);
}

TEST(BitVector, AssignIntResizeAndAnd)
{
    for (bool lsb : {true, false}) {
        CBitVector v(32);
        v.lsbFirst = lsb;
        v.AssignInt(0);
        EXPECT_EQ(v.Length(), 1u);
        v.AssignInt(0b1011);
        EXPECT_EQ(v.Length(), 4u);
        EXPECT_EQ(v.ToUInt(), 0b1011u);
        v.Resize(8);  // extended at the most significant end
        EXPECT_EQ(v.ToUInt(), 0b1011u);
        v.Resize(2);  // cut at the most significant end
        EXPECT_EQ(v.ToUInt(), 0b11u);
        CBitVector other(32);
        other.lsbFirst = lsb;
        other.AssignInt(0b10);
        v &= other;
        EXPECT_EQ(v.ToUInt(), 0b10u) << lsb;
    }
}

// Shifts move the value by powers of two in both bit orders; the layout by index shows where the
// bits went (lsbFirst: index 0 is the least significant bit; otherwise the most significant).
TEST(BitVector, AssignIntAndShiftsInBothOrders)
{
    struct Case {
        bool lsbFirst;
        DWORD value;
        char op;  // 'L' ShiftLeft, 'R' ShiftRight
        unsigned count;
        DWORD expected;
        unsigned length;
        const char* indices;  // the bits by index after the operation
    } cases[] = {
        {true, 0b1011, 'L', 2, 0b101100, 6, "001101"},
        {false, 0b1011, 'L', 2, 0b101100, 6, "101100"},
        {true, 0b1011, 'R', 1, 0b101, 3, "101"},
        {false, 0b1011, 'R', 1, 0b101, 3, "101"},
        {true, 0b1011, 'R', 9, 0, 0, ""},  // more than the length empties the vector
        {false, 0x80000000u, 'L', 1, 0, 33, "100000000000000000000000000000000"},  // past 32 bits: ToUInt 0
        {true, 0, 'L', 3, 0, 4, "0000"},
        {false, 0b110, 'L', 0, 0b110, 3, "110"},
    };
    for (const Case& c : cases) {
        CBitVector v(32);
        v.lsbFirst = c.lsbFirst;
        v.AssignInt(c.value);
        if (c.op == 'L')
            v.ShiftLeft(c.count);
        else
            v.ShiftRight(c.count);
        std::string indices;
        for (unsigned i = 0; i < v.Length(); ++i)
            indices += v.TestBit(i) ? '1' : '0';
        EXPECT_EQ(v.Length(), c.length) << c.value << c.op << c.count << " lsb " << c.lsbFirst;
        EXPECT_EQ(v.ToUInt(), c.expected) << c.value << c.op << c.count << " lsb " << c.lsbFirst;
        EXPECT_EQ(indices, c.indices) << c.value << c.op << c.count << " lsb " << c.lsbFirst;
    }
}

TEST(BitVector, TakeLastInBothOrders)
{
    struct Case {
        const char* pushed;  // in push order
        bool lsbFirst;
        unsigned count;
        DWORD expected;
        const char* left;  // what stays, in push order
    } cases[] = {
        {"110100", true, 3, 0b001, "110"},   // the earliest of the three ("100") is bit 0
        {"110100", false, 3, 0b100, "110"},  // the last one is bit 0
        {"1011", true, 4, 0b1101, ""},
        {"1011", false, 4, 0b1011, ""},
        {"1011", true, 0, 0, "1011"},
        {"1011", true, 5, 0, "1011"},  // more than the length: nothing taken
        {"111111111111111111111111111111111", false, 33, 0, "111111111111111111111111111111111"},
        {"100000000000000000000000000000001", true, 32, 0x80000000u, "1"},
        {"100000000000000000000000000000001", false, 32, 1, "1"},
    };
    for (const Case& c : cases) {
        CBitVector v = Pushed(c.pushed, c.lsbFirst);
        EXPECT_EQ(v.TakeLast(c.count), c.expected) << c.pushed << " last " << c.count << " lsb " << c.lsbFirst;
        std::string left;
        for (unsigned i = 0; i < v.Length(); ++i)
            left += v.TestBit(i) ? '1' : '0';
        EXPECT_EQ(left, c.left) << c.pushed << " last " << c.count << " lsb " << c.lsbFirst;
    }
}

TEST(BitPattern, ParsesEveryForm)
{
    struct Case {
        const char* text;
        bool ok;
        int radix;
        DWORD value;
        DWORD mask;
        unsigned maskLength;
    } cases[] = {
        {"0x1?", true, 16, 0x10, 0xF0, 8},
        {"1?H", true, 16, 0x10, 0xF0, 8},
        {"10?1b", true, 2, 0b1001, 0b1101, 4},
        {"' '", true, 0, ' ', 0xFF, 8},
        {"'A'", true, 0, 'A', 0xFF, 8},
        {"''", true, 0, '\'', 0xFF, 8},
        {"'A", true, 0, 'A', 0xFF, 8},
        {"'ABC'", false, 0, 0, 0, 0},
        {"12", true, 10, 12, 0xFFFFFFFF, 32},
        {" 1 2 ", true, 10, 12, 0xFFFFFFFF, 32},
        {"0XfF", true, 16, 0xFF, 0xFF, 8},
        {"", false, 0, 0, 0, 0},
        {"   ", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CBitPattern p(32);
        ASSERT_EQ(ParsePattern(c.text, &p), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(p.radix, c.radix) << c.text;
        EXPECT_EQ(p.value.ToUInt(), c.value) << c.text;
        EXPECT_EQ(p.mask.ToUInt(), c.mask) << c.text;
        EXPECT_EQ(p.MaskLength(), c.maskLength) << c.text;
    }
    int value = 0;
    EXPECT_TRUE(ParsePatternValue("0x1?", &value));
    EXPECT_EQ(value, 0x10);
    EXPECT_FALSE(ParsePatternValue("", &value));
}

// A word to match: cut to its width from the low end, every bit cared for, in the wire's order.
TEST(BitPattern, WholeWordsInEitherOrder)
{
    CBitPattern p(32);
    ASSERT_TRUE(BuildPatternMsb(0x1F3, 8, &p));  // more bits than the width: the low 8 stay
    EXPECT_EQ(p.MaskLength(), 8u);
    EXPECT_EQ(p.value.ToUInt(), 0xF3u);
    EXPECT_EQ(p.mask.ToUInt(), 0xFFu);
    EXPECT_TRUE(p.ValueBit(0));  // MSB first: bit 7 of 0xF3
    EXPECT_FALSE(p.ValueBit(4));

    ASSERT_TRUE(BuildPatternLsb(0x30, 8, &p));
    EXPECT_FALSE(p.ValueBit(0));  // LSB first: the value's bit 0 comes first
    EXPECT_TRUE(p.ValueBit(4));
    EXPECT_EQ(p.value.ToUInt(), 0x30u);

    ASSERT_TRUE(BuildPatternMsb(0, 5, &p));  // 0 is five zero bits, all cared for
    EXPECT_EQ(p.MaskLength(), 5u);
    EXPECT_EQ(p.mask.ToUInt(), 0x1Fu);
    EXPECT_EQ(p.value.ToUInt(), 0u);
}

// Widening a typed value: digits of 16 and 2 leave the new high bits free, numbers and characters
// care for them (they are zero).
TEST(BitPattern, WidenedByRadix)
{
    struct Case {
        const char* text;
        DWORD mask;
        unsigned firstCared;  // index of the first cared-for bit, MSB first
    } cases[] = {{"0x2", 0x000F, 12}, {"11b", 0x0003, 14}, {"'1'", 0xFFFF, 0}, {"5", 0xFFFF, 0}};
    for (const Case& c : cases) {
        CBitPattern p(32);
        ASSERT_TRUE(ParsePattern(c.text, &p)) << c.text;
        p.SetWidth(16);
        EXPECT_EQ(p.MaskLength(), 16u) << c.text;
        EXPECT_EQ(p.mask.ToUInt(), c.mask) << c.text;
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(p.MaskBit(i), i >= c.firstCared) << c.text << " bit " << i;
    }
    CBitPattern copy(32);
    ASSERT_TRUE(ParsePattern("0x2", &copy));
    const CBitPattern same = copy.SetValue(0x2);  // SetValue cares for all 32 bits
    EXPECT_EQ(same.mask.ToUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(same.value.ToUInt(), 2u);
}

TEST(TimeText, FormatTimeBySteps)
{
    struct Case {
        double seconds;
        BOOL ok;
        const char* text;
    } cases[] = {
        {0.0000025, TRUE, "2.5us"}, {1.5, TRUE, "1.5s"},  {0.002, TRUE, "2ms"},
        {3e-9, TRUE, "3ns"},        {4e-12, TRUE, "4ps"}, {0, TRUE, "0s"},
        {1e-16, FALSE, ""},         {-1, FALSE, ""},      {std::numeric_limits<double>::infinity(), FALSE, ""},
        {std::nan(""), FALSE, ""},
    };
    for (const Case& c : cases) {
        CString text;
        EXPECT_EQ(FormatTime(c.seconds, &text), c.ok) << c.seconds;
        if (c.ok) {
            EXPECT_STREQ(text, c.text) << c.seconds;
        }
    }
}

TEST(TimeText, ExternalClockRateZeroGivesDefinedResults)
{
    EXPECT_EQ(SamplesToNs(1e6, 10), 10000);
    EXPECT_EQ(SamplesToNs(0, 10), 0);
    EXPECT_EQ(SamplesToNs(-5, 10), 0);
    int maxNs = -1, minNs = -1;
    struct Case {
        double rate, tolerance;
        int samples, maxNs, minNs;
    } cases[] = {
        {1e6, 2, 10, 12000, 8000},
        {1e6, 0.75, 10, 10750, 9250},  // a tolerance in fractions of a sample
        {1, 0, 2'000'000'000, std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(TimeToleranceWindow(c.rate, c.tolerance, c.samples, &maxNs, &minNs)) << c.tolerance;
        EXPECT_EQ(maxNs, c.maxNs) << c.tolerance;
        EXPECT_EQ(minNs, c.minNs) << c.tolerance;
    }
    EXPECT_FALSE(TimeToleranceWindow(0, 2, 10, &maxNs, &minNs));
    EXPECT_EQ(maxNs, 0);
    EXPECT_EQ(minNs, 0);
}

TEST(TimeText, UartParityAndRepeats)
{
    const int cases[][3] = {{0x07, 0, 1}, {0x07, 1, 0}, {0x03, 0, 0}, {0x03, 1, 1},
                            {0x00, 2, 1}, {0xFF, 3, 0}, {1, 9, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UartParityBit(c[0], c[1]), c[2]) << c[0] << " mode " << c[1];
    std::list<int> values{5, 5, 7, 5};
    int count = 1;
    TakeLeadingRepeats(5, &count, &values);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(values, (std::list<int>{7, 5}));
}

TEST(TriggerText, BuildersAndZeroLabels)
{
    struct Case {
        std::string built;
        const char* expected;
    } cases[] = {
        {GotoElse("trigger", "self"), "{goto trigger;} else {goto self;}\r\n"},
        {DurationStep("s", "BUS", 1000, "", "next"), "s_0 : if( BUS>=1000ns ){goto next;} else {goto self;}\r\n"},
        {StripZeroLabels(DurationStep("s", "BUS", 1000, "", "next")),
         "s : if( BUS>=1000ns ){goto next;} else {goto self;}\r\n"},
        {StripZeroLabels("step_0 : if("), "step : if("},
        {StripZeroLabels("goto wait_0_0;"), "goto wait;"},
        {StripZeroLabels("s_1_0:"), "s_1:"},
        {StripZeroLabels("x_05: x_10:"), "x_05: x_10:"},
        {StripZeroLabels("a_0x"), "a_0x"},
        {StripZeroLabels("end_0"), "end_0"},
        {TimeWindowCondition(10, 20), "10ns<time<20ns"},
        {JoinNameIndex("bit", "_", 7), "bit_7"},
        {MemberAction("counter[0]", "inc"), "counter[0].inc;"},
        {JoinSpaced("BUS", "changed"), " BUS changed"},
        {JoinSpaced3("a", "b", "c"), "a b c"},
        {IfClause("x"), " : if( x )"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected);
    // A bus name of 255 characters is never cut (no fixed formatting buffer).
    const std::string longName(255, 'N');
    EXPECT_EQ(DurationCondition(longName, ">=", 5), longName + ">=5ns");
    EXPECT_EQ(FormatStepLabel(longName, 3), longName + "_3");
}

TEST(NumText, BitWidthLimitsTheValue)
{
    struct Case {
        const char* text;
        int bits;
        BOOL ok;
        int value;
    } cases[] = {
        {"255", 8, TRUE, 255},  {"0xFF", 8, TRUE, 255}, {"256", 8, FALSE, 0},         {"511", 8, FALSE, 0},
        {"0x1FF", 8, FALSE, 0}, {"12a", 8, FALSE, 0},   {"-1", 8, FALSE, 0},          {"", 8, TRUE, 0},
        {"0x", 8, TRUE, 99},    {"0xg", 8, FALSE, 0},   {"4294967295", 32, TRUE, -1}, {"4294967296", 32, FALSE, 0},
    };
    for (const Case& c : cases) {
        int value = 99;
        EXPECT_EQ(CheckNumText(c.text, c.bits, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(PlugRows, NamesAreCutAtACharacterAndTheListAtItsEnd)
{
    static PlugRowList list{};
    std::string name(254, 'a');
    name += "中";  // 3 bytes: would end at byte 257
    ASSERT_TRUE(AddRow(&list, 4, name.c_str()));
    EXPECT_EQ(list.Rows[0].Position, 4);
    EXPECT_EQ(std::strlen(list.Rows[0].Name), 254u);
    for (int i = 1; i < kPlugMaxRows; ++i)
        ASSERT_TRUE(AddRow(&list, i, "row"));
    EXPECT_FALSE(AddRow(&list, 99, "one too many"));
    EXPECT_EQ(list.Count, kPlugMaxRows);
}

}  // namespace
