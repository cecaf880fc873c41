#pragma once
// A capture file's samples read a zone at a time into memory of their own, at the place a copy of
// the whole file would have them: a busy capture kept as samples then costs no more memory than a
// few zones, and its searches read memory that was just copied (in the processor's cache, on huge
// pages), where reading the file's pages mapped would miss the cache and the address translation
// at every page. The file is cut into zones of kZoneBytes; at most kZones of them are in memory,
// and a zone read into takes the memory of the one used longest ago (its pages move, they are not
// given back and cleared again). The rest of the file's place is no memory at all: a read there
// that no search announced (Need) ends the program at once instead of answering from nothing. The
// loader does not read the samples: the groups summarise each zone the first time it is read in.
//
// A file cut short after it was loaded cannot give a zone: the window names the cause and ends the
// program with exit code 1 (the searches that asked have no way to fail).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CSampleWindow {
public:
    static constexpr size_t kZoneBytes = size_t{2} << 20;
    static constexpr size_t kZones = 8;
    // A zone is whole pages and a whole number of this many samples (the blocks that summaries
    // keep fit in it).
    static constexpr size_t kZoneSamples = 4096;

    // Samples in memory of their own: nothing to read in.
    CSampleWindow() = default;
    // The first `bytes` bytes (> 0) of an open file (the window keeps a descriptor of its own) of
    // samples of `unit` bytes, in zones of about `zoneBytes`; Samples() is null when the system
    // refuses the room or the descriptor.
    CSampleWindow(int descriptor, size_t bytes, size_t unit, size_t zoneBytes = kZoneBytes);
    ~CSampleWindow();
    CSampleWindow(const CSampleWindow&) = delete;
    CSampleWindow& operator=(const CSampleWindow&) = delete;

    const unsigned char* Samples() const { return m_first; }
    // Calls take(first, end, before) with the samples first to end - 1 of each zone the first time
    // it is read, while it is in memory, and a copy of the sample before it (null for the first).
    using FirstReadTaker = std::function<void(size_t first, size_t end, const unsigned char* before)>;
    void WhenFirstRead(FirstReadTaker take) { m_firstReadTakers.push_back(std::move(take)); }
    // Samples first to end - 1 are about to be read: their zones are read in where they are not in
    // memory. Inline and two compares while they lie in the zones the last call brought in.
    void Need(size_t first, size_t end)
    {
        if (first < m_readyFirst || end > m_readyEnd) ReadIn(first, end);
    }

private:
    struct Zone {
        size_t index = 0;
        uint64_t used = 0;  // when last needed; 0: no zone of the file in this slot yet
    };

    void ReadIn(size_t first, size_t end);
    // Zone `index` in memory, read in where it was not.
    void Bring(size_t index);
    // A slot for zone `index`, its place made memory: a free one, else the one of the zone used
    // longest ago, whose pages move there.
    Zone& SlotFor(size_t index);
    unsigned char* ZoneAt(size_t index) const { return m_first + index * m_zoneBytes; }
    // Reads the file's bytes of zone `index` into its place; ends the program when it cannot.
    void Fill(size_t index);
    // Reads `bytes` bytes from `offset` into `into`, or ends the program.
    void Read(unsigned char* into, size_t bytes, size_t offset) const;

    unsigned char* m_reserved = nullptr;  // the whole reservation, for unmapping
    size_t m_reservedBytes = 0;
    unsigned char* m_first = nullptr;  // the file's first byte's place, on a huge page's boundary
    size_t m_bytes = 0;
    size_t m_unit = 1;
    size_t m_zoneBytes = 0;
    int m_descriptor = -1;
    // The samples wholly inside the zones the last read brought in (all of them, in memory of their own).
    size_t m_readyFirst = 0;
    size_t m_readyEnd = ~size_t{0};
    uint64_t m_clock = 0;  // counts the zones needed
    Zone m_zones[kZones];
    std::vector<bool> m_read;  // a zone has been read in before
    std::vector<FirstReadTaker> m_firstReadTakers;
};
