#include "SampleGroup.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "ChangeFinder.h"
#include "ChangeSummary.h"
#include "ChunkChanges.h"

namespace {

template <size_t kBytes, size_t kStride>
class CSampleGroupOf final : public CSampleGroup {
public:
    CSampleGroupOf(size_t offset, size_t count, size_t stride, DWORD channels, CSampleWindow& window)
        : m_window(window),
          m_offset(offset),
          m_count(count),
          m_stride(stride),
          m_channels(channels),
          m_summary(count)
    {}

    void SamplesRead(size_t read) override { Summarise(read); }
    void SummariseAsRead() override
    {
        m_summary = CChangeSummary<kBlock>(m_count, ~DWORD{0});
        m_window.WhenFirstRead([this](const unsigned char* samples, size_t first, size_t end,
                                      const unsigned char* before) { SummariseZone(samples, first, end, before); });
    }
    DWORD GetSample(LONGLONG position) override
    {
        const auto n = static_cast<size_t>(position);
        m_window.Need(n, n + 1);
        return Sample(n);
    }
    DWORD NextChange(LONGLONG* position, DWORD mask) override
    {
        size_t found = 0;
        ScanForward(static_cast<size_t>(*position) + 1, mask, [&](size_t chunk, uint64_t changes) {
            found = chunk + static_cast<size_t>(std::countr_zero(changes));
            return false;
        });
        if (found == 0) return GetSample(*position);
        *position = static_cast<LONGLONG>(found);
        return GetSample(*position);
    }
    DWORD PrevChange(LONGLONG* position, DWORD mask) override
    {
        // The nearest earlier change ends the search at the sample before it.
        const size_t change = LastChangeUpTo(static_cast<size_t>(*position), mask);
        if (change == 0) return GetSample(*position);
        *position = static_cast<LONGLONG>(change - 1);
        return GetSample(*position);
    }
    LONGLONG GetEnd() override { return static_cast<LONGLONG>(m_count); }
    int NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count) override
    {
        // With wide vectors where the processor has them, else with the loops here (inlined, where
        // a call a chunk would cost more than they do).
        return m_putChunk != nullptr && m_readLevels != nullptr
                   ? FindChanges<true>(position, mask, positions, samples, count)
                   : FindChanges<false>(position, mask, positions, samples, count);
    }
    size_t Runs() const override
    {
        size_t runs = 1;
        ScanForward(1, m_channels, [&](size_t, uint64_t changes) {
            runs += static_cast<size_t>(CountBits(changes));
            return true;
        });
        return runs;
    }

private:
    using Finder = CChangeFinder<kBytes, kStride>;
    static constexpr size_t kChunk = Finder::kChunk;
    static_assert(kBlock % kChunk == 0, "a block is whole chunks");
    static_assert(CSampleWindow::kZoneSamples % kBlock == 0, "a zone of the window is whole blocks");

    // Each form a function of its own, as the compiler inlines the search into it whole.
    template <bool kWideForms>
    [[gnu::noinline, gnu::flatten]] int FindChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples,
                                                    int count)
    {
        const size_t room = static_cast<size_t>(std::max(count, 0));
        size_t found = 0;
        if (room == 0) return 0;
        ScanForward<kWideForms>(static_cast<size_t>(*position) + 1, mask, [&](size_t chunk, uint64_t changes) {
            const auto put = [&] {
                const size_t n = chunk + static_cast<unsigned>(std::countr_zero(changes));
                positions[found] = static_cast<LONGLONG>(n);
                samples[found] = Sample(n);
                ++found;
            };
            // Where there is room for a whole chunk, without a check each (the wide form: room for
            // the chunk's changes, as a short read's last chunk mostly has).
            if constexpr (kWideForms) {
                if (room - found >= kChunk || room - found >= static_cast<size_t>(CountBits(changes))) {
                    found += m_putChunk(First() + chunk * kBytes, chunk, changes, m_channels, positions + found,
                                        samples + found);
                    return found < room;
                }
            } else if (room - found >= kChunk) {
                for (; changes != 0; changes &= changes - 1)
                    put();
                return true;
            }
            for (; changes != 0 && found < room; changes &= changes - 1)
                put();
            return found < room;
        });
        if (found == 0) return 0;
        *position = positions[found - 1];
        return static_cast<int>(found);
    }

    size_t Stride() const { return kStride != 0 ? kStride : m_stride; }
    // Summarises the blocks that end by sample `read`, on from those summarised before.
    void Summarise(size_t read)
    {
        const Finder finder(First(), Stride(), m_channels);
        for (; m_summarized < m_summary.Blocks(); ++m_summarized) {
            const size_t first = std::max<size_t>(m_summarized * kBlock, 1);  // sample 0 is no change
            const size_t end = std::min((m_summarized + 1) * kBlock, m_count);
            if (end > read) break;
            m_summary.Set(m_summarized, first < end ? finder.ChannelsChanging(first, end - first) : 0);
        }
    }
    // Summarises the blocks of a zone, samples first to end - 1 (whole blocks, in memory from
    // `samples` on), its first sample compared with `before`, a copy of the sample before it (null
    // for sample 0).
    void SummariseZone(const unsigned char* samples, size_t first, size_t end, const unsigned char* before)
    {
        const Finder finder(samples + m_offset, Stride(), m_channels);  // sample n at n - first
        for (size_t block = first / kBlock; block * kBlock < end; ++block) {
            const size_t from = block * kBlock + 1;  // each sample after the block's first against the one before
            const size_t to = std::min((block + 1) * kBlock, end);
            DWORD changes = from < to ? finder.ChannelsChanging(from - first, to - from) : 0;
            if (block * kBlock != first) {
                changes |= finder.ChannelsChanging(from - 1 - first, 1);
            } else if (before != nullptr) {
                changes |= (GroupWord<kBytes>(before + m_offset) ^ finder.Word(0)) & m_channels;
            }
            m_summary.Set(block, changes);
        }
        m_summary.SetSupers(first / kBlock, (end - 1) / kBlock);
    }
    // Where the group's word of sample 0 would lie: that of each sample a Need of the window covers
    // lies at First() + n * Stride(). It moves where a Need brings in other zones.
    // Before the first Need the window holds nothing: no place, rather than an offset from none.
    const unsigned char* First() const
    {
        const unsigned char* base = m_window.Base();
        return base != nullptr ? base + m_offset : nullptr;
    }
    // Sample n, which a Need of the window covers.
    DWORD Sample(size_t n) const { return GroupWord<kBytes>(First() + n * Stride()) & m_channels; }
    // Every search tells the window the samples it reads before it reads them: from a chunk's
    // first sample less one (which the first is compared with) to its end.
    void NeedChunk(size_t first, size_t end) const { m_window.Need(first - 1, end); }
    // Calls take(chunk, changes) for the chunks of kChunk samples (each starting at a multiple of
    // kChunk) from the one holding sample `from` on, in order, where a sample from `from` on differs
    // under mask from the one before it: bit i of changes set where sample chunk + i does. Stops
    // when take returns false.
    // kWideForms: with the wide-vector forms (ChunkChanges.h).
    template <bool kWideForms = false, class Take>
    void ScanForward(size_t from, DWORD mask, Take take) const
    {
#if defined(__SSE2__)
        if constexpr (Finder::kWide)
            if (std::has_single_bit(mask & m_channels))
                return ScanOneChannel<kWideForms>(from, mask & m_channels, take);
#endif
        Finder finder(First(), Stride(), mask & m_channels);
        for (size_t chunk = from / kChunk * kChunk; chunk < m_count;) {
            if (m_summary.PassForward(&chunk, mask)) continue;
            const size_t first = std::max<size_t>(chunk, 1);  // sample 0 is no change
            const size_t end = std::min(chunk + kChunk, m_count);
            NeedChunk(first, end);
            finder.Rebase(First());
            uint64_t changes = finder.Changes(first, end - first) << (first - chunk);
            if (from > chunk) changes &= ~uint64_t{0} << (from - chunk);
            if (changes != 0 && !take(chunk, changes)) return;
            chunk += kChunk;
        }
    }
#if defined(__SSE2__)
    // ScanForward under a mask of one channel: its levels a chunk at a time, each against itself one
    // sample later and the level of the sample before the chunk. A block the summary passes over
    // ends at the level it began with.
    template <bool kWideForms, class Take>
    void ScanOneChannel(size_t from, DWORD channel, Take take) const
    {
        size_t chunk = from / kChunk * kChunk;
        if (chunk >= m_count) return;
        const int bit = std::countr_zero(channel);
        CChannelLevels<kBytes> levels(First(), bit);
        // Sample 0 is no change: it stands in for the sample before it.
        NeedChunk(std::max<size_t>(chunk, 1), chunk + 1);
        uint64_t before = (Sample(chunk == 0 ? 0 : chunk - 1) >> bit) & 1;
        uint64_t wanted = ~uint64_t{0} << (from - chunk);   // the first chunk's samples from `from` on
        const size_t wholeEnd = m_count / kChunk * kChunk;  // the end of the last whole chunk
        while (chunk < wholeEnd) {
            if (m_summary.PassForward(&chunk, channel)) {
                wanted = ~uint64_t{0};
                continue;
            }
            // The chunks to the block's end, where the summary has its next say.
            for (const size_t end = std::min(chunk / kBlock * kBlock + kBlock, wholeEnd); chunk < end;
                 chunk += kChunk) {
                m_window.Need(chunk, chunk + kChunk);
                uint64_t now = 0;
                if constexpr (kWideForms) {
                    now = m_readLevels(First() + chunk * kBytes, bit);
                } else {
                    levels.Rebase(First());
                    now = levels.Levels(chunk);
                }
                const uint64_t changes = (now ^ (now << 1 | before)) & wanted;
                before = now >> 63;
                wanted = ~uint64_t{0};
                if (changes != 0 && !take(chunk, changes)) return;
            }
        }
        if (chunk >= m_count) return;
        // The last samples, fewer than a chunk.
        const size_t first = std::max<size_t>(chunk, 1);
        NeedChunk(first, m_count);
        Finder finder(First(), Stride(), channel);
        const uint64_t changes = (finder.Changes(first, m_count - first) << (first - chunk)) & wanted;
        if (changes != 0) take(chunk, changes);
    }
#endif
    // The last sample from 1 to `last` that differs under mask from the one before it; 0 when
    // none does.
    size_t LastChangeUpTo(size_t last, DWORD mask) const
    {
        Finder finder(First(), Stride(), mask & m_channels);
        for (size_t end = last + 1; end > 1;) {  // samples below `end` are left to search
            if (m_summary.PassBackward(&end, mask)) continue;
            const size_t chunk = (end - 1) / kChunk * kChunk;
            const size_t first = std::max<size_t>(chunk, 1);
            NeedChunk(first, end);
            finder.Rebase(First());
            const uint64_t changes = finder.Changes(first, end - first);  // bit i: sample first + i
            if (changes != 0) return first + 63 - static_cast<size_t>(std::countl_zero(changes));
            end = chunk;
        }
        return 0;
    }

    CSampleWindow& m_window;  // where the samples are
    size_t m_offset;          // of the group's first byte in a sample
    size_t m_count;
    size_t m_stride;  // bytes a sample
    DWORD m_channels;
    CChangeSummary<kBlock> m_summary;
    size_t m_summarized = 0;  // blocks summarised so far
    // Where the samples lie back to back and the processor has wide vectors: hands out a whole
    // chunk's changes, and reads a chunk's levels of one channel (null else).
    static constexpr size_t kWideBytes = Finder::kWide ? kBytes : 1;
    ChunkChangesPut<kWideBytes> m_putChunk = Finder::kWide ? PackedChunkChangesPut<kWideBytes>() : nullptr;
    ChunkLevelsRead<kWideBytes> m_readLevels = Finder::kWide ? WideChunkLevelsRead<kWideBytes>() : nullptr;
};

}  // namespace

std::unique_ptr<CSampleGroup> MakeSampleGroup(size_t count, size_t unit, int firstChannel, int groupChannels,
                                              CSampleWindow& window)
{
    const auto offset = static_cast<size_t>(firstChannel / 8);
    return ForGroupShape(groupChannels, unit, [&]<size_t kBytes, size_t kStride>() -> std::unique_ptr<CSampleGroup> {
        return std::make_unique<CSampleGroupOf<kBytes, kStride>>(offset, count, unit, GroupMask(groupChannels), window);
    });
}
