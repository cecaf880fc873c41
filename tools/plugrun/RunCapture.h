#pragma once
// A capture loaded from a raw sample file read a stretch at a time, kept in whichever form takes
// less room: as runs of equal samples, built in one pass (each group of 32 channels keeps where its
// runs start and their values: about two bytes a start and one to four a value, none where one
// channel alone changes, nothing a sample), or,
// where a line toggles every few samples and the runs would take more room than the samples, as
// one copy of the samples themselves. Either way each group keeps a summary of which channels
// change within each block, so a search under a mask that seldom changes skips whole blocks.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CGetData.h"
#include "ChangeBatch.h"
#include "ChangeSummary.h"
#include "CompositeSource.h"
#include "ReservedBytes.h"
#include "SampleWindow.h"

// Runs packed tight, since a busy capture has a run every few samples. The runs come in blocks of
// kBlock; a block keeps where its first run starts (eight bytes), and each of its runs where it
// starts from there in two bytes: a busy block's runs lie within 65536 samples. A block whose runs
// reach further keeps its starts whole, apart (its runs are long, so such blocks are few: one per
// 65536 samples at most). Each value takes the bytes its channels need, read with one unaligned
// load. A busy run then costs two bytes beside its value (and its block an eighth of a byte).
class CPackedRuns {
public:
    static constexpr size_t kBlock = 64;  // runs a block
    static constexpr LONGLONG kMaxStart = (LONGLONG{1} << 40) - 1;

    // Room for up to `capacity` runs, and the end marker after them, of a capture of `samples`
    // samples; only the runs written take memory, so a builder that does not know the count yet
    // reserves one run per sample. Reserved() is false when the system refuses the room.
    CPackedRuns(size_t capacity, size_t valueBytes, size_t samples);
    bool Reserved() const { return m_offsets && m_values && m_blocks && m_wide; }
    LONGLONG Start(size_t run) const
    {
        const uint64_t block = Blocks()[run / kBlock];
        if (IsWide(block)) return WholeStarts(block)[run % kBlock];
        return static_cast<LONGLONG>(block + Offsets()[run]);
    }
    DWORD Value(size_t run) const
    {
        DWORD value = 0;
        std::memcpy(&value, m_values.get() + (run & m_runMask) * m_valueBytes, sizeof value);
        return value & m_valueMask;
    }
    // Where one channel alone changes, the runs' values alternate between the first two: those
    // are kept, as four-byte values, and the room of the others goes back (a busy line's runs
    // then take their starts' room alone). `count` runs are written.
    void KeepFirstTwoValues(size_t count);
    // The values alternate between the first two, which Values() holds.
    bool Alternates() const { return m_runMask == 1; }
    // Writes the runs in order, from run `next` on (those before it are written), what it needs
    // held in registers: a builder writes a run every few samples. Each value goes in with one
    // whole-word store, whose bytes past the run's own are the next run's, written over when it
    // comes (the room after the last entry takes them). kValueBytes is the runs' value size.
    template <size_t kValueBytes>
    class CAppender {
    public:
        CAppender(CPackedRuns& runs, size_t next)
            : m_runs(runs),
              m_blocks(runs.Blocks()),
              m_offsets(runs.Offsets()),
              m_values(runs.m_values.get()),
              m_next(next),
              m_block(next % kBlock != 0 ? m_blocks[next / kBlock] : 0)
        {}
        // `value` has no bits above kValueBytes.
        void Add(uint64_t start, DWORD value)
        {
            std::memcpy(m_values + m_next * kValueBytes, &value, sizeof value);
            AddStart(start);
        }
        // A start without a value: the end marker.
        void AddStart(uint64_t start)
        {
            if (m_next % kBlock == 0) m_block = m_blocks[m_next / kBlock] = start;
            // A block that keeps its starts whole has its top bit set: the difference is then far
            // beyond two bytes too, and one comparison tells both.
            const uint64_t offset = start - m_block;
            if (offset <= kMaxOffset) [[likely]] {
                m_offsets[m_next] = static_cast<uint16_t>(offset);
            } else {
                m_runs.PutWhole(m_next, start);
                m_block = m_blocks[m_next / kBlock];
            }
            ++m_next;
        }

    private:
        CPackedRuns& m_runs;
        uint64_t* m_blocks;
        uint16_t* m_offsets;
        unsigned char* m_values;
        size_t m_next;
        uint64_t m_block;  // the entry of run m_next - 1's block
    };
    // The start of run `count`, the end marker.
    void SetEnd(size_t count, LONGLONG end) { CAppender<1>(*this, count).AddStart(static_cast<uint64_t>(end)); }
    // The runs are all written, `count` of them and the end marker: the room after them goes back.
    void GiveBackRoom(size_t count);
    // The values back to back, ValueBytes() each.
    const unsigned char* Values() const { return m_values.get(); }
    size_t ValueBytes() const { return m_valueBytes; }
    // The memory `count` runs written take.
    size_t Bytes(size_t count) const;

    // The starts of one block's runs, for walks that read many of them: Start(run) for the runs of
    // block run / kBlock, with the block's form looked at once.
    struct NarrowStarts {
        uint64_t base;
        const uint16_t* offsets;
        LONGLONG operator()(size_t run) const { return static_cast<LONGLONG>(base + offsets[run]); }
    };
    struct WideStarts {
        const LONGLONG* starts;  // of the block's first run
        size_t first;            // the block's first run
        LONGLONG operator()(size_t run) const { return starts[run - first]; }
    };
    bool IsWideBlock(size_t block) const { return IsWide(Blocks()[block]); }
    NarrowStarts NarrowStartsOf(size_t block) const { return {Blocks()[block], Offsets()}; }
    WideStarts WideStartsOf(size_t block) const { return {WholeStarts(Blocks()[block]), block * kBlock}; }

private:
    static constexpr size_t kSlack = 3;  // bytes after the last value that its whole-word load or store reaches
    static constexpr uint64_t kMaxOffset = 0xFFFF;
    // A block's entry: where its first run starts or, with this bit, the index of its whole starts.
    static constexpr uint64_t kWide = uint64_t{1} << 63;

    static bool IsWide(uint64_t block) { return (block & kWide) != 0; }
    const uint64_t* Blocks() const { return reinterpret_cast<const uint64_t*>(m_blocks.get()); }
    uint64_t* Blocks() { return reinterpret_cast<uint64_t*>(m_blocks.get()); }
    const uint16_t* Offsets() const { return reinterpret_cast<const uint16_t*>(m_offsets.get()); }
    uint16_t* Offsets() { return reinterpret_cast<uint16_t*>(m_offsets.get()); }
    const LONGLONG* WholeStarts(uint64_t block) const
    {
        return reinterpret_cast<const LONGLONG*>(m_wide.get()) + (block & ~kWide) * kBlock;
    }
    LONGLONG* WholeStarts(uint64_t block)
    {
        return reinterpret_cast<LONGLONG*>(m_wide.get()) + (block & ~kWide) * kBlock;
    }
    // A start that its block keeps whole, the block's first such one moving the starts before it.
    void PutWhole(size_t run, uint64_t start);
    // Moves the first `runs` starts of a block written so far into whole starts of their own.
    void Widen(size_t block, size_t runs);

    ReservedBytes m_offsets;  // uint16_t a run: its start less its block's
    ReservedBytes m_values;
    ReservedBytes m_blocks;  // uint64_t a block
    ReservedBytes m_wide;    // kBlock LONGLONG starts a block that keeps them whole
    size_t m_valueBytes;
    DWORD m_valueMask;
    size_t m_runMask = ~size_t{0};  // run r's value is kept as value r & m_runMask
    size_t m_wideBlocks = 0;
};

// One group of 32 channels of a capture, in the form the loader chose.
class CCaptureGroup : public CGetData, public IChangeBatch {
public:
    virtual ~CCaptureGroup() = default;
    // How many runs of equal samples the group's samples form.
    virtual size_t Runs() const = 0;
    // Both forms find their changes in order in what they keep, never past the capture's end.
    bool HandsSoundBatches() const override { return true; }
};

class CRunGroup final : public CCaptureGroup {
public:
    // `count` runs: the first starts at 0, the starts ascend; value i holds from start i to the
    // next start (or end). summary: per block of kBlock runs, the channels that change into any
    // of its runs (BlockChanges).
    static constexpr size_t kBlock = CPackedRuns::kBlock;
    using Summary = CChangeSummary<kBlock>;
    CRunGroup(CPackedRuns runs, size_t count, LONGLONG end, Summary summary);

    DWORD GetSample(LONGLONG position) override { return m_runs.Value(RunAt(position)); }
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override { return m_end; }
    int NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count) override;
    size_t Runs() const override { return m_count; }

private:
    static constexpr size_t kNone = ~size_t{0};
    static constexpr size_t kNearRuns = 8;  // runs after the cursor looked at before a binary search
    size_t RunAt(LONGLONG position);
    DWORD ChangeInto(size_t run) const { return run == 0 ? 0 : m_runs.Value(run) ^ m_runs.Value(run - 1); }
    // The first run after `run` / the last run up to `run` whose value differs under mask from
    // the one before it; kNone when there is none.
    size_t NextChangedRun(size_t run, DWORD mask) const;
    size_t PrevChangedRun(size_t run, DWORD mask) const;
    // Up to `count` changes under mask after run `run` (NextChanges for values of kValueBytes);
    // *last becomes the run of the last of them.
    template <size_t kValueBytes>
    size_t ChangesAfter(size_t run, DWORD mask, LONGLONG* positions, DWORD* samples, size_t count, size_t* last) const;
    // The same for runs whose values alternate.
    size_t AlternatingChangesAfter(size_t run, DWORD mask, LONGLONG* positions, DWORD* samples, size_t count,
                                   size_t* last) const;

    CPackedRuns m_runs;  // with the end marker, so the start of run + 1 always exists
    size_t m_count;
    Summary m_summary;
    size_t m_cursor = 0;  // the run the last question fell in
    struct {
        LONGLONG position = -1;
        size_t run = 0;
    } m_batchEnd;  // the last change of the last batch and its run
    LONGLONG m_end;
};

// Up to 256 channels behind a composite source. `samples`: the copy of the samples that groups
// kept as samples read (none where every group keeps runs); `window`: the one they tell where
// their searches are, over that copy or over the file's zones (none where every group keeps runs).
class CRunCapture {
public:
    CRunCapture(std::vector<std::unique_ptr<CCaptureGroup>> groups, LONGLONG end, ReservedBytes samples = {},
                std::unique_ptr<CSampleWindow> window = {});
    ISampleSource& Source() { return m_source; }
    LONGLONG End() const { return m_end; }
    size_t Runs() const;
    bool KeepsSamples() const { return m_window != nullptr; }
    // The samples are read from the file a zone at a time, not kept in a copy.
    bool ReadsSamplesFromFile() const { return m_window != nullptr && m_samples == nullptr; }
    // Group g: channels 32g to 32g + 31.
    CCaptureGroup& Group(size_t g) { return *m_groups[g]; }
    size_t Groups() const { return m_groups.size(); }

private:
    ReservedBytes m_samples;
    std::vector<std::unique_ptr<CCaptureGroup>> m_groups;
    CCompositeSource m_source;
    LONGLONG m_end;
    // Last, so it goes first: its reader thread summarises zones into the groups.
    std::unique_ptr<CSampleWindow> m_window;
};

// How a loader keeps a capture: as runs unless the first few megabytes read show the runs taking
// more room than the samples would (Chosen), or always in the form given (tests of each form).
// Samples read from a file take at most a window's room (CSampleWindow), so runs of a file
// are kept only while they take less than that, or than a sixteenth of the samples (runs are
// searched faster: through their changes alone).
enum class CaptureForm { Chosen, Runs, Samples };

// Passes over a capture's samples: a feed hands every sample, from the first, in stretches of whole
// samples to `take` until it returns false, and may be asked for another pass; false with the
// reason when it cannot.
using SampleStretchSink = std::function<bool(const unsigned char* samples, size_t count)>;
using SampleFeed = std::function<bool(const SampleStretchSink& take, std::string* error)>;
// Copies `bytes` bytes of the samples from byte `offset` on into `into`; false with the reason.
using SampleReader = std::function<bool(unsigned char* into, size_t bytes, size_t offset, std::string* error)>;

// Samples of ceil(channels / 8) little-endian bytes each (channel k = bit k; bits above the last
// channel are ignored), as sigrok's binary format keeps them. Null with the reason on a size that
// is not a whole number of samples, on no samples, or when the system gives no memory for the runs.
// Runs are built from the samples taken `stretchSamples` at a time (all at once: 0), as a file is
// read.
std::unique_ptr<CRunCapture> RunCaptureFromSamples(const unsigned char* data, size_t bytes, int channels,
                                                   std::string* error, size_t stretchSamples = 0,
                                                   CaptureForm form = CaptureForm::Chosen);
// The same from the first `bytes` bytes of an open file, read a stretch at a time; null with the
// reason also when the file cannot be read. Samples are read from the file in a window of zones of
// `zoneBytes` (copied whole where the system refuses the window); the descriptor may be closed
// once loaded.
std::unique_ptr<CRunCapture> RunCaptureFromFile(int descriptor, size_t bytes, int channels, std::string* error,
                                                CaptureForm form = CaptureForm::Chosen,
                                                size_t zoneBytes = CSampleWindow::kZoneBytes);
