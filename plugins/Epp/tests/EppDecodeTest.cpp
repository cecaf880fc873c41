// The Epp decoder on generated lines, and beside an independent model that samples each bit at
// its centre.
#include <gtest/gtest.h>

#include <random>

#include "EppFixture.h"
#include "SignalSynth.h"

namespace {

using Items = std::vector<std::pair<int, int>>;
constexpr int kBaud = 9600;  // 104.17 samples a bit at 1 MHz
constexpr double kBit = 1e6 / kBaud;

TEST(EppDecode, ALowStretchOfTenBitTimesIsAHeadElevenIsNot)
{
    // 1042 samples are 10.003 bit times and round to 10, a head; 1146 are 11.002 and round to 11,
    // which the decoder passes over. The 1300 high samples that follow count as 12 bit times,
    // enough for a tail, so only the head's length decides.
    for (const auto& [low, frames] : {std::pair{LONGLONG{1042}, 1}, {LONGLONG{1146}, 0}}) {
        CSignalBuilder signal(1);
        signal.Set(0, 0, true);
        AddEdges(signal, 0, {500, 500 + low});
        EppCapture capture(signal.Build(500 + low + 1300));
        auto plug = Decoded(capture, kBaud, 2);
        int acknowledges = 0;
        for (const ResultItem& item : plug->Decoder().items)
            acknowledges += item.type == kEppAckFrame ? 1 : 0;
        EXPECT_EQ(acknowledges, frames) << low;
    }
}

TEST(EppDecode, AnAcknowledgeFrameIsAHeadAndATailOfTenBitTimes)
{
    CSignalBuilder signal(1);
    EppLine line{kBit};
    AddEppFrame(signal, line, {}, true, 0);
    EppCapture capture(signal.Build(4000));
    auto plug = Decoded(capture, kBaud, 2);
    EXPECT_EQ(TypesAndValues(plug->Decoder().items), (Items{{kEppAckFrame, 0}, {kEppHead, 0}, {kEppTail, 1}}));
    const ResultItem& tail = plug->Decoder().items[plug->Decoder().items.Size() - 1];
    // The line stays high far longer, but the decoder cuts the tail item at ten bit times. It
    // keeps the bit time as a float and truncates the product, so the expected length is worked
    // out the same way: 1041.67 becomes 1041.
    EXPECT_EQ(tail.end - tail.start, static_cast<LONGLONG>(10 * static_cast<float>(kBit)));
}

TEST(EppDecode, ADataFrameGivesItsHeadBufferBitCharactersAndTail)
{
    CSignalBuilder signal(1);
    EppLine line{kBit};
    const LONGLONG end = AddEppFrame(signal, line, {0x12, 0x34, 0xAB, 0xCD}, false, 0);
    EppCapture capture(signal.Build(end + 500));
    auto plug = Decoded(capture, kBaud, 2);
    EXPECT_EQ(TypesAndValues(plug->Decoder().items), (Items{{kEppDataFrame, 0},
                                                            {kEppHead, 0},
                                                            {kEppBufferBit, 1},
                                                            {kEppInfo, 0x12},
                                                            {kEppInfo, 0x34},
                                                            {kEppCrc, 0xAB},
                                                            {kEppCrc, 0xCD},
                                                            {kEppTail, 1}}));
    // A character spans from its start bit to its stop bit.
    const ResultItem& first = plug->Decoder().items[4];
    // 4 idle, 10 head and 1 buffer bit times put the start bit at 15 * 104.17 = 1562.5. The index
    // is 4, not 3 as in the list above, because the timeline also holds an item for the idle
    // stretch before the frame.
    EXPECT_NEAR(static_cast<double>(first.start), 4 * kBit + 11 * kBit, 1.0);
    // Start bit, eight data bits and stop bit make ten bit times; the tolerance of 2 allows for
    // both ends falling on whole samples.
    EXPECT_NEAR(static_cast<double>(first.end - first.start), 10 * kBit, 2.0);
}

TEST(EppDecode, FramesThatBreakOffAreNotShown)
{
    auto bits = [](double count) { return static_cast<LONGLONG>(count * kBit); };
    // Idle items may remain in the timeline; an item of any other type means that part of a broken
    // frame was shown.
    auto nothingShown = [](EppCapture& capture, int dataLength, const char* what) {
        auto plug = Decoded(capture, kBaud, dataLength);
        for (const ResultItem& item : plug->Decoder().items)
            EXPECT_EQ(item.type, kIdleItemType) << what;
    };
    {
        CSignalBuilder signal(1);
        const LONGLONG end = AddEppFrame(signal, {kBit, 9}, {0x12, 0x34, 0xAB, 0xCD}, false, 0);
        // Without this low stretch the high line up to the capture's end would lengthen the tail.
        // As it is, nine bit times are left once the stop bit is taken, one too few.
        AddEdges(signal, 0, {end, end + bits(2)});
        EppCapture capture(signal.Build(end + bits(4)));
        nothingShown(capture, 2, "a tail of nine bit times after the last stop bit");
    }
    {
        // Head, buffer bit, a start bit and data bit 0 high, then low for 19 bit times: past
        // the seven data bits still needed, where the stop bit belongs.
        CSignalBuilder signal(1);
        signal.Set(0, 0, true);
        // With data length 0 this is the first CRC character. Its first data bit is the high one,
        // seven are still needed, and the low run counts 19. Read again as a possible head, 19 is
        // not 10 either, so no frame starts there.
        AddEdges(signal, 0, {bits(4), bits(14), bits(15), bits(16), bits(17), bits(36)});
        EppCapture capture(signal.Build(bits(60)));
        nothingShown(capture, 0, "a character whose data bits run into a long low stretch");
    }
    {
        CSignalBuilder signal(1);
        AddEppFrame(signal, {kBit}, {}, true, 0);
        // AddEppFrame sets its last edge where the tail begins, at 14 bit times, so these edges
        // fall inside the tail. The 40 low samples are 0.38 of a bit time and are dropped, but the
        // high runs beside them are not joined: the first has 6 bit times, neither a buffer bit
        // nor a tail.
        AddEdges(signal, 0, {bits(20), bits(20) + 40});  // under half a bit time
        EppCapture capture(signal.Build(bits(40)));
        nothingShown(capture, 0, "a glitch splitting the tail of an acknowledge frame into two");
    }
}

// An independent reading of the line, written from the frame format: it samples at the middle of
// each bit time, counted from the falling edge that starts the head and each character.
Items ModelDecode(const CEdgeCapture& capture, double bit, size_t dataLength)
{
    ISampleSource& source = const_cast<CEdgeCapture&>(capture).Source();
    const LONGLONG end = source.GetEnd();
    auto level = [&](double at) { return (source.GetSample(static_cast<LONGLONG>(at)).Words[0] & 1) != 0; };
    // Starts at 1 at the earliest because it compares with the sample before. Returns the
    // capture's end when there is no further fall, which also ends the loop over heads.
    auto nextFall = [&](LONGLONG from) {
        for (LONGLONG p = std::max<LONGLONG>(from, 1); p < end; ++p)
            if (!level(static_cast<double>(p)) && level(static_cast<double>(p - 1))) return p;
        return end;
    };
    auto highFor = [&](double from, int bits) {
        for (int k = 0; k < bits; ++k)
            if (!level(from + (k + 0.5) * bit)) return false;
        return true;
    };
    Items frames;
    for (LONGLONG head = nextFall(0); head < end;) {
        // Ten low bit times, then a high bit.
        bool isHead = level(static_cast<double>(head) + 10.5 * bit);
        for (int k = 0; k < 10 && isHead; ++k)
            isHead = !level(static_cast<double>(head) + (k + 0.5) * bit);
        if (!isHead) {
            head = nextFall(head + 1);
            continue;
        }
        const double after = static_cast<double>(head) + 10 * bit;
        // In a data frame the second of these bits is the first start bit, which is low, so the
        // two kinds of frame cannot be confused.
        if (highFor(after, 10)) {  // an acknowledge frame
            frames.emplace_back(kEppAckFrame, 0);
            head = nextFall(static_cast<LONGLONG>(after));
            continue;
        }
        Items characters;
        // The end of the buffer bit, truncated so that the search does not begin past the first
        // start bit's edge.
        LONGLONG cursor = static_cast<LONGLONG>(after + bit);
        for (size_t c = 0; c < dataLength + 2; ++c) {
            // Each character is timed from its own falling edge, so rounding does not build up
            // over a long frame.
            const double start = static_cast<double>(nextFall(cursor));
            int value = 0;
            // Bit k has its centre k + 1.5 bit times after the start edge, the start bit taking
            // the first. At 416.67 samples a bit time, bit 0 is read 625 samples in.
            for (int k = 0; k < 8; ++k)
                value |= level(start + (k + 1.5) * bit) ? 1 << k : 0;
            characters.emplace_back(c < dataLength ? kEppInfo : kEppCrc, value);
            // The middle of the stop bit, where the line is high, so the next search finds the
            // following start bit.
            cursor = static_cast<LONGLONG>(start + 9.5 * bit);
        }
        // Half a bit time back is the start of the last stop bit: one stop bit and ten tail bits
        // make 11. If one is low the frame is left out, as the decoder drops it.
        if (highFor(static_cast<double>(cursor) - 0.5 * bit, 11)) {  // the last stop bit and the tail
            frames.emplace_back(kEppDataFrame, 0);
            frames.insert(frames.end(), characters.begin(), characters.end());
        }
        head = nextFall(cursor);
    }
    return frames;
}

TEST(EppDecode, RandomFramesReadAsTheIndependentModelReadsThem)
{
    // The fixed seed gives the same frames on each run, so a failure can be repeated.
    std::mt19937 random(36);
    for (const int baud : {9600, 19200, 115200}) {
        const double bit = 4e6 / baud;  // at 4 MHz
        const size_t dataLength = 1 + random() % 6;
        CSignalBuilder signal(1);
        LONGLONG at = 0;
        for (int frame = 0; frame < 30; ++frame) {
            std::vector<unsigned char> characters;
            const bool acknowledge = random() % 4 == 0;
            for (size_t c = 0; !acknowledge && c < dataLength + 2; ++c)
                characters.push_back(static_cast<unsigned char>(random()));
            at = AddEppFrame(signal, {bit, 10 + static_cast<int>(random() % 5), 2}, characters, acknowledge, at);
        }
        auto edges = signal.Build(at + 100);
        // The model has to read the edges before they are moved into the capture below.
        const Items model = ModelDecode(*edges, bit, dataLength);
        PlugCapture capture(std::move(edges), 1, 4e6f);
        CEppPlug plug;
        plug.GetSettings().baudRate = baud;
        plug.GetSettings().dataLength = static_cast<int>(dataLength);
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        Items ours;
        // Only the types the model produces are compared; heads, buffer bits and tails are left
        // out.
        for (const ResultItem& item : plug.Decoder().items)
            if (item.type == kEppAckFrame || item.type == kEppDataFrame || item.type == kEppInfo ||
                item.type == kEppCrc)
                ours.emplace_back(item.type, item.value);
        EXPECT_EQ(ours, model) << baud << " baud";
        // Each of the 30 frames adds at least one entry, so the two readings cannot agree merely
        // by both finding nothing.
        EXPECT_GE(model.size(), 30u);
    }
}

}  // namespace
