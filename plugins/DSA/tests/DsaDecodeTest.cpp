// The DSA decoder on generated handshakes, and beside a model of the bus that reads the levels
// sample by sample.
#include <gtest/gtest.h>

#include "DsaPlug.h"
#include "PlugCapture.h"
#include "plugins/DSA/DsaSignal.h"

namespace {

struct Frame {
    int command = 0, data = 0, ack = 0;  // ack: 0 ACK, 1 NACK
    LONGLONG start = 0, end = 0;         // the start condition's start, the acknowledge's end
    bool operator==(const Frame&) const = default;
};

// The decoded items (idle fillers left out).
std::vector<ResultItem> Decode(CSignalBuilder& signal, LONGLONG end)
{
    PlugCapture capture(signal.Build(end), 3);
    CDSAPlug plug;
    plug.GetSettings().stbBus = 0;
    plug.GetSettings().ackBus = 1;
    plug.GetSettings().dataBus = 2;
    PlugRowList rows{};
    EXPECT_TRUE(capture.Analyze(plug, rows));
    std::vector<ResultItem> items;
    for (const ResultItem& item : plug.Decoder().items)
        if (item.type != kIdleItemType) items.push_back(item);
    return items;
}

std::vector<Frame> FramesOf(const std::vector<ResultItem>& items)
{
    std::vector<Frame> frames;
    for (size_t i = 0; i + 3 < items.size(); i += 4) {
        EXPECT_EQ(items[i].type, kDsaStart);
        EXPECT_EQ(items[i + 1].type, kDsaCommand);
        EXPECT_EQ(items[i + 2].type, kDsaData);
        EXPECT_EQ(items[i + 3].type, kDsaAck);
        frames.push_back(
            {items[i + 1].value, items[i + 2].value, items[i + 3].value, items[i].start, items[i + 3].end});
    }
    EXPECT_EQ(items.size() % 4, 0u);
    return frames;
}

// The bus read as its handshakes happen, level by level: an ACK fall with STB high and DATA low
// begins a start condition (from DATA's fall), its ACK rise ends it; then each STB fall with ACK
// high begins a bit whose value DATA holds when STB rises and which ends when ACK rises; after
// sixteen bits ACK falls first for the acknowledge, DATA at the STB fall telling ACK (low) from
// NACK, and the STB rise ends the frame. Anything else drops the frame under way.
std::vector<Frame> ModelFrames(CEdgeCapture& capture, const DsaLines& lines)
{
    ISampleSource& source = capture.Source();
    auto level = [&](LONGLONG at, int channel) { return source.GetSample(at).test(static_cast<size_t>(channel)); };
    enum class Phase { kIdle, kStart, kBits, kBitStrobe, kBitAnswered, kAckSlot, kAckStrobe } phase = Phase::kIdle;
    std::vector<Frame> frames;
    Frame frame;
    LONGLONG dataFall = 0;
    int bits = 0, value = 0;
    for (LONGLONG at = 1; at < capture.End(); ++at) {
        const bool stbFell = level(at - 1, lines.stb) && !level(at, lines.stb);
        const bool stbRose = !level(at - 1, lines.stb) && level(at, lines.stb);
        const bool ackFell = level(at - 1, lines.ack) && !level(at, lines.ack);
        const bool ackRose = !level(at - 1, lines.ack) && level(at, lines.ack);
        if (level(at - 1, lines.data) && !level(at, lines.data)) dataFall = at;
        if (ackFell && level(at, lines.stb) && phase == Phase::kAckSlot) {
            phase = Phase::kAckStrobe;
        } else if (ackFell && level(at, lines.stb) && !level(at, lines.data)) {
            frame = {};
            frame.start = dataFall;
            phase = Phase::kStart;
        } else if (ackRose && phase == Phase::kStart) {
            phase = Phase::kBits;
            bits = value = 0;
        } else if (stbFell && phase == Phase::kBits && level(at, lines.ack)) {
            phase = Phase::kBitStrobe;
        } else if (ackFell && phase == Phase::kBitStrobe) {
            phase = Phase::kBitAnswered;
        } else if (stbRose && phase == Phase::kBitAnswered) {
            value = value << 1 | (level(at, lines.data) ? 1 : 0);
        } else if (ackRose && phase == Phase::kBitAnswered) {
            if (++bits == 8) frame.command = value & 0xFF;
            phase = bits == 16 ? Phase::kAckSlot : Phase::kBits;
            if (bits == 16) frame.data = value & 0xFF;
        } else if (stbFell && phase == Phase::kAckStrobe) {
            frame.ack = level(at, lines.data) ? 1 : 0;
        } else if (stbRose && phase == Phase::kAckStrobe) {
            frame.end = at;
            frames.push_back(frame);
            phase = Phase::kIdle;
        } else if (stbFell || stbRose || ackFell || ackRose) {
            if (phase != Phase::kAckStrobe || !ackRose) phase = Phase::kIdle;
        }
    }
    return frames;
}

TEST(DsaDecoder, AFrameGivesStartCommandDataAndTheAcknowledgeInOrder)
{
    const DsaLines lines;
    for (const bool acknowledged : {true, false}) {
        CSignalBuilder signal(3);
        for (int c = 0; c < 3; ++c)
            signal.Set(c, 0, true);
        const LONGLONG end = AddDsaFrame(signal, lines, 0xA5, 0x3C, acknowledged, 50);
        const std::vector<ResultItem> items = Decode(signal, end + 50);
        ASSERT_EQ(items.size(), 4u) << acknowledged;
        const int p = static_cast<int>(lines.phase);
        EXPECT_EQ(items[0].start, 50);  // DATA falls
        EXPECT_EQ(items[0].end, 50 + 2 * p);
        EXPECT_EQ(items[1].value, 0xA5);
        EXPECT_EQ(items[1].start, 50 + 5 * p);                    // the first bit's STB fall
        EXPECT_EQ(items[1].end, 50 + 4 * p + 7 * 5 * p + 4 * p);  // the eighth bit's ACK rise
        EXPECT_EQ(items[2].value, 0x3C);
        // A final NACK with DATA high to the end of the capture is still read.
        EXPECT_EQ(items[3].value, acknowledged ? 0 : 1);
        EXPECT_EQ(items[3].end, end - 2 * p);  // the STB rise
    }
}

TEST(DsaDecoder, BrokenFramesGiveNoItemsAndDecodingGoesOn)
{
    const DsaLines lines;
    struct Case {
        const char* name;
        void (*broken)(CSignalBuilder&, const DsaLines&, LONGLONG*);
    };
    const Case cases[] = {
        {"seven bits, then a new start",
         [](CSignalBuilder& s, const DsaLines& l, LONGLONG* at) {
             *at = AddDsaStart(s, l, *at);
             for (int i = 0; i < 7; ++i)
                 *at = AddDsaBit(s, l, i & 1, *at);
             s.Set(l.data, *at, true);  // the bus idles high
         }},
        {"a lone ACK pulse inside the command",
         [](CSignalBuilder& s, const DsaLines& l, LONGLONG* at) {
             *at = AddDsaStart(s, l, *at);
             for (int i = 0; i < 3; ++i)
                 *at = AddDsaBit(s, l, 1, *at);
             s.Set(l.ack, *at + l.phase, false);  // neither a start (DATA high) nor a bit
             s.Set(l.ack, *at + 2 * l.phase, true);
             *at += 3 * l.phase;
         }},
    };
    for (const Case& c : cases) {
        CSignalBuilder signal(3);
        for (int ch = 0; ch < 3; ++ch)
            signal.Set(ch, 0, true);
        LONGLONG at = 20;
        c.broken(signal, lines, &at);
        const LONGLONG second = at + 20;
        at = AddDsaFrame(signal, lines, 0x12, 0x34, true, second);
        const std::vector<Frame> frames = FramesOf(Decode(signal, at + 30));
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_EQ(frames[0], (Frame{0x12, 0x34, 0, second, at - 2 * lines.phase})) << c.name;
    }
}

TEST(DsaDecoder, AgreesWithTheLevelModelOnManyFrames)
{
    for (LONGLONG phase : {1, 3, 10}) {
        DsaLines lines;
        lines.phase = phase;
        CSignalBuilder signal(3);
        for (int c = 0; c < 3; ++c)
            signal.Set(c, 0, true);
        LONGLONG at = 5;
        for (int i = 0; i < 40; ++i)
            at =
                AddDsaFrame(signal, lines, (i * 37 + 11) & 0xFF, (i * 91 + 200) & 0xFF, i % 3 != 0, at + i % 4 * phase);
        const LONGLONG end = at + 10;
        const std::unique_ptr<CEdgeCapture> capture = signal.Build(end);
        const std::vector<Frame> model = ModelFrames(*capture, lines);
        ASSERT_EQ(model.size(), 40u) << phase;
        EXPECT_EQ(FramesOf(Decode(signal, end)), model) << phase;
    }
}

}  // namespace
