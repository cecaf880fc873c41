#include "platform/core/SafeFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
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

int CreateSiblingTemp(const CString& target, mode_t mode, CString& tempPath)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    constexpr int kAttempts = 100;
    int error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        tempPath.Format("%s/.%s.%08x%04x.tmp", FolderOf(target).GetString(), NameOf(target).GetString(), random(),
                        counter.fetch_add(1) & 0xFFFF);
        const int fd = ::open(tempPath.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return fd;
        error = errno;
        if (error != EEXIST) break;
    }
    VYN_TRACE(kTraceArea, "cannot create a temporary file beside %s: errno %d", target.GetString(), error);
    throw CFileException(CFileException::CauseFromErrno(error), error, target, NotWritableText(error, true));
}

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
    CString tempPath;
    const int fd = CreateSiblingTemp(target, static_cast<mode_t>(newFileMode & 0777), tempPath);
    if (existing.st_mode != 0) ::fchmod(fd, existing.st_mode & 07777);
    try {
        CAdoptedFile file(fd, tempPath);
        write(file);
        file.Flush();  // to the disk, before the rename makes it the file
        file.Close();
        if (::rename(tempPath.GetString(), target.GetString()) != 0) {
            const int error = errno;
            throw CFileException(CFileException::CauseFromErrno(error), error, target);
        }
    } catch (const std::exception& e) {
        VYN_TRACE(kTraceArea, "saving %s failed, the old file is kept: %s", target.GetString(), e.what());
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
