#include "platform/core/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vyn {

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
        // Populated at once: the readers read every byte, and one pass over the page tables costs
        // less than a fault per page.
        void* data = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (data == MAP_FAILED) {
            m_error = std::strerror(errno);
            ok = false;
        } else {
            m_data = static_cast<const unsigned char*>(data);
            m_size = static_cast<size_t>(info.st_size);
        }
    }
    ::close(fd);  // the mapping keeps the file
    return ok;
}

void CMappedFile::Close()
{
    if (m_data != nullptr) ::munmap(const_cast<unsigned char*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
}

void CMappedFile::AdviseSequential() const
{
    if (m_data != nullptr) ::madvise(const_cast<unsigned char*>(m_data), m_size, MADV_SEQUENTIAL);
}

}  // namespace vyn
