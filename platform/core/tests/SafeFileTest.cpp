#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/core/SafeFile.h"
#include "platform/testkit/TempFolder.h"

using vyn::testkit::TempFolder;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void Save(const std::string& path, const std::string& text)
{
    vyn::WriteFileReplacing(path.c_str(), [&text](CFile& file) { file.Write(text.data(), text.size()); });
}

// Only the files a test made itself: no temporary file is left behind.
std::vector<CString> Entries(const TempFolder& folder) { return vyn::ListFiles(folder.Path().c_str(), "*"); }

}  // namespace

TEST(SafeFile, ReplacesTheFileKeepingItsModeAndLeavesNoScraps)
{
    TempFolder folder;
    const std::string path = folder / "a.txt";
    Save(path, "one");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    Save(path, "two");
    EXPECT_EQ(ReadAll(path), "two");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    EXPECT_THROW(vyn::WriteFileReplacing(path.c_str(), [](CFile&) { throw std::runtime_error("disk gone"); }),
                 std::runtime_error);
    EXPECT_EQ(ReadAll(path), "two");
    EXPECT_EQ(Entries(folder), std::vector<CString>{"a.txt"});
}

TEST(SafeFile, ASaveThroughASymbolicLinkReplacesTheLinkedFile)
{
    TempFolder folder;
    ::mkdir((folder / "real").c_str(), 0700);
    WriteAll(folder / "real/settings.xml", "old");
    ASSERT_EQ(::symlink("real/settings.xml", (folder / "link.xml").c_str()), 0);
    Save(folder / "link.xml", "new");
    struct stat st {};
    ASSERT_EQ(::lstat((folder / "link.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadAll(folder / "real/settings.xml"), "new");
    EXPECT_EQ(vyn::ListFiles((folder / "real").c_str(), "*"), std::vector<CString>{"settings.xml"});
}

TEST(SafeFile, WhatIsNoWritableRegularFileIsRefusedAndKept)
{
    TempFolder folder;
    ASSERT_EQ(::symlink("nowhere", (folder / "dangling").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    WriteAll(folder / "readonly", "kept");
    ASSERT_EQ(::chmod((folder / "readonly").c_str(), 0444), 0);
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {{"dangling", "leads to no file"},
                 {"folder", "not a regular file"},
                 {"pipe", "not a regular file"},
                 {"readonly", "read-only"}};
    for (const Case& c : cases) {
        try {
            Save(folder / c.name, "new");
            ADD_FAILURE() << c.name << " was replaced";
        } catch (const CFileException& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
    }
    EXPECT_EQ(ReadAll(folder / "readonly"), "kept");
    struct stat st {};
    EXPECT_EQ(::lstat((folder / "dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(vyn::PathExists((folder / "nowhere").c_str()));
    EXPECT_EQ(Entries(folder), std::vector<CString>{"readonly"});  // ListFiles lists regular files only
}

// A save past the file-size limit, in a child process of its own (the limit and the signal are
// the process's): the save fails with a reason, leaves no temporary file and keeps the old file,
// and the process lives on.
TEST(SafeFile, ASavePastTheFileSizeLimitFailsAndKeepsTheOldFile)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/capture.wvx";
    WriteAll(path, "old content");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        vyn::IgnoreFileSizeSignal();
        const rlimit limit{4096, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        try {
            Save(path, std::string(64 * 1024, 'x'));
            _exit(3);  // reported as written
        } catch (const CFileException& e) {
            if (std::string(e.what()).empty()) _exit(4);
        }
        _exit(ReadAll(path) == "old content" && Entries(folder).size() == 1 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(path), "old content");
    EXPECT_EQ(Entries(folder).size(), 1u);
}
