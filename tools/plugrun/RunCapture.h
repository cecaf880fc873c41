#pragma once
// A capture kept as runs of equal samples, built in one pass straight from a raw sample file that
// is mapped, not read: each group of 32 channels keeps where its runs start and their values
// (12 bytes a run, nothing a sample), plus a summary of which channels change within each block
// of runs, so a search under a mask that seldom changes skips whole blocks.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CGetData.h"
#include "CompositeSource.h"
#include "platform/core/LargeBlockAllocator.h"

// An array of plain values from huge pages where it is large, left unset until written: filling
// it costs a page fault per 2 MiB, and nothing writes it twice.
template <class T>
struct LargeArrayDeleter {
    size_t count = 0;
    void operator()(T* values) const noexcept { vyn::LargeBlockAllocator<T>().deallocate(values, count); }
};
template <class T>
using LargeArray = std::unique_ptr<T[], LargeArrayDeleter<T>>;
template <class T>
LargeArray<T> NewLargeArray(size_t count)
{
    return LargeArray<T>(vyn::LargeBlockAllocator<T>().allocate(count), LargeArrayDeleter<T>{count});
}

// Runs packed tight, since a busy capture has a run every few samples: each start in five bytes
// (captures of up to 2^40 samples), each value in the bytes its channels need, each read with one
// unaligned load. Starts have room for one more, the end marker.
class CPackedRuns {
public:
    static constexpr LONGLONG kMaxStart = (LONGLONG{1} << 40) - 1;

    CPackedRuns(size_t runs, size_t valueBytes);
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
    void SetStart(size_t run, LONGLONG start) { std::memcpy(m_starts.get() + run * kStartBytes, &start, kStartBytes); }
    void SetValue(size_t run, DWORD value) { std::memcpy(m_values.get() + run * m_valueBytes, &value, m_valueBytes); }

private:
    static constexpr size_t kStartBytes = 5;
    static constexpr size_t kReadAhead = 3;  // bytes after the last entry that its whole-word load reads

    LargeArray<unsigned char> m_starts;
    LargeArray<unsigned char> m_values;
    size_t m_valueBytes;
    DWORD m_valueMask;
};

class CRunGroup final : public CGetData {
public:
    // `count` runs: the first starts at 0, the starts ascend; value i holds from start i to the
    // next start (or end).
    CRunGroup(CPackedRuns runs, size_t count, LONGLONG end);

    DWORD GetSample(LONGLONG position) override { return m_runs.Value(RunAt(position)); }
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override { return m_end; }
    size_t Runs() const { return m_count; }

private:
    static constexpr size_t kBlock = 64;  // runs per block, blocks per super-block
    static constexpr size_t kNone = ~size_t{0};
    size_t RunAt(LONGLONG position);
    DWORD ChangeInto(size_t run) const { return run == 0 ? 0 : m_runs.Value(run) ^ m_runs.Value(run - 1); }
    // The first run after `run` / the last run up to `run` whose value differs under mask from
    // the one before it; kNone when there is none.
    size_t NextChangedRun(size_t run, DWORD mask) const;
    size_t PrevChangedRun(size_t run, DWORD mask) const;

    CPackedRuns m_runs;  // with the end marker, so the start of run + 1 always exists
    size_t m_count;
    std::vector<DWORD> m_blockChanges;  // per block: the channels that change into any of its runs
    std::vector<DWORD> m_superChanges;  // the same per super-block of kBlock blocks
    size_t m_cursor = 0;                // the run the last question fell in
    LONGLONG m_end;
};

// Up to 256 channels behind a composite source.
class CRunCapture {
public:
    CRunCapture(std::vector<std::unique_ptr<CRunGroup>> groups, LONGLONG end);
    ISampleSource& Source() { return m_source; }
    LONGLONG End() const { return m_end; }
    size_t Runs() const;

private:
    std::vector<std::unique_ptr<CRunGroup>> m_groups;
    CCompositeSource m_source;
    LONGLONG m_end;
};

// Samples of ceil(channels / 8) little-endian bytes each (channel k = bit k; bits above the last
// channel are ignored), as sigrok's binary format keeps them. Null with the reason on a size that
// is not a whole number of samples, or on no samples.
std::unique_ptr<CRunCapture> RunCaptureFromSamples(const unsigned char* data, size_t bytes, int channels,
                                                   std::string* error);
