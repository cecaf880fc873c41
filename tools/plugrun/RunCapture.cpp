#include "RunCapture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

CRunGroup::CRunGroup(LargeArray<LONGLONG> starts, LargeArray<DWORD> values, size_t runs, LONGLONG end)
    : m_starts(std::move(starts)),
      m_values(std::move(values)),
      m_runs(runs),
      m_end(end)
{
    m_starts[runs] = end;
    const size_t blocks = (runs + kBlock - 1) / kBlock;
    m_blockChanges.assign(blocks, 0);
    m_superChanges.assign((blocks + kBlock - 1) / kBlock, 0);
    for (size_t run = 1; run < runs; ++run)
        m_blockChanges[run / kBlock] |= ChangeInto(run);
    for (size_t block = 0; block < blocks; ++block)
        m_superChanges[block / kBlock] |= m_blockChanges[block];
}

size_t CRunGroup::RunAt(LONGLONG position)
{
    // Walks ask in the run they last asked in or the next one; anything else is looked up.
    const size_t r = m_cursor;
    if (m_starts[r] <= position && position < m_starts[r + 1]) return r;
    if (r + 1 < m_runs && m_starts[r + 1] <= position && position < m_starts[r + 2]) return m_cursor = r + 1;
    const LONGLONG* after = std::upper_bound(m_starts.get(), m_starts.get() + m_runs, position);
    m_cursor = after == m_starts.get() ? 0 : static_cast<size_t>(after - m_starts.get()) - 1;
    return m_cursor;
}

size_t CRunGroup::NextChangedRun(size_t run, DWORD mask) const
{
    for (size_t i = run + 1; i < m_runs;) {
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
    if (run == kNone) return m_values[m_cursor];
    *position = m_starts[m_cursor = run];
    return m_values[run];
}

DWORD CRunGroup::PrevChange(LONGLONG* position, DWORD mask)
{
    // The run that the nearest earlier change begins ends the search at the sample before it.
    const size_t run = PrevChangedRun(RunAt(*position), mask);
    if (run == kNone) return m_values[m_cursor];
    *position = m_starts[run] - 1;
    return m_values[m_cursor = run - 1];
}

CRunCapture::CRunCapture(std::vector<std::unique_ptr<CRunGroup>> groups, LONGLONG end)
    : m_groups(std::move(groups)),
      m_end(end)
{
    std::vector<CGetData*> parts;
    for (auto& group : m_groups)
        parts.push_back(group.get());
    m_source.SetParts(parts.data(), static_cast<int>(parts.size()));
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

// Where a group's samples change, in a mapped file. kStride is the sample size when it is known
// (a capture of one group), 0 when `stride` gives it.
template <size_t kBytes, size_t kStride>
class CChangeFinder {
public:
    CChangeFinder(const unsigned char* first, size_t stride, size_t count, DWORD mask)
        : m_first(first),
          m_stride(kStride != 0 ? kStride : stride),
          m_count(count),
          m_mask(mask)
    {
        for (size_t lane = 0; lane < 8 / kBytes; ++lane)
            m_wideMask |= static_cast<uint64_t>(mask) << (lane * 8 * kBytes);
    }
    DWORD Word(size_t n) const { return GroupWord<kBytes>(m_first + n * m_stride) & m_mask; }
    // The first sample from n on (n >= 1) that differs from the one before it; the count if none.
    size_t From(size_t n) const
    {
        if constexpr (kStride == kBytes && (kBytes == 1 || kBytes == 2 || kBytes == 4)) {
            // Samples back to back: eight bytes of them at a time against the same eight bytes
            // one sample earlier; a stretch without a change costs a load and a test per word.
            constexpr size_t kPerWord = 8 / kBytes;
            for (; n + kPerWord <= m_count; n += kPerWord) {
                uint64_t now = 0, before = 0;
                std::memcpy(&now, m_first + n * kBytes, sizeof now);
                std::memcpy(&before, m_first + (n - 1) * kBytes, sizeof before);
                const uint64_t changed = (now ^ before) & m_wideMask;
                if (changed != 0) return n + static_cast<size_t>(__builtin_ctzll(changed)) / (8 * kBytes);
            }
        }
        while (n < m_count && Word(n) == Word(n - 1))
            ++n;
        return n;
    }

private:
    const unsigned char* m_first;
    size_t m_stride;
    size_t m_count;
    DWORD m_mask;
    uint64_t m_wideMask = 0;
};

// The runs of one group, in two passes over the mapped samples: counting first, so the runs'
// arrays are allocated once at their final size (no growth that holds two copies at a time).
template <size_t kBytes, size_t kStride>
std::unique_ptr<CRunGroup> BuildGroup(const unsigned char* first, size_t stride, LONGLONG samples, DWORD mask)
{
    const size_t count = static_cast<size_t>(samples);
    const CChangeFinder<kBytes, kStride> changes(first, stride, count, mask);
    size_t runs = 1;
    for (size_t n = changes.From(1); n < count; n = changes.From(n + 1))
        ++runs;
    LargeArray<LONGLONG> starts = NewLargeArray<LONGLONG>(runs + 1);  // and the group's end marker
    LargeArray<DWORD> values = NewLargeArray<DWORD>(runs);
    starts[0] = 0;
    values[0] = changes.Word(0);
    size_t run = 1;
    for (size_t n = changes.From(1); n < count; n = changes.From(n + 1), ++run) {
        starts[run] = static_cast<LONGLONG>(n);
        values[run] = changes.Word(n);
    }
    return std::make_unique<CRunGroup>(std::move(starts), std::move(values), runs, samples);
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
    }
    return std::make_unique<CRunCapture>(std::move(groups), samples);
}
