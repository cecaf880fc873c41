/*
 * Replaces a file's content by writing a temporary file beside it and renaming that over the
 * target, so a reader that opens the path finds the old content or the new, not a half-written
 * mix. The temporary lives in the target's own folder because a rename cannot cross file systems.
 * The caller's callback fills it; flush, sync and close must all succeed before the rename. An
 * exception on the way removes the temporary and is passed on, leaving the target as it was.
 */
#include "platform/ui/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

namespace vyn::ui {
namespace {

// A CFile over a descriptor opened here (created exclusively).
class CAdoptedFile : public CFile {
public:
    CAdoptedFile(int fd, const CString& path)
    {
        m_fd = fd;
        m_path = path;
    }
    void SyncToDisk()
    {
        if (::fsync(m_fd) != 0) ThrowLastError();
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

int CreateSiblingTemp(const CString& target, CString& tempPath)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    constexpr int kAttempts = 100;
    constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
    int error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        tempPath.Format("%s/.%s.%08x%04x.tmp", FolderOf(target).GetString(), NameOf(target).GetString(), random(),
                        counter.fetch_add(1) & 0xFFFF);
        const int fd = ::open(tempPath.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
        if (fd >= 0) return fd;
        error = errno;
        // Only a name already taken is worth another try; a missing folder or a refused permission
        // would fail the same way each time.
        if (error != EEXIST) break;
    }
    throw CFileException(CFileException::CauseFromErrno(error), error, target);
}

void SyncFolder(const CString& folder)
{
    const int fd = ::open(folder.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename has happened; syncing the folder entry is best effort
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void WriteFileReplacing(const char* path, const std::function<void(CFile&)>& write)
{
    const CString target(path ? path : "");
    if (target.IsEmpty()) throw CFileException(CFileException::badPath, 0, target);
    CString tempPath;
    const int fd = CreateSiblingTemp(target, tempPath);
    struct stat existing {};
    // An existing target hands its permission bits on; for a new one stat fails and the umask's
    // result stands.
    if (::stat(target.GetString(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    try {
        CAdoptedFile file(fd, tempPath);
        write(file);
        file.Flush();
        // Synced before the rename, or a crash could leave the target's name on data that never
        // reached the disk.
        file.SyncToDisk();
        file.Close();
        if (::rename(tempPath.GetString(), target.GetString()) != 0) {
            const int error = errno;
            throw CFileException(CFileException::CauseFromErrno(error), error, target);
        }
    } catch (...) {
        ::unlink(tempPath.GetString());
        throw;
    }
    SyncFolder(FolderOf(target));
}

}  // namespace vyn::ui
