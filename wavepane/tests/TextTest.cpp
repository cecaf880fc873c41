// Time texts of the mark dialog, bus value texts, fitting texts into widths and buffers.
#include <gtest/gtest.h>

#include "wavepane/TimeText.h"
#include "wavepane/ValueText.h"

// Checks the conversions between values and display text: times to text and back, bus values by
// format, and the cutting of texts to a pixel width or a byte buffer. The time functions return 1
// or 0 and write through a reference, so their tests preset the output to see whether it was
// stored. The tests share no state and can run in any order.
TEST(TimeText, FormatScalesBelowASecond)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0.0015, "1.5ms"}, {2.5e-7, "250ns"}, {3, "3s"},        {0, "0s"},
                 {-0.5, "-0.5s"},   {2e-12, "2ps"},    {4.2e-5, "42us"}, {123.25, "123.25s"}};
    for (const auto& c : cases) {
        CString text = "old";
        EXPECT_EQ(FormatTimeText(c.seconds, text), 1) << c.seconds;
        EXPECT_EQ(text, c.text);
    }
    // 1e-14 s is 0.01 ps, too small for the ps unit: the call returns 0 and leaves the text alone.
    CString text = "kept";
    EXPECT_EQ(FormatTimeText(1e-14, text), 0);
    EXPECT_EQ(text, "kept");
}

TEST(TimeText, ParseReadsNumberAndUnit)
{
    // A result of 0 does not mean nothing was stored: "5 ms" fails yet yields 0.005, and "2xs"
    // yields the bare 2.
    const struct {
        const char* text;
        int ok;
        double seconds;
    } cases[] = {
        {"1.5MS", 1, 0.0015}, {"20us", 1, 2e-5}, {"5s", 1, 5},        {"5 ms", 0, 0.005},
        {"7ns", 1, 7e-9},     {"3ps", 1, 3e-12}, {"  2ms", 1, 0.002}, {"2xs", 0, 2},
    };
    for (const auto& c : cases) {
        double seconds = -1;
        EXPECT_EQ(ParseTimeText(c.text, seconds), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
    }
    for (const char* bad : {"s", "", "12", "ms"}) {
        double seconds = -1;
        EXPECT_EQ(ParseTimeText(bad, seconds), 0) << bad;
    }
    double untouched = -1;
    ParseTimeText("12m", untouched);
    EXPECT_EQ(untouched, -1);  // no trailing "s": nothing stored
}

TEST(ValueText, BusValuesByFormat)
{
    auto packed = [](DWORD low) {
        ChannelMask value;
        value.Words[0] = low;
        return value;
    };
    // The channel count sets the padding: 12 channels give three hex digits, 3 channels give three
    // binary ones.
    const struct {
        DWORD value;
        int channels, format;
        const char* text;
    } cases[] = {
        {65, 8, kFormatHex, "0x41"},
        {65, 8, kFormatBinary, "01000001B"},
        {65, 8, kFormatDecimal, "65"},
        {65, 8, kFormatCharacter, "'A'"},
        {5, 12, kFormatHex, "0x005"},
        {0, 3, kFormatBinary, "000B"},
        {0xFFFFFFFF, 32, kFormatDecimal, "4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBusValue(packed(c.value), c.channels, c.format), c.text) << c.text;
    // Past 32 channels each format falls back to hexadecimal: word 1 leads, word 0 follows padded
    // to eight digits. A zero value is not padded.
    ChannelMask wide;
    wide.Words[1] = 0xAB;
    wide.Words[0] = 0x1;
    for (int format = 0; format < kBusValueFormats; ++format)
        EXPECT_EQ(FormatBusValue(wide, 40, format), "0xAB00000001");
    EXPECT_EQ(FormatBusValue(ChannelMask{}, 40, kFormatHex), "0x0");
}

TEST(ValueText, FitShortensWithEllipsisOrGivesUp)
{
    // So 48 pixels hold 8 bytes, and 20 hold only 3, too few to give up 4 for the dots.
    auto measure = [](const CString& text) { return text.GetLength() * 6; };  // 6 pixels a byte
    EXPECT_EQ(FitTextToWidth("0x1234", 36, measure), "0x1234");
    EXPECT_EQ(FitTextToWidth("0x12345678", 48, measure), "0x12...");  // keeps 8, last 4 -> "..."
    EXPECT_EQ(FitTextToWidth("0x12345678", 20, measure), "");
    EXPECT_EQ(FitTextToWidth("0x1", 0, measure), "");
    // A multi-byte name is cut between characters, never inside one.
    auto perCharacter = [](const CString& text) {
        // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). Six of the eight
        // characters fit in 60 pixels; the last 4 of those give way to the dots, leaving two.
        int chars = 0;
        for (char ch : text.str())
            if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++chars;
        return chars * 10;
    };
    EXPECT_EQ(FitTextToWidth("总线数据名称很长", 60, perCharacter), "总线...");
}

TEST(ValueText, BufferCopyNeverSplitsACharacter)
{
    // Eight bytes hold at most 7 of text plus the terminator.
    char buffer[8];
    EXPECT_EQ(CopyTextToBuffer("abc", buffer, 8), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(CopyTextToBuffer("abcdefghij", buffer, 8), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(CopyTextToBuffer("ab总线", buffer, 8), 5);  // 2 + 3 bytes; the next 3 would not fit
    EXPECT_STREQ(buffer, "ab总");
    EXPECT_EQ(HeadThatFits("总线", 3), "");
}
