#pragma once
// A capture loaded from a raw sample file read a stretch at a time, kept in whichever form takes
// less room: as runs of equal samples, built in one pass (each group of 32 channels keeps where its
// runs start and their values: five bytes a start and one to four a value, nothing a sample), or,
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

// Runs packed tight, since a busy capture has a run every few samples: each start in five bytes
// (captures of up to 2^40 samples), each value in the bytes its channels need, each read with one
// unaligned load. Starts have room for one more, the end marker.
class CPackedRuns {
public:
    static constexpr LONGLONG kMaxStart = (LONGLONG{1} << 40) - 1;
    static constexpr size_t kStartBytes = 5;

    // Room for up to `capacity` runs; only the runs written take memory, so a builder that does
    // not know the count yet reserves one run per sample. Reserved() is false when the system
    // refuses the room.
    CPackedRuns(size_t capacity, size_t valueBytes);
    bool Reserved() const { return m_starts != nullptr && m_values != nullptr; }
    LONGLONG Start(size_t run) const
    {
        uint64_t start = 0;
        std::memcpy(&start, m_starts.get() + run * kStartBytes, sizeof start);  // little-endian
        return static_cast<LONGLONG>(start & kMaxStart);
    }
    DWORD Value(size_t run) const
    {
        DWORD value = 0;
        std::memcpy(&value, m_values.get() + run * m_valueBytes, sizeof value);
        return value & m_valueMask;
    }
    // Writes run `run` with two whole-word stores; the bytes they write past the run's own are
    // the next run's, written over when it comes, and the room after the last entry takes them.
    // kValueBytes is the runs' value size, `value` has no bits above it.
    template <size_t kValueBytes>
    void Put(size_t run, uint64_t start, DWORD value)
    {
        std::memcpy(m_starts.get() + run * kStartBytes, &start, sizeof start);
        std::memcpy(m_values.get() + run * kValueBytes, &value, sizeof value);
    }
    void SetEnd(size_t count, LONGLONG end)
    {
        const auto start = static_cast<uint64_t>(end);
        std::memcpy(m_starts.get() + count * kStartBytes, &start, sizeof start);
    }
    // The values back to back, ValueBytes() each.
    const unsigned char* Values() const { return m_values.get(); }
    size_t ValueBytes() const { return m_valueBytes; }

private:
    static constexpr size_t kSlack = 3;  // bytes after the last entry that its whole-word load or store reaches

    ReservedBytes m_starts;
    ReservedBytes m_values;
    size_t m_valueBytes;
    DWORD m_valueMask;
};

// One group of 32 channels of a capture, in the form the loader chose.
class CCaptureGroup : public CGetData, public IChangeBatch {
public:
    virtual ~CCaptureGroup() = default;
    // How many runs of equal samples the group's samples form.
    virtual size_t Runs() const = 0;
};

class CRunGroup final : public CCaptureGroup {
public:
    // `count` runs: the first starts at 0, the starts ascend; value i holds from start i to the
    // next start (or end). summary: per block of kBlock runs, the channels that change into any
    // of its runs (BlockChanges).
    static constexpr size_t kBlock = 64;  // runs per block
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
// their searches are, over that copy or over the file mapped (none where every group keeps runs).
class CRunCapture {
public:
    CRunCapture(std::vector<std::unique_ptr<CCaptureGroup>> groups, LONGLONG end, ReservedBytes samples = {},
                std::unique_ptr<CSampleWindow> window = {});
    ISampleSource& Source() { return m_source; }
    LONGLONG End() const { return m_end; }
    size_t Runs() const;
    bool KeepsSamples() const { return m_window != nullptr; }
    // The samples are read where the file lies, not from a copy.
    bool MapsSamples() const { return m_window != nullptr && m_samples == nullptr; }
    // Group g: channels 32g to 32g + 31.
    CCaptureGroup& Group(size_t g) { return *m_groups[g]; }
    size_t Groups() const { return m_groups.size(); }

private:
    ReservedBytes m_samples;
    std::unique_ptr<CSampleWindow> m_window;
    std::vector<std::unique_ptr<CCaptureGroup>> m_groups;
    CCompositeSource m_source;
    LONGLONG m_end;
};

// How a loader keeps a capture: as runs unless the first few megabytes read show the runs taking
// more room than the samples would (Chosen), or always in the form given (tests of each form).
// Samples read where a file lies take at most a window's room (CSampleWindow), so runs of a file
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
// reason also when the file cannot be read. Samples are read where the file lies, in a window of
// zones of `zoneBytes` (copied where the system refuses to map the file); the descriptor may be
// closed once loaded.
std::unique_ptr<CRunCapture> RunCaptureFromFile(int descriptor, size_t bytes, int channels, std::string* error,
                                                CaptureForm form = CaptureForm::Chosen,
                                                size_t zoneBytes = CSampleWindow::kZoneBytes);
