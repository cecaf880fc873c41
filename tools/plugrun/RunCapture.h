#pragma once
// A capture kept as runs of equal samples, built in one pass straight from a raw sample file that
// is mapped, not read: each group of 32 channels keeps where its runs start and their values
// (12 bytes a run, nothing a sample), plus a summary of which channels change within each block
// of runs, so a search under a mask that seldom changes skips whole blocks.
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

class CRunGroup final : public CGetData {
public:
    // `runs` runs: starts[0] == 0, ascending; values[i] holds from starts[i] to the next start (or
    // end). starts has room for one more entry, the end marker.
    CRunGroup(LargeArray<LONGLONG> starts, LargeArray<DWORD> values, size_t runs, LONGLONG end);

    DWORD GetSample(LONGLONG position) override { return m_values[RunAt(position)]; }
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override { return m_end; }
    size_t Runs() const { return m_runs; }

private:
    static constexpr size_t kBlock = 64;  // runs per block, blocks per super-block
    static constexpr size_t kNone = ~size_t{0};
    size_t RunAt(LONGLONG position);
    DWORD ChangeInto(size_t run) const { return run == 0 ? 0 : m_values[run] ^ m_values[run - 1]; }
    // The first run after `run` / the last run up to `run` whose value differs under mask from
    // the one before it; kNone when there is none.
    size_t NextChangedRun(size_t run, DWORD mask) const;
    size_t PrevChangedRun(size_t run, DWORD mask) const;

    LargeArray<LONGLONG> m_starts;  // then an end marker, so m_starts[run + 1] always exists
    LargeArray<DWORD> m_values;
    size_t m_runs;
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
