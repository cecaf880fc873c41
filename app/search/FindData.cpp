#include "FindData.h"

#include "ISampleSource.h"

namespace {

constexpr int kAllWords = static_cast<int>(ChannelMask::kChannels);

ChannelMask BusValue(const ChannelMask& sample, const ChannelMask& mask)
{
    return PackMaskedBits(sample, mask, kAllWords);
}

// Whether the sample holds the pattern on the mask's channels. The words are folded together
// without a branch: a search tests every change, and which words differ follows the data.
bool SameOnBus(const ChannelMask& sample, const ChannelMask& pattern, const ChannelMask& mask)
{
    DWORD differ = 0;
    for (int w = 0; w < ChannelMask::kWords; ++w)
        differ |= (sample.Words[w] ^ pattern.Words[w]) & mask.Words[w];
    return differ == 0;
}

// The request's values in the two forms the kinds compare. Two bus values are equal exactly when
// the bus's channels of their samples are, so equality and transitions compare the masked samples
// and never pack a value; ranges and order compare the low 32 bits of the packed bus values.
struct SearchValues {
    explicit SearchValues(const FindRequest& request)
    {
        for (const ChannelMask& value : request.Values) {
            onBus.push_back(value & request.Mask);
            lows.push_back(BusValue(value, request.Mask).Words[0]);
        }
    }
    std::vector<ChannelMask> onBus;
    std::vector<DWORD> lows;
};

bool Matches(const FindRequest& request, const ChannelMask& sample, const SearchValues& values)
{
    if (request.Kind == kFindEqual) return SameOnBus(sample, values.onBus[0], request.Mask);
    if (request.Kind == kFindNotEqual) return !SameOnBus(sample, values.onBus[0], request.Mask);
    const DWORD low = BusValue(sample, request.Mask).Words[0];  // unsigned
    const std::vector<DWORD>& bounds = values.lows;
    switch (request.Kind) {
    case kFindInRange: return bounds[0] <= low && low <= bounds[1];
    case kFindOutOfRange: return low <= bounds[0] || low >= bounds[1];
    case kFindGreater: return low > bounds[0];
    case kFindLess: return low < bounds[0];
    default: return false;
    }
}

// Forwards every change is a transition from the stretch before it, the stretch the search starts
// in included, so the first edge after the start is found too.
LONGLONG FindTransitionForward(ISampleSource& source, const FindRequest& request, const SearchValues& values)
{
    LONGLONG position = request.Position;
    bool fromFirst = SameOnBus(source.GetSample(position), values.onBus[0], request.Mask);
    for (;;) {
        const LONGLONG before = position;
        const ChannelMask to = source.NextChange(&position, request.Mask);
        if (position == before) return -1;
        if (fromFirst && SameOnBus(to, values.onBus[1], request.Mask)) return position;
        fromFirst = SameOnBus(to, values.onBus[0], request.Mask);
    }
}

}  // namespace

LONGLONG FindData(ISampleSource& source, const FindRequest& request)
{
    const bool needsTwo =
        request.Kind == kFindInRange || request.Kind == kFindOutOfRange || request.Kind == kFindTransition;
    if (request.Values.empty() || (needsTwo && request.Values.size() < 2)) return -1;
    const SearchValues values(request);

    if (request.Kind == kFindTransition && request.Forward) return FindTransitionForward(source, request, values);
    LONGLONG position = request.Position;
    for (;;) {
        const LONGLONG before = position;
        const ChannelMask sample =
            request.Forward ? source.NextChange(&position, request.Mask) : source.PrevChange(&position, request.Mask);
        if (position == before) return -1;
        if (request.Kind != kFindTransition) {
            if (Matches(request, sample, values)) return position;
            continue;
        }
        // Backwards a change lands on the last sample of the earlier stretch: when it holds the
        // first value and the next change gives the second, the transition is at that change,
        // unless that is where this search started.
        if (!SameOnBus(sample, values.onBus[0], request.Mask)) continue;
        LONGLONG next = position;
        const ChannelMask after = source.NextChange(&next, request.Mask);
        if (next != position && next != request.Position && SameOnBus(after, values.onBus[1], request.Mask))
            return next;
    }
}
