// FindData over a small capture whose matches are worked out by hand.
#include <gtest/gtest.h>

#include "search/FindData.h"
#include "testing/CaptureFixture.h"

namespace {

// Channel 0 is the one-channel bus D0; channels 4..7 the bus V.
//   0: D0 0 V 0   10: D0 1   20: D0 0 V 5   30: D0 1 V 9   40: D0 0 V 15   50..59: D0 1 V 3
SmallCapture Sample()
{
    // Each pair is a first sample and the channel word held until the next pair; 60 is the sample
    // count. 0x91 at sample 30 has bit 0 set, so D0 is 1, and 9 in bits 4 to 7, so V is 9.
    return SmallCapture({{0, 0x00}, {10, 0x01}, {20, 0x50}, {30, 0x91}, {40, 0xF0}, {50, 0x31}}, 60);
}

const ChannelMask kD0 = SmallCapture::Bus("D0", {0}).Mask;
const ChannelMask kV = SmallCapture::Bus("V", {4, 5, 6, 7}).Mask;
// Channel 0 and channel 40, of a second group the capture does not have (always low).
const ChannelMask kD0High = SmallCapture::Bus("DH", {0, 40}).Mask;

// A bus value deposited onto the bus's channels, as the dialog does.
ChannelMask On(const ChannelMask& mask, DWORD value)
{
    // Only the low word is filled, so a test value has at most 32 bits. They go to the mask's
    // channels from the lowest up: 5 on V becomes 0x50, and 3 on kD0High sets channels 0 and 40.
    ChannelMask v;
    v.Words[0] = value;
    return UnpackMaskedBits(v, mask, static_cast<int>(ChannelMask::kChannels));
}

TEST(FindData, EveryKindBothWays)
{
    SmallCapture capture = Sample();
    // `values` holds plain bus values, lower bound first for a range and old value first for a
    // transition. `from` is the sample the search starts at, and a `found` of -1 means no match.
    struct Case {
        const char* what;
        ChannelMask mask;
        std::vector<DWORD> values;
        int kind;
        LONGLONG from;
        BOOL forward;
        LONGLONG found;
    };
    // The stretch of equal bus value that `from` lies in is not a match: V is below 5 from sample
    // 0, yet "less" finds 50, and the D0 change at 10 does not count as a new stretch of V.
    // Forward, a match is the first sample of its stretch; backwards it is the last, so V 9, held
    // over 30..39, is found at 39. A transition is reported at the first sample of the new value
    // in both directions. Starting at -1 or 60 puts the start outside the data, so samples 0 and
    // 59 can match.
    const Case cases[] = {
        {"rising edge from the data start", kD0, {0, 1}, kFindTransition, 0, TRUE, 10},
        {"next rising edge", kD0, {0, 1}, kFindTransition, 10, TRUE, 30},
        {"falling edge", kD0, {1, 0}, kFindTransition, 0, TRUE, 20},
        {"rising edge backwards", kD0, {0, 1}, kFindTransition, 59, FALSE, 50},
        {"backwards, not the edge it starts on", kD0, {0, 1}, kFindTransition, 50, FALSE, 30},
        {"transition of a wide bus", kV, {9, 15}, kFindTransition, 0, TRUE, 40},
        {"high level", kD0, {1}, kFindEqual, 0, TRUE, 10},
        {"low level", kD0, {0}, kFindEqual, 10, TRUE, 20},
        {"in range 5..9", kV, {5, 9}, kFindInRange, 0, TRUE, 20},
        {"a bound matches out of range too", kV, {5, 9}, kFindOutOfRange, 0, TRUE, 20},
        {"out of range, the upper bound", kV, {5, 9}, kFindOutOfRange, 20, TRUE, 30},
        {"greater", kV, {9}, kFindGreater, 0, TRUE, 40},
        {"less", kV, {5}, kFindLess, 0, TRUE, 50},
        {"not equal", kV, {5}, kFindNotEqual, 20, TRUE, 30},
        {"equal backwards", kV, {9}, kFindEqual, 59, FALSE, 39},
        {"nothing after the last change", kV, {3}, kFindEqual, 50, TRUE, -1},
        {"nothing before the first change", kD0, {0}, kFindEqual, 5, FALSE, -1},
        {"a transition needs two values", kD0, {0}, kFindTransition, 0, TRUE, -1},
        {"a range needs two values", kV, {5}, kFindInRange, 0, TRUE, -1},
        {"no value at all", kV, {}, kFindEqual, 0, TRUE, -1},
        {"a bus over two groups: its low channel in the first", kD0High, {1}, kFindEqual, 0, TRUE, 10},
        {"a bus over two groups: its channel in the second counts", kD0High, {3}, kFindEqual, 0, TRUE, -1},
        {"a bus over two groups: a transition", kD0High, {1, 0}, kFindTransition, 0, TRUE, 20},
        // From before the first sample or past the last, the edge sample is a match like any other.
        {"low level held at the data start", kD0, {0}, kFindEqual, -1, TRUE, 0},
        {"high level from the data start", kD0, {1}, kFindEqual, -1, TRUE, 10},
        {"wide value held at the data start", kV, {0}, kFindEqual, -1, TRUE, 0},
        {"rising edge from before the data start", kD0, {0, 1}, kFindTransition, -1, TRUE, 10},
        {"value held at the data end, backwards", kV, {3}, kFindEqual, 60, FALSE, 59},
        {"high level from the data end, backwards", kD0, {1}, kFindEqual, 60, FALSE, 59},
        {"low level from the data end, backwards", kD0, {0}, kFindEqual, 60, FALSE, 49},
        {"falling edge from the data end, backwards", kD0, {1, 0}, kFindTransition, 60, FALSE, 40},
        {"from a mark, the stretch it sits in is not a match", kD0, {1}, kFindEqual, 12, TRUE, 30},
    };
    for (const Case& c : cases) {
        // A new request for each case, since the values are appended and would otherwise pile up
        // from case to case.
        FindRequest request;
        request.Mask = c.mask;
        for (DWORD value : c.values)
            request.Values.push_back(On(c.mask, value));
        request.Kind = c.kind;
        request.Position = c.from;
        request.Forward = c.forward;
        EXPECT_EQ(FindData(capture.source, request), c.found) << c.what;
    }
}

TEST(FindData, RangeComparisonsReadTheLow32BitsUnsigned)
{
    // 0x80000000 is one more than 0x7FFFFFFF when unsigned but negative as a signed 32-bit number,
    // so a signed comparison would find nothing greater here and miss sample 5.
    SmallCapture capture({{0, 0}, {5, 0x80000000}}, 10);
    ChannelMask all;
    all.Words[0] = 0xFFFFFFFF;
    FindRequest request;
    request.Mask = all;
    // The mask covers the whole low word, so the value lands on the channels unchanged.
    request.Values = {On(all, 0x7FFFFFFF)};
    request.Kind = kFindGreater;
    request.Position = 0;
    EXPECT_EQ(FindData(capture.source, request), 5);
}

}  // namespace
