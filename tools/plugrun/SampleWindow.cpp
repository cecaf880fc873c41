#include "SampleWindow.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/Trace.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;

// The searches that need a zone cannot fail: a zone that cannot be had ends the program, saying why.
[[noreturn]] void Fail(const char* what)
{
    VYN_TRACE("plugrun", "%s", what);
    std::fprintf(stderr, "plugrun: %s\n", what);
    ::_exit(1);
}

}  // namespace

CSampleWindow::CSampleWindow(int descriptor, size_t bytes, size_t unit, size_t zoneBytes)
    : m_bytes(bytes),
      m_unit(unit),
      m_zoneBytes(std::max<size_t>(1, zoneBytes / (unit * kZoneSamples)) * unit * kZoneSamples),
      m_readyEnd(0)
{
    // The file's place: no memory, only addresses, with room to begin on a huge page's boundary.
    const size_t zones = (bytes + m_zoneBytes - 1) / m_zoneBytes;
    m_reservedBytes = zones * m_zoneBytes + kHugePage;
    void* reserved = ::mmap(nullptr, m_reservedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) {
        VYN_TRACE("plugrun", "no room for the place of %zu bytes of samples: %s", bytes, std::strerror(errno));
        return;
    }
    m_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_descriptor < 0) {
        VYN_TRACE("plugrun", "the capture file cannot be kept open: %s", std::strerror(errno));
        ::munmap(reserved, m_reservedBytes);
        return;
    }
    m_reserved = static_cast<unsigned char*>(reserved);
    m_read.assign(zones, false);
    const auto address = reinterpret_cast<uintptr_t>(m_reserved);
    m_first = m_reserved + ((address + kHugePage - 1) / kHugePage * kHugePage - address);
}

CSampleWindow::~CSampleWindow()
{
    if (m_reserved == nullptr) return;
    ::close(m_descriptor);
    ::munmap(m_reserved, m_reservedBytes);
}

void CSampleWindow::ReadIn(size_t first, size_t end)
{
    // A read of a few samples spans two zones at most, and the zones used longest ago make room:
    // the first zone stays while the second comes.
    const size_t firstZone = first * m_unit / m_zoneBytes;
    const size_t lastZone = (std::max(end, first + 1) * m_unit - 1) / m_zoneBytes;
    for (size_t index = firstZone; index <= lastZone; ++index)
        Bring(index);
    m_readyFirst = (firstZone * m_zoneBytes + m_unit - 1) / m_unit;
    m_readyEnd = (lastZone + 1) * m_zoneBytes / m_unit;
}

void CSampleWindow::Bring(size_t index)
{
    const uint64_t now = ++m_clock;
    for (Zone& zone : m_zones)
        if (zone.used != 0 && zone.index == index) {
            zone.used = now;
            return;
        }
    SlotFor(index) = {index, now};
    Fill(index);
}

CSampleWindow::Zone& CSampleWindow::SlotFor(size_t index)
{
    auto free = std::find_if(std::begin(m_zones), std::end(m_zones), [](const Zone& zone) { return zone.used == 0; });
    if (free != std::end(m_zones)) {
        // Fresh memory, on a huge page where the system gives one (one fault and one entry of
        // the processor's address cache for the zone).
        if (::mprotect(ZoneAt(index), m_zoneBytes, PROT_READ | PROT_WRITE) != 0)
            Fail("no memory for a zone of the capture's samples");
        ::madvise(ZoneAt(index), m_zoneBytes, MADV_HUGEPAGE);
        return *free;
    }
    Zone& oldest = *std::min_element(std::begin(m_zones), std::end(m_zones),
                                     [](const Zone& a, const Zone& b) { return a.used < b.used; });
    // The oldest zone's pages move to the new place, and its own becomes no memory again.
    unsigned char* from = ZoneAt(oldest.index);
    const void* moved = ::mremap(from, m_zoneBytes, m_zoneBytes, MREMAP_MAYMOVE | MREMAP_FIXED, ZoneAt(index));
    const void* emptied = moved == MAP_FAILED ? MAP_FAILED
                                              : ::mmap(from, m_zoneBytes, PROT_NONE,
                                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    if (emptied == MAP_FAILED) Fail("a zone of the capture's samples cannot be moved");
    return oldest;
}

void CSampleWindow::Fill(size_t index)
{
    const size_t first = index * m_zoneBytes;
    const size_t end = std::min(first + m_zoneBytes, m_bytes);
    Read(ZoneAt(index), end - first, first);
    if (m_read[index]) return;
    m_read[index] = true;
    unsigned char before[32];  // the largest sample: 256 channels
    if (index > 0) Read(before, m_unit, first - m_unit);
    for (const auto& take : m_firstReadTakers)
        take(first / m_unit, end / m_unit, index > 0 ? before : nullptr);
}

void CSampleWindow::Read(unsigned char* into, size_t bytes, size_t offset) const
{
    while (bytes > 0) {
        const ssize_t got = ::pread(m_descriptor, into, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail((std::string("the capture file cannot be read: ") + std::strerror(errno)).c_str());
        if (got == 0) Fail("the capture file was cut short while it was read");
        into += got;
        offset += static_cast<size_t>(got);
        bytes -= static_cast<size_t>(got);
    }
}
