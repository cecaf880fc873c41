// The DigRF decoder on synthesised control frames and sample packets.
#include <gtest/gtest.h>

#include "DigRfFixture.h"

namespace {

// The expected pairs are (item type, value): 1 is the read/write bit with 1 for a read, 2 the
// address, 3 the wait, whose value is 0, and 4 the data. Only reads have a wait, so a write gives
// three pairs and a read four.
TEST(DigRfDecode, ControlFramesGiveTheirFields)
{
    struct Case {
        const char* name;
        int addressBits;
        std::vector<DigRfFrame> frames;
        Fields expected;
    } cases[] = {
        {"a write", 7, {{false, 0x5A, 0xBEEF}}, {{1, 0}, {2, 0x5A}, {4, 0xBEEF}}},
        {"a read waits", 7, {{true, 0x01, 0x1234}}, {{1, 1}, {2, 0x01}, {3, 0}, {4, 0x1234}}},
        {"frames in turn",
         7,
         {{true, 0x7F, 0xFFFF}, {false, 0, 0}, {true, 0x40, 0x8001}},
         {{1, 1}, {2, 0x7F}, {3, 0}, {4, 0xFFFF}, {1, 0}, {2, 0}, {4, 0}, {1, 1}, {2, 0x40}, {3, 0}, {4, 0x8001}}},
        {"a 12-bit address",
         12,
         {{false, 0xABC, 0x55}, {true, 0x123, 0x66}},
         {{1, 0}, {2, 0xABC}, {4, 0x55}, {1, 1}, {2, 0x123}, {3, 0}, {4, 0x66}}},
    };
    for (const Case& c : cases) {
        DigRfTiming timing;
        timing.addressBits = c.addressBits;
        PlugCapture capture(CtrlCapture(c.frames, timing), 3);
        CDigRfPlug plug;
        // The address length is a setting of the decoder and has to match the one the signal was
        // built with; otherwise address bits would be taken as data or the reverse.
        plug.GetSettings().addressLength = c.addressBits;
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows)) << c.name;
        EXPECT_EQ(FieldsOf(plug.Decoder().mainItems), c.expected) << c.name;
        EXPECT_EQ(rows.Count, 1) << c.name << ": control frames have one row";
    }
}

// Positions are checked here, not values: where the wait of a read ends and how far its data item
// reaches when another frame follows.
TEST(DigRfDecode, TheWaitCoversTwoClockPeriodsAndTheDataStopAtTheFrameEnd)
{
    DigRfTiming timing;  // half period 4: a clock period of 8 samples
    PlugCapture capture(CtrlCapture({{true, 3, 0xA5}, {false, 3, 0x5A}}, timing), 3);
    CDigRfPlug plug;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    const ResultTimeline& items = plug.Decoder().mainItems;
    std::vector<ResultItem> wait, data;
    for (const ResultItem& item : items) {
        if (item.type == kDigRfWaitItem) wait.push_back(item);
        if (item.type == kDigRfDataItem) data.push_back(item);
    }
    ASSERT_EQ(wait.size(), 1u);
    // Two clock periods of 8 samples each.
    EXPECT_EQ(wait[0].end - wait[0].start, 16);
    ASSERT_EQ(data.size(), 2u);
    // The first frame reaches up to two clock periods before the second frame's enable rise.
    const LONGLONG secondRise = 24 + (4 + 26 * 8) + 24;  // gap, the read frame, gap
    // The read frame has 1 read/write bit, 7 address bits, 2 wait periods and 16 data bits, 26
    // periods in all. The second rise is therefore at 24 + 212 + 24 = 260 and the data must end at
    // 244.
    EXPECT_EQ(data[0].end, secondRise - 16);
}

TEST(DigRfDecode, EnableGlitchesCostNoFrameAfterThem)
{
    // A short enable pulse just before each frame makes a step end behind where it began; the walk
    // goes on past it, however many there are.
    DigRfTiming timing;
    timing.enableGlitch = true;
    std::vector<DigRfFrame> frames;
    Fields expected;
    for (unsigned i = 0; i < 8; ++i) {
        frames.push_back({false, i, 0x100 + i});
        // Address and data differ in each frame, so a lost, repeated or shifted frame changes the
        // list.
        expected.insert(expected.end(), {{1, 0}, {2, static_cast<int>(i)}, {4, static_cast<int>(0x100 + i)}});
    }
    PlugCapture capture(CtrlCapture(frames, timing), 3);
    CDigRfPlug plug;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    EXPECT_EQ(FieldsOf(plug.Decoder().mainItems), expected);
}

TEST(DigRfDecode, PacketsOfEveryKindOnEitherEdge)
{
    struct Case {
        const char* name;
        DigRfKind kind;
        const char* kindName;
        std::vector<DigRfPacket> packets;
        Fields main, q;
    } cases[] = {
        {"Tx Block", DigRfKind::kTxBlock, "txblock", {{0xA}, {0x5}, {0xF}}, {{5, 0xA}, {5, 0x5}, {5, 0xF}}, {}},
        {"Tx Stream samples every 24th edge",
         DigRfKind::kTxStream,
         "txstream",
         {{0x9}, {0x6}},
         {{5, 0x9}, {5, 0x6}},
         {}},
        {"Rx X1", DigRfKind::kRxX1, "rxx1", {{0xA5, 0x3C}, {0xFF, 0x00}}, {{6, 0xA5}, {6, 0xFF}}, {{7, 0x3C}, {7, 0}}},
        {"Rx X2 takes Q from the enable line",
         DigRfKind::kRxX2,
         "rxx2",
         {{0x81, 0x7E}, {0x12, 0x34}, {0, 0xFF}},
         {{6, 0x81}, {6, 0x12}, {6, 0}},
         {{7, 0x7E}, {7, 0x34}, {7, 0xFF}}},
        {"Rx 16",
         DigRfKind::kRx16,
         "rx16",
         {{0x1234, 0xFEDC}, {0x8000, 1}},
         {{6, 0x1234}, {6, 0x8000}},
         {{7, 0xFEDC}, {7, 1}}},
    };
    for (const Case& c : cases) {
        // The signal is built for the same edge the decoder is set to, so both runs must give the
        // same values.
        for (bool falling : {false, true}) {
            DigRfTiming timing;
            timing.fallingEdge = falling;
            CSignalBuilder signal(3);
            const LONGLONG end = AddDigRfPackets(signal, {}, timing, c.kind, c.packets, 0);
            PlugCapture capture(signal.Build(end), 3);
            CDigRfPlug plug;
            CDigRfSettings& s = plug.GetSettings();
            s.decodeType = kDigRfRxTx;
            // The cast works only while DigRfKind and the packet kinds of the settings number the
            // kinds alike.
            s.packetKind = static_cast<int>(c.kind);
            s.triggerEdge = falling ? kDigRfFalling : kDigRfRising;
            PlugRowList rows{};
            ASSERT_TRUE(capture.Analyze(plug, rows)) << c.name;
            EXPECT_EQ(FieldsOf(plug.Decoder().mainItems), c.main) << c.name << (falling ? " falling" : " rising");
            EXPECT_EQ(FieldsOf(plug.Decoder().qItems), c.q) << c.name << (falling ? " falling" : " rising");
            // The Q row exists only for the kinds that carry Q.
            EXPECT_EQ(rows.Count, c.q.empty() ? 1 : 2) << c.name;
        }
    }
}

}  // namespace
