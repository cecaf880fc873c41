/*
 * Checks that engineering notation is written and read back with the right prefix, and that a
 * module's folder can be used as a path prefix. Parsing runs under a comma-decimal locale where
 * the system has one, because number parsing in the C library follows LC_NUMERIC.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "ValueStrings.h"

namespace {

using namespace gen2;

TEST(Gen2ValueStrings, FormatAndTrim)
{
    const std::pair<double, const char*> cases[] = {{2e8, "200M"},  {5e-9, "5n"}, {1500, "1.5k"}, {-2000, "-2k"},
                                                    {0.25, "250m"}, {0, "0"},     {1, "1"},       {3e9, "3G"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatEngineering(value), text) << value;
    EXPECT_EQ(TrimZeros("0.500000"), "0.5");
    EXPECT_EQ(TrimZeros("5"), "5");
    EXPECT_EQ(TrimZeros("10.0"), "10");
    // Without a decimal point the zeros are digits of the number and must stay.
    EXPECT_EQ(TrimZeros("100"), "100");
    EXPECT_EQ(TrimZeros("2.000000"), "2");
}

TEST(Gen2ValueStrings, ParseWithPrefixesInAnyLocale)
{
    // Returns null when the locale is not installed; the cases then run in the current one, and
    // nothing needs resetting at the end.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // A prefix may stand in place of the decimal point: "4k7" is 4.7 * 1000.
    const std::pair<const char*, double> cases[] = {{"200M", 2e8},   {"4k7", 4700}, {"47k", 47000}, {"1.55", 1.55},
                                                    {"2m5", 0.0025}, {"3K", 3000},  {"10u", 1e-5}};
    for (const auto& [text, value] : cases) {
        const auto parsed = ParseEngineering(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_NEAR(*parsed, value, std::abs(value) * 1e-12) << text;
    }
    EXPECT_FALSE(ParseEngineering("abc").has_value());
    EXPECT_FALSE(ParseEngineering("").has_value());
    if (previous) std::setlocale(LC_NUMERIC, "C");
}

TEST(Gen2ValueStrings, ModuleFolderEndsInSeparator)
{
    const std::string folder = ModuleFolder(reinterpret_cast<const void*>(&FormatEngineering));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(ModuleFolder(nullptr).back(), '/');
}

}  // namespace
