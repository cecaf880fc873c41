// The CSV writers' columns as the exports write them.
#include <gtest/gtest.h>

#include "IICCsv.h"

// Whole seconds are padded to at least two digits, then milliseconds and microseconds follow in
// three digits each with a closing comma: 0.000012 gives 00.000.012, while 123.5 keeps all three
// whole digits.
TEST(IICCsv, SecondsColumn)
{
    const std::pair<double, const char*> cases[] = {
        {1.5, "01.500.000,"},      {2.25, "02.250.000,"}, {123.5, "123.500.000,"},
        {0.000012, "00.000.012,"}, {10.0, "10.000.000,"},
    };
    for (const auto& [seconds, expected] : cases) {
        CString text;
        WriteCsvSeconds(text, seconds);
        EXPECT_STREQ(text, expected) << seconds;
    }
}

TEST(IICCsv, DateClockAndMakerLines)
{
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so tm_mon 2 comes out as month 3.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    CString text;
    WriteCsvHeader(text, local);
    WriteCsvClock(text, local);
    EXPECT_STREQ(text, "# Date:2026-3-7\r\n\r\n[9:5:3]");
    CString maker;
    WriteCsvMakerLines(maker);
    ASSERT_EQ(maker.Left(1), "#");
    EXPECT_EQ(maker.Right(2), "\r\n");
    EXPECT_NE(maker.Find("\r\n#"), -1) << "two comment lines";
}
