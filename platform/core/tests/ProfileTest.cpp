/*
 * Checks that settings written through CProfile reach an ini file on disk and come back unchanged.
 * A test typically writes through one object and then reads through a new one on the same path, so
 * that the answer has to come from the file and not from what the writer holds in memory. Other
 * tests look at the file itself: its mode, its inode and its neighbours in the folder. The last
 * test works on process-wide names instead of a CProfile of its own, and has to reset them before
 * it ends.
 */
#include <sys/stat.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/TempFolder.h"

using namespace vyn::testkit;

namespace {

class ProfileTest : public testing::Test {
protected:
    // Declared before path because members are initialized in this order and path is built from
    // it. The folders below it do not exist yet, so the first write of a test has to create them.
    TempFolder folder;
    std::string path = folder / "cfg/VYNMCU/vynTrace.ini";
};

TEST_F(ProfileTest, ValuesRoundTripThroughTheFile)
{
    // Each value strains a line-based format: a second equals sign, real line breaks, backslashes,
    // outer blanks, non-ASCII bytes, a section look-alike, nothing at all. The typed backslash and
    // n must not come back as a line break.
    const char* values[] = {"plain",        "a=b=c",           "line1\nline2\r\n",
                            "C:\\new\\tab", "\\n as typed",    "  blanks kept  ",
                            "中文",         "[not a section]", ""};
    {
        CProfile profile(path.c_str());
        for (size_t i = 0; i < std::size(values); ++i) {
            ASSERT_TRUE(profile.WriteProfileString("Values", CString(std::to_string(i)), values[i])) << i;
        }
        EXPECT_TRUE(profile.WriteProfileInt("Settings", "Theme", 32842));
        EXPECT_TRUE(profile.WriteProfileInt("Settings", "Offset", -5));
    }
    CProfile reread(path.c_str());
    for (size_t i = 0; i < std::size(values); ++i) {
        // The default differs from every stored value, so the empty one at the end proves that it
        // was stored and not merely absent.
        EXPECT_EQ(reread.GetProfileString("Values", CString(std::to_string(i)), "missing"), values[i]) << i;
    }
    EXPECT_EQ(reread.GetProfileInt("settings", "THEME", 0), 32842u);  // names match in any case
    // The result is unsigned: -5 comes back as 4294967291, and the cast restores the sign.
    EXPECT_EQ(static_cast<int>(reread.GetProfileInt("Settings", "Offset", 0)), -5);
    EXPECT_EQ(reread.GetProfileInt("Settings", "Missing", 7), 7u);
    EXPECT_EQ(reread.GetProfileString("Nowhere", "x"), "");
}

TEST_F(ProfileTest, NonNumbersReadAsTheDefault)
{
    CProfile profile(path.c_str());
    // Digits followed by other text do not count as 12, an entry that exists but is empty still
    // gives the default, and the last number exceeds the 32-bit maximum of 4294967295.
    for (const char* text : {"12x", "", "x", "99999999999"}) {
        ASSERT_TRUE(profile.WriteProfileString("S", "n", text));
        EXPECT_EQ(profile.GetProfileInt("S", "n", 3), 3u) << text;
    }
}

TEST_F(ProfileTest, NamesTheFileCannotHoldAreRefusedAndChangeNothing)
{
    CProfile profile(path.c_str());
    ASSERT_TRUE(profile.WriteProfileString("S", "kept", "1"));
    struct Case {
        const char* section;
        const char* entry;
    };
    // Names that would break the line structure. Entry "a=b" with value "v" would make the line
    // a=b=v, which reads back as entry "a" with value "b=v".
    const Case cases[] = {{"", "e"},   {nullptr, "e"}, {"S", ""},    {"S", "a=b"}, {"S]", "e"},
                          {"[S", "e"}, {"S", "a\nb"},  {"S\r", "e"}, {" S", "e"},  {"S", "e "}};
    for (const Case& c : cases)
        EXPECT_FALSE(profile.WriteProfileString(c.section, c.entry, "v"));
    CProfile reread(path.c_str());
    EXPECT_EQ(reread.GetProfileString("S", "kept"), "1");
    // Trimming instead of refusing would show here: " S" with "e", or "S" with "e ", would both
    // have landed on this entry.
    EXPECT_EQ(reread.GetProfileString("S", "e", "none"), "none");
}

TEST_F(ProfileTest, NullValueRemovesAnEntryAndNullEntryASection)
{
    CProfile profile(path.c_str());
    profile.WriteProfileString("A", "x", "1");
    profile.WriteProfileString("A", "y", "2");
    profile.WriteProfileString("B", "z", "3");
    EXPECT_TRUE(profile.WriteProfileString("A", "x", nullptr));
    // The lower-case name also checks that removal finds section B in any case.
    EXPECT_TRUE(profile.WriteProfileString("b", nullptr, nullptr));
    CProfile reread(path.c_str());
    EXPECT_EQ(reread.GetProfileString("A", "x", "gone"), "gone");
    EXPECT_EQ(reread.GetProfileString("A", "y"), "2");
    EXPECT_EQ(reread.GetProfileString("B", "z", "gone"), "gone");
}

TEST_F(ProfileTest, WritesReplaceTheFileWholeAndLeaveNoScraps)
{
    CProfile profile(path.c_str());
    ASSERT_TRUE(profile.WriteProfileString("S", "a", "1"));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0600u);  // a new profile is the user's own
    ASSERT_TRUE(profile.WriteProfileString("S", "a", "2"));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The inode numbers must differ because the old file still exists while the new one is
    // written. Writing in place would keep the number.
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
    const std::string parent = folder / "cfg/VYNMCU";
    // The listing includes names that start with a dot, so a hidden temporary file would fail this
    // too.
    EXPECT_EQ(vyn::ListFiles(parent.c_str(), "*"), std::vector<CString>{"vynTrace.ini"});
}

TEST_F(ProfileTest, AWriteKeepsTheFilesModeAndLeavesAReadOnlyFileAlone)
{
    CProfile profile(path.c_str());
    ASSERT_TRUE(profile.WriteProfileString("S", "a", "1"));
    // Unlike the 0600 of a new profile, so the second write passes only if it carries the mode
    // over from the file it replaces.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(profile.WriteProfileString("S", "a", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // A rename needs write permission on the folder only, so the file's own mode would not stop a
    // replacement; the write has to check it.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(profile.WriteProfileString("S", "a", "3"));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(CProfile(path.c_str()).GetProfileString("S", "a"), "2");
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    // A missing file means an empty profile that may be created. A path that exists but cannot be
    // read must not be taken for that.
    ASSERT_TRUE(vyn::CreateFolder(path.c_str()));  // something that is not a profile file
    CProfile profile(path.c_str());
    EXPECT_FALSE(profile.WriteProfileString("S", "a", "1"));
    EXPECT_TRUE(vyn::IsFolder(path.c_str()));
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kEntries = 20;
    // One object shared by all threads, so this exercises locking inside CProfile, not merging
    // between objects.
    CProfile profile(path.c_str());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&profile, t] {
            for (int i = 0; i < kEntries; ++i) {
                CString entry;
                entry.Format("t%d-%d", t, i);
                // Values are distinct because i stays below 100: thread 2, entry 5 stores 205. A
                // mixed-up entry is therefore noticed as well as a lost one.
                profile.WriteProfileInt("Load", entry, t * 100 + i);
                profile.GetProfileInt("Load", entry, -1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    CProfile reread(path.c_str());
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEntries; ++i) {
            CString entry;
            entry.Format("t%d-%d", t, i);
            EXPECT_EQ(reread.GetProfileInt("Load", entry, -1), static_cast<UINT>(t * 100 + i)) << entry.GetString();
        }
    }
}

// Two objects on one file stand for two instances of the program: each keeps what it read,
// and a write must not put back an old copy over the other's change.
TEST_F(ProfileTest, AWriterKeepsWhatAnotherWroteSinceItRead)
{
    CProfile first(path.c_str());
    CProfile second(path.c_str());
    ASSERT_TRUE(first.WriteProfileString("S", "first", "1"));
    // This read gives the second object its copy, taken before "later" exists. Saving that copy as
    // it stands would drop "later".
    EXPECT_EQ(second.GetProfileString("S", "first"), "1");
    ASSERT_TRUE(first.WriteProfileString("S", "later", "2"));
    ASSERT_TRUE(second.WriteProfileString("S", "second", "3"));
    CProfile reread(path.c_str());
    EXPECT_EQ(reread.GetProfileString("S", "first"), "1");
    EXPECT_EQ(reread.GetProfileString("S", "later"), "2");
    EXPECT_EQ(reread.GetProfileString("S", "second"), "3");
}

// Writes under a hold are read back at once but reach the file together when the last hold ends;
// what another writer stored meanwhile is kept.
TEST_F(ProfileTest, HeldWritesReachTheFileWhenTheLastHoldEnds)
{
    CProfile profile(path.c_str());
    ASSERT_TRUE(profile.WriteProfileString("Bars", "Before", "1"));
    {
        CProfile::CSaveHold outer(profile);
        {
            CProfile::CSaveHold inner(profile);
            EXPECT_TRUE(profile.WriteProfileInt("Bars", "Width", 120));
            // A removal has to be remembered as such until the hold ends, because the file still
            // contains "Before" when the changes are merged into it.
            EXPECT_TRUE(profile.WriteProfileString("Bars", "Before", nullptr));
        }
        EXPECT_TRUE(profile.WriteProfileString("Recent", "File1", "a.vtc"));
        // Bad names are refused at once, even though nothing is saved yet.
        EXPECT_FALSE(profile.WriteProfileString("Bad]", "e", "v"));
        EXPECT_EQ(profile.GetProfileInt("Bars", "Width", 0), 120u);
        EXPECT_EQ(profile.GetProfileString("Bars", "Before", "gone"), "gone");
        CProfile other(path.c_str());
        // The inner hold has ended by now, so a save at the end of any hold but the last would
        // show here.
        EXPECT_EQ(other.GetProfileInt("Bars", "Width", 0), 0u);  // not in the file yet
        EXPECT_EQ(other.GetProfileString("Bars", "Before"), "1");
        // Stored while the outer hold is still open; the save at the end of this block must add to
        // it, not overwrite it.
        ASSERT_TRUE(other.WriteProfileString("Other", "x", "kept"));
    }
    CProfile reread(path.c_str());
    EXPECT_EQ(reread.GetProfileInt("Bars", "Width", 0), 120u);
    EXPECT_EQ(reread.GetProfileString("Bars", "Before", "gone"), "gone");
    EXPECT_EQ(reread.GetProfileString("Recent", "File1"), "a.vtc");
    EXPECT_EQ(reread.GetProfileString("Other", "x"), "kept");
}

TEST_F(ProfileTest, ProgramProfileLivesUnderTheRegistryKey)
{
    ScopedEnv config("XDG_CONFIG_HOME", (folder / "cfg").c_str());
    vyn::SetRegistryKey("VYNMCU");
    vyn::SetProfileName("vynTrace");
    // Configuration folder, registry key and profile name plus ".ini" together give the fixture's
    // path.
    EXPECT_EQ(vyn::AppProfile().GetFilePath(), path.c_str());
    EXPECT_TRUE(vyn::WriteProfileInt("Settings", "Theme", 32841));
    EXPECT_EQ(CProfile(path.c_str()).GetProfileInt("Settings", "Theme", 0), 32841u);
    EXPECT_EQ(vyn::GetProfileInt("Settings", "Theme", 0), 32841u);
    // Null takes the names back. Without a key the folder level disappears, and the file is named
    // after the running program.
    vyn::SetProfileName(nullptr);
    vyn::SetRegistryKey(nullptr);
    EXPECT_EQ(vyn::AppProfile().GetFilePath(),
              (folder / "cfg/").c_str() + CString(program_invocation_short_name) + ".ini");
}

}  // namespace
