#include "ChannelMask.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/CArchive.h"

namespace {

constexpr int kBitsPerWord = ChannelMask::kChannelsPerWord;

int ClampChannelCount(int channelCount)
{
    return std::clamp(channelCount, 0, static_cast<int>(ChannelMask::kChannels));
}

// `length` (1..32) bits of a 256-bit value starting at bit `first`.
DWORD ReadBits(const ChannelMask& value, int first, int length)
{
    const int word = first / kBitsPerWord;
    const int shift = first % kBitsPerWord;
    DWORD bits = value.Words[word] >> shift;
    if (shift + length > kBitsPerWord && word + 1 < ChannelMask::kWords)
        bits |= value.Words[word + 1] << (kBitsPerWord - shift);
    return bits & ChannelMask::LowBits(length);
}

// ORs `length` (1..32) bits into a 256-bit value starting at bit `first`.
void OrBits(ChannelMask& value, int first, int length, DWORD bits)
{
    const int word = first / kBitsPerWord;
    const int shift = first % kBitsPerWord;
    value.Words[word] |= bits << shift;
    if (shift + length > kBitsPerWord && word + 1 < ChannelMask::kWords)
        value.Words[word + 1] |= bits >> (kBitsPerWord - shift);
}

}  // namespace

void ChannelMask::ThrowInvalidChannel() { throw std::out_of_range("invalid bitset<N> position"); }

void ChannelMask::SerializeChannelMask(CArchive& ar)
{
    for (DWORD& word : Words) {
        if (ar.IsStoring())
            ar << word;
        else
            ar >> word;
    }
}

void PackMaskedBitsTo(const ChannelMask& sample, const ChannelMask& mask, int channelCount, ChannelMask& out)
{
    const int wordCount = (ClampChannelCount(channelCount) + kBitsPerWord - 1) / kBitsPerWord;
    int next = 0;  // bit of out that the next visited mask bit lands on
    for (int w = 0; w < wordCount; ++w) {
        ChannelMask::ForEachRun(mask.Words[w], [&](int low, int length) {
            OrBits(out, next, length, (sample.Words[w] >> low) & ChannelMask::LowBits(length));
            next += length;
        });
    }
}

ChannelMask PackMaskedBits(const ChannelMask& sample, const ChannelMask& mask, int channelCount)
{
    ChannelMask out;
    PackMaskedBitsTo(sample, mask, channelCount, out);
    return out;
}

ChannelMask UnpackMaskedBits(const ChannelMask& value, const ChannelMask& mask, int channelCount)
{
    const int channels = ClampChannelCount(channelCount);
    ChannelMask out;
    int next = 0;  // bit of value that the next channel of mask takes
    for (int w = 0; w * kBitsPerWord < channels; ++w) {
        const DWORD visited = mask.Words[w] & ChannelMask::LowBits(channels - w * kBitsPerWord);
        ChannelMask::ForEachRun(visited, [&](int low, int length) {
            out.Words[w] |= ReadBits(value, next, length) << low;
            next += length;
        });
    }
    return out;
}
