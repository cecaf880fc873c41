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
// A file is read almost always from start to end, so a thread of the window's own reads the zones
// after the last one needed ahead of the searches (kAhead of them), and summarises them, while the
// searches go on: the copy from the file and the summaries cost the searches nothing but a wait
// where they outrun it. That thread alone fills zones, also one a search jumps back to; a search
// reads only the zones of its last Need, which the reader never takes for another. The thread
// starts with the first zone needed.
//
// A file cut short after it was loaded cannot give a zone: the window names the cause and ends the
// program with exit code 1 when a search needs that zone (the searches that asked have no way to
// fail).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSampleWindow {
public:
    static constexpr size_t kZoneBytes = size_t{2} << 20;
    static constexpr size_t kZones = 8;
    // Zones read ahead of the last one needed. With the two zones a search reads at once, there
    // are always zones to take the memory of.
    static constexpr size_t kAhead = 4;
    static_assert(kZones >= 2 + kAhead + 1, "the zones read ahead leave a zone to take");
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
    // it is read, while it is in memory, and a copy of the sample before it (null for the first);
    // on the window's reader thread, one zone after another. Before the first Need.
    using FirstReadTaker = std::function<void(size_t first, size_t end, const unsigned char* before)>;
    void WhenFirstRead(FirstReadTaker take) { m_firstReadTakers.push_back(std::move(take)); }
    // Samples first to end - 1 are about to be read: their zones are read in where they are not in
    // memory. Inline and two compares while they lie in the zones the last call brought in.
    void Need(size_t first, size_t end)
    {
        if (first < m_readyFirst || end > m_readyEnd) ReadIn(first, end);
    }

private:
    static constexpr size_t kNone = ~size_t{0};
    // A slot of memory for one zone, under m_lock.
    struct Zone {
        size_t index = kNone;  // kNone: the slot has no memory yet
        uint64_t used = 0;     // when last needed or read in
        bool ready = false;    // read in (or failed), not being filled
        std::string failure;   // why the zone could not be read
    };

    // Waits until the zones of samples first to end - 1 are in memory, and keeps them there.
    void ReadIn(size_t first, size_t end);
    // The reader thread: fills the zone a search waits for, else the next of those ahead.
    void ReadAhead();
    // Under m_lock: the zone to read next, or kNone.
    size_t NextToRead() const;
    // Under m_lock: the slot holding zone `index` (ready or not), or null.
    Zone* Holding(size_t index);
    // Under m_lock: a slot to read zone `index` into: one without memory, else the one used
    // longest ago of those no search reads nor reads next.
    Zone* SlotFor(size_t index);
    bool Kept(size_t index) const;
    unsigned char* ZoneAt(size_t index) const { return m_first + index * m_zoneBytes; }
    // Gives zone `index`'s place memory: fresh, or the pages of zone `from` moved there.
    void Place(size_t index, size_t from);
    // Reads the file's bytes of zone `index` into its place and summarises it the first time;
    // the reason where it cannot.
    std::string Fill(size_t index);
    // Reads `bytes` bytes from `offset` into `into`; the reason where it cannot.
    std::string Read(unsigned char* into, size_t bytes, size_t offset) const;

    unsigned char* m_reserved = nullptr;  // the whole reservation, for unmapping
    size_t m_reservedBytes = 0;
    unsigned char* m_first = nullptr;  // the file's first byte's place, on a huge page's boundary
    size_t m_bytes = 0;
    size_t m_unit = 1;
    size_t m_zoneBytes = 0;
    size_t m_zoneCount = 0;
    int m_descriptor = -1;
    // The searches' thread alone: the samples wholly inside the zones the last read brought in
    // (all of them, in memory of their own).
    size_t m_readyFirst = 0;
    size_t m_readyEnd = ~size_t{0};
    // The reader thread alone: a zone has been read in before.
    std::vector<bool> m_read;
    std::vector<FirstReadTaker> m_firstReadTakers;

    std::mutex m_lock;
    std::condition_variable m_changed;  // a zone is ready, or a search needs one
    Zone m_zones[kZones];
    uint64_t m_clock = 0;
    size_t m_neededFirst = kNone;  // the zones of the searches' last Need
    size_t m_neededLast = kNone;
    size_t m_wanted = kNone;  // the zone a search waits for
    bool m_failed = false;    // a zone could not be read: no more are read ahead
    bool m_stopping = false;
    std::thread m_reader;
};
