// The USB 1.1 decoder on generated packets: fields, CRCs as received, bit stuffing, the end of
// packet, resets, PRE packets and the errors that make error packets.
#include <gtest/gtest.h>

#include "UsbFixture.h"

namespace {

using Items = std::vector<std::pair<int, int>>;

std::unique_ptr<CUsbPlug> Decoded(UsbCapture& capture, bool ignoreSof = false, int speed = kUsbFullSpeed)
{
    auto plug = std::make_unique<CUsbPlug>();
    plug->GetSettings().ignoreSof = ignoreSof;
    plug->GetSettings().speed = speed;
    PlugRowList rows{};
    capture.Analyze(*plug, rows);
    return plug;
}

std::vector<bool> Bits(unsigned value, int count)
{
    std::vector<bool> bits;
    for (int k = 0; k < count; ++k)
        bits.push_back(((value >> k) & 1) != 0);
    return bits;
}

// The CRC field values the generator sent, read back from its bits.
int SentValue(const std::vector<bool>& bits, size_t from, int count)
{
    int value = 0;
    for (int k = 0; k < count; ++k)
        value |= bits[from + static_cast<size_t>(k)] ? 1 << k : 0;
    return value;
}

TEST(UsbDecode, PacketsGiveTheirFields)
{
    const std::vector<bool> in = UsbTokenBits(9, 5, 1);
    const std::vector<bool> data = UsbDataBits(3, {0x12, 0x34});
    const std::vector<bool> sof = UsbSofBits(0x5A3);
    const int tokenCrc = SentValue(in, 19, 5);
    const int dataCrc = SentValue(data, 24, 16);
    const Items expected{
        {kUsbTokenPacket, 0},
        {kUsbSync, 0},
        {kUsbPid, 9},
        {kUsbAddr, 5},
        {kUsbEndp, 1},
        {kUsbCrc, tokenCrc},
        {kUsbEop, 0},
        {kUsbDataPacket, 0},
        {kUsbSync, 0},
        {kUsbPid, 3},
        {kUsbData, 0x12},
        {kUsbData, 0x34},
        {kUsbCrc, dataCrc},
        {kUsbEop, 0},
        {kUsbHandshakePacket, 0},
        {kUsbSync, 0},
        {kUsbPid, 2},
        {kUsbEop, 0},
        {kUsbSofPacket, 0},
        {kUsbSync, 0},
        {kUsbPid, 5},
        {kUsbFrameNumber, 0x5A3},
        {kUsbCrc, SentValue(sof, 19, 5)},
        {kUsbEop, 0},
    };
    // Full speed at 4 and at 2 samples a bit (24 MHz: a bit time just below 2 samples, no glitch
    // limit), low speed at 16 samples a bit.
    for (const UsbLine line : {UsbLine{true, 4}, UsbLine{true, 2}, UsbLine{false, 16}}) {
        UsbCapture capture(Packets(line, {in, data, UsbHandshakeBits(2), sof}), line);
        auto plug = Decoded(capture, false, line.fullSpeed ? kUsbFullSpeed : kUsbLowSpeed);
        EXPECT_EQ(TypesAndValues(plug->Decoder().items), expected) << line.bitSamples << " samples a bit";
    }
}

TEST(UsbDecode, StuffedZerosAreDroppedAndSevenOnesAreAViolation)
{
    UsbLine line;
    const std::vector<bool> data = UsbDataBits(3, {0xFF, 0x7E, 0x3F});
    const std::vector<bool> token = UsbTokenBits(1, 0x7F, 0xF);  // eleven ones after the PID's last zero
    UsbCapture stuffed(Packets(line, {data, token}), line);
    auto plug = Decoded(stuffed);
    const Items items = TypesAndValues(plug->Decoder().items);
    ASSERT_GE(items.size(), 12u);
    EXPECT_EQ(items[3], std::make_pair(int{kUsbData}, 0xFF));
    EXPECT_EQ(items[4], std::make_pair(int{kUsbData}, 0x7E));
    EXPECT_EQ(items[5], std::make_pair(int{kUsbData}, 0x3F));
    EXPECT_EQ(items[11], std::make_pair(int{kUsbAddr}, 0x7F));
    EXPECT_EQ(items[12], std::make_pair(int{kUsbEndp}, 0xF));

    line.stuffing = false;
    UsbCapture violation(Packets(line, {token}), line);
    plug = Decoded(violation);
    EXPECT_EQ(TypesAndValues(plug->Decoder().items),
              (Items{{kUsbErrorPacket, 0}, {kUsbSync, 0}, {kUsbPid, 1}, {kUsbError, kUsbStuffViolation}}));
}

TEST(UsbDecode, ErrorsMakeErrorPackets)
{
    UsbLine line;
    std::vector<bool> badCheck = Bits(0x6A, 8);  // PID 10 with check nibble 6
    struct Case {
        const char* what;
        std::vector<bool> bits;
        Items expected;
    } cases[] = {
        {"PID check", badCheck, {{kUsbErrorPacket, 0}, {kUsbSync, 0}, {kUsbError, kUsbBadPid}}},
        {"SPLIT", Bits(0x78, 8), {{kUsbErrorPacket, 0}, {kUsbSync, 0}, {kUsbPid, 8}}},
        {"reserved PID", Bits(0xF0, 8), {{kUsbErrorPacket, 0}, {kUsbSync, 0}, {kUsbPid, 0}}},
    };
    for (const Case& c : cases) {
        UsbCapture capture(Packets(line, {c.bits, UsbHandshakeBits(2)}), line);
        auto plug = Decoded(capture);
        const Items items = TypesAndValues(plug->Decoder().items);
        ASSERT_GE(items.size(), c.expected.size()) << c.what;
        EXPECT_EQ(Items(items.begin(), items.begin() + static_cast<long>(c.expected.size())), c.expected) << c.what;
        // The decoder finds its feet again: the ACK after it is read.
        EXPECT_EQ(items[items.size() - 4], std::make_pair(int{kUsbHandshakePacket}, 0)) << c.what;
    }
}

TEST(UsbDecode, AnEopOfThreeBitTimesEndsAPacketFourAreTooLong)
{
    for (int eop : {3, 4}) {
        UsbLine line;
        line.eopBits = eop;
        UsbCapture capture(Packets(line, {UsbHandshakeBits(2), UsbHandshakeBits(10)}), line);
        auto plug = Decoded(capture);
        const Items items = TypesAndValues(plug->Decoder().items);
        ASSERT_GE(items.size(), 4u) << eop;
        if (eop == 3) {
            EXPECT_EQ(items[0].first, kUsbHandshakePacket);
            EXPECT_EQ(items[3], std::make_pair(int{kUsbEop}, 0));
        } else {  // the SE0 met where a field could be, then the EOP that is too long
            EXPECT_EQ(items[0].first, kUsbErrorPacket);
            EXPECT_EQ(items[3], std::make_pair(int{kUsbError}, int{kUsbSe0InField}));
            EXPECT_EQ(items[4], std::make_pair(int{kUsbError}, int{kUsbLongEop}));
        }
    }
}

TEST(UsbDecode, IgnoredSofPacketsLeaveNoItems)
{
    UsbLine line;
    UsbCapture capture(Packets(line, {UsbSofBits(1), UsbHandshakeBits(2), UsbSofBits(2)}), line);
    auto plug = Decoded(capture, true);
    const Items items = TypesAndValues(plug->Decoder().items);
    EXPECT_EQ(items, (Items{{kUsbHandshakePacket, 0}, {kUsbSync, 0}, {kUsbPid, 2}, {kUsbEop, 0}}));
    EXPECT_EQ(plug->Decoder().items[0].type, kIdleItemType);  // the gap before the ACK
}

// The decoder looks for idle (and meets resets) at the start and after a failed packet; between
// good packets it goes from one SYNC to the next.
TEST(UsbDecode, AnSe0OverTenMillisecondsIsAReset)
{
    UsbLine line;
    CSignalBuilder signal(2);
    const LONGLONG resetSamples = static_cast<LONGLONG>(UsbRate(line) / 100) + 100;
    LONGLONG at = AddUsbSe0(signal, line, resetSamples, 0);
    at = AddUsbPacket(signal, line, UsbHandshakeBits(10), 12, at);
    UsbCapture capture(signal.Build(at + 100), line);
    auto plug = Decoded(capture);
    const Items items = TypesAndValues(plug->Decoder().items);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], std::make_pair(int{kUsbResetPacket}, 0));
    EXPECT_EQ(items[1], std::make_pair(int{kUsbReset}, 0));
    EXPECT_EQ(items[2], std::make_pair(int{kUsbHandshakePacket}, 0));
}

// A capture of nothing but PRE packets is read packet by packet, however many there are.
TEST(UsbDecode, ManyPrePacketsAreReadWithoutDeepening)
{
    UsbLine line;
    const std::vector<std::vector<bool>> pres(20000, UsbHandshakeBits(12));
    UsbCapture capture(Packets(line, pres), line);
    auto plug = Decoded(capture);
    int prePackets = 0;
    for (const ResultItem& item : plug->Decoder().items)
        prePackets += item.type == kUsbPrePacket ? 1 : 0;
    EXPECT_GT(prePackets, 1000);
}

// A bounce on a change between J and K (the lines back to their levels for a sample, then on) lies
// within the glitch limit: runs that start with one are read as the runs without it, and those
// that do not take the usual step; the items are those of the clean capture, place for place.
// (Not on a change to SE0: the EOP is read again from a sample before it.)
TEST(UsbDecode, BouncesAfterChangesAreAbsorbed)
{
    const UsbLine line{true, 8};  // 96 MHz: the glitch limit is 2 samples
    const std::vector<std::vector<bool>> packets{UsbTokenBits(9, 5, 1), UsbDataBits(3, {0x12, 0xFF, 0x7E}),
                                                 UsbHandshakeBits(2)};
    UsbCapture clean(Packets(line, packets), line);
    std::vector<unsigned char> samples;
    for (LONGLONG at = 0; at < clean.edges->End(); ++at)
        samples.push_back(static_cast<unsigned char>(clean.edges->Source().GetSample(at).Words[0] & 3));
    const auto expected = Decoded(clean)->Decoder().items;
    ASSERT_GT(expected.Size(), 20u);
    // Every change bounced, then every third: the runs after a bounced change in turn.
    for (const size_t every : {1, 3}) {
        std::vector<unsigned char> bounced = samples;
        size_t changes = 0;
        for (size_t at = 1; at + 1 < samples.size(); ++at) {
            const bool betweenJAndK = samples[at] + samples[at - 1] == 3;
            if (betweenJAndK && changes++ % every == 0) bounced[at + 1] = samples[at - 1];
        }
        UsbCapture capture(CaptureFromRawSamples(bounced.data(), bounced.size(), 2), line);
        const auto items = Decoded(capture)->Decoder().items;
        ASSERT_EQ(items.Size(), expected.Size()) << "every " << every;
        for (size_t i = 0; i < items.Size(); ++i) {
            EXPECT_EQ(items[i].type, expected[i].type) << i;
            EXPECT_EQ(items[i].value, expected[i].value) << i;
            EXPECT_EQ(items[i].start, expected[i].start) << i;
            EXPECT_EQ(items[i].end, expected[i].end) << i;
        }
    }
}

// Between packets only the SYNC's first K state is looked for: SE0 blips before it (changes of
// DATA+ alone at full speed, of DATA- alone at low speed) are passed over, a few (looked through
// among the kept changes) or many (found on the line itself).
TEST(UsbDecode, BlipsBeforeASyncArePassedOver)
{
    const Items expected{{kUsbHandshakePacket, 0}, {kUsbSync, 0}, {kUsbPid, 2},  {kUsbEop, 0},
                         {kUsbHandshakePacket, 0}, {kUsbSync, 0}, {kUsbPid, 10}, {kUsbEop, 0}};
    for (const UsbLine line : {UsbLine{true, 4}, UsbLine{false, 4}}) {
        for (const int blips : {1, 4, 5, 40}) {
            CSignalBuilder signal(2);
            LONGLONG at = AddUsbPacket(signal, line, UsbHandshakeBits(2), 12, 0);
            for (int blip = 0; blip < blips; ++blip)
                at = AddUsbSe0(signal, line, 2 * line.bitSamples, at + 20 * line.bitSamples);
            at = AddUsbPacket(signal, line, UsbHandshakeBits(10), 12, at);
            UsbCapture capture(signal.Build(at + 12 * line.bitSamples), line);
            auto plug = Decoded(capture, false, line.fullSpeed ? kUsbFullSpeed : kUsbLowSpeed);
            EXPECT_EQ(TypesAndValues(plug->Decoder().items), expected)
                << blips << " blips, full speed " << line.fullSpeed;
        }
    }
}

}  // namespace
