#pragma once
// CCompositeSource: the document's sample source, joining the driver's groups of 32 channels
// (one CGetData each) into whole 256-bit samples. It copies no samples; the parts belong to the
// driver and are never freed here.
//
// A walk (NextChange after NextChange, or PrevChange after PrevChange) under a mask that spans
// several groups costs amortised one driver search per change: each group's last answer is
// remembered with the stretch it holds for, and a search from inside that stretch reuses it
// instead of asking the group again, so a step asks only the groups that moved and takes the
// nearest of the remembered answers. The answers are the same as asking every group each time.
// What is remembered is dropped when the parts are set and when a capture's trigger position is
// written (the document does both for every new capture), whenever the capture length changes,
// and when a walk in the same direction goes on under another mask.
// A walk inside one group whose store hands out changes in batches (IChangeBatch) is read ahead:
// the source holds the group's next changes and answers the walk's steps from them.
// The acquisition thread writes the trigger position while readers may be walking: it only bumps
// an atomic generation, and the reader drops its own memory when it sees the generation move.
#include <atomic>
#include <cstdint>

#include "CGetData.h"
#include "ChangeBatch.h"
#include "ChannelMask.h"
#include "ISampleSource.h"

class CCompositeSource final : public ISampleSource {
public:
    static constexpr int kMaxParts = ChannelMask::kWords;

    CCompositeSource() = default;
    ~CCompositeSource() = default;
    CCompositeSource(const CCompositeSource&) = delete;
    CCompositeSource& operator=(const CCompositeSource&) = delete;

    // parts[i] reads channels 32i to 32i+31; count must lie in 0..kMaxParts (else
    // CInvalidArgException); parts beyond count are cleared. A null part reads as a group whose
    // channels stay low, so a driver that hands out fewer groups than it has channels is harmless.
    // batches (optional, `count` entries, null where a part has none): the parts' batch readers.
    void SetParts(CGetData* const* parts, int count, IChangeBatch* const* batches = nullptr);
    int GetPartCount() const { return m_count; }
    CGetData* GetPart(int index) const;
    IChangeBatch* GetBatch(int index) const;
    // Written by the acquisition thread after a capture while readers may ask for it.
    void SetTriggerPos(LONGLONG position)
    {
        m_triggerPos.store(position);
        m_generation.fetch_add(1);
    }

    // Word i = part i's sample for i below the part count; other words 0. Positions outside
    // 0..GetEnd()-1 give an all-zero sample without asking the driver.
    ChannelMask GetSample(LONGLONG position) override;
    // The nearest later change among the parts whose word of mask is nonzero (the lower part on a
    // tie); parts outside the mask are never asked. Returns the whole sample at the result.
    ChannelMask NextChange(LONGLONG* position, const ChannelMask& mask) override;
    // The same backwards, keeping the nearest earlier position; a change found at position 0 does
    // not count, so a search ending there leaves the position unchanged.
    ChannelMask PrevChange(LONGLONG* position, const ChannelMask& mask) override;
    // A bus inside one group asks that group change after change, with none of the per-call checks
    // in between; other masks step as NextChange does.
    int NextChanges(LONGLONG* position, const ChannelMask& mask, LONGLONG* positions, ChannelMask* samples,
                    int count) override;
    // A group with a batch reader hands its words out straight; another steps as NextChanges does.
    int NextGroupChanges(LONGLONG* position, int group, DWORD mask, LONGLONG* positions, DWORD* words,
                         int count) override;
    // The capture's length: the first part's (all parts have the same); 0 without parts.
    LONGLONG GetEnd() override;
    LONGLONG GetTriggerPos() override { return m_triggerPos.load(); }

private:
    // A group's last search answer: from any position in [low, high] the group answers `found`
    // (the direction's "none" when it finds nothing). An empty stretch (low above high) holds
    // nothing, so the group is asked.
    struct Remembered {
        LONGLONG low, high;
        LONGLONG found;
        // No branch: which group a walk must ask next is as good as random.
        bool Holds(LONGLONG from) const { return (from >= low) & (from <= high); }
    };
    // What one direction of walking remembers: every group's answer, all under one mask.
    struct WalkMemory {
        explicit WalkMemory(LONGLONG noChange) : none(noChange) { Forget(); }
        void Forget();
        // Bit i set: searched group i's answer from `from` is not remembered.
        unsigned Unknown(LONGLONG from) const;
        // The nearest of the searched groups' answers (`none` when none found a change).
        LONGLONG NearestNext() const;
        LONGLONG NearestPrev() const;

        const LONGLONG none;  // `found` of a group without a change in the direction
        bool masked = false;  // whether the answers below were given under `mask`
        ChannelMask mask;
        unsigned searched = 0;  // bit i set: group i has channels in the mask (and exists)
        Remembered parts[kMaxParts];
    };
    // Makes the memory the mask's: what was remembered under another mask is dropped. A walk
    // keeps its mask, so the check is inline and compares all words without a branch each.
    void UseMask(WalkMemory& memory, const ChannelMask& mask)
    {
        DWORD differs = 0;
        for (int i = 0; i < ChannelMask::kWords; ++i)
            differs |= memory.mask.Words[i] ^ mask.Words[i];
        if (!memory.masked || differs != 0) StartMask(memory, mask);
    }
    void StartMask(WalkMemory& memory, const ChannelMask& mask);
    // A one-group walk's next changes, read through the group's batch reader: every change of the
    // group under `mask` after `from` up to the last held position is held, so a search from
    // anywhere in that stretch is answered here. A walk that runs on past what is held reads
    // twice as many next time; a search elsewhere starts small again, so a lone search reads few.
    // Decoders walk a few lines side by side (a clock and a frame line), each under its own mask,
    // so several walks are held at once; a new one takes the place of the one used longest ago.
    // A batch over several groups follows each group in such a walk (under all its channels), and
    // the next batch goes on from what they still hold.
    struct ReadAhead {
        static constexpr int kFirst = 4;
        static constexpr int kMost = 256;
        int part = -1;  // the group held; -1: nothing
        DWORD mask = 0;
        LONGLONG from = 0;
        int count = 0;
        bool last = false;    // the group has no change after the held ones
        bool faulty = false;  // the group's last answer held positions out of order or range
        int next = 0;         // the change after the last one handed out: where a walk goes on
        int size = kFirst;    // how many the next read asks for
        unsigned used = 0;    // when it last answered, in searches
        // Held change k (0 to count - 1) is changes[k + 1]. changes[0] stands before them (a merge
        // keeps the group's sample there) and changes[count + 1] lies past every change, so a merge
        // steps through them without a check.
        struct Change {
            LONGLONG position;
            DWORD sample;
        };
        Change changes[kMost + 2];
        const Change& Held(int k) const { return changes[k + 1]; }
        LONGLONG LastHeld() const { return count > 0 ? changes[count].position : from; }
        // The index of the first held change after position (count when none is).
        int FirstAfter(LONGLONG position) const;
    };
    // A group followed in a merge: its next held change (the one before it carries the group's
    // sample so far), its word of the mask and its word of the samples.
    struct MergeLane {
        const ReadAhead::Change* next;
        DWORD mask;
        int part;
    };
    // The index of the first held change after `from`, reading ahead when the stretch held does
    // not answer it; -1 when the group has no change after `from`.
    // Sets *held to the walk that answered; the change is (*held)->Held(index).
    int HeldChangeAfter(int part, DWORD mask, LONGLONG from, LONGLONG end, ReadAhead** held);
    // The walk held under the part and mask, or the one to give them.
    ReadAhead& WalkHeld(int part, DWORD mask);
    void ReadAheadFrom(ReadAhead& held, int part, DWORD mask, LONGLONG from, LONGLONG end, int size);
    // Up to `size` changes of the group after `from` through its batch reader, unchecked.
    int AskBatch(int part, DWORD mask, LONGLONG from, LONGLONG* positions, DWORD* samples, int size);
    // The same as far as they are sound (ascending inside the capture); *faulty tells whether some
    // were dropped.
    int ReadBatch(int part, DWORD mask, LONGLONG from, LONGLONG end, LONGLONG* positions, DWORD* samples, int size,
                  bool* faulty);
    // Up to `count` changes of the searched groups (all with batch readers), read through them:
    // a bus inside one group reads that group's changes (GroupChanges), a wider one merges the
    // groups' changes (MergedChanges).
    int BatchChanges(unsigned searched, LONGLONG* position, const ChannelMask& mask, LONGLONG* positions,
                     ChannelMask* samples, int count, LONGLONG end);
    int GroupChanges(int part, LONGLONG from, const ChannelMask& mask, LONGLONG* positions, ChannelMask* samples,
                     int count, LONGLONG end);
    int MergedChanges(unsigned searched, LONGLONG from, const ChannelMask& mask, LONGLONG* positions,
                      ChannelMask* samples, int count, LONGLONG end);
    // Merges the lanes' changes up to horizon into positions and samples from index found on, up to
    // count; returns the new count.
    static int MergeLanes(MergeLane* lanes, int laneCount, LONGLONG horizon, LONGLONG* positions, ChannelMask* samples,
                          int found, int count);
    template <int kLanes>
    static int MergeUpTo(MergeLane* lanes, int laneCount, LONGLONG horizon, LONGLONG* positions, ChannelMask* samples,
                         int found, int count);
    // The whole sample at position, the group `part` reading `sample` there.
    void SampleWith(int part, DWORD sample, LONGLONG position, ChannelMask& whole);
    // Asks the group for its next (previous) change from `from` and remembers the answer; an
    // answer outside the search direction or the capture counts as none.
    void AskNext(int part, LONGLONG from, DWORD mask, LONGLONG end);
    void AskPrev(int part, LONGLONG from, DWORD mask);
    void Forget();
    // Drops what is remembered when the length changed or a new capture's position was written.
    void ForgetIfStale(LONGLONG end);

    // The whole sample at a position already known to lie inside the capture.
    ChannelMask ReadParts(LONGLONG position);
    void ReadParts(LONGLONG position, ChannelMask& sample);
    bool IsInCapture(LONGLONG position, LONGLONG end) const { return position >= 0 && position < end; }

    CGetData* m_parts[kMaxParts] = {};
    IChangeBatch* m_batches[kMaxParts] = {};
    unsigned m_soundBatches = 0;  // bit i: part i's batches are sound by its store's making
    int m_count = 0;
    int m_firstPresent = -1;  // the first part that is not null, which answers GetEnd
    std::atomic<LONGLONG> m_triggerPos{0};
    std::atomic<unsigned> m_generation{0};
    unsigned m_rememberedGeneration = 0;
    WalkMemory m_next{INT64_MAX};                 // later changes
    WalkMemory m_prev{0};                         // earlier changes; one at sample 0 never counts, so 0 is none
    static constexpr int kWalksHeld = kMaxParts;  // a batch over every group reads each ahead at once
    ReadAhead m_ahead[kWalksHeld];
    unsigned m_searches = 0;  // searches answered by what is held, the walks' clock
    LONGLONG m_rememberedEnd = -1;
};
