#include "FindData.h"

#include "ISampleSource.h"

namespace {

constexpr int kAllWords = static_cast<int>(ChannelMask::kChannels);

ChannelMask BusValue(const ChannelMask& sample, const ChannelMask& mask)
{
    return PackMaskedBits(sample, mask, kAllWords);
}

// Range and order comparisons read the low 32 bits of the bus values, unsigned.
bool Matches(int kind, const ChannelMask& v, const std::vector<ChannelMask>& values)
{
    const DWORD low = v.Words[0];
    switch (kind) {
    case kFindInRange: return values[0].Words[0] <= low && low <= values[1].Words[0];
    case kFindOutOfRange: return low <= values[0].Words[0] || low >= values[1].Words[0];
    case kFindEqual: return v == values[0];
    case kFindGreater: return low > values[0].Words[0];
    case kFindLess: return low < values[0].Words[0];
    case kFindNotEqual: return v != values[0];
    default: return false;
    }
}

// Forwards every change is a transition from the stretch before it, the stretch the search starts
// in included, so the first edge after the start is found too.
LONGLONG FindTransitionForward(ISampleSource& source, const FindRequest& request,
                               const std::vector<ChannelMask>& values)
{
    LONGLONG position = request.Position;
    ChannelMask from = BusValue(source.GetSample(position), request.Mask);
    for (;;) {
        const LONGLONG before = position;
        const ChannelMask v = BusValue(source.NextChange(&position, request.Mask), request.Mask);
        if (position == before) return -1;
        if (from == values[0] && v == values[1]) return position;
        from = v;
    }
}

}  // namespace

LONGLONG FindData(ISampleSource& source, const FindRequest& request)
{
    const bool needsTwo =
        request.Kind == kFindInRange || request.Kind == kFindOutOfRange || request.Kind == kFindTransition;
    if (request.Values.empty() || (needsTwo && request.Values.size() < 2)) return -1;
    std::vector<ChannelMask> values;
    for (const ChannelMask& value : request.Values)
        values.push_back(BusValue(value, request.Mask));

    if (request.Kind == kFindTransition && request.Forward) return FindTransitionForward(source, request, values);
    LONGLONG position = request.Position;
    for (;;) {
        const LONGLONG before = position;
        const ChannelMask sample =
            request.Forward ? source.NextChange(&position, request.Mask) : source.PrevChange(&position, request.Mask);
        if (position == before) return -1;
        const ChannelMask v = BusValue(sample, request.Mask);
        if (request.Kind != kFindTransition) {
            if (Matches(request.Kind, v, values)) return position;
            continue;
        }
        // Backwards a change lands on the last sample of the earlier stretch: when it holds the
        // first value and the next change gives the second, the transition is at that change,
        // unless that is where this search started.
        if (v != values[0]) continue;
        LONGLONG next = position;
        const ChannelMask after = source.NextChange(&next, request.Mask);
        if (next != position && next != request.Position && BusValue(after, request.Mask) == values[1]) return next;
    }
}
