#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
            // The reason names the file saved, not the temporary file the user never chose.
            const std::string what = e.what();
            if (what.rfind(path + ": ", 0) != 0 || what.find(".tmp") != std::string::npos) _exit(4);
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

namespace {

// A save of `path` in a child process that has written part of the file when `cut` ends it (a
// kill, as a crash would) or lets it go on once the test says so.
class SaveInAnotherProcess {
public:
    enum End { killed, finished };
    SaveInAnotherProcess(const std::string& path, End end)
    {
        if (::pipe(m_writing) != 0 || ::pipe(m_go) != 0) throw std::runtime_error("no pipe");
        m_child = ::fork();
        // Each end stays open in one process only, so that a read sees the other process end.
        CloseEnd(m_child == 0 ? m_writing[0] : m_writing[1]);
        CloseEnd(m_child == 0 ? m_go[1] : m_go[0]);
        if (m_child != 0) return;
        try {
            vyn::WriteFileReplacing(path.c_str(), [this, end](CFile& file) {
                const std::string part(64 * 1024, 'p');
                file.Write(part.data(), static_cast<UINT>(part.size()));
                if (end == killed) ::raise(SIGKILL);
                char byte = 1;
                if (::write(m_writing[1], &byte, 1) != 1 || ::read(m_go[0], &byte, 1) != 1) _exit(2);
                file.Write("theirs", 6);
            });
            _exit(0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the other save failed: %s\n", e.what());
            _exit(3);
        }
    }
    void WaitUntilWriting()
    {
        char byte = 0;
        ASSERT_EQ(::read(m_writing[0], &byte, 1), 1);
    }
    // The child's end: its exit status, or 128 + the signal that ended it.
    int Finish()
    {
        char byte = 1;
        (void)!::write(m_go[1], &byte, 1);
        int status = 0;
        if (::waitpid(m_child, &status, 0) != m_child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~SaveInAnotherProcess()
    {
        for (int* fd : {&m_writing[0], &m_writing[1], &m_go[0], &m_go[1]})
            CloseEnd(*fd);
    }

private:
    static void CloseEnd(int& fd)
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int m_writing[2] = {-1, -1};
    int m_go[2] = {-1, -1};
    pid_t m_child = -1;
};

// Whether `entry` names a temporary file of a save of `name`: ".<name>.<12 hexadecimal digits>.tmp".
bool IsTempOf(const std::string& entry, const std::string& name)
{
    const std::string head = "." + name + ".", tail = ".tmp";
    const size_t digits = 12;
    if (entry.size() != head.size() + digits + tail.size() || !entry.starts_with(head) || !entry.ends_with(tail))
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(head.size()),
                       entry.end() - static_cast<std::ptrdiff_t>(tail.size()),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The temporary files of saves of `name` in the folder.
std::vector<CString> TempsOf(const TempFolder& folder, const std::string& name)
{
    std::vector<CString> temps;
    for (const CString& entry : Entries(folder)) {
        if (IsTempOf(entry.GetString(), name)) temps.push_back(entry);
    }
    return temps;
}

}  // namespace

// A save killed while writing leaves its temporary file; the next save of the same file removes
// every such leftover of that file, and only those: not another file's, not a file the user named
// alike, and not the temporary file of a save of the same file still under way elsewhere.
TEST(SafeFile, ASaveRemovesWhatKilledSavesOfTheSameFileLeftAndNothingElse)
{
    TempFolder folder;
    const std::string path = folder / "capture.wvx";
    Save(path, "old");
    for (const std::string& killed : {path, folder / "capture.wvx.bak"})
        EXPECT_EQ(SaveInAnotherProcess(killed, SaveInAnotherProcess::killed).Finish(), 128 + SIGKILL);
    const std::vector<CString> leftover = TempsOf(folder, "capture.wvx");
    ASSERT_EQ(leftover.size(), 1u);
    const std::vector<CString> otherLeftover = TempsOf(folder, "capture.wvx.bak");
    ASSERT_EQ(otherLeftover.size(), 1u);
    WriteAll(folder / ".capture.wvx.notes.tmp", "the user's own");

    // A save under way has removed the leftover already; a save meanwhile leaves its file alone.
    SaveInAnotherProcess underWay(path, SaveInAnotherProcess::finished);
    underWay.WaitUntilWriting();
    const std::vector<CString> underWayTemp = TempsOf(folder, "capture.wvx");
    ASSERT_EQ(underWayTemp.size(), 1u);
    EXPECT_NE(underWayTemp, leftover);
    Save(path, "mine");
    EXPECT_EQ(ReadAll(path), "mine");
    EXPECT_EQ(TempsOf(folder, "capture.wvx"), underWayTemp) << "the save under way keeps its file";
    EXPECT_EQ(underWay.Finish(), 0);
    EXPECT_EQ(ReadAll(path).substr(64 * 1024), "theirs");
    std::vector<CString> kept{".capture.wvx.notes.tmp", otherLeftover[0], "capture.wvx"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Entries(folder), kept);
}
