#include "platform/core/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "platform/core/CFile.h"
#include "platform/core/Trace.h"

namespace vyn {

namespace {
// CFile keeps its descriptor to itself and its subclasses; the layer's own view of a file reads it
// through a member pointer, which a subclass may name.
struct DescriptorOf : CFile {
    static int Of(const CFile& file) { return file.*(&DescriptorOf::m_fd); }
};
}  // namespace

CMappedFile::CMappedFile(CMappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_mappedBytes(std::exchange(other.m_mappedBytes, 0)),
      m_leased(std::exchange(other.m_leased, -1)),
      m_error(std::move(other.m_error))
{}

CMappedFile& CMappedFile::operator=(CMappedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappedBytes = std::exchange(other.m_mappedBytes, 0);
        m_leased = std::exchange(other.m_leased, -1);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool CMappedFile::MapPages(int descriptor, std::uint64_t offset, std::size_t length, bool writable)
{
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset / page * page;
    const std::size_t bytes = static_cast<std::size_t>(offset - start) + length;
    const int access = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* mapping = ::mmap(nullptr, bytes, access, MAP_PRIVATE, descriptor, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) {
        m_error = std::strerror(errno);
        return false;
    }
    // The pages are in the page cache: one call maps them all for reading instead of a fault each
    // (populating for writing would copy them). A page past the file's end fails the call.
    if (::madvise(mapping, bytes, MADV_POPULATE_READ) != 0 && errno != EINVAL) {  // EINVAL: an older system
        m_error = std::strerror(errno);
        ::munmap(mapping, bytes);
        return false;
    }
    m_mapping = mapping;
    m_mappedBytes = bytes;
    m_data = static_cast<const std::uint8_t*>(mapping) + (offset - start);
    m_size = length;
    return true;
}

bool CMappedFile::TakeLease(int descriptor, std::uint64_t end)
{
    // A lease break is told by a signal, SIGIO unless set otherwise, which would end the process;
    // SIGURG is ignored unless handled. Nothing needs telling: the view goes when its reader is done.
    struct stat info {};
    if (::fcntl(descriptor, F_SETSIG, SIGURG) != 0 || ::fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0) {
        m_error = std::string("no read lease: ") + std::strerror(errno);
        return false;
    }
    m_leased = descriptor;
    // Cut short before the lease was taken: the stretch is no longer there.
    if (::fstat(descriptor, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < end) {
        m_error = "the file was cut short";
        ReleaseLease();
        return false;
    }
    return true;
}

void CMappedFile::ReleaseLease()
{
    if (m_leased >= 0) ::fcntl(m_leased, F_SETLEASE, F_UNLCK);
    m_leased = -1;
}

bool CMappedFile::Open(const std::string& path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        m_error = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        m_error = S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file";
        ok = false;
    } else if (info.st_size > 0) {
        ok = MapPages(fd, 0, static_cast<std::size_t>(info.st_size), false);
    }
    ::close(fd);  // the mapping keeps the file
    return ok;
}

CMappedFile CMappedFile::Map(CFile& file, std::uint64_t offset, std::size_t length)
{
    CMappedFile view;
    const int descriptor = DescriptorOf::Of(file);
    if (descriptor < 0 || length == 0 || offset > file.GetLength() || length > file.GetLength() - offset) return view;
    if (!view.TakeLease(descriptor, offset + length) || !view.MapPages(descriptor, offset, length, true))
        VYN_TRACE("file", "%s cannot be mapped (%s); it is read instead", file.GetFilePath().GetString(),
                  view.m_error.c_str());
    if (!view.m_data) view.ReleaseLease();
    return view;
}

void CMappedFile::Close()
{
    if (m_mapping != nullptr) ::munmap(m_mapping, m_mappedBytes);
    ReleaseLease();
    m_mapping = nullptr;
    m_mappedBytes = 0;
    m_data = nullptr;
    m_size = 0;
}

void CMappedFile::AdviseSequential() const
{
    if (m_mapping != nullptr) ::madvise(m_mapping, m_mappedBytes, MADV_SEQUENTIAL);
}

}  // namespace vyn
