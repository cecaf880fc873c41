/*
 * Pins down how numbers are read from text: one integer, one double, or a list of integers. The
 * integer and list tests walk a table of cases and attach the input text to each failure, so a
 * failing row is named at once. The expectations cover the output arguments as well as the result,
 * including what they hold after a refusal.
 */
#include <clocale>

#include <gtest/gtest.h>

#include "trigger/TriggerNumbers.h"

namespace {

TEST(TriggerNumbers, ParseNumberReadsDecimalAndHexadecimal)
{
    struct Case {
        const char* text;
        BOOL ok;
        DWORD value;
    };
    const Case cases[] = {
        {"5", TRUE, 5},
        {"0x1F", TRUE, 31},
        {"0XfF", TRUE, 255},
        {"  12", TRUE, 12},
        {"12abc", TRUE, 12},  // reading stops at the first character that is no digit
        {"0010", TRUE, 10},
        {"4294967295", TRUE, 0xFFFFFFFFu},
        {"0xFFFFFFFF", TRUE, 0xFFFFFFFFu},
        {"", FALSE, 0},
        {"abc", FALSE, 0},
        {"0x", FALSE, 0},
        {"0xg", FALSE, 0},
        {"-1", FALSE, 0},
        {"+1", TRUE, 1},
        {"+0x10", TRUE, 0},  // a sign makes it decimal: reading stops at the "x"
        {"+", FALSE, 0},
        {"++1", FALSE, 0},
        {"4294967296", FALSE, 0},  // would wrap to a different value
        {"0x100000000", FALSE, 0},
        {"99999999999999999999999", FALSE, 0},
    };
    for (const Case& c : cases) {
        DWORD value = 0;
        EXPECT_EQ(ParseNumber(c.text, value), c.ok) << c.text;
        // A refused row lists 0 only to fill the field; the output after a refusal is checked
        // below with a preset value.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    DWORD untouched = 77;
    EXPECT_FALSE(ParseNumber(nullptr, untouched));
    EXPECT_FALSE(ParseNumber("x", untouched));
    EXPECT_EQ(untouched, 77u);
}

TEST(TriggerNumbers, ParseDoubleIgnoresTheUsersLocale)
{
    EXPECT_DOUBLE_EQ(ParseDouble("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(ParseDouble(" 15"), 15.0);
    EXPECT_DOUBLE_EQ(ParseDouble("abc"), 0.0);
    EXPECT_DOUBLE_EQ(ParseDouble(""), 0.0);
    const char* decimalComma[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"};
    for (const char* name : decimalComma) {
        // setlocale returns null where the system lacks the locale, so the check runs just for the
        // installed ones.
        if (!std::setlocale(LC_NUMERIC, name)) continue;
        EXPECT_DOUBLE_EQ(ParseDouble("2.25"), 2.25) << name;
        // The locale belongs to the whole process, so later tests would inherit the decimal comma
        // without this.
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(TriggerNumbers, ParseValueListSplitsAtBlanksSemicolonsAndCommas)
{
    struct Case {
        const char* text;
        BOOL ok;
        std::vector<DWORD> values;
        const char* badToken;
    };
    const Case cases[] = {
        {"1;2,3", TRUE, {1, 2, 3}, ""},
        {" 1  0x10 ,, ;7 ", TRUE, {1, 16, 7}, ""},
        {"", TRUE, {}, ""},
        {" ;, ", TRUE, {}, ""},
        {"1;x;3", FALSE, {1}, "x"},
        {"1 4294967296", FALSE, {1}, "4294967296"},
    };
    for (const Case& c : cases) {
        std::vector<DWORD> values;
        CString bad;
        // Values read before a bad token stay in the list: "1;x;3" gives {1} and "x", and the 3 is
        // not reached.
        EXPECT_EQ(ParseValueList(c.text, values, &bad), c.ok) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_STREQ(bad.GetString(), c.badToken) << c.text;
    }
}

}  // namespace
