// The PS/2 decoder on generated frames in both directions: the timing limits, the fields, parity,
// the glitch rule and resynchronisation.
#include <gtest/gtest.h>

#include "PlugCapture.h"
#include "Ps2Decoder.h"
#include "SignalSynth.h"
#include "plugins/PS2/Ps2Generator.h"

namespace {

using Items = std::vector<std::pair<int, int>>;

Items Decoded(std::unique_ptr<CEdgeCapture> edges, float rate = 1e6f, CPs2Decoder* keep = nullptr)
{
    PlugCapture capture(std::move(edges), 2, rate);
    CPs2Decoder local;
    CPs2Decoder& decoder = keep ? *keep : local;
    decoder.clock.busIndex = 0;
    decoder.data.busIndex = 1;
    const DecodeContext context = DecodeContext::From(&capture.info, &capture.edges->Source());
    EXPECT_TRUE(decoder.LoadBuses(context));
    decoder.Decode(context);
    Items items;
    for (const ResultItem& item : decoder.items)
        if (item.type != kIdleItemType) items.emplace_back(item.type, item.value);
    return items;
}

std::unique_ptr<CEdgeCapture> Frames(std::initializer_list<std::pair<char, int>> frames, Ps2Timing timing = {})
{
    CSignalBuilder signal(2);
    signal.Set(0, 0, true);
    signal.Set(1, 0, true);
    LONGLONG at = 0;
    for (const auto& [kind, byte] : frames) {
        const bool parityOk = byte >= 0;
        const auto value = static_cast<unsigned char>(parityOk ? byte : -byte);
        at = kind == 'd' ? AddPs2ToHost(signal, timing, value, parityOk, at)
                         : AddPs2ToDevice(signal, timing, value, parityOk, at);
    }
    return signal.Build(at + 200);
}

TEST(Ps2Decode, TimingLimitsAtTheirSampleRates)
{
    const struct {
        double rate;
        DWORD t7, t50, t100, t500;
    } cases[] = {
        {1e6, 7, 50, 100, 500},
        {10e6, 70, 500, 1000, 5000},
        {100e3, 0, 5, 10, 49},  // 0.1 is just below itself in double precision
    };
    for (const auto& c : cases) {
        const CPs2Decoder::Limits limits = CPs2Decoder::LimitsFor(c.rate);
        EXPECT_EQ(limits.t7, c.t7) << c.rate;
        EXPECT_EQ(limits.t50, c.t50) << c.rate;
        EXPECT_EQ(limits.t100, c.t100) << c.rate;
        EXPECT_EQ(limits.t500, c.t500) << c.rate;
    }
}

TEST(Ps2Decode, FramesInBothDirectionsWithTheirParity)
{
    // 0x1C has three ones: parity bit 0 makes them odd (1), parity bit 1 does not (0, still shown).
    const Items expected{
        {kPs2ToHost, 0}, {kPs2Start, 0},   {kPs2Data, 0x1C}, {kPs2Parity, 1}, {kPs2Stop, 0}, {kPs2ToDevice, 0},
        {kPs2Start, 0},  {kPs2Data, 0xED}, {kPs2Parity, 1},  {kPs2Stop, 0},   {kPs2Ack, 0},  {kPs2ToHost, 0},
        {kPs2Start, 0},  {kPs2Data, 0x1C}, {kPs2Parity, 0},  {kPs2Stop, 0},
    };
    EXPECT_EQ(Decoded(Frames({{'d', 0x1C}, {'h', 0xED}, {'d', -0x1C}})), expected);
}

TEST(Ps2Decode, ALowPhaseOfT100StartsAHostToDeviceFrame)
{
    for (const auto& [inhibit, frame] : {std::pair{LONGLONG{101}, kPs2ToDevice}, {LONGLONG{100}, kPs2ToHost}}) {
        // The request's low phase is measured from one sample after the inhibit begins.
        Ps2Timing timing;
        timing.inhibit = inhibit;
        const Items items = Decoded(Frames({{'h', 0x55}}, timing));
        ASSERT_FALSE(items.empty()) << inhibit;
        EXPECT_EQ(items.front().first, frame) << inhibit;
    }
}

TEST(Ps2Decode, WithoutALongClockRunOnlyTheClosingIdleItem)
{
    CSignalBuilder signal(2);
    signal.Set(0, 0, true);
    std::vector<LONGLONG> edges;
    for (LONGLONG at = 10; at < 2000; at += 40)
        edges.push_back(at);
    AddEdges(signal, 0, edges);
    CPs2Decoder decoder;
    EXPECT_TRUE(Decoded(signal.Build(2000), 1e6f, &decoder).empty());
    ASSERT_EQ(decoder.items.Size(), 1u);
    EXPECT_EQ(decoder.items[0].end, 2000);
}

// Device-to-host frames drawn edge by edge, for faults the generator does not make: a stop bit
// sent low, a one-sample clock spike early in a bit's high phase.
struct HostFrame {
    int byte;
    LONGLONG idleBefore;
    bool stopLow = false;
    int spikeAfterBit = -1;
};

std::unique_ptr<CEdgeCapture> HostFrames(const std::vector<HostFrame>& frames, LONGLONG half)
{
    std::vector<LONGLONG> clock, data;
    bool level = true;
    LONGLONG at = 0;
    for (const HostFrame& f : frames) {
        at += f.idleBefore;
        int ones = 0;
        for (int k = 0; k < 11; ++k) {
            bool bit = k >= 1 && k <= 8 && ((f.byte >> (k - 1)) & 1) != 0;
            ones += bit ? 1 : 0;
            if (k == 9) bit = ones % 2 == 0;
            if (k == 10) bit = !f.stopLow;
            if (bit != level) data.push_back(at), level = bit;
            clock.push_back(at + half / 2);
            clock.push_back(at + half / 2 + half);
            if (k == f.spikeAfterBit) {  // a bounce three samples after the rising edge
                clock.push_back(at + half / 2 + half + 3);
                clock.push_back(at + half / 2 + half + 4);
            }
            at += 2 * half;
        }
        if (!level) data.push_back(at), level = true;
    }
    CSignalBuilder signal(2);
    signal.Set(0, 0, true);
    signal.Set(1, 0, true);
    AddEdges(signal, 0, clock);
    AddEdges(signal, 1, data);
    return signal.Build(at + 4 * half);
}

TEST(Ps2Decode, AOneSampleClockSpikeAtTenMegahertzIsSkipped)
{
    // 40 us half periods at 10 MHz; the spike lies in bit 3's high phase.
    const Items expected{{kPs2ToHost, 0}, {kPs2Start, 0}, {kPs2Data, 0xA5}, {kPs2Parity, 1}, {kPs2Stop, 0}};
    EXPECT_EQ(Decoded(HostFrames({{0xA5, 1000, false, 3}}, 400), 10e6f), expected);
    // At 1 MHz no run is a glitch: the spike breaks the bit's phases and the frame.
    EXPECT_TRUE(Decoded(HostFrames({{0xA5, 100, false, 3}}, 40), 1e6f).empty());
}

TEST(Ps2Decode, AStopBitSampledLowDropsTheFrameUntilTheNextLongRun)
{
    // The frame right behind the bad one has no clock run over 50 us before it; the third has.
    const Items items = Decoded(HostFrames({{0x11, 100, true}, {0x22, 5}, {0x33, 100}}, 40));
    EXPECT_EQ(items, (Items{{kPs2ToHost, 0}, {kPs2Start, 0}, {kPs2Data, 0x33}, {kPs2Parity, 1}, {kPs2Stop, 0}}));
    EXPECT_EQ(Decoded(HostFrames({{0x11, 100}, {0x22, 5}, {0x33, 100}}, 40)).size(), 15u);  // all three when good
}

}  // namespace
