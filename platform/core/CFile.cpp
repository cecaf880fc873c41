#include "platform/core/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int OpenFlagsToPosix(UINT flags)
{
    int posix = O_CLOEXEC;
    switch (flags & 0x3) {
    case CFile::modeWrite: posix |= O_WRONLY; break;
    case CFile::modeReadWrite: posix |= O_RDWR; break;
    default: posix |= O_RDONLY; break;
    }
    if (flags & CFile::modeCreate) {
        posix |= O_CREAT;
        if (!(flags & CFile::modeNoTruncate)) posix |= O_TRUNC;
    }
    return posix;
}

}  // namespace

CFile::CFile(const char* fileName, UINT openFlags)
{
    CFileException error;
    if (!Open(fileName, openFlags, &error)) throw error;
}

CFile::~CFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    if (m_fd >= 0) Close();
    m_path = fileName ? fileName : "";
    m_fd = ::open(m_path.GetString(), OpenFlagsToPosix(openFlags), 0666);
    if (m_fd < 0) {
        const int err = errno;
        if (error) *error = CFileException(CFileException::CauseFromErrno(err), err, m_path);
        return FALSE;
    }
    return TRUE;
}

void CFile::ThrowLastError() const
{
    const int err = errno;
    throw CFileException(CFileException::CauseFromErrno(err), err, m_path);
}

UINT CFile::Read(void* buffer, UINT count)
{
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLastError();
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<UINT>(done);
}

void CFile::Write(const void* buffer, UINT count)
{
    size_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLastError();
        }
        done += static_cast<size_t>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    const int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
    const off_t at = ::lseek(m_fd, offset, whence);
    if (at < 0) ThrowLastError();
    return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) ThrowLastError();
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG newLength)
{
    if (::ftruncate(m_fd, static_cast<off_t>(newLength)) != 0) ThrowLastError();
}

ULONGLONG CFile::GetPosition() const
{
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0) ThrowLastError();
    return static_cast<ULONGLONG>(at);
}

void CFile::Flush()
{
    if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL) ThrowLastError();
}

void CFile::Close()
{
    if (m_fd < 0) return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) ThrowLastError();
}

void CFile::Abort()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

CString CFile::GetFileName() const
{
    const int slash = m_path.ReverseFind('/');
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

void CFile::Remove(const char* fileName)
{
    if (::unlink(fileName) != 0) {
        const int err = errno;
        throw CFileException(CFileException::CauseFromErrno(err), err, fileName);
    }
}

void CFile::Rename(const char* oldName, const char* newName)
{
    if (::rename(oldName, newName) != 0) {
        const int err = errno;
        throw CFileException(CFileException::CauseFromErrno(err), err, oldName);
    }
}

CMemFile::CMemFile(UINT growBytes) { m_data.reserve(growBytes); }

CMemFile::CMemFile(const BYTE* data, UINT size) : m_data(data, data + size) {}

CMemFile::~CMemFile() = default;

void CMemFile::Resize(size_t length)
{
    if (!m_external) {
        m_data.resize(length);
        return;
    }
    if (length > m_externalCapacity) throw CMemoryException();
    if (length > m_externalLength) std::memset(m_external + m_externalLength, 0, length - m_externalLength);
    m_externalLength = length;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    const size_t n = std::min<size_t>(count, Length() - std::min(m_position, Length()));
    if (n) std::memcpy(buffer, Bytes() + m_position, n);
    m_position += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (m_position + count > Length()) Resize(m_position + count);
    if (count) std::memcpy(Bytes() + m_position, buffer, count);
    m_position += count;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = 0;
    if (from == current) base = static_cast<LONGLONG>(m_position);
    if (from == end) base = static_cast<LONGLONG>(Length());
    const LONGLONG target = base + offset;
    if (target < 0) throw CFileException(CFileException::badSeek, EINVAL, "memory file");
    m_position = static_cast<size_t>(target);
    return static_cast<ULONGLONG>(target);
}

void CMemFile::SetLength(ULONGLONG newLength)
{
    Resize(static_cast<size_t>(newLength));
    m_position = std::min(m_position, Length());
}

void CMemFile::Close() { Detach(); }

void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes)
{
    if (!buffer || growBytes != 0) throw CInvalidArgException("a memory file cannot grow a caller's buffer");
    m_data.clear();
    m_external = buffer;
    m_externalCapacity = size;
    m_externalLength = size;
    m_position = 0;
}

std::vector<BYTE> CMemFile::Detach()
{
    std::vector<BYTE> out;
    out.swap(m_data);
    m_external = nullptr;
    m_externalCapacity = 0;
    m_externalLength = 0;
    m_position = 0;
    return out;
}
