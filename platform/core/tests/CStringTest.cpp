#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <clocale>
#include <cstdarg>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/CString.h"
#include "platform/core/Exceptions.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/TempFolder.h"

namespace {

struct FormatCase {
    const char* format;
    CString (*make)();
    const char* expected;
};

// Not marked as printf-like: the cases below include the platform's own forms (%I64d) and broken
// ones, which the compiler's format check would refuse.
CString F(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    CString s;
    s.FormatV(fmt, args);
    va_end(args);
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
    EXPECT_EQ(F("%ld|%lu|%lx", -5000000000L, 5000000000UL, 0x123456789AUL), "-5000000000|5000000000|123456789a");
}

// Builds a decimal-comma locale from the system's locale sources into a scratch folder (the
// machine may have only "C" installed) and selects it for the whole process, as a user's
// environment would; restores "C" afterwards.
class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const std::string target = m_folder / kLocaleName;
        const char* argv[] = {"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        if (posix_spawnp(&child, "localedef", &quiet, nullptr, const_cast<char**>(argv), environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
        }
        posix_spawn_file_actions_destroy(&quiet);
        m_locpath.emplace("LOCPATH", m_folder.Path().c_str());
        m_active = std::setlocale(LC_ALL, kLocaleName) != nullptr;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool Active() const { return m_active; }

private:
    static constexpr const char* kLocaleName = "de_DE.UTF-8";
    vyn::testkit::TempFolder m_folder;
    std::optional<vyn::testkit::ScopedEnv> m_locpath;
    bool m_active = false;
};

// Text from a string table may end in a bare '%' ("100%"); the text must not vanish.
TEST(CStringFormat, AFormatEndingInsideAConversionKeepsItsText)
{
    EXPECT_EQ(F("100%"), "100%");
    EXPECT_EQ(F("%d%", 5), "5%");
    EXPECT_EQ(F("%-5"), "%-5");
    EXPECT_EQ(F("x%I64"), "x%I64");
    EXPECT_EQ(F("%l"), "%l");
}

TEST(CStringFormat, NumbersIgnoreTheUsersLocale)
{
    DecimalCommaLocale german;
    if (!german.Active()) GTEST_SKIP() << "no de_DE locale could be built (localedef or /usr/share/i18n missing)";
    // The locale is really in effect: the C library itself now writes a comma.
    char raw[16];
    std::snprintf(raw, sizeof raw, "%.2f", 1.25);
    ASSERT_STREQ(raw, "1,25");

    EXPECT_EQ(F("%.2f|%g|%e|%5.1f", 1.25, 2.5, 1234.5, -0.25), "1.25|2.5|1.234500e+03| -0.2");
    EXPECT_EQ(F("%d|%I64d|%u", 1234567, -5000000000LL, 4000000000u), "1234567|-5000000000|4000000000");
    CString other;
    std::thread([&other] { other.Format("%.3f", 0.5); }).join();  // the locale is process-wide
    EXPECT_EQ(other, "0.500");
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
