#pragma once
// A capture file's samples read a zone at a time into a few slots of memory made once: a busy
// capture kept as samples then costs no more memory than a few zones, and its searches read
// memory that was just copied (in the processor's cache, on huge pages), where reading the file's
// pages mapped would miss the cache and the address translation at every page. The file is cut
// into zones; a zone is read into a slot together with the first samples of the zone after it (the
// overlap, kZoneSamples samples), so a search that reads across a zone's end finds what it reads
// in one slot. The slots' pages are made when the window is (fresh pages cost their
// clearing, and moving pages from place to place a change of the address map each time, both
// far more than the copy); after that a zone costs one copy from the file. The loader does not
// read the samples: the groups summarise each zone the first time it is read in.
//
// A zone is read into the slot used longest ago of those whose zone is not kept: the zones of the
// searches' last two moves to another zone, and those read ahead. A decoder searches its lines
// apart (a clock's changes fetched thousands ahead of a frame line's), so its searches go back and
// forth across a zone's end: both zones stay, and a step from one to the other is four compares
// and no word to the reader; a zone a little further back mostly still lies in a slot.
//
// The searches find a sample through Base(): sample n of the last Need lies at Base() + n * unit.
// Base() moves when a Need brings in another zone, so a search takes it again after each Need.
//
// A file is read almost always from start to end, so a thread of the window's own reads the zones
// after the one needed ahead of the searches (kAhead of them), and summarises them, while the
// searches go on: the copy from the file and the summaries cost the searches nothing but a wait
// where they outrun it. That thread alone fills slots, also for a zone a search jumps back to; a
// search reads only the two zones kept for it, which the reader never takes for another. The
// thread starts with the first zone needed.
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
#include <utility>
#include <vector>

class CSampleWindow {
public:
    static constexpr size_t kZoneBytes = size_t{2} << 20;
    // Slots, each of kZoneBytes with the overlap.
    static constexpr size_t kZones = 6;
    // Zones read ahead of the one needed last.
    static constexpr size_t kAhead = 3;
    static_assert(kZones >= 2 + kAhead + 1, "the zones kept leave a slot to read into");
    // A zone is whole pages and a whole number of this many samples (the blocks that summaries
    // keep fit in it); a zone's overlap is this many samples, the most one Need may ask for.
    static constexpr size_t kZoneSamples = 4096;

    // Samples in memory of their own, from `samples` on: nothing to read in.
    explicit CSampleWindow(const unsigned char* samples = nullptr) : m_here{0, ~size_t{0}, samples, kNone} {}
    // The first `bytes` bytes (> 0) of an open file (the window keeps a descriptor of its own) of
    // samples of `unit` bytes, in slots of about `zoneBytes` (at least two overlaps); Reads() is
    // false when the system refuses the slots or the descriptor.
    CSampleWindow(int descriptor, size_t bytes, size_t unit, size_t zoneBytes = kZoneBytes);
    ~CSampleWindow();
    CSampleWindow(const CSampleWindow&) = delete;
    CSampleWindow& operator=(const CSampleWindow&) = delete;

    // The samples are read from a file (its slots were made).
    bool Reads() const { return m_slots != nullptr; }
    // Where sample 0 would lie: the samples of the last Need (all of them, in memory of their own)
    // lie at Base() + n * unit. The searches' thread alone.
    const unsigned char* Base() const { return m_here.base; }
    // Calls take(samples, first, end, before) with the samples first to end - 1 of each zone (from
    // `samples` on) the first time it is read, while it is in memory, and a copy of the sample
    // before it (null for the first); on the window's reader thread, one zone after another.
    // Before the first Need.
    using FirstReadTaker =
        std::function<void(const unsigned char* samples, size_t first, size_t end, const unsigned char* before)>;
    void WhenFirstRead(FirstReadTaker take) { m_firstReadTakers.push_back(std::move(take)); }
    // Samples first to end - 1 (at most kZoneSamples + 1 of them) are about to be read: their zone
    // is read in where it is not in memory. Inline and two compares while they lie in the zone the
    // last call brought in, two more in the zone needed before it.
    void Need(size_t first, size_t end)
    {
        if (first >= m_here.first && end <= m_here.end) return;
        if (first >= m_before.first && end <= m_before.end) return std::swap(m_here, m_before);
        ReadIn(first, end);
    }

private:
    static constexpr size_t kNone = ~size_t{0};
    // A slot of memory for one zone, under m_lock.
    struct Zone {
        size_t index = kNone;  // kNone: the slot holds no zone yet
        uint64_t used = 0;     // when last needed or read in
        bool ready = false;    // read in (or failed), not being filled
        std::string failure;   // why the zone could not be read
    };
    // A zone the searches read: the samples wholly inside its slot (all of them, in memory of their
    // own) and where sample 0 would lie beside them.
    struct Reading {
        size_t first = kNone;  // none: first > end
        size_t end = 0;
        const unsigned char* base = nullptr;
        size_t zone = kNone;
    };

    // Waits until the zone of samples first to end - 1 is in memory, and keeps it there with the
    // one the searches read until now.
    void ReadIn(size_t first, size_t end);
    // The reader thread: fills the zone a search waits for, else the next of those ahead.
    void ReadAhead();
    // Under m_lock: the zone to read next, or kNone.
    size_t NextToRead();
    // Under m_lock: the slot holding zone `index` (ready or not), or null.
    Zone* Holding(size_t index);
    // Under m_lock: a slot to read a zone into: one without a zone, else the one used longest ago
    // of those whose zone is not kept.
    Zone* FreeSlot();
    // Under m_lock: the zones the searches read and those read ahead of the one needed last.
    bool Kept(size_t index) const;
    unsigned char* SlotMemory(const Zone& slot) const
    {
        return m_slots + static_cast<size_t>(&slot - m_zones) * m_slotBytes;
    }
    // Reads the file's bytes of zone `index` and its overlap into `slot` and summarises the zone
    // the first time; the reason where it cannot.
    std::string Fill(size_t index, unsigned char* slot);
    // Reads `bytes` bytes from `offset` into `into`; the reason where it cannot.
    std::string Read(unsigned char* into, size_t bytes, size_t offset) const;

    unsigned char* m_reserved = nullptr;  // the slots' memory, for unmapping
    size_t m_reservedBytes = 0;
    unsigned char* m_slots = nullptr;  // on a huge page's boundary
    size_t m_bytes = 0;
    size_t m_unit = 1;
    size_t m_slotBytes = 0;  // a zone and its overlap
    size_t m_zoneBytes = 0;
    size_t m_zoneCount = 0;
    int m_descriptor = -1;
    // The searches' thread alone: the zone of the last Need, and the one needed before it.
    Reading m_here;
    Reading m_before;
    // The reader thread alone: a zone has been read in before.
    std::vector<bool> m_read;
    std::vector<FirstReadTaker> m_firstReadTakers;

    std::mutex m_lock;
    std::condition_variable m_changed;  // a zone is ready, or a search needs one
    Zone m_zones[kZones];
    uint64_t m_clock = 0;           // counts the slots' uses
    size_t m_needed = kNone;        // the zone a search needed last (m_here's)
    size_t m_neededBefore = kNone;  // and the one before it (m_before's)
    size_t m_wanted = kNone;        // the zone a search waits for
    bool m_failed = false;          // a zone could not be read: no more are read ahead
    bool m_stopping = false;
    std::thread m_reader;
};
