#include "SampleWindow.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/core/Trace.h"

namespace {

// The mapped capture files, for the bus-error handler: a few at a time (a file beyond them is
// mapped all the same; only its bus error goes unexplained).
struct MappedRange {
    std::atomic<const unsigned char*> first{nullptr};
    std::atomic<const unsigned char*> end{nullptr};
};
MappedRange g_mapped[16];
struct sigaction g_previous {};

void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto* address = static_cast<const unsigned char*>(info->si_addr);
    for (const MappedRange& range : g_mapped)
        if (address >= range.first.load() && address < range.end.load()) {
            static const char kText[] = "plugrun: the capture file was cut short while it was read\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
            ::_exit(1);
        }
    // Not ours: the handler before this one takes it, or the system's default when there was none.
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != nullptr) {
        g_previous.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);  // the access comes again and ends the program as it would have
}

void ExplainBusErrors()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

void Register(const unsigned char* first, size_t bytes)
{
    for (MappedRange& range : g_mapped) {
        const unsigned char* none = nullptr;
        if (range.first.compare_exchange_strong(none, first)) {
            range.end.store(first + bytes);
            return;
        }
    }
}

void Unregister(const unsigned char* first)
{
    for (MappedRange& range : g_mapped)
        if (range.first.load() == first) {
            range.end.store(nullptr);
            range.first.store(nullptr);
        }
}

constexpr size_t kPage = 4096;

}  // namespace

CSampleWindow::CSampleWindow(int descriptor, size_t bytes, size_t unit, size_t zoneBytes)
    : m_bytes(bytes),
      m_unit(unit),
      m_zoneSamples(std::max<size_t>(1, zoneBytes / unit))
{
    ExplainBusErrors();
    void* mapping = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapping == MAP_FAILED) {
        VYN_TRACE("plugrun", "the capture file cannot be mapped (%zu bytes): its samples are copied", bytes);
        m_bytes = 0;
        return;
    }
    m_first = static_cast<unsigned char*>(mapping);
    Register(m_first, m_bytes);
}

CSampleWindow::~CSampleWindow()
{
    if (m_first == nullptr) return;
    Unregister(m_first);
    ::munmap(m_first, m_bytes);
}

void CSampleWindow::Moved(size_t n)
{
    const size_t index = n / m_zoneSamples;
    m_zoneFirst = index * m_zoneSamples;
    const uint64_t now = ++m_clock;
    for (Zone& zone : m_zones)
        if (zone.used != 0 && zone.index == index) {
            zone.used = now;
            return;
        }
    auto free = std::find_if(std::begin(m_zones), std::end(m_zones), [](const Zone& zone) { return zone.used == 0; });
    if (free != std::end(m_zones)) {
        *free = {index, now};
        return;
    }
    // The half used longest ago goes; this zone stays with the rest.
    std::sort(std::begin(m_zones), std::end(m_zones), [](const Zone& a, const Zone& b) { return a.used > b.used; });
    for (size_t k = kZones / 2; k < kZones; ++k)
        m_zones[k].used = 0;
    m_zones[kZones / 2] = {index, now};
    KeepOnlyZonesInUse();
}

void CSampleWindow::KeepOnlyZonesInUse()
{
    constexpr size_t kNone = ~size_t{0};
    std::array<size_t, kZones> kept{};
    for (size_t k = 0; k < kZones; ++k)
        kept[k] = m_zones[k].used != 0 ? m_zones[k].index : kNone;
    std::sort(kept.begin(), kept.end());
    const size_t zoneBytes = m_zoneSamples * m_unit;
    size_t from = 0;
    for (const size_t index : kept) {
        if (index == kNone) break;
        Unmap(from, index * zoneBytes);
        from = (index + 1) * zoneBytes;
    }
    Unmap(from, m_bytes);
}

void CSampleWindow::Unmap(size_t from, size_t to)
{
    to = std::min(to, m_bytes);
    from = (from + kPage - 1) / kPage * kPage;
    to = to / kPage * kPage;
    // The pages come back from the file when read again: nothing is lost.
    if (from < to) ::madvise(m_first + from, to - from, MADV_DONTNEED);
}
