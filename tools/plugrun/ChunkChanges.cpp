#include "ChunkChanges.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
// GCC 12 takes the lanes the vector headers leave undefined on purpose (_mm512_undefined_*) for
// reads of uninitialised values: "maybe" when optimising, certain at -Og.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#endif

template <size_t kBytes>
size_t PutChunkChangesOneByOne(const unsigned char* samples, size_t chunk, uint64_t changes, DWORD channels,
                               LONGLONG* positions, DWORD* words)
{
    size_t found = 0;
    for (; changes != 0; changes &= changes - 1, ++found) {
        const auto i = static_cast<size_t>(std::countr_zero(changes));
        DWORD word = 0;
        std::memcpy(&word, samples + i * kBytes, kBytes);  // the file and the machine are both little-endian
        positions[found] = static_cast<LONGLONG>(chunk + i);
        words[found] = word & channels;
    }
    return found;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

#define VYN_PACKING __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt,bmi")))

// The first n (up to 16) lanes of sixteen.
VYN_PACKING __mmask16 FirstLanes(int n) { return n >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << n) - 1); }

// Sixteen words of the packed samples, widened to 32 bits and masked, stored up to `count` of them.
VYN_PACKING void StoreWords(DWORD* words, __m512i widened, __m512i channels, int count)
{
    if (count > 0) _mm512_mask_storeu_epi32(words, FirstLanes(count), _mm512_and_si512(widened, channels));
}

// Each change's position: the indices of the chosen samples packed to the front of a vector of
// bytes, then eight at a time widened and added to the chunk's first.
VYN_PACKING size_t PackPositions(size_t chunk, uint64_t changes, LONGLONG* positions)
{
    alignas(64) unsigned char indices[64];
    const __m512i all =
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    _mm512_store_si512(indices, _mm512_maskz_compress_epi8(changes, all));
    const __m512i first = _mm512_set1_epi64(static_cast<long long>(chunk));
    const auto count = static_cast<size_t>(_mm_popcnt_u64(changes));
    for (size_t k = 0; k < count; k += 8) {
        const __m512i eight = _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + k)));
        const auto lanes = static_cast<__mmask8>(count - k >= 8 ? 0xFF : (1u << (count - k)) - 1);
        _mm512_mask_storeu_epi64(positions + k, lanes, _mm512_add_epi64(first, eight));
    }
    return count;
}

// Each change's sample word: the chunk's samples packed by `changes`, then widened.
template <size_t kBytes>
VYN_PACKING void PackWords(const unsigned char* samples, uint64_t changes, DWORD channels, DWORD* words)
{
    const __m512i mask = _mm512_set1_epi32(static_cast<int>(channels));
    if constexpr (kBytes == 1) {
        const int count = static_cast<int>(_mm_popcnt_u64(changes));
        const __m512i packed = _mm512_maskz_compress_epi8(changes, _mm512_loadu_si512(samples));
        StoreWords(words, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 0)), mask, count);
        StoreWords(words + 16, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 1)), mask, count - 16);
        StoreWords(words + 32, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 2)), mask, count - 32);
        StoreWords(words + 48, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 3)), mask, count - 48);
    } else if constexpr (kBytes == 2) {
        for (int half = 0; half < 2; ++half) {
            const auto chosen = static_cast<__mmask32>(changes >> (32 * half));
            const int count = _mm_popcnt_u32(chosen);
            const __m512i packed = _mm512_maskz_compress_epi16(chosen, _mm512_loadu_si512(samples + 64 * half));
            StoreWords(words, _mm512_cvtepu16_epi32(_mm512_castsi512_si256(packed)), mask, count);
            if (count > 16)
                StoreWords(words + 16, _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(packed, 1)), mask, count - 16);
            words += count;
        }
    } else {
        for (int quarter = 0; quarter < 4; ++quarter) {
            const auto chosen = static_cast<__mmask16>(changes >> (16 * quarter));
            const int count = _mm_popcnt_u32(chosen);
            StoreWords(words, _mm512_maskz_compress_epi32(chosen, _mm512_loadu_si512(samples + 64 * quarter)), mask,
                       count);
            words += count;
        }
    }
}

// The file's pages are 4 KiB apart in memory: asked for a kilobyte ahead, the next page is on its
// way before the search gets there (as CChangeFinder's read-ahead).
constexpr size_t kPrefetchAhead = 1024;

template <size_t kBytes>
VYN_PACKING uint64_t ReadChunkLevelsWide(const unsigned char* samples, int channel)
{
    _mm_prefetch(reinterpret_cast<const char*>(samples + kPrefetchAhead), _MM_HINT_T0);
    if constexpr (kBytes == 1) {
        return _mm512_test_epi8_mask(_mm512_loadu_si512(samples), _mm512_set1_epi8(static_cast<char>(1u << channel)));
    } else if constexpr (kBytes == 2) {
        const __m512i bit = _mm512_set1_epi16(static_cast<short>(1u << channel));
        const uint64_t low = _mm512_test_epi16_mask(_mm512_loadu_si512(samples), bit);
        const uint64_t high = _mm512_test_epi16_mask(_mm512_loadu_si512(samples + 64), bit);
        return low | high << 32;
    } else {
        const __m512i bit = _mm512_set1_epi32(static_cast<int>(1u << channel));
        uint64_t levels = 0;
        for (int quarter = 0; quarter < 4; ++quarter)
            levels |= static_cast<uint64_t>(_mm512_test_epi32_mask(_mm512_loadu_si512(samples + 64 * quarter), bit))
                      << (16 * quarter);
        return levels;
    }
}

// 64 bytes of samples against the same 64 bytes one sample earlier.
template <size_t kBytes>
VYN_PACKING __m512i Differ(const unsigned char* samples)
{
    return _mm512_xor_si512(_mm512_loadu_si512(samples), _mm512_loadu_si512(samples - kBytes));
}

template <size_t kBytes>
VYN_PACKING uint64_t ReadChunkChangesWide(const unsigned char* samples, DWORD mask)
{
    _mm_prefetch(reinterpret_cast<const char*>(samples + kPrefetchAhead), _MM_HINT_T0);
    if constexpr (kBytes == 1) {
        return _mm512_test_epi8_mask(Differ<1>(samples), _mm512_set1_epi8(static_cast<char>(mask)));
    } else if constexpr (kBytes == 2) {
        const __m512i under = _mm512_set1_epi16(static_cast<short>(mask));
        const uint64_t low = _mm512_test_epi16_mask(Differ<2>(samples), under);
        const uint64_t high = _mm512_test_epi16_mask(Differ<2>(samples + 64), under);
        return low | high << 32;
    } else {
        const __m512i under = _mm512_set1_epi32(static_cast<int>(mask));
        uint64_t changes = 0;
        for (int quarter = 0; quarter < 4; ++quarter)
            changes |= static_cast<uint64_t>(_mm512_test_epi32_mask(Differ<4>(samples + 64 * quarter), under))
                       << (16 * quarter);
        return changes;
    }
}

// A chunk with a few changes costs the plain loop less than the fixed cost of packing the whole.
constexpr int kPackedFrom = 8;

template <size_t kBytes>
VYN_PACKING size_t PutChunkChangesPacked(const unsigned char* samples, size_t chunk, uint64_t changes, DWORD channels,
                                         LONGLONG* positions, DWORD* words)
{
    if (static_cast<int>(_mm_popcnt_u64(changes)) < kPackedFrom)
        return PutChunkChangesOneByOne<kBytes>(samples, chunk, changes, channels, positions, words);
    PackWords<kBytes>(samples, changes, channels, words);
    return PackPositions(chunk, changes, positions);
}

#undef VYN_PACKING

}  // namespace

namespace {

// VYN_NO_WIDE set (to anything but "" or "0") turns the wide forms off, as on a processor without
// them: the plain forms can then be timed, and their answers compared, on any processor.
bool HasWideVectors()
{
    static const bool has = [] {
        const char* off = std::getenv("VYN_NO_WIDE");
        if (off != nullptr && *off != '\0' && std::strcmp(off, "0") != 0) return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
    }();
    return has;
}

}  // namespace

template <size_t kBytes>
ChunkChangesPut<kBytes> PackedChunkChangesPut()
{
    return HasWideVectors() ? &PutChunkChangesPacked<kBytes> : nullptr;
}

template <size_t kBytes>
ChunkLevelsRead<kBytes> WideChunkLevelsRead()
{
    return HasWideVectors() ? &ReadChunkLevelsWide<kBytes> : nullptr;
}

template <size_t kBytes>
ChunkChangesRead<kBytes> WideChunkChangesRead()
{
    return HasWideVectors() ? &ReadChunkChangesWide<kBytes> : nullptr;
}
#else
template <size_t kBytes>
ChunkChangesPut<kBytes> PackedChunkChangesPut()
{
    return nullptr;
}

template <size_t kBytes>
ChunkLevelsRead<kBytes> WideChunkLevelsRead()
{
    return nullptr;
}

template <size_t kBytes>
ChunkChangesRead<kBytes> WideChunkChangesRead()
{
    return nullptr;
}
#endif

#define VYN_CHUNK_CHANGES(kBytes)                                                                                      \
    template size_t PutChunkChangesOneByOne<kBytes>(const unsigned char*, size_t, uint64_t, DWORD, LONGLONG*, DWORD*); \
    template ChunkChangesPut<kBytes> PackedChunkChangesPut<kBytes>();                                                  \
    template ChunkLevelsRead<kBytes> WideChunkLevelsRead<kBytes>();                                                    \
    template ChunkChangesRead<kBytes> WideChunkChangesRead<kBytes>();
VYN_CHUNK_CHANGES(1)
VYN_CHUNK_CHANGES(2)
VYN_CHUNK_CHANGES(4)
#undef VYN_CHUNK_CHANGES
