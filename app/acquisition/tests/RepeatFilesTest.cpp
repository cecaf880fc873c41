// Names and safe writing of the result files of repeated runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "acquisition/RepeatFiles.h"

namespace fs = std::filesystem;

namespace {

class RepeatFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
        // afterwards and each test gets its own folder.
        std::string pattern = (fs::temp_directory_path() / "vyn-repeat-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    static void WriteText(CFile& file, const char* text) { file.Write(text, static_cast<UINT>(std::strlen(text))); }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path);
        // Stream iterators keep spaces and line ends; a file that cannot be opened reads as an
        // empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string folder;
};

TEST_F(RepeatFilesTest, NamesFollowFolderTitleNumberAndKind)
{
    EXPECT_EQ(RepeatFilePath("/data/F", "QX5532", 0, "wvx"), "/data/F/QX5532_0.wvx");
    // A slash at the end of the folder is not doubled, and the number is not padded.
    EXPECT_EQ(RepeatFilePath("/data/F/", "QX5532", 12, "csv"), "/data/F/QX5532_12.csv");
    // Joined as it stands, "../up" would give /data/up_0.bin, outside the folder.
    for (const char* title : {"", "..", ".", "../up", "a/b", "a\\b"})
        EXPECT_THROW(RepeatFilePath("/data/F", title, 0, "bin"), CFileException) << title;
}

TEST_F(RepeatFilesTest, ARegularFileIsReplacedWhole)
{
    const CString path = RepeatFilePath(folder.c_str(), "QX5532", 0, "wvx");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // replacement. It is longer than "new": overwriting without truncating would leave "new
    // content".
    std::ofstream(path.GetString()) << "old content";
    WriteRepeatFile(path, [](CFile& f) { WriteText(f, "new"); });
    EXPECT_EQ(Read(path.GetString()), "new");
    // A failing writer leaves the old file as it was.
    EXPECT_THROW(WriteRepeatFile(path,
                                 [](CFile& f) {
                                     // Some bytes go out before the throw, so a writer working
                                     // directly on the target would be caught by the next check.
                                     WriteText(f, "half");
                                     throw CFileException(CFileException::diskFull);
                                 }),
                 CFileException);
    EXPECT_EQ(Read(path.GetString()), "new");
}

TEST_F(RepeatFilesTest, LinksFoldersAndMissingFoldersAreRefused)
{
    const fs::path victim = fs::path(folder) / "victim.txt";
    std::ofstream(victim) << "keep";
    const fs::path link = fs::path(folder) / "QX5532_0.wvx";
    fs::create_symlink(victim, link);
    // Writing through the link would change the victim, and replacing the link would leave a
    // regular file; the two checks below rule out both.
    EXPECT_THROW(WriteRepeatFile(link.c_str(), [](CFile& f) { WriteText(f, "x"); }), CFileException);
    EXPECT_EQ(Read(victim), "keep");
    EXPECT_TRUE(fs::is_symlink(link));
    // A folder already holding the result file's name must be refused too.
    fs::create_directory(fs::path(folder) / "QX5532_1.wvx");
    EXPECT_THROW(WriteRepeatFile((fs::path(folder) / "QX5532_1.wvx").c_str(), [](CFile& f) { WriteText(f, "x"); }),
                 CFileException);
    EXPECT_THROW(
        WriteRepeatFile((fs::path(folder) / "gone" / "QX5532_0.wvx").c_str(), [](CFile& f) { WriteText(f, "x"); }),
        CFileException);
}

}  // namespace
