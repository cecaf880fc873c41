#include "platform/core/FileView.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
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

CFileView CFileView::Map(CFile& file, std::uint64_t offset, std::size_t length)
{
    CFileView view;
    const int descriptor = DescriptorOf::Of(file);
    if (descriptor < 0 || length == 0 || offset > file.GetLength() || length > file.GetLength() - offset) return view;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset / page * page;
    const std::size_t lead = static_cast<std::size_t>(offset - start);
    // Private and writable: a reader that writes into its input changes its own copy of the page,
    // never the file.
    void* mapping =
        ::mmap(nullptr, lead + length, PROT_READ | PROT_WRITE, MAP_PRIVATE, descriptor, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) {
        VYN_TRACE("file", "%s cannot be mapped (%s); it is read instead", file.GetFilePath().GetString(),
                  std::strerror(errno));
        return view;
    }
    // The pages are in the page cache: one call maps them all for reading instead of a fault each
    // (populating for writing would copy them). Refused by an older system, they come a fault at
    // a time.
    ::madvise(mapping, lead + length, MADV_POPULATE_READ);
    view.m_mapping = mapping;
    view.m_mappedBytes = lead + length;
    view.m_data = static_cast<const std::uint8_t*>(mapping) + lead;
    view.m_size = length;
    return view;
}

CFileView::~CFileView() { Unmap(); }

CFileView::CFileView(CFileView&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_mappedBytes(std::exchange(other.m_mappedBytes, 0))
{}

CFileView& CFileView::operator=(CFileView&& other) noexcept
{
    if (this != &other) {
        Unmap();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappedBytes = std::exchange(other.m_mappedBytes, 0);
    }
    return *this;
}

void CFileView::Unmap()
{
    if (m_mapping) ::munmap(m_mapping, m_mappedBytes);
    m_mapping = nullptr;
    m_mappedBytes = 0;
    m_data = nullptr;
    m_size = 0;
}

}  // namespace vyn
