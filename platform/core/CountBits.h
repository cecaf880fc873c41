#pragma once
// The bits set in a word. std::popcount is a call into the compiler's library on a build for plain
// x86-64 (no population-count instruction assumed), and hot loops count bits (the changes of a
// chunk of samples, the short idles before an item): the instruction where the build may use it,
// else the count by bit slices inline.
#include <cstdint>

constexpr int CountBits(uint64_t word)
{
#if defined(__POPCNT__)
    return __builtin_popcountll(word);
#else
    word -= (word >> 1) & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((word * 0x0101010101010101u) >> 56);
#endif
}
