#include "RunCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "ChangeFinder.h"
#include "RunChanges.h"
#include "SampleGroup.h"
#include "platform/core/Trace.h"

namespace {

// Blocks whose starts are kept whole: each has two starts kMaxOffset + 1 or more apart, up to the
// next block's first start or the end, so they cover that many samples each, none shared.
size_t MostWideBlocks(size_t blocks, size_t samples, size_t maxOffset)
{
    return std::min(blocks, samples / (maxOffset + 1) + 1);
}

// The starts of runs first to before end, of one block, into `into`.
template <class StartOf>
void CopyStarts(StartOf startOf, size_t first, size_t end, LONGLONG* into)
{
    for (size_t run = first; run < end; ++run)
        *into++ = startOf(run);
}

}  // namespace

CPackedRuns::CPackedRuns(size_t capacity, size_t valueBytes, size_t samples)
    : m_offsets(ReserveBytes((capacity + 1) * sizeof(uint16_t))),
      m_values(ReserveBytes(capacity * valueBytes + kSlack)),
      // Both small: a block's entry is a sixteenth of its runs' offsets, whole starts at most a
      // 128th of a byte a sample.
      m_blocks(ReserveBytes((capacity / kBlock + 1) * sizeof(uint64_t), Pages::Small)),
      m_wide(ReserveBytes(MostWideBlocks(capacity / kBlock + 1, samples, kMaxOffset) * kBlock * sizeof(LONGLONG),
                          Pages::Small)),
      m_valueBytes(valueBytes),
      m_valueMask(valueBytes >= 4 ? ~DWORD{0} : (DWORD{1} << (8 * valueBytes)) - 1)
{}

size_t CPackedRuns::Bytes(size_t count) const
{
    const size_t valueBytes = Alternates() ? 0 : m_valueBytes;
    return count * (sizeof(uint16_t) + valueBytes) + (count / kBlock + 1) * sizeof(uint64_t) +
           m_wideBlocks * kBlock * sizeof(LONGLONG);
}

void CPackedRuns::KeepFirstTwoValues(size_t count)
{
    constexpr size_t kKept = 2;
    if (count < kKept) return;
    ReservedBytes kept = ReserveBytes(kKept * sizeof(DWORD) + kSlack, Pages::Small);
    if (!kept) return;  // the values stay as they are
    for (size_t run = 0; run < kKept; ++run) {
        const DWORD value = Value(run);
        std::memcpy(kept.get() + run * sizeof value, &value, sizeof value);
    }
    m_values = std::move(kept);
    m_valueBytes = sizeof(DWORD);
    m_valueMask = ~DWORD{0};
    m_runMask = 1;
}

void CPackedRuns::GiveBackRoom(size_t count)
{
    GiveBackAfter(m_offsets, (count + 1) * sizeof(uint16_t));
    if (!Alternates()) GiveBackAfter(m_values, count * m_valueBytes + kSlack);
}

void CPackedRuns::PutWhole(size_t run, uint64_t start)
{
    const size_t block = run / kBlock;
    if (!IsWide(Blocks()[block])) Widen(block, run % kBlock);
    WholeStarts(Blocks()[block])[run % kBlock] = static_cast<LONGLONG>(start);
}

void CPackedRuns::Widen(size_t block, size_t runs)
{
    LONGLONG* starts = reinterpret_cast<LONGLONG*>(m_wide.get()) + m_wideBlocks * kBlock;
    const uint64_t base = Blocks()[block];
    for (size_t k = 0; k < runs; ++k)
        starts[k] = static_cast<LONGLONG>(base + Offsets()[block * kBlock + k]);
    Blocks()[block] = kWide | m_wideBlocks++;
}

CRunGroup::CRunGroup(CPackedRuns runs, size_t count, LONGLONG end, Summary summary)
    : m_runs(std::move(runs)),
      m_count(count),
      m_summary(std::move(summary)),
      m_end(end)
{
    m_runs.SetEnd(count, end);
    m_runs.GiveBackRoom(count);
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
        if (m_summary.PassForward(&i, mask)) continue;
        if ((ChangeInto(i) & mask) != 0) return i;
        ++i;
    }
    return kNone;
}

size_t CRunGroup::PrevChangedRun(size_t run, DWORD mask) const
{
    // Runs below `end` are left to search; run 0 is no change.
    for (size_t end = run + 1; end > 1;) {
        if (m_summary.PassBackward(&end, mask)) continue;
        if ((ChangeInto(end - 1) & mask) != 0) return end - 1;
        --end;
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
    switch (m_runs.Alternates() ? 0 : m_runs.ValueBytes()) {
    case 0: found = AlternatingChangesAfter(run, mask, positions, samples, room, &last); break;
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
    // Value(r) with the value size fixed: a load of its own size where there is one, which the
    // compiler can take several at a time, kept that wide (the changes are looked for in it).
    const auto sampleOf = [values = m_runs.Values()](size_t r) {
        if constexpr (kValueBytes == 1) {
            return values[r];
        } else if constexpr (kValueBytes == 2) {
            uint16_t value = 0;
            std::memcpy(&value, values + 2 * r, sizeof value);
            return value;
        } else {
            DWORD value = 0;
            std::memcpy(&value, values + r * kValueBytes, sizeof value);
            return kValueBytes == 3 ? value & 0xFFFFFF : value;
        }
    };
    size_t found = 0;
    for (size_t i = run + 1; found < count && i < m_count;) {
        if (m_summary.PassForward(&i, mask)) continue;
        // The rest of the block, no more runs than there is room for changes.
        const size_t n = std::min({kBlock - i % kBlock, m_count - i, count - found});
        const size_t block = i / kBlock;
        // Each run differs from the one before it, so where every channel that changes in the block
        // lies in the mask (the usual walk) each of its runs is a change without a look.
        const bool everyRun = (m_summary.ChangesIn(block) & ~mask) == 0;
        const auto take = [&](auto startOf) {
            if (!everyRun) return ChangedRuns(i, n, mask, startOf, sampleOf, positions + found, samples + found, last);
            CopyRuns(i, n, startOf, sampleOf, positions + found, samples + found);
            *last = i + n - 1;
            return n;
        };
        found += m_runs.IsWideBlock(block) ? take(m_runs.WideStartsOf(block)) : take(m_runs.NarrowStartsOf(block));
        i += n;
    }
    return found;
}

size_t CRunGroup::AlternatingChangesAfter(size_t run, DWORD mask, LONGLONG* positions, DWORD* samples, size_t count,
                                          size_t* last) const
{
    // Every run toggles the one channel that changes: under a mask with it each run is a change,
    // under any other none is.
    const DWORD first = m_runs.Value(0);
    const DWORD toggled = first ^ m_runs.Value(1);
    if ((toggled & mask) == 0 || run + 1 >= m_count) return 0;
    const size_t found = std::min(count, m_count - 1 - run);
    const size_t end = run + 1 + found;
    for (size_t i = run + 1; i < end;) {
        const size_t block = i / kBlock;
        const size_t blockEnd = std::min(end, (block + 1) * kBlock);
        LONGLONG* into = positions + (i - run - 1);
        if (m_runs.IsWideBlock(block))
            CopyStarts(m_runs.WideStartsOf(block), i, blockEnd, into);
        else
            CopyStarts(m_runs.NarrowStartsOf(block), i, blockEnd, into);
        i = blockEnd;
    }
    // Run r holds the first value where r is even, the other where it is odd: the samples are the
    // two in turn, written a pair at a time (the low half of the pair is the earlier sample).
    const DWORD head = (run + 1) % 2 == 0 ? first : first ^ toggled;  // the batch's first sample
    const uint64_t pair = uint64_t{head} | uint64_t{head ^ toggled} << 32;
    size_t k = 0;
    for (; k + 2 <= found; k += 2)
        std::memcpy(samples + k, &pair, sizeof pair);
    if (k < found) samples[k] = head;
    *last = end - 1;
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

CRunCapture::CRunCapture(std::vector<std::unique_ptr<CCaptureGroup>> groups, LONGLONG end, ReservedBytes samples,
                         std::unique_ptr<CSampleWindow> window)
    : m_samples(std::move(samples)),
      m_groups(std::move(groups)),
      m_end(end),
      m_window(std::move(window))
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

// The channels that change into any run of each block of CRunGroup::kBlock runs.
template <size_t kBytes>
CRunGroup::Summary BlockChanges(const CPackedRuns& runs, size_t count)
{
    constexpr size_t kBlock = CRunGroup::kBlock;
    const unsigned char* values = runs.Values();
    CRunGroup::Summary summary(count);
    for (size_t block = 0; block < summary.Blocks(); ++block) {
        DWORD changes = 0;
        const size_t last = std::min(count, (block + 1) * kBlock);
        for (size_t run = std::max<size_t>(1, block * kBlock); run < last; ++run)
            changes |= GroupWord<kBytes>(values + run * kBytes) ^ GroupWord<kBytes>(values + (run - 1) * kBytes);
        summary.Set(block, changes);
    }
    return summary;
}

// One group's runs, built from the samples as they come, a stretch at a time: into room for a run
// per sample of which only the runs written take memory, or, where the system refuses that much
// room, into exactly the room a counting pass found.
class IGroupBuilder {
public:
    virtual ~IGroupBuilder() = default;
    // Room for `runs` runs of `samples` samples; false when the system refuses it.
    virtual bool Reserve(size_t runs, size_t samples) = 0;
    // A pass over the samples from the first: counting the runs only, or writing them.
    virtual void BeginPass(bool write) = 0;
    // The next `count` (>= 1) samples of the pass, back to back.
    virtual void Take(const unsigned char* samples, size_t count) = 0;
    virtual size_t Counted() const = 0;
    // The bytes the runs counted take (a pass that only counts does not tell which blocks keep
    // their starts whole: it counts them all in two bytes a start).
    virtual size_t CountedBytes() const = 0;
    // The group of the runs written (the last pass wrote them).
    virtual std::unique_ptr<CRunGroup> Finish() = 0;
};

template <size_t kBytes, size_t kStride>
class CGroupBuilder final : public IGroupBuilder {
public:
    CGroupBuilder(size_t offset, size_t stride, DWORD mask) : m_offset(offset), m_stride(stride), m_mask(mask) {}

    bool Reserve(size_t runs, size_t samples) override
    {
        m_runs.reset();  // the refused room first goes back
        m_runs.emplace(runs, kBytes, samples);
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
    size_t CountedBytes() const override { return m_runs->Bytes(m_count); }
    std::unique_ptr<CRunGroup> Finish() override
    {
        CRunGroup::Summary summary = BlockChanges<kBytes>(*m_runs, m_count);
        if (std::has_single_bit(summary.Changes())) m_runs->KeepFirstTwoValues(m_count);
        return std::make_unique<CRunGroup>(std::move(*m_runs), m_count, m_position, std::move(summary));
    }

private:
    using Finder = CChangeFinder<kBytes, kStride>;

    // A writing pass puts the runs through an appender, a counting pass only counts them.
    template <bool kWrite>
    void TakeAs(const unsigned char* samples, size_t count)
    {
        if constexpr (kWrite) {
            CPackedRuns::CAppender<kBytes> appender(*m_runs, m_count);
            TakeInto<true>(samples, count, [&appender](uint64_t start, DWORD value) { appender.Add(start, value); });
        } else {
            TakeInto<false>(samples, count, [](uint64_t, DWORD) {});
        }
    }
    // put(start, value) for each run that starts in the stretch (where kWrite; else the runs are
    // counted by their changes' bits). The first sample of a stretch is compared with the last of
    // the stretch before; the rest within the stretch, 64 at a time.
    template <bool kWrite, class Put>
    void TakeInto(const unsigned char* samples, size_t count, Put put)
    {
        Finder changes(samples + m_offset, m_stride, m_mask);
        size_t run = m_count;
        const size_t position = m_position;
        const auto add = [&](size_t at) {
            put(position + at, changes.Word(at));
            ++run;
        };
        if (position == 0 || changes.Word(0) != m_last) add(0);
        for (size_t n = 1; n < count; n += Finder::kChunk) {
            n = changes.SkipUnchanged(n, count);
            if (n >= count) break;
            uint64_t changed = changes.Changes(n, std::min(Finder::kChunk, count - n));
            if constexpr (!kWrite) {
                run += static_cast<size_t>(CountBits(changed));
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
    const size_t offset = static_cast<size_t>(firstChannel / 8);
    return ForGroupShape(groupChannels, unit, [&]<size_t kBytes, size_t kStride>() -> std::unique_ptr<IGroupBuilder> {
        return std::make_unique<CGroupBuilder<kBytes, kStride>>(offset, unit, GroupMask(groupChannels));
    });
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

// A capture's samples as a loader takes them: stretch by stretch to build runs, or copied into
// place or read from their file a zone at a time to keep them.
struct SampleInput {
    LONGLONG samples;
    int channels;
    size_t unit;  // bytes a sample
    SampleFeed feed;
    SampleReader read;
    // The samples read from their file a zone at a time (a window that cannot read where the
    // system refuses its ring); empty where they are not in a file.
    std::function<std::unique_ptr<CSampleWindow>()> window = {};
    // The memory runs of a file may take at least before its samples are read instead.
    size_t windowBytes = 0;
};

// Samples read from their file are searched change by change through all of them, runs through
// their changes alone: a file's runs are kept while they take no more than this share of the
// samples' bytes, even where the window would hold less memory.
constexpr size_t kRunsKeptShare = 16;
// Nor less than this many zones of the window (a few more than its ring holds: runs are searched
// faster).
constexpr size_t kRunsRoomZones = 8;

// The most memory runs may take before the samples are kept instead: all the samples take in a
// copy; where they are read from their file, a window's worth or a share of the samples' bytes.
size_t RoomForRuns(const SampleInput& input)
{
    const size_t bytes = static_cast<size_t>(input.samples) * input.unit;
    return input.window ? std::min(bytes, std::max(input.windowBytes, bytes / kRunsKeptShare)) : bytes;
}

// Runs take more room than samples where a line toggles every few samples; the first samples read
// tell (a capture busy at first and quiet later is kept as samples, one quiet at first as runs:
// both answer alike, only the speed differs).
constexpr size_t kChoosingBytes = 2 << 20;
// Kept samples are read this much at a time, whole blocks of the groups' summaries, each summarised
// while it is still in the cache.
constexpr size_t kKeptReadBytes = 2 << 20;

// Calls make(firstChannel, groupChannels) for each group of 32 channels.
template <class Make>
void ForEachGroup(int channels, Make make)
{
    for (int firstChannel = 0; firstChannel < channels; firstChannel += 32)
        make(firstChannel, std::min(32, channels - firstChannel));
}

// Every group's runs from the passes the feed makes over the samples. Choosing: null with *dense
// set when the first samples' runs, in proportion to the whole capture, take more room than
// RoomForRuns.
std::unique_ptr<CRunCapture> BuildRuns(const SampleInput& input, bool choosing, bool* dense, std::string* error)
{
    std::vector<std::unique_ptr<IGroupBuilder>> builders;
    ForEachGroup(input.channels, [&](int firstChannel, int groupChannels) {
        builders.push_back(MakeGroupBuilder(firstChannel, groupChannels, input.unit));
    });
    const auto samples = static_cast<size_t>(input.samples);
    const size_t choosingSamples = std::min(samples, std::max<size_t>(1, kChoosingBytes / input.unit));
    *dense = false;
    const auto pass = [&](bool write) {
        for (auto& builder : builders)
            builder->BeginPass(write);
        size_t taken = 0;
        return input.feed(
            [&](const unsigned char* chunk, size_t count) {
                for (auto& builder : builders)
                    builder->Take(chunk, count);
                const bool chooseNow = choosing && taken < choosingSamples && taken + count >= choosingSamples;
                taken += count;
                if (!chooseNow) return true;
                size_t runBytes = 0;
                for (auto& builder : builders)
                    runBytes += builder->CountedBytes();
                *dense = double(runBytes) * double(samples) > double(taken) * double(RoomForRuns(input));
                return !*dense;
            },
            error);
    };
    bool roomy = true;
    for (auto& builder : builders)
        roomy = roomy && builder->Reserve(samples, samples);
    if (!roomy) {
        for (auto& builder : builders)
            builder->Reserve(0, 0);
        if (!pass(false) || *dense) return nullptr;
        for (size_t group = 0; group < builders.size(); ++group) {
            if (builders[group]->Reserve(builders[group]->Counted(), samples)) continue;
            const int firstChannel = static_cast<int>(group) * 32;
            *error = "not enough memory for the runs of channels " + std::to_string(firstChannel) + " to " +
                     std::to_string(std::min(input.channels, firstChannel + 32) - 1);
            return nullptr;
        }
    }
    if (!pass(true) || *dense) return nullptr;
    std::vector<std::unique_ptr<CCaptureGroup>> groups;
    for (auto& builder : builders)
        groups.push_back(builder->Finish());
    return std::make_unique<CRunCapture>(std::move(groups), input.samples);
}

// Reads the samples into their copy `stretch` samples at a time, each stretch summarised while it
// is still in the cache; false with the reason when they cannot be read.
bool SummariseCopy(const SampleInput& input, unsigned char* kept, size_t stretch,
                   const std::vector<CSampleGroup*>& groups, std::string* error)
{
    const auto samples = static_cast<size_t>(input.samples);
    for (size_t from = 0; from < samples; from += stretch) {
        const size_t count = std::min(stretch, samples - from);
        if (!input.read(kept + from * input.unit, count * input.unit, from * input.unit, error)) return false;
        for (CSampleGroup* group : groups)
            group->SamplesRead(from + count);
    }
    return true;
}

// The samples read from their file through a window where the input has a file, else one private
// copy of them read into huge pages where the system gives them, and every group reading its word
// of them.
// Null when the system refuses the room, or with the reason when the samples cannot be read.
std::unique_ptr<CRunCapture> KeepSamples(const SampleInput& input, std::string* error)
{
    const auto samples = static_cast<size_t>(input.samples);
    std::unique_ptr<CSampleWindow> window = input.window ? input.window() : nullptr;
    ReservedBytes kept;
    if (window == nullptr || !window->Reads()) {
        kept = ReserveBytes(samples * input.unit);
        if (!kept) {
            VYN_TRACE("plugrun", "no room for a copy of %zu bytes of samples: they are kept as runs",
                      samples * input.unit);
            return nullptr;
        }
        window = std::make_unique<CSampleWindow>(kept.get());
    }
    std::vector<CSampleGroup*> summarising;
    std::vector<std::unique_ptr<CCaptureGroup>> groups;
    ForEachGroup(input.channels, [&](int firstChannel, int groupChannels) {
        auto group = MakeSampleGroup(samples, input.unit, firstChannel, groupChannels, *window);
        summarising.push_back(group.get());
        groups.push_back(std::move(group));
    });
    constexpr size_t kBlock = CSampleGroup::kBlock;
    const size_t stretch = std::max<size_t>(1, kKeptReadBytes / input.unit / kBlock) * kBlock;
    if (kept) {
        if (!SummariseCopy(input, kept.get(), stretch, summarising, error)) return nullptr;
    } else {
        for (CSampleGroup* group : summarising)
            group->SummariseAsRead();
    }
    return std::make_unique<CRunCapture>(std::move(groups), input.samples, std::move(kept), std::move(window));
}

// The capture in the form asked for or, chosen, in the one that takes less room, where the samples
// are scanned sixteen bytes at a time: a search a sample at a time would cost more than the runs
// save. Where the system refuses the room for the samples, runs are built instead (they may fit
// where the samples do not).
std::unique_ptr<CRunCapture> LoadCapture(const SampleInput& input, CaptureForm form, std::string* error)
{
    const bool choosing = form == CaptureForm::Chosen && ScansWide(input.unit, input.unit);
    bool dense = form == CaptureForm::Samples;
    if (!dense) {
        auto runs = BuildRuns(input, choosing, &dense, error);
        if (!dense) return runs;
    }
    std::string unread;
    if (auto samples = KeepSamples(input, &unread)) return samples;
    if (!unread.empty()) {
        *error = unread;
        return nullptr;
    }
    return BuildRuns(input, false, &dense, error);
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
                                                   std::string* error, size_t stretchSamples, CaptureForm form)
{
    const size_t unit = SampleUnit(bytes, channels, error);
    if (unit == 0) return nullptr;
    const size_t samples = bytes / unit;
    const size_t stretch = stretchSamples == 0 ? samples : stretchSamples;
    const SampleFeed feed = [&](const SampleStretchSink& take, std::string*) {
        for (size_t first = 0; first < samples; first += stretch)
            if (!take(data + first * unit, std::min(stretch, samples - first))) break;
        return true;
    };
    const SampleReader read = [&](unsigned char* into, size_t length, size_t offset, std::string*) {
        std::memcpy(into, data + offset, length);
        return true;
    };
    return LoadCapture({static_cast<LONGLONG>(samples), channels, unit, feed, read}, form, error);
}

std::unique_ptr<CRunCapture> RunCaptureFromFile(int descriptor, size_t bytes, int channels, std::string* error,
                                                CaptureForm form, size_t zoneBytes)
{
    const size_t unit = SampleUnit(bytes, channels, error);
    if (unit == 0) return nullptr;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Runs are built from one small buffer read into again and again: the file's pages are copied
    // from the page cache, where mapping them would cost a page fault every few of them. The
    // buffer is a huge page where the system gives one (one fault instead of 32).
    const size_t stretchBytes = kReadBytes / unit * unit;
    const ReservedBytes reserved = ReserveBytes(stretchBytes);
    std::vector<unsigned char> heapBuffer(reserved ? 0 : stretchBytes);  // where it refused that
    unsigned char* buffer = reserved ? reserved.get() : heapBuffer.data();
    const SampleFeed feed = [&](const SampleStretchSink& take, std::string* why) {
        for (size_t offset = 0; offset < bytes;) {
            const size_t length = std::min(stretchBytes, bytes - offset);
            if (!ReadFully(descriptor, buffer, length, static_cast<off_t>(offset), why)) return false;
            if (!take(buffer, length / unit)) break;
            offset += length;
        }
        return true;
    };
    const SampleReader read = [&](unsigned char* into, size_t length, size_t offset, std::string* why) {
        return ReadFully(descriptor, into, length, static_cast<off_t>(offset), why);
    };
    const auto window = [=] { return std::make_unique<CSampleWindow>(descriptor, bytes, unit, zoneBytes); };
    const size_t windowBytes = kRunsRoomZones * zoneBytes;
    return LoadCapture({static_cast<LONGLONG>(bytes / unit), channels, unit, feed, read, window, windowBytes}, form,
                       error);
}
