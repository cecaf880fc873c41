#pragma once
// A capture file's samples read where the file lies (a read-only mapping of it) instead of from a
// copy: a busy capture kept as samples then costs no memory of its own beyond the pages of the
// file mapped at the time, and those are the few stretches searched lately. The searches tell the
// window where they are (Reached); the file is cut into zones of kZoneBytes, and once searches
// have been in more than kZones zones, all but the kZones / 2 used last are unmapped (their pages
// stay in the system's file cache, and a search that comes back maps them again). The loader
// reads the samples through copies, not through the window.
//
// A file cut short while mapped would end the program with a bare bus error where reading it
// fails: the window names the cause instead and ends the program with exit code 1 (ExitOnBusError).
#include <cstddef>
#include <cstdint>

class CSampleWindow {
public:
    static constexpr size_t kZoneBytes = size_t{2} << 20;
    static constexpr size_t kZones = 8;

    // Samples in memory of their own: nothing to unmap.
    CSampleWindow() = default;
    // The first `bytes` bytes (> 0) of an open file of samples of `unit` bytes, in zones of
    // `zoneBytes`; Samples() is null when the system refuses the mapping.
    CSampleWindow(int descriptor, size_t bytes, size_t unit, size_t zoneBytes = kZoneBytes);
    ~CSampleWindow();
    CSampleWindow(const CSampleWindow&) = delete;
    CSampleWindow& operator=(const CSampleWindow&) = delete;

    const unsigned char* Samples() const { return m_first; }
    // A search reached sample n. Inline and one compare while it stays in the zone it was in.
    void Reached(size_t n)
    {
        if (n - m_zoneFirst >= m_zoneSamples) Moved(n);
    }

private:
    struct Zone {
        size_t index = 0;
        uint64_t used = 0;  // when last reached; 0: a free slot
    };

    void Moved(size_t n);
    // Unmaps every byte outside the zones in use.
    void KeepOnlyZonesInUse();
    // Unmaps the whole pages within bytes [from, to) of the file.
    void Unmap(size_t from, size_t to);

    unsigned char* m_first = nullptr;
    size_t m_bytes = 0;
    size_t m_unit = 1;
    size_t m_zoneFirst = 0;             // the first sample of the zone last reached
    size_t m_zoneSamples = ~size_t{0};  // samples a zone (all of them, in memory of their own)
    uint64_t m_clock = 0;               // counts moves between zones
    Zone m_zones[kZones];
};
