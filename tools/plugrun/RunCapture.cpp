#include "RunCapture.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void ReservedBytesDeleter::operator()(unsigned char* block) const noexcept { ::munmap(block, bytes); }

ReservedBytes ReserveBytes(size_t bytes)
{
    // Not counted against the system's commitment up front: most of a reservation is never written.
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return ReservedBytes(nullptr, ReservedBytesDeleter{});
    // Filling huge pages costs a page fault per 2 MiB instead of per 4 KiB; refused, the block
    // works all the same.
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return ReservedBytes(static_cast<unsigned char*>(block), ReservedBytesDeleter{bytes});
}

CPackedRuns::CPackedRuns(size_t capacity, size_t valueBytes)
    : m_starts(ReserveBytes((capacity + 1) * kStartBytes + kSlack)),
      m_values(ReserveBytes(capacity * valueBytes + kSlack)),
      m_valueBytes(valueBytes),
      m_valueMask(valueBytes >= 4 ? ~DWORD{0} : (DWORD{1} << (8 * valueBytes)) - 1)
{}

CRunGroup::CRunGroup(CPackedRuns runs, size_t count, LONGLONG end, std::vector<DWORD> blockChanges)
    : m_runs(std::move(runs)),
      m_count(count),
      m_blockChanges(std::move(blockChanges)),
      m_end(end)
{
    m_runs.SetEnd(count, end);
    m_superChanges.assign((m_blockChanges.size() + kBlock - 1) / kBlock, 0);
    for (size_t block = 0; block < m_blockChanges.size(); ++block)
        m_superChanges[block / kBlock] |= m_blockChanges[block];
}

size_t CRunGroup::RunAt(LONGLONG position)
{
    // Walks ask in the run they last asked in or a few runs on (a decoder stepping bit by bit
    // over short runs), or a few runs back (two walks over the lines of one group, one behind
    // the other): those are looked at in turn; anything else is looked up.
    const size_t r = m_cursor;
    if (m_runs.Start(r) <= position) {
        const size_t last = std::min(m_count - 1, r + kNearRuns);
        for (size_t k = r; k <= last; ++k)
            if (position < m_runs.Start(k + 1)) return m_cursor = k;
    } else {
        const size_t first = r > kNearRuns ? r - kNearRuns : 0;
        for (size_t k = r; k-- > first;)
            if (m_runs.Start(k) <= position) return m_cursor = k;
    }
    // The last run that starts at or before the position (run 0 starts at 0).
    size_t low = 0, high = m_count;
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        (m_runs.Start(middle) <= position ? low : high) = middle;
    }
    return m_cursor = low;
}

size_t CRunGroup::NextChangedRun(size_t run, DWORD mask) const
{
    for (size_t i = run + 1; i < m_count;) {
        // At a block's first run: a block (or a super-block) where none of the mask's channels
        // change is passed over whole.
        if (i % kBlock == 0) {
            const size_t block = i / kBlock;
            if (block % kBlock == 0 && (m_superChanges[block / kBlock] & mask) == 0) {
                i += kBlock * kBlock;
                continue;
            }
            if ((m_blockChanges[block] & mask) == 0) {
                i += kBlock;
                continue;
            }
        }
        if ((ChangeInto(i) & mask) != 0) return i;
        ++i;
    }
    return kNone;
}

size_t CRunGroup::PrevChangedRun(size_t run, DWORD mask) const
{
    for (size_t i = run; i >= 1;) {
        // At a block's last run: the same skipping backwards.
        if (i % kBlock == kBlock - 1) {
            const size_t block = i / kBlock;
            if (block % kBlock == kBlock - 1 && (m_superChanges[block / kBlock] & mask) == 0) {
                if (i < kBlock * kBlock) break;
                i -= kBlock * kBlock;
                continue;
            }
            if ((m_blockChanges[block] & mask) == 0) {
                if (i < kBlock) break;
                i -= kBlock;
                continue;
            }
        }
        if ((ChangeInto(i) & mask) != 0) return i;
        --i;
    }
    return kNone;
}

DWORD CRunGroup::NextChange(LONGLONG* position, DWORD mask)
{
    const size_t run = NextChangedRun(RunAt(*position), mask);
    if (run == kNone) return m_runs.Value(m_cursor);
    *position = m_runs.Start(m_cursor = run);
    return m_runs.Value(run);
}

int CRunGroup::NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count)
{
    size_t run = RunAt(*position);
    int found = 0;
    for (; found < count; ++found) {
        const size_t changed = NextChangedRun(run, mask);
        if (changed == kNone) break;
        run = changed;
        positions[found] = m_runs.Start(run);
        samples[found] = m_runs.Value(run);
    }
    if (found > 0) *position = positions[found - 1];
    // The cursor stays where the batch began: the reader's own questions come from there while
    // it goes through the batch, and one search finds where the next batch begins.
    return found;
}

DWORD CRunGroup::PrevChange(LONGLONG* position, DWORD mask)
{
    // The run that the nearest earlier change begins ends the search at the sample before it.
    const size_t run = PrevChangedRun(RunAt(*position), mask);
    if (run == kNone) return m_runs.Value(m_cursor);
    *position = m_runs.Start(run) - 1;
    return m_runs.Value(m_cursor = run - 1);
}

CRunCapture::CRunCapture(std::vector<std::unique_ptr<CRunGroup>> groups, LONGLONG end)
    : m_groups(std::move(groups)),
      m_end(end)
{
    std::vector<CGetData*> parts;
    std::vector<IChangeBatch*> batches;
    for (auto& group : m_groups) {
        parts.push_back(group.get());
        batches.push_back(group.get());
    }
    m_source.SetParts(parts.data(), static_cast<int>(parts.size()), batches.data());
}

size_t CRunCapture::Runs() const
{
    size_t runs = 0;
    for (const auto& group : m_groups)
        runs += group->Runs();
    return runs;
}

namespace {

// One group's word of a sample: up to four bytes, little-endian.
template <size_t kBytes>
DWORD GroupWord(const unsigned char* sample)
{
    if constexpr (kBytes == 1) {
        return sample[0];
    } else {
        DWORD word = 0;
        std::memcpy(&word, sample, kBytes);  // the file and the machine are both little-endian
        return word;
    }
}

// Where a group's samples change, in a mapped file, 64 samples at a time. kStride is the sample
// size when it is known (a capture of one group), 0 when `stride` gives it.
template <size_t kBytes, size_t kStride>
class CChangeFinder {
public:
    static constexpr size_t kChunk = 64;

    CChangeFinder(const unsigned char* first, size_t stride, DWORD mask)
        : m_first(first),
          m_stride(kStride != 0 ? kStride : stride),
          m_mask(mask)
    {}
    DWORD Word(size_t n) const { return GroupWord<kBytes>(m_first + n * m_stride) & m_mask; }
    // Bit i set where sample n + i differs from the one before it, for the `count` (up to
    // kChunk) samples from n on (n >= 1).
    uint64_t Changes(size_t n, size_t count) const
    {
#if defined(__SSE2__)
        if constexpr (kStride == kBytes && (kBytes == 1 || kBytes == 2 || kBytes == 4))
            if (count == kChunk) return WideChanges(m_first + n * kBytes);
#endif
        uint64_t changes = 0;
        for (size_t i = 0; i < count; ++i)
            changes |= static_cast<uint64_t>(Word(n + i) != Word(n + i - 1)) << i;
        return changes;
    }

private:
#if defined(__SSE2__)
    static constexpr size_t kPrefetchAhead = 1024;
    // Samples back to back: sixteen bytes of them at a time against the same sixteen bytes one
    // sample earlier, a byte of the compare's mask for each sample.
    uint64_t WideChanges(const unsigned char* at) const
    {
        const __m128i mask = kBytes == 1   ? _mm_set1_epi8(static_cast<char>(m_mask))
                             : kBytes == 2 ? _mm_set1_epi16(static_cast<short>(m_mask))
                                           : _mm_set1_epi32(static_cast<int>(m_mask));
        const auto same = [&](size_t offset) {
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset - kBytes));
            const __m128i changed = _mm_and_si128(_mm_xor_si128(now, before), mask);
            const __m128i zero = _mm_setzero_si128();
            return kBytes == 1   ? _mm_cmpeq_epi8(changed, zero)
                   : kBytes == 2 ? _mm_cmpeq_epi16(changed, zero)
                                 : _mm_cmpeq_epi32(changed, zero);
        };
        // The file's pages are 4 KiB apart in memory, where the processor's own read-ahead stops:
        // asked for a kilobyte ahead, the next page is on its way before the search gets there.
        _mm_prefetch(reinterpret_cast<const char*>(at + kPrefetchAhead), _MM_HINT_T0);
        uint64_t unchanged = 0;
        for (size_t sixteen = 0; sixteen < kChunk / 16; ++sixteen) {
            const size_t offset = sixteen * 16 * kBytes;
            __m128i bytes;  // one byte a sample
            if constexpr (kBytes == 1) {
                bytes = same(offset);
            } else if constexpr (kBytes == 2) {
                bytes = _mm_packs_epi16(same(offset), same(offset + 16));
            } else {
                bytes = _mm_packs_epi16(_mm_packs_epi32(same(offset), same(offset + 16)),
                                        _mm_packs_epi32(same(offset + 32), same(offset + 48)));
            }
            unchanged |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes))) << (sixteen * 16);
        }
        return ~unchanged;
    }
#endif

    const unsigned char* m_first;
    size_t m_stride;
    DWORD m_mask;
};

// The channels that change into any run of each block of CRunGroup::kBlock runs.
template <size_t kBytes>
std::vector<DWORD> BlockChanges(const CPackedRuns& runs, size_t count)
{
    constexpr size_t kBlock = CRunGroup::kBlock;
    const unsigned char* values = runs.Values();
    std::vector<DWORD> blocks((count + kBlock - 1) / kBlock, 0);
    for (size_t block = 0; block < blocks.size(); ++block) {
        DWORD changes = 0;
        const size_t last = std::min(count, (block + 1) * kBlock);
        for (size_t run = std::max<size_t>(1, block * kBlock); run < last; ++run)
            changes |= GroupWord<kBytes>(values + run * kBytes) ^ GroupWord<kBytes>(values + (run - 1) * kBytes);
        blocks[block] = changes;
    }
    return blocks;
}

// The runs of one group in one pass over the mapped samples, into room for a run per sample of
// which only the runs written take memory. Where the system refuses that much room, the runs are
// counted first and given exactly theirs; null when even that is refused.
template <size_t kBytes, size_t kStride>
std::unique_ptr<CRunGroup> BuildGroup(const unsigned char* first, size_t stride, LONGLONG samples, DWORD mask)
{
    using Finder = CChangeFinder<kBytes, kStride>;
    const size_t count = static_cast<size_t>(samples);
    const Finder changes(first, stride, mask);
    const auto eachChunk = [&](auto&& take) {
        for (size_t n = 1; n < count; n += Finder::kChunk)
            take(n, changes.Changes(n, std::min(Finder::kChunk, count - n)));
    };
    CPackedRuns packed(count, kBytes);
    if (!packed.Reserved()) {
        size_t runs = 1;
        eachChunk([&](size_t, uint64_t changed) { runs += static_cast<size_t>(__builtin_popcountll(changed)); });
        packed = CPackedRuns(runs, kBytes);
        if (!packed.Reserved()) return nullptr;
    }
    packed.template Put<kBytes>(0, 0, changes.Word(0));
    size_t run = 1;
    eachChunk([&](size_t n, uint64_t changed) {
        for (; changed != 0; changed &= changed - 1, ++run) {
            const size_t at = n + static_cast<size_t>(__builtin_ctzll(changed));
            packed.template Put<kBytes>(run, at, changes.Word(at));
        }
    });
    std::vector<DWORD> blocks = BlockChanges<kBytes>(packed, run);
    return std::make_unique<CRunGroup>(std::move(packed), run, samples, std::move(blocks));
}

}  // namespace

std::unique_ptr<CRunCapture> RunCaptureFromSamples(const unsigned char* data, size_t bytes, int channels,
                                                   std::string* error)
{
    if (channels < 1 || channels > 256) {
        *error = "the channel count must lie in 1..256";
        return nullptr;
    }
    const size_t unit = static_cast<size_t>((channels + 7) / 8);
    if (bytes == 0 || bytes % unit != 0) {
        *error = bytes == 0 ? "no samples" : "not a whole number of " + std::to_string(unit) + "-byte samples";
        return nullptr;
    }
    const LONGLONG samples = static_cast<LONGLONG>(bytes / unit);
    if (samples > CPackedRuns::kMaxStart) {
        *error = "more than 2^40 samples";
        return nullptr;
    }
    std::vector<std::unique_ptr<CRunGroup>> groups;
    for (int firstChannel = 0; firstChannel < channels; firstChannel += 32) {
        const int groupChannels = std::min(32, channels - firstChannel);
        const DWORD mask = groupChannels == 32 ? ~DWORD{0} : (DWORD{1} << groupChannels) - 1;
        const unsigned char* first = data + firstChannel / 8;
        switch ((groupChannels + 7) / 8 + (unit > 4 ? 4 : 0)) {
        case 1: groups.push_back(BuildGroup<1, 1>(first, unit, samples, mask)); break;
        case 2: groups.push_back(BuildGroup<2, 2>(first, unit, samples, mask)); break;
        case 3: groups.push_back(BuildGroup<3, 3>(first, unit, samples, mask)); break;
        case 4: groups.push_back(BuildGroup<4, 4>(first, unit, samples, mask)); break;
        case 5: groups.push_back(BuildGroup<1, 0>(first, unit, samples, mask)); break;
        case 6: groups.push_back(BuildGroup<2, 0>(first, unit, samples, mask)); break;
        case 7: groups.push_back(BuildGroup<3, 0>(first, unit, samples, mask)); break;
        default: groups.push_back(BuildGroup<4, 0>(first, unit, samples, mask)); break;
        }
        if (!groups.back()) {
            *error = "not enough memory for the runs of channels " + std::to_string(firstChannel) + " to " +
                     std::to_string(firstChannel + groupChannels - 1);
            return nullptr;
        }
    }
    return std::make_unique<CRunCapture>(std::move(groups), samples);
}
