/*
 * Checks the language list, the choice made from it and the locale without any window or settings
 * file. IndexOf writes a small XML text to a temporary folder and loads it as the program would;
 * the tests then compare entries, choices and folders with tables. The command numbers are checked
 * for staying clear of a toolbar control, and the locale test for keeping the decimal point.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>

#include "platform/testkit/TempFolder.h"
#include "settings/LanguageCommands.h"
#include "settings/LanguageIndex.h"

namespace {

// The frequency meter's control on the "Cymometer" toolbar.
constexpr UINT kFrequencyMeterControl = 32914;

// The stream closes at the end of its statement, so Load finds the text complete.
CLanguageIndex IndexOf(const vyn::testkit::TempFolder& folder, const std::string& xml)
{
    std::ofstream(folder / "index.xml") << xml;
    return CLanguageIndex::Load((folder / "index.xml").c_str());
}

}  // namespace

TEST(LanguageIndex, EntriesAreTheKthElementOfEachNameAnywhereInTheFile)
{
    vyn::testkit::TempFolder folder;
    const CLanguageIndex index = IndexOf(folder, R"(<Languages>
        <L><Name>English</Name><Path>English/vynTrace.xml</Path><Page>1252</Page><RTLLayout>false</RTLLayout></L>
        <L><Name>Arabic</Name><Path>Arabic/vynTrace.xml</Path><Page>1256</Page><RTLLayout>TRUE</RTLLayout></L>
        <L><Name>Draft</Name></L></Languages>)");
    // "Draft" is the last entry, so its missing elements read as empty without shifting another's.
    // Index 3 lies past the end and gives an empty entry, not an error.
    const struct {
        int k;
        const char *name, *path, *page;
        bool rtl;
    } cases[] = {
        {0, "English", "English/vynTrace.xml", "1252", false},
        {1, "Arabic", "Arabic/vynTrace.xml", "1256", true},
        {2, "Draft", "", "", false},
        {3, "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        const LanguageEntry entry = index.Entry(c.k);
        EXPECT_STREQ(entry.name, c.name);
        EXPECT_STREQ(entry.path, c.path);
        EXPECT_STREQ(entry.page, c.page);
        EXPECT_EQ(entry.rightToLeft, c.rtl);
    }
    EXPECT_EQ(index.MenuNames().size(), 3u);
    EXPECT_TRUE(CLanguageIndex::Load((folder / "missing.xml").c_str()).MenuNames().empty());
}

// The entries here have no element of their own around them, as only the count per name matters.
// The empty RTLLayout holds English's place; without it Arabic's "true" would come first and turn
// English right-to-left.
TEST(LanguageChoice, AppliesOnlyEntriesWithPathAndPage)
{
    vyn::testkit::TempFolder folder;
    const CLanguageIndex index = IndexOf(folder,
                                         "<i><Name>English</Name><Path>en.xml</Path><Page>1252</Page><RTLLayout/>"
                                         "<Name>Arabic</Name><Path>ar.xml</Path><Page>1256</Page>"
                                         "<RTLLayout>true</RTLLayout><Name>Draft</Name></i>");
    // The folder is worked out even for a refused command: "Draft" still has a name, while command
    // 9 has no entry, so its empty name leaves the "Language" folder itself.
    const struct {
        UINT command;
        bool apply;
        const char* file;
        UINT page;
        bool rtl;
        const char* folder;
    } cases[] = {
        {kLanguageCommandFirst, true, "", 936, false, "/opt/vt/Language/Chinese"},
        {kLanguageCommandFirst + 1, true, "/opt/vt/Language/en.xml", 1252, false, "/opt/vt/Language/English"},
        {kLanguageCommandFirst + 2, true, "/opt/vt/Language/ar.xml", 1256, true, "/opt/vt/Language/Arabic"},
        {kLanguageCommandFirst + 3, false, "", 0, false, "/opt/vt/Language/Draft"},
        {kLanguageCommandFirst + 9, false, "", 0, false, "/opt/vt/Language"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const LanguageChoice choice = ChooseLanguage(c.command, index, "/opt/vt");
        EXPECT_EQ(choice.apply, c.apply);
        EXPECT_STREQ(choice.resourceFile, c.file);
        EXPECT_EQ(choice.codePage, c.page);
        EXPECT_EQ(choice.rightToLeft, c.rtl);
        EXPECT_STREQ(LanguageFolder(c.command, index, "/opt/vt"), c.folder);
    }
}

TEST(LanguageCommands, NeverMeetTheFrequencyMeterAndStayInRangeForLongLists)
{
    // Inclusive, because index 0 is the built-in language and the listed ones run from 1 to
    // kMaxListedLanguages.
    for (int k = 0; k <= kMaxListedLanguages; ++k)
        EXPECT_NE(LanguageCommandForIndex(k), kFrequencyMeterControl);
    EXPECT_FALSE(IsLanguageCommand(kFrequencyMeterControl));

    vyn::testkit::TempFolder folder;
    std::string xml = "<i>";
    // Eight names more than the menu takes, so the limit ends the list and not an empty name.
    for (int k = 0; k < kMaxListedLanguages + 8; ++k)
        xml += "<Name>L" + std::to_string(k) + "</Name>";
    const CLanguageIndex index = IndexOf(folder, xml + "</i>");
    const auto names = index.MenuNames();
    ASSERT_EQ(names.size(), static_cast<size_t>(kMaxListedLanguages));
    EXPECT_TRUE(IsLanguageCommand(kLanguageCommandFirst + static_cast<UINT>(names.size())));
}

TEST(LanguageLocale, NumbersKeepTheirPointAfterALanguageIsApplied)
{
    bool commaLocale = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"}) {
        // setlocale returns null for a locale that is not installed, so the first one available is
        // taken. Starting from a decimal comma is what gives the check below its meaning.
        if (std::setlocale(LC_NUMERIC, name)) {
            commaLocale = true;
            break;
        }
    }
    ApplyLanguageLocale();
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    // A null name only asks for the current setting and changes nothing.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // Puts the plain locale back for other tests, and has to come before the skip, which leaves
    // the function.
    std::setlocale(LC_ALL, "C");
    if (!commaLocale) GTEST_SKIP() << "no decimal-comma locale installed to start from";
}
