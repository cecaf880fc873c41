/*
 * Serves a file's samples from a few memory slots that one background thread fills. A search that
 * leaves the zones at hand comes to ReadIn, which records the zone needed, waits on m_changed
 * until its slot is ready and moves the base pointer. ReadAhead chooses a zone, claims a slot
 * under m_lock and fills it with the lock released. The search reads its zones without the lock,
 * which works because kept zones are not overwritten.
 */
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

// Rounds the slot down to whole overlaps, at least two. With 4-byte samples an overlap is 16384
// bytes, so the default 2097152 gives a slot of 128 overlaps and a zone of 127: 2080768 bytes, or
// 520192 samples.
CSampleWindow::CSampleWindow(int descriptor, size_t bytes, size_t unit, size_t zoneBytes)
    : m_bytes(bytes),
      m_unit(unit),
      m_slotBytes(std::max<size_t>(2, zoneBytes / (unit * kZoneSamples)) * unit * kZoneSamples),
      m_zoneBytes(m_slotBytes - unit * kZoneSamples)
{
    // The slots, on huge pages where the system gives them (one fault and one entry of the
    // processor's address cache a slot), their pages made now.
    m_reservedBytes = kZones * m_slotBytes + kHugePage;
    void* reserved = ::mmap(nullptr, m_reservedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) {
        VYN_TRACE("plugrun", "no room for %zu bytes of samples read in: %s", m_reservedBytes, std::strerror(errno));
        return;
    }
    m_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_descriptor < 0) {
        VYN_TRACE("plugrun", "the capture file cannot be kept open: %s", std::strerror(errno));
        ::munmap(reserved, m_reservedBytes);
        return;
    }
    // Set only once both the memory and the descriptor are had: the destructor takes null to mean
    // there is nothing to release.
    m_reserved = static_cast<unsigned char*>(reserved);
    const auto address = reinterpret_cast<uintptr_t>(m_reserved);
    m_slots = m_reserved + ((address + kHugePage - 1) / kHugePage * kHugePage - address);
    ::madvise(m_slots, kZones * m_slotBytes, MADV_HUGEPAGE);
    for (size_t page = 0; page < kZones * m_slotBytes; page += kPage)
        m_slots[page] = 0;
    m_zoneCount = (bytes + m_zoneBytes - 1) / m_zoneBytes;
    m_read.assign(m_zoneCount, false);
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
        // The reader may still be copying into a slot, so it must end before the descriptor and
        // the memory go.
        m_reader.join();
    }
    ::close(m_descriptor);
    ::munmap(m_reserved, m_reservedBytes);
}

void CSampleWindow::ReadIn(size_t first, size_t end)
{
    const size_t zone = first * m_unit / m_zoneBytes;
    // An empty range counts as one sample. With 4-byte samples zone 0's slot ends at sample
    // 524288, so 4097 samples from 520191 on just fit.
    if (std::max(end, first + 1) * m_unit > zone * m_zoneBytes + m_slotBytes)
        Fail("a search asked for more samples at once than a zone's overlap holds");
    std::unique_lock lock(m_lock);
    if (!m_reader.joinable()) m_reader = std::thread([this] { ReadAhead(); });
    // From here on the reader leaves this zone and the one read until now where they are, and
    // reads ahead of this one.
    m_needed = zone;
    // Need may have swapped m_here and m_before without telling the reader, so the zone read until
    // now comes from m_here, not from the old m_needed.
    m_neededBefore = m_here.zone;
    Zone* slot = Holding(zone);
    while (slot == nullptr || !slot->ready) {
        m_wanted = zone;
        m_changed.notify_all();
        m_changed.wait(lock);
        slot = Holding(zone);
    }
    if (!slot->failure.empty()) Fail(slot->failure.c_str());
    m_wanted = kNone;
    slot->used = ++m_clock;
    const unsigned char* memory = SlotMemory(*slot);
    // The reader is woken only where it has zones to read ahead of the new place.
    const bool ahead = NextToRead() != kNone;
    lock.unlock();
    if (ahead) m_changed.notify_all();
    m_before = m_here;
    // The slot less the bytes before the zone.
    m_here = {(zone * m_zoneBytes + m_unit - 1) / m_unit, (zone * m_zoneBytes + m_slotBytes) / m_unit,
              reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(memory) - zone * m_zoneBytes), zone};
}

void CSampleWindow::ReadAhead()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        const size_t index = NextToRead();
        Zone* slot = index == kNone ? nullptr : FreeSlot();
        if (slot == nullptr) {
            m_changed.wait(lock);
            continue;
        }
        *slot = {index, ++m_clock, false, {}};
        // The slot already names its zone but is not ready, so a search waits for this fill, and
        // the lock can be released during the copy.
        unsigned char* memory = SlotMemory(*slot);
        lock.unlock();
        std::string failure = Fill(index, memory);
        lock.lock();
        slot->ready = true;
        m_failed = m_failed || !failure.empty();
        slot->failure = std::move(failure);
        m_changed.notify_all();
    }
}

size_t CSampleWindow::NextToRead()
{
    const auto held = [&](size_t index) { return Holding(index) != nullptr; };
    // A zone being waited for goes first, even after a failure has stopped the reading ahead.
    if (m_wanted != kNone && !held(m_wanted)) return m_wanted;
    if (m_failed || m_needed == kNone) return kNone;
    for (size_t index = m_needed + 1; index <= m_needed + kAhead && index < m_zoneCount; ++index)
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
    return index == m_neededBefore || (m_needed != kNone && index >= m_needed && index <= m_needed + kAhead);
}

CSampleWindow::Zone* CSampleWindow::FreeSlot()
{
    // At most five zones are kept and there are six slots, so one is found. Only the reader calls
    // this, between fills, so no slot is half filled.
    Zone* oldest = nullptr;
    for (Zone& zone : m_zones) {
        if (zone.index == kNone) return &zone;
        if (!Kept(zone.index) && (oldest == nullptr || zone.used < oldest->used)) oldest = &zone;
    }
    return oldest;
}

std::string CSampleWindow::Fill(size_t index, unsigned char* slot)
{
    const size_t first = index * m_zoneBytes;
    const size_t end = std::min(first + m_zoneBytes, m_bytes);
    std::string failure = Read(slot, std::min(first + m_slotBytes, m_bytes) - first, first);
    if (!failure.empty() || m_read[index]) return failure;
    m_read[index] = true;
    unsigned char before[32];  // the largest sample: 256 channels
    // The sample before lies in another zone, whose slot may have been reused, so it comes from
    // the file.
    if (index > 0) failure = Read(before, m_unit, first - m_unit);
    if (!failure.empty()) return failure;
    // The slot is marked ready only after these return, so a search that gets the zone finds its
    // summaries done.
    for (const auto& take : m_firstReadTakers)
        take(slot, first / m_unit, end / m_unit, index > 0 ? before : nullptr);
    return {};
}

std::string CSampleWindow::Read(unsigned char* into, size_t bytes, size_t offset) const
{
    // pread may give fewer bytes than asked, and the loop goes on from there; 0 means the file
    // ends early.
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
