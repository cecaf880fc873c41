#include "platform/core/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/core/ErrorText.h"
#include "platform/core/Trace.h"

namespace vyn {
namespace {

constexpr const char* kTraceArea = "file";

// A CFile over a descriptor opened here (created exclusively).
class CAdoptedFile : public CFile {
public:
    CAdoptedFile(int fd, const CString& path)
    {
        m_fd = fd;
        m_path = path;
    }
};

CString FolderOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    if (slash < 0) return CString(".");
    if (slash == 0) return CString("/");
    return path.Left(slash);
}

CString NameOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

[[noreturn]] void Refuse(const CString& path, CFileException::Cause cause, int error, const CString& reason)
{
    VYN_TRACE(kTraceArea, "not saving %s: %s", path.GetString(), reason.GetString());
    throw CFileException(cause, error, path, reason);
}

// The file a save replaces: the path itself, or the file a symbolic link at the path leads to.
// `existing` receives the file's status; its mode is zero when there is no file yet.
CString ResolveTarget(const CString& path, struct stat& existing)
{
    existing = {};
    struct stat entry {};
    if (::lstat(path.GetString(), &entry) != 0) {
        if (errno == ENOENT) return path;  // a new file
        const int error = errno;
        VYN_TRACE(kTraceArea, "cannot look at %s: errno %d", path.GetString(), error);
        throw CFileException(CFileException::CauseFromErrno(error), error, path);
    }
    CString target = path;
    if (S_ISLNK(entry.st_mode)) {
        // Renaming over the link would turn it into a file of its own and leave the linked file
        // as it was; the link's final target is what the user means to change.
        char resolved[PATH_MAX];
        if (!::realpath(path.GetString(), resolved) || ::stat(resolved, &entry) != 0) {
            Refuse(path, CFileException::fileNotFound, ENOENT,
                   ErrorWords("the symbolic link leads to no file", "符号链接指向的文件不存在"));
        }
        target = resolved;
    }
    if (!S_ISREG(entry.st_mode))
        Refuse(target, CFileException::accessDenied, 0, ErrorWords("not a regular file", "不是普通文件"));
    // The folder may let us rename over a file we may not write; a read-only file stays as it is.
    // A file without any write permission is read-only for everyone, the superuser included; a
    // file on a read-only file system is told as such.
    constexpr mode_t kAnyWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
    const int error = (entry.st_mode & kAnyWriteBits) == 0                               ? EACCES
                      : ::faccessat(AT_FDCWD, target.GetString(), W_OK, AT_EACCESS) != 0 ? errno
                                                                                         : 0;
    if (error != 0) Refuse(target, CFileException::CauseFromErrno(error), error, NotWritableText(error, false));
    existing = entry;
    return target;
}

// A save's temporary file is ".<target's name>.<12 hex digits>.tmp" beside the target. The save
// holds an exclusive lock (flock) on it from its creation until it is renamed or removed; the
// kernel drops the lock when the process ends, however it ends. A temporary file of the target
// whose lock can be taken therefore belongs to no save under way: its writer died before removing
// it (a crash, a kill, a power cut), and the next save of the target removes it.
constexpr int kTempDigits = 12;
constexpr char kTempSuffix[] = ".tmp";

bool IsTempNameOf(const char* entry, const CString& targetName)
{
    const size_t nameLength = static_cast<size_t>(targetName.GetLength());
    const size_t suffixLength = sizeof kTempSuffix - 1;
    if (std::strlen(entry) != 1 + nameLength + 1 + kTempDigits + suffixLength) return false;
    if (entry[0] != '.' || std::memcmp(entry + 1, targetName.GetString(), nameLength) != 0 ||
        entry[1 + nameLength] != '.')
        return false;
    const char* digits = entry + 2 + nameLength;
    for (int i = 0; i < kTempDigits; ++i) {
        if (!((digits[i] >= '0' && digits[i] <= '9') || (digits[i] >= 'a' && digits[i] <= 'f'))) return false;
    }
    return std::strcmp(digits + kTempDigits, kTempSuffix) == 0;
}

// Removes `name` (in the open folder) when it is this user's regular file and no save holds it.
// A lock that cannot be taken, for whatever reason (a save under way, a file system without
// locks), leaves the file alone: only what is known to be abandoned goes.
void RemoveIfAbandoned(int folderFd, const char* name, const CString& folder)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The name may have gone or been renamed to the target since it was opened: only the
        // file now locked is removed.
        struct stat named {};
        if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && ::unlinkat(folderFd, name, 0) == 0) {
            VYN_TRACE(kTraceArea, "removed %s/%s (%lld bytes), left by a save that did not finish", folder.GetString(),
                      name, static_cast<long long>(opened.st_size));
        }
    }
    ::close(fd);
}

void RemoveAbandonedTemps(const CString& target)
{
    const CString folder = FolderOf(target);
    const CString name = NameOf(target);
    DIR* dir = ::opendir(folder.GetString());
    if (!dir) return;  // the save itself says why the folder cannot be used
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTempNameOf(entry->d_name, name)) RemoveIfAbandoned(::dirfd(dir), entry->d_name, folder);
    }
    ::closedir(dir);
}

// Creates the temporary file and takes its lock. Between the creation and the lock another save's
// clean-up may take the file for abandoned and remove it: a file found removed once locked is
// given up and another name tried.
int CreateSiblingTemp(const CString& target, mode_t mode, CString& tempPath)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    constexpr int kAttempts = 100;
    int error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        tempPath.Format("%s/.%s.%08x%04x%s", FolderOf(target).GetString(), NameOf(target).GetString(), random(),
                        counter.fetch_add(1) & 0xFFFF, kTempSuffix);
        const int fd = ::open(tempPath.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            error = errno;
            if (error != EEXIST) break;
            continue;
        }
        struct stat created {};
        if (::flock(fd, LOCK_EX) != 0) {
            // No locks on this file system: no clean-up can tell this file abandoned either.
            VYN_TRACE(kTraceArea, "cannot lock %s (errno %d); saving without", tempPath.GetString(), errno);
        } else if (::fstat(fd, &created) == 0 && created.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        return fd;
    }
    VYN_TRACE(kTraceArea, "cannot create a temporary file beside %s: errno %d", target.GetString(), error);
    throw CFileException(CFileException::CauseFromErrno(error), error, target, NotWritableText(error, true));
}

// Keeps a save's lock on its temporary file after the file itself is closed, until the rename.
class TempLock {
public:
    explicit TempLock(int fd) : m_fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
    ~TempLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    TempLock(const TempLock&) = delete;
    TempLock& operator=(const TempLock&) = delete;

private:
    int m_fd;
};

void SyncFolder(const CString& folder)
{
    const int fd = ::open(folder.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename has happened; syncing the folder entry is best effort
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void WriteFileReplacing(const char* path, const std::function<void(CFile&)>& write, UINT newFileMode)
{
    const CString given(path ? path : "");
    if (given.IsEmpty()) throw CFileException(CFileException::badPath, 0, given);
    struct stat existing {};
    const CString target = ResolveTarget(given, existing);
    // First, so that the space an abandoned save holds is free for this one.
    RemoveAbandonedTemps(target);
    CString tempPath;
    const int fd = CreateSiblingTemp(target, static_cast<mode_t>(newFileMode & 0777), tempPath);
    const TempLock held(fd);
    if (existing.st_mode != 0) ::fchmod(fd, existing.st_mode & 07777);
    try {
        // Errors while writing name the file the user chose: the temporary file is ours, not his.
        CAdoptedFile file(fd, given);
        write(file);
        file.Flush();  // to the disk, before the rename makes it the file
        file.Close();
        if (::rename(tempPath.GetString(), target.GetString()) != 0) {
            const int error = errno;
            throw CFileException(CFileException::CauseFromErrno(error), error, given);
        }
    } catch (const std::exception& e) {
        VYN_TRACE(kTraceArea, "saving %s through %s failed, the old file is kept: %s", target.GetString(),
                  tempPath.GetString(), e.what());
        ::unlink(tempPath.GetString());
        throw;
    } catch (...) {
        ::unlink(tempPath.GetString());
        throw;
    }
    SyncFolder(FolderOf(target));
}

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace vyn
