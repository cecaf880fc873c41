#pragma once
// ChannelMask: a set of the analyzer's 256 channels, and at once one sample of all of them
// (bit n = level of channel n). Held as 8 unsigned 32-bit words, word w holding channels 32w to
// 32w+31; records store and send it as those 8 little-endian words, word 0 first (32 bytes).
//
// The bit-set operations keep the names of std::bitset (set, reset, flip, test, count, any, none,
// all); addressing a channel beyond 255 throws std::out_of_range("invalid bitset<N> position").
#include <bit>
#include <cstddef>
#include <initializer_list>

#include "platform/core/Types.h"

class CArchive;

struct ChannelMask {
    static constexpr std::size_t kChannels = 256;
    static constexpr int kWords = 8;
    static constexpr int kChannelsPerWord = 32;

    DWORD Words[kWords] = {};

    static constexpr std::size_t size() { return kChannels; }

    // The set of the listed channels.
    static ChannelMask Of(std::initializer_list<int> channels)
    {
        ChannelMask mask;
        for (int channel : channels)
            mask.set(static_cast<std::size_t>(channel));
        return mask;
    }
    // A sample (or set) given by its lowest 32 channels.
    static ChannelMask FromLowWord(DWORD word)
    {
        ChannelMask mask;
        mask.Words[0] = word;
        return mask;
    }

    ChannelMask& set()
    {
        for (DWORD& word : Words)
            word = ~DWORD{0};
        return *this;
    }
    ChannelMask& set(std::size_t channel, bool value = true)
    {
        CheckChannel(channel);
        if (value)
            Words[WordOf(channel)] |= BitOf(channel);
        else
            Words[WordOf(channel)] &= ~BitOf(channel);
        return *this;
    }
    ChannelMask& reset()
    {
        for (DWORD& word : Words)
            word = 0;
        return *this;
    }
    ChannelMask& reset(std::size_t channel) { return set(channel, false); }
    ChannelMask& flip()
    {
        for (DWORD& word : Words)
            word = ~word;
        return *this;
    }
    ChannelMask& flip(std::size_t channel)
    {
        CheckChannel(channel);
        Words[WordOf(channel)] ^= BitOf(channel);
        return *this;
    }
    bool test(std::size_t channel) const
    {
        CheckChannel(channel);
        return (Words[WordOf(channel)] & BitOf(channel)) != 0;
    }
    std::size_t count() const
    {
        std::size_t total = 0;
        for (DWORD word : Words)
            total += static_cast<std::size_t>(std::popcount(word));
        return total;
    }
    bool any() const
    {
        for (DWORD word : Words)
            if (word != 0) return true;
        return false;
    }
    bool none() const { return !any(); }
    bool all() const
    {
        for (DWORD word : Words)
            if (word != ~DWORD{0}) return false;
        return true;
    }

    ChannelMask operator~() const { return ChannelMask(*this).flip(); }
    ChannelMask& operator&=(const ChannelMask& other)
    {
        for (int w = 0; w < kWords; ++w)
            Words[w] &= other.Words[w];
        return *this;
    }
    ChannelMask& operator|=(const ChannelMask& other)
    {
        for (int w = 0; w < kWords; ++w)
            Words[w] |= other.Words[w];
        return *this;
    }
    ChannelMask& operator^=(const ChannelMask& other)
    {
        for (int w = kWords - 1; w >= 0; --w)
            Words[w] ^= other.Words[w];
        return *this;
    }
    friend ChannelMask operator&(ChannelMask a, const ChannelMask& b) { return a &= b; }
    friend ChannelMask operator|(ChannelMask a, const ChannelMask& b) { return a |= b; }
    friend ChannelMask operator^(ChannelMask a, const ChannelMask& b) { return a ^= b; }
    friend bool operator==(const ChannelMask&, const ChannelMask&) = default;

    // Stores or loads the 8 words as unsigned 32-bit values, word 0 first.
    void SerializeChannelMask(CArchive& ar);

    // A mask of the lowest `length` bits, 0 <= length <= 32.
    static constexpr DWORD LowBits(int length)
    {
        return length >= kChannelsPerWord ? ~DWORD{0} : (DWORD{1} << length) - 1;
    }
    // Calls visit(lowestBit, length) for each run of consecutive set bits of a word, lowest run
    // first. Buses are mostly runs of neighbouring channels, so this costs one step per run, not per
    // channel.
    template <typename Visit>
    static void ForEachRun(DWORD word, Visit visit)
    {
        while (word != 0) {
            const int low = std::countr_zero(word);
            const int length = std::countr_one(word >> low);
            visit(low, length);
            word &= ~(LowBits(length) << low);
        }
    }

private:
    static constexpr int WordOf(std::size_t channel) { return static_cast<int>(channel / kChannelsPerWord); }
    static constexpr DWORD BitOf(std::size_t channel) { return DWORD{1} << (channel % kChannelsPerWord); }
    static void CheckChannel(std::size_t channel)
    {
        if (channel >= kChannels) ThrowInvalidChannel();
    }
    [[noreturn]] static void ThrowInvalidChannel();
};

static_assert(sizeof(ChannelMask) == 32);
static_assert(alignof(ChannelMask) == 4);

// The bus value of a sample: the set bits of mask are visited from the lowest channel up, over the
// whole words 0 to (channelCount + 31) / 32 - 1 (mask bits above channelCount in the last visited
// word take part too); the k-th visited mask bit sets bit k of the result when the sample has that
// channel set. The lowest channel of the bus thus becomes bit 0 of the value.
ChannelMask PackMaskedBits(const ChannelMask& sample, const ChannelMask& mask, int channelCount);
// The same, ORing the value's bits into out instead of a fresh zero mask.
void PackMaskedBitsTo(const ChannelMask& sample, const ChannelMask& mask, int channelCount, ChannelMask& out);
// The inverse: channels 0 to channelCount - 1 are visited in order; at the k-th channel that mask
// holds, bit k of value is copied to that channel. Channels outside mask stay 0.
ChannelMask UnpackMaskedBits(const ChannelMask& value, const ChannelMask& mask, int channelCount);
