#include "RunCapture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "RunChanges.h"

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

bool CRunGroup::PassQuietBlock(size_t* run, DWORD mask) const
{
    // At a block's first run: a block (or a super-block) where none of the mask's channels change
    // is passed over whole.
    if (*run % kBlock != 0) return false;
    const size_t block = *run / kBlock;
    if (block % kBlock == 0 && (m_superChanges[block / kBlock] & mask) == 0) {
        *run += kBlock * kBlock;
        return true;
    }
    if ((m_blockChanges[block] & mask) == 0) {
        *run += kBlock;
        return true;
    }
    return false;
}

size_t CRunGroup::NextChangedRun(size_t run, DWORD mask) const
{
    for (size_t i = run + 1; i < m_count;) {
        if (PassQuietBlock(&i, mask)) continue;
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
    // A batch that goes on where the last one ended starts from that batch's last change without
    // a search; the cursor stays where the batch began: the reader's own questions come from there
    // while it goes through the batch.
    const size_t run = *position == m_batchEnd.position ? (m_cursor = m_batchEnd.run) : RunAt(*position);
    const size_t room = size_t(std::max(count, 0));
    size_t found = 0, last = run;
    switch (m_runs.ValueBytes()) {
    case 1: found = ChangesAfter<1>(run, mask, positions, samples, room, &last); break;
    case 2: found = ChangesAfter<2>(run, mask, positions, samples, room, &last); break;
    case 3: found = ChangesAfter<3>(run, mask, positions, samples, room, &last); break;
    default: found = ChangesAfter<4>(run, mask, positions, samples, room, &last); break;
    }
    if (found == 0) return 0;
    *position = positions[found - 1];
    m_batchEnd = {*position, last};
    return int(found);
}

template <size_t kValueBytes>
size_t CRunGroup::ChangesAfter(size_t run, DWORD mask, LONGLONG* positions, DWORD* samples, size_t count,
                               size_t* last) const
{
    const auto startOf = [this](size_t r) { return m_runs.Start(r); };
    // Value(r) with the value size fixed: a load of its own size where there is one, which the
    // compiler can take several at a time.
    const auto sampleOf = [values = m_runs.Values()](size_t r) {
        if constexpr (kValueBytes == 1) {
            return DWORD{values[r]};
        } else if constexpr (kValueBytes == 2) {
            uint16_t value = 0;
            std::memcpy(&value, values + 2 * r, sizeof value);
            return DWORD{value};
        } else {
            DWORD value = 0;
            std::memcpy(&value, values + r * kValueBytes, sizeof value);
            return kValueBytes == 3 ? value & 0xFFFFFF : value;
        }
    };
    size_t found = 0;
    for (size_t i = run + 1; found < count && i < m_count;) {
        if (PassQuietBlock(&i, mask)) continue;
        // The rest of the block, no more runs than there is room for changes.
        const size_t n = std::min({kBlock - i % kBlock, m_count - i, count - found});
        found += ChangedRuns(i, n, mask, startOf, sampleOf, positions + found, samples + found, last);
        i += n;
    }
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

constexpr size_t kReadBytes = 128 << 10;  // a file is read this much at a time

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

// Where a group's samples change, in a stretch of samples, 64 samples at a time. kStride is the sample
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
    uint64_t Changes(size_t n, size_t count)
    {
#if defined(__SSE2__)
        if constexpr (kStride == kBytes && (kBytes == 1 || kBytes == 2 || kBytes == 4)) {
            if (count == kChunk) {
                const unsigned char* at = m_first + n * kBytes;
                Prefetch(at);
                const uint64_t changes = WideChanges(at);
                m_quiet = changes == 0;
                return changes;
            }
        }
#endif
        uint64_t changes = 0;
        for (size_t i = 0; i < count; ++i)
            changes |= static_cast<uint64_t>(Word(n + i) != Word(n + i - 1)) << i;
        return changes;
    }
    // From sample n (n >= 1) on, the first sample of a chunk that may hold a change, or of fewer
    // than kChunk samples left of the `count`. After a chunk without changes the next most likely
    // holds none either (a quiet line): those are passed over, which is told without finding
    // where a change lies.
    size_t SkipUnchanged(size_t n, size_t count)
    {
#if defined(__SSE2__)
        if constexpr (kStride == kBytes && (kBytes == 1 || kBytes == 2 || kBytes == 4)) {
            if (!m_quiet) return n;
            const __m128i before = Repeated(Word(n - 1));
            const __m128i mask = Repeated(m_mask);
            for (; n + kChunk <= count; n += kChunk) {
                const unsigned char* at = m_first + n * kBytes;
                Prefetch(at);
                __m128i differ = _mm_setzero_si128();
                for (size_t offset = 0; offset < kChunk * kBytes; offset += 16)
                    differ = _mm_or_si128(
                        differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset)), before));
                differ = _mm_and_si128(differ, mask);
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF) break;
            }
        }
#endif
        return n;
    }

private:
#if defined(__SSE2__)
    static constexpr size_t kPrefetchAhead = 1024;
    static __m128i Repeated(DWORD word)
    {
        return kBytes == 1   ? _mm_set1_epi8(static_cast<char>(word))
               : kBytes == 2 ? _mm_set1_epi16(static_cast<short>(word))
                             : _mm_set1_epi32(static_cast<int>(word));
    }
    // The file's pages are 4 KiB apart in memory, where the processor's own read-ahead stops:
    // asked for a kilobyte ahead, the next page is on its way before the search gets there.
    static void Prefetch(const unsigned char* at)
    {
        _mm_prefetch(reinterpret_cast<const char*>(at + kPrefetchAhead), _MM_HINT_T0);
    }
    // Samples back to back: sixteen bytes of them at a time against the same sixteen bytes one
    // sample earlier, a byte of the compare's mask for each sample.
    uint64_t WideChanges(const unsigned char* at) const
    {
        const __m128i mask = Repeated(m_mask);
        const auto same = [&](size_t offset) {
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset - kBytes));
            const __m128i changed = _mm_and_si128(_mm_xor_si128(now, before), mask);
            const __m128i zero = _mm_setzero_si128();
            return kBytes == 1   ? _mm_cmpeq_epi8(changed, zero)
                   : kBytes == 2 ? _mm_cmpeq_epi16(changed, zero)
                                 : _mm_cmpeq_epi32(changed, zero);
        };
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
    bool m_quiet = true;  // the last chunk held no change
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

// One group's runs, built from the samples as they come, a stretch at a time: into room for a run
// per sample of which only the runs written take memory, or, where the system refuses that much
// room, into exactly the room a counting pass found.
class IGroupBuilder {
public:
    virtual ~IGroupBuilder() = default;
    // Room for `runs` runs; false when the system refuses it.
    virtual bool Reserve(size_t runs) = 0;
    // A pass over the samples from the first: counting the runs only, or writing them.
    virtual void BeginPass(bool write) = 0;
    // The next `count` (>= 1) samples of the pass, back to back.
    virtual void Take(const unsigned char* samples, size_t count) = 0;
    virtual size_t Counted() const = 0;
    // The group of the runs written (the last pass wrote them).
    virtual std::unique_ptr<CRunGroup> Finish() = 0;
};

template <size_t kBytes, size_t kStride>
class CGroupBuilder final : public IGroupBuilder {
public:
    CGroupBuilder(size_t offset, size_t stride, DWORD mask) : m_offset(offset), m_stride(stride), m_mask(mask) {}

    bool Reserve(size_t runs) override
    {
        m_runs.reset();  // the refused room first goes back
        m_runs.emplace(runs, kBytes);
        return m_runs->Reserved();
    }
    void BeginPass(bool write) override
    {
        m_write = write;
        m_count = 0;
        m_position = 0;
    }
    void Take(const unsigned char* samples, size_t count) override
    {
        if (m_write)
            TakeAs<true>(samples, count);
        else
            TakeAs<false>(samples, count);
    }
    size_t Counted() const override { return m_count; }
    std::unique_ptr<CRunGroup> Finish() override
    {
        std::vector<DWORD> blocks = BlockChanges<kBytes>(*m_runs, m_count);
        return std::make_unique<CRunGroup>(std::move(*m_runs), m_count, m_position, std::move(blocks));
    }

private:
    using Finder = CChangeFinder<kBytes, kStride>;

    // The first sample of a stretch is compared with the last of the stretch before; the rest
    // within the stretch, 64 at a time.
    template <bool kWrite>
    void TakeAs(const unsigned char* samples, size_t count)
    {
        Finder changes(samples + m_offset, m_stride, m_mask);
        size_t run = m_count;
        const size_t position = m_position;
        const auto add = [&](size_t at) {
            if constexpr (kWrite) m_runs->template Put<kBytes>(run, position + at, changes.Word(at));
            ++run;
        };
        if (position == 0 || changes.Word(0) != m_last) add(0);
        for (size_t n = 1; n < count; n += Finder::kChunk) {
            n = changes.SkipUnchanged(n, count);
            if (n >= count) break;
            uint64_t changed = changes.Changes(n, std::min(Finder::kChunk, count - n));
            if constexpr (!kWrite) {
                run += static_cast<size_t>(__builtin_popcountll(changed));
            } else {
                for (; changed != 0; changed &= changed - 1)
                    add(n + static_cast<size_t>(__builtin_ctzll(changed)));
            }
        }
        m_last = changes.Word(count - 1);
        m_count = run;
        m_position = position + count;
    }

    size_t m_offset;  // of the group's first byte in a sample
    size_t m_stride;  // bytes a sample
    DWORD m_mask;
    std::optional<CPackedRuns> m_runs;
    bool m_write = false;
    size_t m_count = 0;     // runs so far in this pass
    size_t m_position = 0;  // samples so far in this pass
    DWORD m_last = 0;       // the last sample's word
};

std::unique_ptr<IGroupBuilder> MakeGroupBuilder(int firstChannel, int groupChannels, size_t unit)
{
    const DWORD mask = groupChannels == 32 ? ~DWORD{0} : (DWORD{1} << groupChannels) - 1;
    const size_t offset = static_cast<size_t>(firstChannel / 8);
    switch ((groupChannels + 7) / 8 + (unit > 4 ? 4 : 0)) {
    case 1: return std::make_unique<CGroupBuilder<1, 1>>(offset, unit, mask);
    case 2: return std::make_unique<CGroupBuilder<2, 2>>(offset, unit, mask);
    case 3: return std::make_unique<CGroupBuilder<3, 3>>(offset, unit, mask);
    case 4: return std::make_unique<CGroupBuilder<4, 4>>(offset, unit, mask);
    case 5: return std::make_unique<CGroupBuilder<1, 0>>(offset, unit, mask);
    case 6: return std::make_unique<CGroupBuilder<2, 0>>(offset, unit, mask);
    case 7: return std::make_unique<CGroupBuilder<3, 0>>(offset, unit, mask);
    default: return std::make_unique<CGroupBuilder<4, 0>>(offset, unit, mask);
    }
}

// Checks the channel count and the size; the sample size, or 0 with the reason.
size_t SampleUnit(size_t bytes, int channels, std::string* error)
{
    if (channels < 1 || channels > 256) {
        *error = "the channel count must lie in 1..256";
        return 0;
    }
    const size_t unit = static_cast<size_t>((channels + 7) / 8);
    if (bytes == 0 || bytes % unit != 0) {
        *error = bytes == 0 ? "no samples" : "not a whole number of " + std::to_string(unit) + "-byte samples";
        return 0;
    }
    if (static_cast<LONGLONG>(bytes / unit) > CPackedRuns::kMaxStart) {
        *error = "more than 2^40 samples";
        return 0;
    }
    return unit;
}

// Every group's runs from the passes `feed` makes over the samples.
std::unique_ptr<CRunCapture> BuildRunCapture(const SampleFeed& feed, LONGLONG samples, int channels, size_t unit,
                                             std::string* error)
{
    std::vector<std::unique_ptr<IGroupBuilder>> builders;
    for (int firstChannel = 0; firstChannel < channels; firstChannel += 32)
        builders.push_back(MakeGroupBuilder(firstChannel, std::min(32, channels - firstChannel), unit));
    const auto pass = [&](bool write) {
        for (auto& builder : builders)
            builder->BeginPass(write);
        return feed(
            [&](const unsigned char* chunk, size_t count) {
                for (auto& builder : builders)
                    builder->Take(chunk, count);
            },
            error);
    };
    bool roomy = true;
    for (auto& builder : builders)
        roomy = roomy && builder->Reserve(static_cast<size_t>(samples));
    if (!roomy) {
        for (auto& builder : builders)
            builder->Reserve(0);
        if (!pass(false)) return nullptr;
        for (size_t group = 0; group < builders.size(); ++group) {
            if (builders[group]->Reserve(builders[group]->Counted())) continue;
            const int firstChannel = static_cast<int>(group) * 32;
            *error = "not enough memory for the runs of channels " + std::to_string(firstChannel) + " to " +
                     std::to_string(std::min(channels, firstChannel + 32) - 1);
            return nullptr;
        }
    }
    if (!pass(true)) return nullptr;
    std::vector<std::unique_ptr<CRunGroup>> groups;
    for (auto& builder : builders)
        groups.push_back(builder->Finish());
    return std::make_unique<CRunCapture>(std::move(groups), samples);
}

// Reads exactly `bytes` bytes from `offset`; false with the reason.
bool ReadFully(int descriptor, unsigned char* into, size_t bytes, off_t offset, std::string* error)
{
    while (bytes > 0) {
        const ssize_t got = ::pread(descriptor, into, bytes, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            *error = got < 0 ? std::strerror(errno) : "the file ended early (was it cut short while read?)";
            return false;
        }
        into += got;
        bytes -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

}  // namespace

std::unique_ptr<CRunCapture> RunCaptureFromSamples(const unsigned char* data, size_t bytes, int channels,
                                                   std::string* error, size_t stretchSamples)
{
    const size_t unit = SampleUnit(bytes, channels, error);
    if (unit == 0) return nullptr;
    const size_t samples = bytes / unit;
    const size_t stretch = stretchSamples == 0 ? samples : stretchSamples;
    const SampleFeed feed = [&](const SampleStretchSink& take, std::string*) {
        for (size_t first = 0; first < samples; first += stretch)
            take(data + first * unit, std::min(stretch, samples - first));
        return true;
    };
    return BuildRunCapture(feed, static_cast<LONGLONG>(samples), channels, unit, error);
}

std::unique_ptr<CRunCapture> RunCaptureFromFile(int descriptor, size_t bytes, int channels, std::string* error)
{
    const size_t unit = SampleUnit(bytes, channels, error);
    if (unit == 0) return nullptr;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Read into one small buffer used again and again: the file's pages are copied from the page
    // cache, where mapping them would cost a page fault every few of them. The buffer is a huge
    // page where the system gives one (one fault instead of 32).
    const size_t stretchBytes = kReadBytes / unit * unit;
    const ReservedBytes reserved = ReserveBytes(stretchBytes);
    std::vector<unsigned char> heapBuffer(reserved ? 0 : stretchBytes);  // where it refused that
    unsigned char* buffer = reserved ? reserved.get() : heapBuffer.data();
    const SampleFeed feed = [&](const SampleStretchSink& take, std::string* why) {
        for (size_t offset = 0; offset < bytes;) {
            const size_t length = std::min(stretchBytes, bytes - offset);
            if (!ReadFully(descriptor, buffer, length, static_cast<off_t>(offset), why)) return false;
            take(buffer, length / unit);
            offset += length;
        }
        return true;
    };
    return BuildRunCapture(feed, static_cast<LONGLONG>(bytes / unit), channels, unit, error);
}
