#include <clocale>

#include <gtest/gtest.h>

#include "platform/core/CString.h"
#include "platform/core/Exceptions.h"

namespace {

struct FormatCase {
    const char* format;
    CString (*make)();
    const char* expected;
};

CString F(const char* fmt, auto... args)
{
    CString s;
    s.Format(fmt, args...);
    return s;
}

TEST(CStringFormat, ConversionsFlagsWidthsAndPrecisions)
{
    EXPECT_EQ(F("%d|%i|%u", -12, 34, 4000000000u), "-12|34|4000000000");
    EXPECT_EQ(F("%x|%X|%o|%#x", 255, 255, 8, 255), "ff|FF|10|0xff");
    EXPECT_EQ(F("%c%s%%", 'A', "bc"), "Abc%");
    EXPECT_EQ(F("[%5d][%-5d][%05d][%+d]", 42, 42, 42, 42), "[   42][42   ][00042][+42]");
    EXPECT_EQ(F("%.3f|%e|%g", 3.14159, 1234.5, 0.0001), "3.142|1.234500e+03|0.0001");
    EXPECT_EQ(F("[%*d][%.*f]", 4, 7, 2, 1.5), "[   7][1.50]");
    EXPECT_EQ(F("%I64d|%I64u|%I64x", -5000000000LL, 18000000000000000000ULL, 0x123456789ALL),
              "-5000000000|18000000000000000000|123456789a");
    EXPECT_EQ(F("%ld|%lu|%lx", 7, 8u, 0xABu), "7|8|ab");
}

TEST(CStringFormat, NumbersIgnoreTheUsersLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // Any decimal-comma locale the machine has; without one the test still checks "C".
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) break;
    }
    EXPECT_EQ(F("%.2f|%g", 1.25, 2.5), "1.25|2.5");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(CString, PiecesAndSearch)
{
    const CString s("Hello, World");
    EXPECT_EQ(s.Left(5), "Hello");
    EXPECT_EQ(s.Mid(7), "World");
    EXPECT_EQ(s.Mid(7, 3), "Wor");
    EXPECT_EQ(s.Right(5), "World");
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Mid(99), "");
    EXPECT_EQ(s.Find('o'), 4);
    EXPECT_EQ(s.Find('o', 5), 8);
    EXPECT_EQ(s.Find("World"), 7);
    EXPECT_EQ(s.Find("xyz"), -1);
    EXPECT_EQ(s.ReverseFind('o'), 8);
    EXPECT_EQ(s.FindOneOf(",W"), 5);
}

TEST(CString, EditingAndCase)
{
    CString s("  a-b-c  ");
    s.Trim();
    EXPECT_EQ(s, "a-b-c");
    EXPECT_EQ(s.Replace("-", "--"), 2);
    EXPECT_EQ(s, "a--b--c");
    EXPECT_EQ(s.Remove('-'), 4);
    EXPECT_EQ(s, "abc");
    s.MakeUpper();
    EXPECT_EQ(s, "ABC");
    EXPECT_EQ(s.CompareNoCase("abc"), 0);
    EXPECT_LT(s.Compare("ABD"), 0);
    CString t("xxhixx");
    t.Trim('x');
    EXPECT_EQ(t, "hi");
    CString u("中文abc");
    u.MakeUpper();
    EXPECT_EQ(u, "中文ABC");  // multi-byte characters are left alone
}

TEST(CString, BufferAndElementAccess)
{
    CString s;
    char* p = s.GetBuffer(10);
    std::snprintf(p, 11, "abc");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 3);
    s.SetAt(0, 'X');
    EXPECT_EQ(s.GetAt(0), 'X');
    EXPECT_THROW(s.GetAt(3), CInvalidArgException);
    EXPECT_EQ(s + "d" + CString("e"), "Xbcde");
    EXPECT_FALSE(s.LoadString(1));
}

}  // namespace
