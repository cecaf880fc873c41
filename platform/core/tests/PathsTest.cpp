/*
 * Checks how the path functions choose folders from the environment and from files on disk, and
 * how they join, create and list paths. Many results depend on process-wide state: environment
 * variables, the application name and the program folder. The tests therefore set the variables
 * through ScopedEnv and work in TempFolder directories, and they undo their changes to the name
 * and the program folder before ending. The temporary folder gets the closest look, since it may
 * lie in a root shared with other users.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/TempFolder.h"

using namespace vyn::testkit;

namespace {

// Creates an empty file, or empties an existing one; the destructor closes it at once.
void Touch(const std::string& path) { CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite); }

TEST(Paths, JoinTakesBackslashesOfTheRelativePartAsSeparators)
{
    struct Case {
        const char* base;
        const char* relative;
        const char* expected;
    };
    // Exactly one separator ends up between the parts, even for the base "/". An empty relative
    // part adds no slash, an empty base adds no leading one, and a trailing slash of the relative
    // part is kept.
    const Case cases[] = {
        {"/opt/vyn", "\\Hardware\\Devices.xml", "/opt/vyn/Hardware/Devices.xml"},
        {"/opt/vyn/", "Plug", "/opt/vyn/Plug"},
        {"/opt/vyn", "/Language/", "/opt/vyn/Language/"},
        {"/", "\\ImmEx.dll", "/ImmEx.dll"},
        {"/opt/vyn", "", "/opt/vyn"},
        {"", "Plug\\a.plu", "Plug/a.plu"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyn::JoinPath(c.base, c.relative), c.expected) << c.base << " + " << c.relative;
}

TEST(Paths, ProgramFolderIsTheExecutablesAndTestsMayMoveIt)
{
    const CString real = vyn::GetProgramFolder();
    // The running executable's own file name must exist in the folder, which shows that it is the
    // right one.
    EXPECT_TRUE(vyn::PathExists(vyn::JoinPath(real, program_invocation_short_name)));

    TempFolder install;
    ASSERT_TRUE(vyn::CreateFolder((install / "Hardware").c_str()));
    Touch(install / "Hardware/Devices.xml");
    vyn::SetProgramFolderForTesting(install.Path().c_str());
    EXPECT_TRUE(vyn::PathExists(vyn::JoinPath(vyn::GetProgramFolder(), "\\Hardware\\Devices.xml")));
    // Null brings back the real folder; without this the override would reach later tests in the
    // same process.
    vyn::SetProgramFolderForTesting(nullptr);
    EXPECT_EQ(vyn::GetProgramFolder(), real);
}

TEST(Paths, AppDataFollowsXdgConfigHome)
{
    ScopedEnv home("HOME", "/home/someone");
    {
        // The trailing slash is dropped from the result.
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg/place/");
        EXPECT_EQ(vyn::GetAppDataFolder(), "/cfg/place");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "relative/is/ignored");
        EXPECT_EQ(vyn::GetAppDataFolder(), "/home/someone/.config");
    }
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(vyn::GetAppDataFolder(), "/home/someone/.config");
}

TEST(Paths, DocumentsFolderFromTheDesktopsUserDirs)
{
    TempFolder config;
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv xdgConfig("XDG_CONFIG_HOME", config.Path().c_str());
    // Unset here because a value in the environment wins over user-dirs.dirs, as the end of this
    // test shows.
    ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(vyn::GetDocumentsFolder(), "/home/someone");  // no user-dirs.dirs
    struct Case {
        const char* line;
        const char* expected;
    };
    // $HOME is expanded and a trailing slash dropped, so "$HOME/" gives the home folder itself. A
    // relative value, or a file without the documents entry, falls back to the home folder.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/someone/Dokumente"},
        {"# comment\nXDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/someone"},
        {"XDG_DOCUMENTS_DIR=relative\n", "/home/someone"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/someone"},
    };
    for (const Case& c : cases) {
        // modeCreate empties the file, so no case sees the line of the one before.
        CFile file((config / "user-dirs.dirs").c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write(c.line, static_cast<UINT>(std::strlen(c.line)));
        // Closed before the lookup, which reads the file by its path.
        file.Close();
        EXPECT_EQ(vyn::GetDocumentsFolder(), c.expected) << c.line;
    }
    ScopedEnv fromEnvironment("XDG_DOCUMENTS_DIR", "/env/docs");
    EXPECT_EQ(vyn::GetDocumentsFolder(), "/env/docs");
}

TEST(Paths, AWindowsDefaultFileGoesToTheDocumentsFolder)
{
    ScopedEnv documents("XDG_DOCUMENTS_DIR", "/home/someone/Documents");
    // Only the last component survives: C:\Data\I2C.csv loses both drive and folder, and
    // D:uart.txt loses a drive that has no separator after it. With no file name left, as in E:\,
    // the result is empty rather than the bare folder.
    const std::pair<const char*, const char*> cases[] = {
        {"E:\\SPI.csv", "/home/someone/Documents/SPI.csv"},
        {"C:\\Data\\I2C.csv", "/home/someone/Documents/I2C.csv"},
        {"D:uart.txt", "/home/someone/Documents/uart.txt"},
        {"plain.csv", "/home/someone/Documents/plain.csv"},
        {"E:\\", ""},
        {"", ""},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(vyn::DefaultDocumentPath(given), expected) << given;
    EXPECT_EQ(vyn::DefaultDocumentPath(nullptr), "");
}

TEST(Paths, TheApplicationNameNamesTheProgramsOwnFolders)
{
    EXPECT_EQ(vyn::GetApplicationName(), program_invocation_short_name);  // until the program names itself
    TempFolder folder;
    ScopedEnv data("XDG_DATA_HOME", (folder / "data").c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.Path().c_str());
    vyn::SetApplicationName("probe");
    // None of these can be a single folder name, so each call is ignored and "probe" stays.
    for (const char* notOneComponent : {".", "..", "a/b", "/abs"})
        vyn::SetApplicationName(notOneComponent);
    EXPECT_EQ(vyn::GetApplicationName(), "probe");
    EXPECT_EQ(vyn::GetUserDataFolder(), (folder / "data/probe").c_str());
    EXPECT_EQ(vyn::GetTempFolder(), (folder / "probe").c_str());
    // Null returns to the executable's name, which other tests here expect in their folder names.
    vyn::SetApplicationName(nullptr);
    EXPECT_EQ(vyn::GetApplicationName(), program_invocation_short_name);
}

TEST(Paths, TempFolderIsPrivateToTheUser)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const CString folder = vyn::GetTempFolder();
    EXPECT_EQ(folder, (runtime / vyn::GetApplicationName().str()).c_str());
    struct stat st {};
    ASSERT_EQ(::lstat(folder, &st), 0);
    // Only the owner may have access, whatever the umask of the test run.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(vyn::GetTempFolder(), folder);  // the second call reuses it

    const CString file = vyn::NewTempFilePath(".bmp");
    EXPECT_EQ(file.Left(folder.GetLength() + 1), folder + "/");
    EXPECT_EQ(file.Right(4), ".bmp");
    // Two calls in a row must not give the same name.
    EXPECT_NE(file, vyn::NewTempFilePath(".bmp"));
}

// The name of the program's own folder under TMPDIR or /tmp, where other users make names too.
std::string OwnNameInASharedRoot() { return vyn::GetApplicationName().str() + "-" + std::to_string(geteuid()); }

TEST(Paths, TempFolderRefusesWhatSomeoneElseCouldHavePlanted)
{
    TempFolder root;
    struct Root {
        const char* runtime;  // XDG_RUNTIME_DIR
        std::string own;      // the program's folder under it
    };
    // Under XDG_RUNTIME_DIR the folder has the plain application name; under TMPDIR the user id is
    // appended, since users share that root.
    const Root roots[] = {
        {root.Path().c_str(), root / vyn::GetApplicationName().str()},
        {nullptr, root / OwnNameInASharedRoot()},  // under TMPDIR
    };
    for (const Root& r : roots) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", r.runtime);
        ScopedEnv tmpdir("TMPDIR", root.Path().c_str());
        TempFolder elsewhere;
        // First trap: the name is already a link to a folder elsewhere, which must not be
        // followed.
        ASSERT_EQ(::symlink(elsewhere.Path().c_str(), r.own.c_str()), 0);
        EXPECT_THROW(vyn::GetTempFolder(), CFileException) << r.own;
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));  // nothing made through the link

        ASSERT_EQ(::unlink(r.own.c_str()), 0);
        ASSERT_EQ(::mkdir(r.own.c_str(), 0700), 0);
        // Second trap: a real folder that everyone may write to. chmod sets the mode exactly,
        // whereas the mode given to mkdir is cut by the umask.
        ASSERT_EQ(::chmod(r.own.c_str(), 0777), 0);
        EXPECT_THROW(vyn::GetTempFolder(), CFileException) << r.own;

        // Third trap: a folder of another user. Only root can give a folder away, and the mode
        // goes back to 0700 first so that the owner is the sole reason for the refusal.
        if (geteuid() == 0) {
            ASSERT_EQ(::chmod(r.own.c_str(), 0700), 0);
            ASSERT_EQ(::chown(r.own.c_str(), 12345, 12345), 0);
            EXPECT_THROW(vyn::GetTempFolder(), CFileException) << r.own;
        }
        // rmdir succeeds only on an empty folder, so this also shows that the refused calls left
        // nothing inside.
        ASSERT_EQ(::rmdir(r.own.c_str()), 0);
    }
}

TEST(Paths, TempFolderWithoutAUsableRuntimeDirIsPerUserUnderTmpdirElseTmp)
{
    TempFolder chosen, runtimeFolder;
    const std::string underTmp = "/tmp/" + OwnNameInASharedRoot();
    // Noted before the first call, so that the cleanup at the end removes the folder only if this
    // test made it.
    const bool tmpHadIt = vyn::PathExists(underTmp.c_str());
    const std::string underChosen = chosen / OwnNameInASharedRoot();
    const std::string withSlash = chosen.Path() + "/";
    const std::string aFile = chosen / "a-file";
    const std::string underRuntime = runtimeFolder / vyn::GetApplicationName().str();
    struct Case {
        const char* runtime;  // XDG_RUNTIME_DIR
        const char* tmpdir;   // TMPDIR
        std::string expected;
    };
    // Unset, empty, relative and missing folders are passed over, and so is a TMPDIR that names a
    // file. The search goes on from the runtime folder to TMPDIR and then to /tmp.
    const Case cases[] = {
        {nullptr, nullptr, underTmp},
        {"", "", underTmp},
        {"relative", "relative", underTmp},
        {"/nonexistent-runtime-dir", "/nonexistent-tmpdir", underTmp},
        {nullptr, aFile.c_str(), underTmp},
        {nullptr, chosen.Path().c_str(), underChosen},
        {"/nonexistent-runtime-dir", withSlash.c_str(), underChosen},
        {runtimeFolder.Path().c_str(), chosen.Path().c_str(), underRuntime},  // a usable runtime folder first
    };
    // Must exist before the loop, or its case would only repeat the one with a missing folder.
    Touch(aFile);
    for (const Case& c : cases) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(vyn::GetTempFolder(), c.expected.c_str())
            << (c.runtime ? c.runtime : "(unset)") << ", " << (c.tmpdir ? c.tmpdir : "(unset)");
    }
    struct stat st {};
    // lstat does not follow links, so a link to a folder would fail the next check.
    ASSERT_EQ(::lstat(underChosen.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    if (geteuid() == 0) {  // another user's runtime folder, as after su
        TempFolder foreign;
        ASSERT_EQ(::chown(foreign.Path().c_str(), 12345, 12345), 0);
        ScopedEnv runtime("XDG_RUNTIME_DIR", foreign.Path().c_str());
        ScopedEnv tmpdir("TMPDIR", chosen.Path().c_str());
        // The foreign folder is skipped without an exception, and TMPDIR is used instead.
        EXPECT_EQ(vyn::GetTempFolder(), underChosen.c_str());
    }
    if (!tmpHadIt) ::rmdir(underTmp.c_str());  // the test's own folder in the shared /tmp
}

TEST(Paths, CreateFolderAndListFilesByPattern)
{
    TempFolder root;
    const std::string plug = root / "a/b/Plug";
    ASSERT_TRUE(vyn::CreateFolder(plug.c_str()));
    EXPECT_TRUE(vyn::IsFolder(plug.c_str()));
    EXPECT_TRUE(vyn::CreateFolder(plug.c_str()));  // already there
    // The pattern ignores case, so CAN.PLU matches; "plu" has no dot and x.plu.bak ends
    // differently.
    for (const char* name : {"SPI.plu", "CAN.PLU", "i2c.Plu", "readme.txt", "plu", "x.plu.bak"})
        Touch(plug + "/" + name);
    // A folder whose name matches must not be listed among the files.
    ASSERT_TRUE(vyn::CreateFolder((plug + "/folder.plu").c_str()));
    // Sorted by character code, capitals before small letters: i2c.Plu comes after SPI.plu.
    const std::vector<CString> expected = {"CAN.PLU", "SPI.plu", "i2c.Plu"};
    EXPECT_EQ(vyn::ListFiles(plug.c_str(), "*.plu"), expected);
    // A missing folder gives an empty list, and listing does not create it.
    EXPECT_TRUE(vyn::ListFiles((root / "none").c_str(), "*.plu").empty());
    EXPECT_FALSE(vyn::PathExists((root / "none").c_str()));
}

}  // namespace
