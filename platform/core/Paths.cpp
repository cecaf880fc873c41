#include "platform/core/Paths.h"

#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Guid.h"

namespace vyn {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kGroupAndOtherBits = 077;
constexpr const char* kSharedTempRoot = "/tmp";

std::mutex g_programFolderLock;
CString g_programFolderOverride;
std::mutex g_applicationNameLock;
CString g_applicationName;  // empty until the program names itself

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

CString Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return CString(".");
    return CString(path.substr(0, slash == 0 ? 1 : slash));
}

CString ReadExecutablePath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            const int err = errno;
            throw CFileException(CFileException::CauseFromErrno(err), err, "/proc/self/exe");
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return CString(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

CString HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) return CString(home);
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        IsAbsolute(found->pw_dir)) {
        return CString(found->pw_dir);
    }
    throw CFileException(CFileException::badPath, ENOENT, "home folder");
}

// The failed system call's error, for the folder it was about.
[[noreturn]] void ThrowLastError(const CString& folder)
{
    const int error = errno;
    throw CFileException(CFileException::CauseFromErrno(error), error, folder);
}

// A private folder must be a real folder of ours that nobody else can enter; one planted by
// someone else (or a link to elsewhere) under a shared root is refused.
void CheckPrivateFolder(const CString& folder)
{
    struct stat st {};
    if (::lstat(folder.GetString(), &st) != 0) ThrowLastError(folder);
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & kGroupAndOtherBits) != 0) {
        throw CFileException(CFileException::accessDenied, EACCES, folder);
    }
}

// The runtime folder is used only when it is one of ours; after su or sudo it may still name
// another user's, and the shared temporary root is the fallback the desktop's rules give.
bool IsUsableRuntimeFolder(const char* folder)
{
    struct stat st {};
    return IsAbsolute(folder) && ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// The root for temporary files that the user (or a sandbox, a test run) chose in TMPDIR, else the
// system's. A TMPDIR that is not an absolute path to a folder is passed over, as the C library's
// temporary files pass it over.
const char* SharedTempRoot()
{
    const char* chosen = std::getenv("TMPDIR");
    struct stat st {};
    return IsAbsolute(chosen) && ::stat(chosen, &st) == 0 && S_ISDIR(st.st_mode) ? chosen : kSharedTempRoot;
}

}  // namespace

CString GetExecutablePath() { return ReadExecutablePath(); }

CString GetProgramFolder()
{
    {
        std::lock_guard lock(g_programFolderLock);
        if (!g_programFolderOverride.IsEmpty()) return g_programFolderOverride;
    }
    return Folder(ReadExecutablePath().str());
}

void SetProgramFolderForTesting(const char* folder)
{
    std::lock_guard lock(g_programFolderLock);
    g_programFolderOverride = folder ? folder : "";
}

CString JoinPath(const char* base, const char* relative)
{
    std::string rel = relative ? relative : "";
    std::replace(rel.begin(), rel.end(), '\\', '/');
    std::string out = base ? base : "";
    if (out.empty()) return CString(rel);
    const size_t firstKept = rel.find_first_not_of('/');
    rel.erase(0, firstKept == std::string::npos ? rel.size() : firstKept);
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    if (rel.empty()) return CString(out);
    if (out.back() != '/') out += '/';
    return CString(out + rel);
}

void SetApplicationName(const char* name)
{
    const std::string_view text = name ? name : "";
    if (text == "." || text == ".." || text.find('/') != std::string_view::npos) return;
    std::lock_guard lock(g_applicationNameLock);
    g_applicationName = CString(text);
}

CString GetApplicationName()
{
    {
        std::lock_guard lock(g_applicationNameLock);
        if (!g_applicationName.IsEmpty()) return g_applicationName;
    }
    return CString(program_invocation_short_name);
}

CString GetAppDataFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(config)) return JoinPath(config, "");
    return JoinPath(HomeFolder(), ".config");
}

CString GetUserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    const CString base = IsAbsolute(data) ? JoinPath(data, "") : JoinPath(HomeFolder(), ".local/share");
    return JoinPath(base, GetApplicationName());
}

namespace {

constexpr const char* kUserDirsFile = "user-dirs.dirs";
constexpr std::string_view kDocumentsKey = "XDG_DOCUMENTS_DIR=";
constexpr std::string_view kHomePrefix = "$HOME";

// A line of user-dirs.dirs reads XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path in quotes.
CString DocumentsFromUserDirs(const CString& home)
{
    std::FILE* file = std::fopen(JoinPath(GetAppDataFolder(), kUserDirsFile).GetString(), "re");
    if (!file) return CString();
    CString found;
    char line[4096];
    while (std::fgets(line, sizeof line, file)) {
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        if (!text.starts_with(kDocumentsKey)) continue;
        text.remove_prefix(kDocumentsKey.size());
        if (text.size() < 2 || text.front() != '"' || text.back() != '"') continue;
        text = text.substr(1, text.size() - 2);
        if (text.starts_with(kHomePrefix)) {
            found = JoinPath(home, std::string(text.substr(kHomePrefix.size())).c_str());
        } else if (text.starts_with('/')) {
            found = CString(text);
        }
    }
    std::fclose(file);
    return found;
}

}  // namespace

CString GetDocumentsFolder()
{
    const char* fromEnvironment = std::getenv("XDG_DOCUMENTS_DIR");
    if (IsAbsolute(fromEnvironment)) return JoinPath(fromEnvironment, "");
    const CString home = HomeFolder();
    const CString fromFile = DocumentsFromUserDirs(home);
    return fromFile.IsEmpty() ? home : fromFile;
}

CString DefaultDocumentPath(const char* windowsDefault)
{
    const std::string_view text = windowsDefault ? windowsDefault : "";
    const size_t cut = text.find_last_of("\\/:");
    const std::string name(cut == std::string_view::npos ? text : text.substr(cut + 1));
    if (name.empty()) return CString();
    return JoinPath(GetDocumentsFolder(), name.c_str());
}

CString GetTempFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const CString name = GetApplicationName();
    CString folder;
    if (IsUsableRuntimeFolder(runtime)) {
        folder = JoinPath(runtime, name);
    } else {
        // Other users make names under TMPDIR or /tmp too: the user's id keeps ours apart.
        CString own;
        own.Format("%s-%u", name.GetString(), static_cast<UINT>(geteuid()));
        folder = JoinPath(SharedTempRoot(), own);
    }
    if (::mkdir(folder.GetString(), kPrivateFolderMode) != 0 && errno != EEXIST) {
        ThrowLastError(folder);
    }
    CheckPrivateFolder(folder);
    return folder;
}

CString NewTempFilePath(const char* suffix)
{
    return JoinPath(GetTempFolder(), GuidTempFileName(NewGuid()) + (suffix ? suffix : ""));
}

BOOL PathExists(const char* path)
{
    struct stat st {};
    return path && ::stat(path, &st) == 0;
}

BOOL IsFolder(const char* path)
{
    struct stat st {};
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL CreateFolder(const char* path, UINT mode)
{
    if (!path || !*path) return FALSE;
    const std::string full = path;
    // Every prefix ending before a '/' is a parent to make first.
    for (size_t slash = full.find('/', 1); slash != std::string::npos; slash = full.find('/', slash + 1)) {
        ::mkdir(full.substr(0, slash).c_str(), static_cast<mode_t>(mode));
    }
    ::mkdir(full.c_str(), static_cast<mode_t>(mode));
    return IsFolder(path);
}

std::vector<CString> ListFiles(const char* folder, const char* pattern)
{
    std::vector<CString> names;
    if (!folder || !pattern) return names;
    DIR* dir = ::opendir(folder);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (::fnmatch(pattern, entry->d_name, FNM_CASEFOLD | FNM_NOESCAPE) != 0) continue;
        // Names are taken as they are: a backslash is an ordinary character in a file name.
        const std::string path = std::string(folder) + '/' + entry->d_name;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vyn
