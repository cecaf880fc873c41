#pragma once
// Where a group of 32 channels changes in samples kept back to back as a raw sample file holds them
// (channel k = bit k of a little-endian sample): the scans that build a capture's runs and that
// search a capture kept as its samples.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ChunkChanges.h"
#include "platform/core/CountBits.h"
#include "platform/core/Types.h"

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

// Whether the change finder compares samples of `unit` bytes sixteen bytes at a time: a capture of
// one group of one, two or four bytes, on a processor with SSE2. Others it compares a sample at a
// time, several times slower.
constexpr bool ScansWide(size_t groupBytes, size_t unit)
{
#if defined(__SSE2__)
    return unit == groupBytes && (unit == 1 || unit == 2 || unit == 4);
#else
    return false;
#endif
}

// Where a group's samples change, in a stretch of samples, 64 samples at a time. kStride is the sample
// size when it is known (a capture of one group), 0 when `stride` gives it.
template <size_t kBytes, size_t kStride>
class CChangeFinder {
public:
    static constexpr size_t kChunk = 64;
    static constexpr bool kWide = ScansWide(kBytes, kStride);

    CChangeFinder(const unsigned char* first, size_t stride, DWORD mask)
        : m_first(first),
          m_stride(kStride != 0 ? kStride : stride),
          m_mask(mask)
    {}
    // The samples are found from `first` on now (a window brought in other zones).
    void Rebase(const unsigned char* first) { m_first = first; }
    DWORD Word(size_t n) const { return GroupWord<kBytes>(m_first + n * m_stride) & m_mask; }
    // Bit i set where sample n + i differs from the one before it, for the `count` (up to
    // kChunk) samples from n on (n >= 1).
    uint64_t Changes(size_t n, size_t count)
    {
#if defined(__SSE2__)
        if constexpr (kWide) {
            if (count == kChunk) {
                const unsigned char* at = m_first + n * kBytes;
                uint64_t changes = 0;
                if (m_wideRead != nullptr) {
                    changes = m_wideRead(at, m_mask);
                } else {
                    Prefetch(at);
                    changes = WideChanges(at);
                }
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
        if constexpr (kWide) {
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

    // The channels of the mask that change from a sample to the next anywhere in the `count`
    // samples from n on (n >= 1, or 0 where a sample lies in front of the first): what a block's
    // summary of changes holds.
    DWORD ChannelsChanging(size_t n, size_t count) const
    {
        size_t i = 0;
        DWORD changing = 0;
#if defined(__SSE2__)
        if constexpr (kWide) {
            // Sixteen bytes of samples against the same one sample earlier, or-ed together and
            // folded down to one sample.
            constexpr size_t kPerLoad = 16 / kBytes;
            const unsigned char* at = m_first + n * kBytes;
            __m128i differ = _mm_setzero_si128();
            for (; i + kPerLoad <= count; i += kPerLoad) {
                const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i * kBytes));
                const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i * kBytes - kBytes));
                differ = _mm_or_si128(differ, _mm_xor_si128(now, before));
            }
            differ = _mm_or_si128(differ, _mm_srli_si128(differ, 8));
            differ = _mm_or_si128(differ, _mm_srli_si128(differ, 4));
            if constexpr (kBytes <= 2) differ = _mm_or_si128(differ, _mm_srli_si128(differ, 2));
            if constexpr (kBytes == 1) differ = _mm_or_si128(differ, _mm_srli_si128(differ, 1));
            changing = static_cast<DWORD>(_mm_cvtsi128_si32(differ));
        }
#endif
        for (; i < count; ++i)
            changing |=
                GroupWord<kBytes>(m_first + (n + i) * m_stride) ^ GroupWord<kBytes>(m_first + (n + i - 1) * m_stride);
        return changing & m_mask;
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
#if defined(__SSE2__)
    // Compares a chunk with wider vectors, where the processor has them.
    static constexpr size_t kWideBytes = kWide ? kBytes : 1;
    ChunkChangesRead<kWideBytes> m_wideRead = kWide ? WideChunkChangesRead<kWideBytes>() : nullptr;
#endif
};

#if defined(__SSE2__)
// One channel's levels in samples of kBytes (1, 2 or 4) bytes back to back, 64 samples a word: a
// search under a one-channel mask, where the changes are the word against itself one sample later
// (a few instructions a chunk, where comparing whole samples takes several times more). Each
// sample is shifted to put the channel at its top bit, and sixteen bytes of samples are packed
// down to a byte a sample (the packs saturate, which keeps the sign) for the compare's mask.
template <size_t kBytes>
class CChannelLevels {
public:
    static constexpr size_t kChunk = 64;

    CChannelLevels(const unsigned char* first, int channel)
        : m_first(first),
          m_shift(_mm_cvtsi32_si128(static_cast<int>(kBytes * 8) - 1 - channel))
    {}
    // The samples are found from `first` on now (a window brought in other zones).
    void Rebase(const unsigned char* first) { m_first = first; }
    // Bit i the channel's level in sample n + i, for the kChunk samples from n on.
    uint64_t Levels(size_t n) const
    {
        const unsigned char* at = m_first + n * kBytes;
        _mm_prefetch(reinterpret_cast<const char*>(at + kPrefetchAhead), _MM_HINT_T0);
        uint64_t levels = 0;
        for (size_t sixteen = 0; sixteen < kChunk / 16; ++sixteen) {
            const unsigned char* samples = at + sixteen * 16 * kBytes;
            __m128i tops;  // one byte a sample, the channel in its sign
            if constexpr (kBytes == 1) {
                // Bytes shifted within 64-bit lanes: what moves into a byte's top bit from the
                // byte below lands lower, so the top bit is the byte's own channel.
                tops = _mm_sll_epi64(Load(samples), m_shift);
            } else if constexpr (kBytes == 2) {
                tops =
                    _mm_packs_epi16(_mm_sll_epi16(Load(samples), m_shift), _mm_sll_epi16(Load(samples + 16), m_shift));
            } else {
                tops = _mm_packs_epi16(
                    _mm_packs_epi32(_mm_sll_epi32(Load(samples), m_shift), _mm_sll_epi32(Load(samples + 16), m_shift)),
                    _mm_packs_epi32(_mm_sll_epi32(Load(samples + 32), m_shift),
                                    _mm_sll_epi32(Load(samples + 48), m_shift)));
            }
            levels |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(tops))) << (sixteen * 16);
        }
        return levels;
    }

private:
    static constexpr size_t kPrefetchAhead = 1024;  // as the change finder's read-ahead
    static __m128i Load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

    const unsigned char* m_first;
    __m128i m_shift;  // bits to move the channel up to its sample's top bit
};
#endif

// Calls make.template operator()<kBytes, kStride>() for a group of `groupChannels` channels in
// samples of `unit` bytes: kBytes bytes a group word, kStride the sample size where it is known
// at compile time (a capture of one group), 0 where it is not.
template <class Make>
auto ForGroupShape(int groupChannels, size_t unit, Make make)
{
    switch ((groupChannels + 7) / 8 + (unit > 4 ? 4 : 0)) {
    case 1: return make.template operator()<1, 1>();
    case 2: return make.template operator()<2, 2>();
    case 3: return make.template operator()<3, 3>();
    case 4: return make.template operator()<4, 4>();
    case 5: return make.template operator()<1, 0>();
    case 6: return make.template operator()<2, 0>();
    case 7: return make.template operator()<3, 0>();
    default: return make.template operator()<4, 0>();
    }
}

// The channels of a group of `groupChannels` (1 to 32) channels.
inline DWORD GroupMask(int groupChannels) { return groupChannels == 32 ? ~DWORD{0} : (DWORD{1} << groupChannels) - 1; }
