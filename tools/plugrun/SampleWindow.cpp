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
    m_zoneCount = zones;
    m_read.assign(zones, false);
    const auto address = reinterpret_cast<uintptr_t>(m_reserved);
    m_first = m_reserved + ((address + kHugePage - 1) / kHugePage * kHugePage - address);
}

CSampleWindow::~CSampleWindow()
{
    if (m_reserved == nullptr) return;
    if (m_reader.joinable()) {
        {
            const std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_reader.join();
    }
    ::close(m_descriptor);
    ::munmap(m_reserved, m_reservedBytes);
}

void CSampleWindow::ReadIn(size_t first, size_t end)
{
    // A read of a few samples spans two zones at most.
    const size_t firstZone = first * m_unit / m_zoneBytes;
    const size_t lastZone = (std::max(end, first + 1) * m_unit - 1) / m_zoneBytes;
    std::unique_lock lock(m_lock);
    if (!m_reader.joinable()) m_reader = std::thread([this] { ReadAhead(); });
    // From here on the reader leaves these zones where they are, and reads ahead of them.
    m_neededFirst = firstZone;
    m_neededLast = lastZone;
    for (size_t index = firstZone; index <= lastZone; ++index) {
        Zone* zone = Holding(index);
        while (zone == nullptr || !zone->ready) {
            m_wanted = index;
            m_changed.notify_all();
            m_changed.wait(lock);
            zone = Holding(index);
        }
        if (!zone->failure.empty()) Fail(zone->failure.c_str());
        zone->used = ++m_clock;
    }
    m_wanted = kNone;
    lock.unlock();
    m_changed.notify_all();  // the reader goes on ahead of the new place
    m_readyFirst = (firstZone * m_zoneBytes + m_unit - 1) / m_unit;
    m_readyEnd = (lastZone + 1) * m_zoneBytes / m_unit;
}

void CSampleWindow::ReadAhead()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        const size_t index = NextToRead();
        Zone* slot = index == kNone ? nullptr : SlotFor(index);
        if (slot == nullptr) {
            m_changed.wait(lock);
            continue;
        }
        const size_t from = slot->index;
        *slot = {index, ++m_clock, false, {}};
        lock.unlock();
        Place(index, from);
        std::string failure = Fill(index);
        lock.lock();
        slot->ready = true;
        m_failed = m_failed || !failure.empty();
        slot->failure = std::move(failure);
        m_changed.notify_all();
    }
}

size_t CSampleWindow::NextToRead() const
{
    const auto held = [&](size_t index) {
        return std::any_of(std::begin(m_zones), std::end(m_zones),
                           [&](const Zone& zone) { return zone.index == index; });
    };
    if (m_wanted != kNone && !held(m_wanted)) return m_wanted;
    if (m_failed || m_neededLast == kNone) return kNone;
    for (size_t index = m_neededLast + 1; index <= m_neededLast + kAhead && index < m_zoneCount; ++index)
        if (!held(index)) return index;
    return kNone;
}

CSampleWindow::Zone* CSampleWindow::Holding(size_t index)
{
    for (Zone& zone : m_zones)
        if (zone.index == index) return &zone;
    return nullptr;
}

bool CSampleWindow::Kept(size_t index) const
{
    // The zones a search reads, and those read ahead of them.
    return m_neededFirst != kNone && index >= m_neededFirst && index <= m_neededLast + kAhead;
}

CSampleWindow::Zone* CSampleWindow::SlotFor(size_t index)
{
    Zone* oldest = nullptr;
    for (Zone& zone : m_zones) {
        if (zone.index == kNone) return &zone;
        if (zone.index != index && !Kept(zone.index) && (oldest == nullptr || zone.used < oldest->used)) oldest = &zone;
    }
    return oldest;
}

void CSampleWindow::Place(size_t index, size_t from)
{
    if (from == kNone) {
        // Fresh memory, on a huge page where the system gives one (one fault and one entry of
        // the processor's address cache for the zone).
        if (::mprotect(ZoneAt(index), m_zoneBytes, PROT_READ | PROT_WRITE) != 0)
            Fail("no memory for a zone of the capture's samples");
        ::madvise(ZoneAt(index), m_zoneBytes, MADV_HUGEPAGE);
        return;
    }
    // The pages of zone `from` move to the new place, and its own becomes no memory again.
    unsigned char* old = ZoneAt(from);
    const void* moved = ::mremap(old, m_zoneBytes, m_zoneBytes, MREMAP_MAYMOVE | MREMAP_FIXED, ZoneAt(index));
    const void* emptied = moved == MAP_FAILED ? MAP_FAILED
                                              : ::mmap(old, m_zoneBytes, PROT_NONE,
                                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    if (emptied == MAP_FAILED) Fail("a zone of the capture's samples cannot be moved");
}

std::string CSampleWindow::Fill(size_t index)
{
    const size_t first = index * m_zoneBytes;
    const size_t end = std::min(first + m_zoneBytes, m_bytes);
    std::string failure = Read(ZoneAt(index), end - first, first);
    if (!failure.empty() || m_read[index]) return failure;
    m_read[index] = true;
    unsigned char before[32];  // the largest sample: 256 channels
    if (index > 0) failure = Read(before, m_unit, first - m_unit);
    if (!failure.empty()) return failure;
    for (const auto& take : m_firstReadTakers)
        take(first / m_unit, end / m_unit, index > 0 ? before : nullptr);
    return {};
}

std::string CSampleWindow::Read(unsigned char* into, size_t bytes, size_t offset) const
{
    while (bytes > 0) {
        const ssize_t got = ::pread(m_descriptor, into, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::string("the capture file cannot be read: ") + std::strerror(errno);
        if (got == 0) return "the capture file was cut short while it was read";
        into += got;
        offset += static_cast<size_t>(got);
        bytes -= static_cast<size_t>(got);
    }
    return {};
}
