#include "search/FindData.h"

#include "ISampleSource.h"

namespace {

constexpr int kAllWords = static_cast<int>(ChannelMask::kChannels);

ChannelMask BusValue(const ChannelMask& sample, const ChannelMask& mask)
{
    return PackMaskedBits(sample, mask, kAllWords);
}

// A value of the searched bus as the levels of the bus's channels. Two bus values are equal
// exactly when the bus's channels of their samples are, so equality and transitions test each
// sample against patterns and never pack a value.
class BusPattern {
public:
    BusPattern(const ChannelMask& value, const ChannelMask& mask) : m_levels(value & mask), m_mask(mask)
    {
        while (m_first < m_last && mask.Words[m_first] == 0)
            ++m_first;
        while (m_last > m_first && mask.Words[m_last - 1] == 0)
            --m_last;
    }

    // Only the words that hold bus channels are read, and they are folded together without a
    // branch: a search tests every change, and which words differ follows the data.
    bool HeldBy(const ChannelMask& sample) const
    {
        DWORD differ = 0;
        for (int w = m_first; w < m_last; ++w)
            differ |= (sample.Words[w] ^ m_levels.Words[w]) & m_mask.Words[w];
        return differ == 0;
    }

private:
    ChannelMask m_levels;
    ChannelMask m_mask;
    int m_first = 0;  // the words m_first to m_last - 1 hold the bus's channels
    int m_last = ChannelMask::kWords;
};

// The request's values in the two forms the kinds compare: patterns for equality and transitions,
// the low 32 bits of the packed bus values for ranges and order.
struct SearchValues {
    explicit SearchValues(const FindRequest& request)
    {
        for (const ChannelMask& value : request.Values) {
            patterns.emplace_back(value, request.Mask);
            lows.push_back(BusValue(value, request.Mask).Words[0]);
        }
    }
    std::vector<BusPattern> patterns;
    std::vector<DWORD> lows;
};

bool Matches(const FindRequest& request, const ChannelMask& sample, const SearchValues& values)
{
    if (request.Kind == kFindEqual) return values.patterns[0].HeldBy(sample);
    if (request.Kind == kFindNotEqual) return !values.patterns[0].HeldBy(sample);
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
    bool fromFirst = values.patterns[0].HeldBy(source.GetSample(position));
    for (;;) {
        const LONGLONG before = position;
        const ChannelMask to = source.NextChange(&position, request.Mask);
        if (position == before) return -1;
        if (fromFirst && values.patterns[1].HeldBy(to)) return position;
        fromFirst = values.patterns[0].HeldBy(to);
    }
}

}  // namespace

LONGLONG FindData(ISampleSource& source, const FindRequest& request)
{
    const bool needsTwo =
        request.Kind == kFindInRange || request.Kind == kFindOutOfRange || request.Kind == kFindTransition;
    if (request.Values.empty() || (needsTwo && request.Values.size() < 2)) return -1;
    const SearchValues values(request);

    // A search from before the first sample or past the last one starts at the data's edge, and a
    // value or level already held there is the first match: the data's first (or last) stretch
    // counts like any other.
    const LONGLONG end = source.GetEnd();
    if (end <= 0) return -1;
    FindRequest from = request;
    if (request.Forward && request.Position < 0) {
        from.Position = 0;
        if (request.Kind != kFindTransition && Matches(request, source.GetSample(0), values)) return 0;
    } else if (!request.Forward && request.Position >= end) {
        from.Position = end - 1;
        if (request.Kind != kFindTransition && Matches(request, source.GetSample(end - 1), values)) return end - 1;
    }
    if (request.Kind == kFindTransition && request.Forward) return FindTransitionForward(source, from, values);
    LONGLONG position = from.Position;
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
        if (!values.patterns[0].HeldBy(sample)) continue;
        LONGLONG next = position;
        const ChannelMask after = source.NextChange(&next, request.Mask);
        if (next != position && next != from.Position && values.patterns[1].HeldBy(after)) return next;
    }
}
