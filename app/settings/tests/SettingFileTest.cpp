/*
 * Checks what CSettingFile returns for missing, broken, partial or odd settings files, and what
 * the file holds afterwards. Each test works on setting.xml in a temporary folder, writes raw text
 * or stores values through one object, and reads back through a fresh one. The last argument of
 * Language and Update selects the direction: TRUE reads into the variables, FALSE stores them. The
 * assertions on the file's text, inode and mode come after the object has gone out of scope, so
 * that a save made at its end is seen.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "settings/LanguageCommands.h"
#include "settings/SettingFile.h"

namespace {

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct Read {
    UINT language;
    int option;
    LONGLONG time;
};

// The object is gone when this returns, so the caller may examine or rewrite the file at once. It
// is no neutral look at the file: opening and reading can themselves change it.
Read ReadSettings(const std::string& path)
{
    Read read{};
    CSettingFile file(path.c_str());
    file.Language(&read.language, TRUE);
    file.Update(&read.option, &read.time, TRUE);
    return read;
}

}  // namespace

TEST(SettingFile, MissingOrBrokenFilesReadAsDefaultsAndAreReplaced)
{
    const struct {
        const char* name;
        const char* content;  // nullptr: no file
    } cases[] = {
        {"missing", nullptr},
        {"not well-formed", "<setting><language default=\"2\">"},
        {"other document element", "<other><language default=\"2\"/></other>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyn::testkit::TempFolder folder;
        const std::string path = folder / "setting.xml";
        // Without content the path stays absent, so the file examined below was made by the
        // reading itself.
        if (c.content) WriteAll(path, c.content);
        const Read read = ReadSettings(path);
        // Both broken texts carry a default of 2, so this value also shows that nothing was picked
        // up from them.
        EXPECT_EQ(read.language, kLanguageCommandFirst);
        EXPECT_EQ(read.option, 0);
        EXPECT_EQ(read.time, 0);
        // Reading created the missing elements (not their attributes), which the save wrote out.
        const std::string saved = vyn::testkit::ReadFileText(path);
        EXPECT_NE(saved.find("encoding=\"GB2312\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("<setting><language/><update/></setting>"), std::string::npos) << saved;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // Only the permission bits are compared: read and write for the owner, nothing for group
        // and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// A save that would write what the file holds leaves the file alone (no new file renamed over it),
// judged by the file as it is now, not as this object read it; the file is closed to others either way.
TEST(SettingFile, ASaveWritesOnlyWhatTheFileDoesNotHoldYet)
{
    // Holds every element and attribute read below, so reading has nothing to add and a new inode
    // can come only from the language stored.
    const std::string complete =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<setting><language default=\"2\"/>"
        "<update option=\"1\" time=\"5\"/></setting>\n";
    const struct {
        const char* name;
        UINT language;          // 0: only read
        const char* meanwhile;  // what another writer puts in the file after the read, or nullptr
        bool rewritten;
        UINT stored;
    } cases[] = {
        {"only read", 0, nullptr, false, kLanguageCommandFirst + 2},
        {"a value set to what it was", kLanguageCommandFirst + 2, nullptr, false, kLanguageCommandFirst + 2},
        {"a value changed", kLanguageCommandFirst + 3, nullptr, true, kLanguageCommandFirst + 3},
        {"set back after another writer changed it", kLanguageCommandFirst + 2,
         "<?xml version=\"1.0\" encoding=\"GB2312\"?><setting><language default=\"4\"/>"
         "<update option=\"1\" time=\"5\"/></setting>",
         true, kLanguageCommandFirst + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyn::testkit::TempFolder folder;
        const std::string path = folder / "setting.xml";
        WriteAll(path, complete);
        // Opened up to 0644 first, so that the 0600 expected below must come from CSettingFile
        // even where nothing is rewritten.
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        struct stat before {};
        {
            CSettingFile file(path.c_str());
            Read read{};
            file.Language(&read.language, TRUE);
            file.Update(&read.option, &read.time, TRUE);
            if (c.meanwhile) WriteAll(path, c.meanwhile);
            // Taken after the other writer's text is in place and before the object ends, so the
            // comparison sees only the object's own save.
            ASSERT_EQ(stat(path.c_str(), &before), 0);
            UINT language = c.language;
            // In the last case the object has read index 2 and is given 2 again while the file
            // holds 4, so the store must still reach the file.
            if (language) file.Language(&language, FALSE);
        }
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        // The old and the new file exist side by side until the rename, so their inode numbers
        // differ; a file left alone keeps its number.
        EXPECT_EQ(after.st_ino != before.st_ino, c.rewritten);
        EXPECT_EQ(after.st_mode & 0777, 0600u);
        // Comes last because it opens the file again, which must not disturb the inode and mode
        // checked above.
        EXPECT_EQ(ReadSettings(path).language, c.stored);
    }
}

TEST(SettingFile, ValuesRoundTripAndAttributesReadTheirLeadingDigits)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "setting.xml";
    {
        CSettingFile file(path.c_str());
        UINT language = kLanguageCommandFirst + 3;
        int option = 2;
        // Too large for 32 bits, so a time cut down to an int on the way would show.
        LONGLONG time = 1800000000123LL;
        file.Language(&language, FALSE);
        file.Update(&option, &time, FALSE);
    }
    Read read = ReadSettings(path);
    EXPECT_EQ(read.language, kLanguageCommandFirst + 3);
    EXPECT_EQ(read.option, 2);
    EXPECT_EQ(read.time, 1800000000123LL);

    // The language element sits inside x instead of directly under setting and is still found.
    // "2abc" reads as 2, "77 s" as 77, and "x", which has no leading digit, as 0.
    WriteAll(path,
             "<?xml version=\"1.0\" encoding=\"GB2312\"?><setting><x><language default=\"2abc\"/></x>"
             "<update option=\"x\" time=\"77 s\"/></setting>");
    read = ReadSettings(path);
    EXPECT_EQ(read.language, kLanguageCommandFirst + 2);
    EXPECT_EQ(read.option, 0);
    EXPECT_EQ(read.time, 77);
}

// The stored index counts from kLanguageCommandFirst: 2 reads as kLanguageCommandFirst + 2, but 40
// gives kLanguageCommandFirst itself.
TEST(SettingFile, LanguageIndexPastTheHandledRangeReadsAsTheBuiltInLanguage)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "setting.xml";
    WriteAll(path, "<setting><language default=\"40\"/></setting>");
    EXPECT_EQ(ReadSettings(path).language, kLanguageCommandFirst);
}

// A default install reaches the shipped support desk; the file, written with empty attributes by
// earlier versions, may name another.
TEST(SettingFile, SupportContactIsTheShippedOneUnlessTheFileNamesAnother)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "setting.xml";
    const struct {
        const char* file;  // none: no settings file yet
        // Each field falls back separately, whether its attribute is empty or absent: the last
        // case names a desk and an address but still gets the shipped web page.
        SupportContact contact;
    } cases[] = {
        {nullptr, {kShippedSupportName, kShippedSupportAddress, kShippedWebPage}},
        {"<setting><support name=\"\" address=\"\" web=\"\"/></setting>",
         {kShippedSupportName, kShippedSupportAddress, kShippedWebPage}},
        {"<setting><support name=\"Help desk\" address=\"help@example.org\"/></setting>",
         {"Help desk", "help@example.org", kShippedWebPage}},
    };
    for (const auto& c : cases) {
        // The cases share one path, so the previous case's file has to go first. For the first
        // case there is none, and the failed remove does no harm.
        std::remove(path.c_str());
        if (c.file) WriteAll(path, c.file);
        // The temporary object ends with this statement, so the file is final when its text is
        // read after the loop. The last case's file had no web attribute; the empty one found
        // there was added here.
        const SupportContact contact = CSettingFile(path.c_str()).Support();
        EXPECT_EQ(contact.name, c.contact.name) << (c.file ? c.file : "no file");
        EXPECT_EQ(contact.address, c.contact.address) << (c.file ? c.file : "no file");
        EXPECT_EQ(contact.webPage, c.contact.webPage) << (c.file ? c.file : "no file");
    }
    // What the program ships is not written into the user's file, so a later version's holds.
    EXPECT_NE(vyn::testkit::ReadFileText(path).find("web=\"\""), std::string::npos);
}
