// The CAN decoder on frames put on the line by the protocol's own rules: identifiers, fields in
// frame order, stuffing, error and overload flags, the idle time a frame start needs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "CanFixture.h"
#include "CanLineBits.h"
#include "SignalGenerators.h"

namespace {

std::vector<bool> Bits(const char* levels)
{
    std::vector<bool> bits;
    for (const char* c = levels; *c != '\0'; ++c)
        if (*c == '0' || *c == '1') bits.push_back(*c == '1');
    return bits;
}

TEST(CanDecode, FramesDecodeToWhatWasSent)
{
    const std::vector<CanFrameSpec> sent = {
        {0x123, false, false, -1, {0x11, 0x22}},
        {0x000, false, false, -1, {0x00}},  // SOF and the identifier's first bits need a stuff bit
        {0x7FF, false, false, -1, {0xFF, 0xFF, 0xFF}},
        {0x1ABCDEF0 & 0x1FFFFFFF, true, false, -1, {0xA5}},
        {0x155, false, true, 5, {}},                         // remote, DLC 5
        {0x3C, false, false, 12, {1, 2, 3, 4, 5, 6, 7, 8}},  // DLC 12: eight bytes
        {0x0, true, true, 0, {}},
    };
    CanRun run(CanLine(CanFrames(sent)));
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Values(kCanIdItem), (std::vector<int>{0x123, 0, 0x7FF, 0x1ABCDEF0 >> 18, 0x155, 0x3C, 0}));
    EXPECT_EQ(run.Values(kCanIdExtensionItem), (std::vector<int>{0x1ABCDEF0 & 0x3FFFF, 0}));
    EXPECT_EQ(run.Values(kCanDlcItem), (std::vector<int>{2, 1, 3, 1, 5, 12, 0}));
    EXPECT_EQ(run.Values(kCanDataItem),
              (std::vector<int>{0x11, 0x22, 0, 0xFF, 0xFF, 0xFF, 0xA5, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(run.Values(kCanDataFrameItem).size(), 5u);
    EXPECT_EQ(run.Values(kCanRemoteFrameItem).size(), 2u);
    EXPECT_EQ(run.Values(kCanAckItem), std::vector<int>(7, 0));     // acknowledged
    EXPECT_EQ(run.Values(kCanEofItem), std::vector<int>(7, 0x7F));  // seven recessive bits
    EXPECT_TRUE(run.Values(kCanActiveErrorItem).empty());
}

TEST(CanDecode, FieldsInFrameOrderInsideTheFrame)
{
    CanRun standard(CanLine(CanFrames({{0x123, false, false, -1, {0x11}}})));
    ASSERT_TRUE(standard.Analyze());
    EXPECT_EQ(standard.Types(),
              (std::vector<int>{kCanDataFrameItem, kCanSofItem, kCanIdItem, kCanRtrItem, kCanIdeItem, kCanR0Item,
                                kCanDlcItem, kCanDataItem, kCanCrcItem, kCanAckItem, kCanEofItem}));
    CanRun extended(CanLine(CanFrames({{0x1234567, true, true, 0, {}}})));
    ASSERT_TRUE(extended.Analyze());
    EXPECT_EQ(extended.Types(), (std::vector<int>{kCanRemoteFrameItem, kCanSofItem, kCanIdItem, kCanSrrItem,
                                                  kCanIdeItem, kCanIdExtensionItem, kCanRtrItem, kCanR1Item, kCanR0Item,
                                                  kCanDlcItem, kCanCrcItem, kCanAckItem, kCanEofItem}));
    // The frame runs from the SOF (after 12 idle bits) to the EOF's end; its fields lie inside.
    const ResultTimeline& items = standard.plug.Decoder().frames;
    const ResultItem& frame = items[1];
    EXPECT_EQ(frame.start, 12 * kCanBit);
    EXPECT_EQ(items[2].start, frame.start);  // SOF
    EXPECT_EQ(items[2].end, frame.start + kCanBit);
    EXPECT_EQ(items[3].start, frame.start + kCanBit);  // identifier: 11 bits, no stuff bit in 0x123
    EXPECT_EQ(items[3].end, frame.start + 12 * kCanBit);
    EXPECT_EQ(items.Last().end, frame.end);
}

// Every field from the SOF to the CRC starts at its first bit and (but the CRC, which reaches
// over its delimiter) ends right after its last, stuff bits inside a field or between two left
// out of both: frames whose stuff bits fall inside fields, right after a field and right after
// the SOF, the longest frames (two words of unstuffed bits), remote frames and a DLC above 8.
TEST(CanDecode, FieldsLieOnTheirBitsAroundStuffBits)
{
    const std::vector<CanFrameSpec> sent = {
        {0x000, false, false, -1, {0x00, 0x00}},
        {0x7E0, false, false, -1, {0x1F}},  // five zeros end the identifier: a stuff bit before the RTR bit
        {0x7FF, false, false, -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x0, true, false, -1, {0x0F, 0xF0, 0x00}},
        {0x1FFFFFFF, true, false, -1, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}},
        {0x1FFFFFFF, true, true, 15, {}},
        {0x3C, false, false, 12, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    constexpr int kGap = 3;  // back to back
    CanRun run(CanLine(CanFrames(sent, kGap)));
    ASSERT_TRUE(run.Analyze());
    const std::map<int, int> widths = {{kCanSofItem, 1},          {kCanIdItem, 11},  {kCanSrrItem, 1}, {kCanIdeItem, 1},
                                       {kCanIdExtensionItem, 18}, {kCanRtrItem, 1},  {kCanR1Item, 1},  {kCanR0Item, 1},
                                       {kCanDlcItem, 4},          {kCanDataItem, 8}, {kCanCrcItem, 15}};
    const ResultTimeline& items = run.plug.Decoder().frames;
    size_t k = 0;
    LONGLONG sof = 12 * kCanBit;  // after the idle bits before the first frame
    for (size_t i = 0; i < sent.size(); ++i) {
        const std::vector<bool> line = CanFrameBits(sent[i]);
        const CanFrameSpec& frame = sent[i];
        const int bytes =
            frame.remote ? 0 : std::min(frame.dlc >= 0 ? frame.dlc : static_cast<int>(frame.data.size()), 8);
        const int headBits = (frame.extended ? 39 : 19) + 8 * bytes + 15;  // up to the CRC's end
        const std::vector<int> places = UnstuffedBitPlaces(line, headBits);
        while (k < items.Size() && items[k].type != kCanDataFrameItem && items[k].type != kCanRemoteFrameItem)
            ++k;
        ASSERT_LT(k, items.Size()) << "frame " << i;
        EXPECT_EQ(items[k].start, sof) << "frame " << i;
        int bit = 0;
        for (++k; k < items.Size() && widths.count(items[k].type) != 0; ++k) {
            const ResultItem& field = items[k];
            const int width = widths.at(field.type);
            EXPECT_EQ(field.start, sof + places[static_cast<size_t>(bit)] * kCanBit)
                << "frame " << i << ", unstuffed bit " << bit;
            if (field.type != kCanCrcItem) {
                EXPECT_EQ(field.end, sof + (places[static_cast<size_t>(bit + width - 1)] + 1) * kCanBit)
                    << "frame " << i << ", unstuffed bit " << bit;
            }
            bit += width;
        }
        EXPECT_EQ(items[k - 1].type, kCanCrcItem) << "frame " << i;
        sof += static_cast<LONGLONG>(line.size() + kGap) * kCanBit;
    }
}

// The CRC (over its delimiter), the ACK slot (over its delimiter) and the EOF lie on their bits
// however the CRC meets the delimiter, the ACK slot is left recessive, a long idle follows, or a
// dominant bit breaks the EOF. The frame is sent several times: the line's changes are read
// ahead in growing batches, and the later copies lie wholly inside one.
TEST(CanDecode, TailFieldsLieOnTheirBits)
{
    struct Case {
        const char* name;
        std::string crcEnding;  // the line bits before the delimiter
        int changedBit;         // from the frame's end (1: the EOF's last bit), -1 for none
        int idleAfter;
    };
    const Case cases[] = {
        {"recessive CRC end, no stuff bit", "0111", -1, 11},
        {"dominant CRC end, no stuff bit", "1000", -1, 11},
        {"stuff bit after five dominant CRC bits", "000001", -1, 11},
        {"stuff bit after five recessive CRC bits", "111110", -1, 11},
        {"ACK slot recessive", "0111", 9, 11},
        {"long idle after the EOF", "1000", -1, 100},
        {"dominant bit in the EOF", "0111", 4, 11},
    };
    constexpr int kCopies = 8;
    for (const Case& c : cases) {
        std::vector<bool> line = CanFrameBits(FrameWhoseCrcEnds(c.crcEnding));
        const auto size = static_cast<LONGLONG>(line.size());
        if (c.changedBit > 0) line[line.size() - static_cast<size_t>(c.changedBit)].flip();
        std::vector<bool> copies;
        for (int k = 0; k < kCopies; ++k) {
            copies.insert(copies.end(), line.begin(), line.end());
            copies.insert(copies.end(), static_cast<size_t>(c.idleAfter), true);
        }
        CanRun run(CanLine(copies, 12, 0));
        ASSERT_TRUE(run.Analyze()) << c.name;
        int eof = 0;
        for (LONGLONG bit = size - 7; bit < size; ++bit)
            eof = eof << 1 | (line[static_cast<size_t>(bit)] ? 1 : 0);
        // Each frame's items by type, in the order of the frames.
        std::vector<std::map<int, ResultItem>> frames;
        for (const ResultItem& item : run.plug.Decoder().frames) {
            if (item.type == kCanDataFrameItem) frames.emplace_back();
            if (!frames.empty()) frames.back().emplace(item.type, item);
        }
        ASSERT_EQ(frames.size(), static_cast<size_t>(kCopies)) << c.name;
        for (int k = 0; k < kCopies; ++k) {
            std::map<int, ResultItem>& fields = frames[static_cast<size_t>(k)];
            auto at = [&](LONGLONG bit) { return (12 + k * (size + c.idleAfter) + bit) * kCanBit; };
            const std::string label = std::string(c.name) + ", copy " + std::to_string(k);
            EXPECT_EQ(fields[kCanCrcItem].end, at(size - 9)) << label;
            EXPECT_EQ(fields[kCanAckItem].start, at(size - 9)) << label;
            EXPECT_EQ(fields[kCanAckItem].end, at(size - 7)) << label;
            EXPECT_EQ(fields[kCanAckItem].value, line[line.size() - 9] ? 1 : 0) << label;
            EXPECT_EQ(fields[kCanEofItem].start, at(size - 7)) << label;
            EXPECT_EQ(fields[kCanEofItem].end, at(size)) << label;
            EXPECT_EQ(fields[kCanEofItem].value, eof) << label;
            EXPECT_EQ(fields[kCanDataFrameItem].end, at(size)) << label;
        }
    }
}

TEST(CanDecode, InvertedLineDecodesAsTheStraightOne)
{
    std::vector<bool> bits = CanFrames({{0x2A5, false, false, -1, {0x5A, 0xC3}}});
    CanRun straight(CanLine(bits));
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = !bits[i];
    std::vector<bool> idle(12, false);
    idle.insert(idle.end(), bits.begin(), bits.end());
    CSignalBuilder signal(1);
    CanRun inverted(signal.Build(AddLineBits(signal, 0, idle, kCanBit, 0)));
    inverted.plug.GetSettings().invert = 1;
    ASSERT_TRUE(straight.Analyze());
    ASSERT_TRUE(inverted.Analyze());
    EXPECT_EQ(inverted.Types(), straight.Types());
    EXPECT_EQ(inverted.Values(kCanDataItem), (std::vector<int>{0x5A, 0xC3}));
}

// Six equal bits in the stuffed part: right after the SOF an overload flag, later an error flag
// (dominant) or a passive error flag (recessive); decoding goes on with the next frame.
TEST(CanDecode, StuffingViolationsBecomeErrorFrames)
{
    struct Case {
        const char* name;
        const char* bits;
        int type;
    };
    const Case cases[] = {
        {"overload flag after SOF", "0 000000 11111111", kCanOverloadItem},
        {"error flag in the data", "0 10101010101 000 1 000000 11111111", kCanActiveErrorItem},
        {"passive flag in the identifier", "0 01 111111 0", kCanPassiveErrorItem},
    };
    for (const Case& c : cases) {
        std::vector<bool> bits = Bits(c.bits);
        const std::vector<bool> next = CanFrames({{0x321, false, false, -1, {0x42}}});
        bits.insert(bits.end(), 12, true);
        bits.insert(bits.end(), next.begin(), next.end());
        CanRun run(CanLine(bits));
        ASSERT_TRUE(run.Analyze()) << c.name;
        ASSERT_FALSE(run.Types().empty()) << c.name;
        EXPECT_EQ(run.Types().front(), c.type) << c.name;
        EXPECT_EQ(run.Values(kCanIdItem), std::vector<int>{0x321}) << c.name;  // the next frame
        EXPECT_EQ(run.Values(kCanDataItem), std::vector<int>{0x42}) << c.name;
    }
}

// A frame start needs more than eight recessive bits when the decoder searches for it; a run
// shorter than half a bit is dropped and its samples counted in neither neighbour.
TEST(CanDecode, IdleBeforeAFrameAndGlitches)
{
    const std::vector<bool> frame = CanFrames({{0x0F0, false, false, -1, {0x99}}});
    for (int idle : {8, 9}) {
        std::vector<bool> bits(3, false);  // a dominant stretch first, so the search must count
        bits.insert(bits.end(), static_cast<size_t>(idle), true);
        bits.insert(bits.end(), frame.begin(), frame.end());
        CanRun run(CanLine(bits, 0));
        ASSERT_TRUE(run.Analyze() || idle == 8);
        EXPECT_EQ(run.Values(kCanIdItem).size(), idle == 8 ? 0u : 1u) << idle << " idle bits";
    }
    // A 3-sample spike inside the identifier's recessive bits changes nothing.
    CSignalBuilder signal(1);
    std::vector<bool> bits(12, true);
    bits.insert(bits.end(), frame.begin(), frame.end());
    const LONGLONG end = AddLineBits(signal, 0, bits, kCanBit, 0);
    const LONGLONG inFirstIdBit = 13 * kCanBit + 2;  // 0x0F0: the identifier starts with 000 1111
    signal.Set(0, inFirstIdBit + 3 * kCanBit, false);
    signal.Set(0, inFirstIdBit + 3 * kCanBit + 3, true);
    CanRun glitched(signal.Build(end));
    ASSERT_TRUE(glitched.Analyze());
    EXPECT_EQ(glitched.Values(kCanIdItem), std::vector<int>{0x0F0});
    EXPECT_EQ(glitched.Values(kCanDataItem), std::vector<int>{0x99});
}

TEST(CanDecode, EmptyCaptureAndCutFrames)
{
    CSignalBuilder empty(1);
    CanRun none(empty.Build(0));
    none.plug.GetSettings().busFrequency = kCanKbit;
    none.plug.ApplySettings();
    EXPECT_FALSE(none.Analyze());  // decoded, but fewer than four items: no row
    EXPECT_TRUE(none.plug.Decoder().frames.IsEmpty());
    // A capture that ends in the EOF still shows the frame; one that ends in the CRC does not.
    const std::vector<bool> frame = CanFrameBits({0x100, false, false, -1, {0x01}});
    for (size_t cut : {frame.size() - 4, frame.size() - 12}) {
        CanRun run(CanLine(std::vector<bool>(frame.begin(), frame.begin() + static_cast<long>(cut)), 12, 0));
        run.Analyze();
        EXPECT_EQ(run.Values(kCanIdItem).size(), cut == frame.size() - 4 ? 1u : 0u) << cut;
    }
    // No bit time: refused with the reason.
    CanRun zero(CanLine(frame));
    zero.plug.ApplySettings();
    zero.plug.GetSettings().busFrequency = 0;
    EXPECT_FALSE(zero.capture.Analyze(zero.plug, zero.rows));
}

// The CRC-15 of a frame as its sender computes it, over the unstuffed bits from the SOF to the
// last data bit (x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1).
unsigned SentCrc(const CanFrameSpec& frame)
{
    std::vector<bool> bits{false};  // SOF
    auto push = [&bits](unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits.push_back(((value >> i) & 1u) != 0);
    };
    const unsigned dlc = frame.dlc >= 0 ? static_cast<unsigned>(frame.dlc) : static_cast<unsigned>(frame.data.size());
    if (frame.extended) {
        push(frame.id >> 18, 11);
        push(1, 1);  // SRR
        push(1, 1);  // IDE
        push(frame.id & 0x3FFFF, 18);
        push(frame.remote ? 1 : 0, 1);
        push(0, 2);  // R1, R0
    } else {
        push(frame.id, 11);
        push(frame.remote ? 1 : 0, 1);
        push(0, 2);  // IDE, R0
    }
    push(dlc, 4);
    if (!frame.remote)
        for (unsigned char byte : frame.data)
            push(byte, 8);
    unsigned crc = 0;
    for (bool bit : bits) {
        const bool feedback = bit != (((crc >> 14) & 1u) != 0);
        crc = (crc << 1) & 0x7FFFu;
        if (feedback) crc ^= 0x4599u;
    }
    return crc;
}

// What one decoded data or remote frame carried.
struct ReadFrame {
    int id = 0, extension = 0, dlc = 0, crc = -1, ack = -1;
    std::vector<int> data;
};

std::vector<ReadFrame> ReadFrames(const ResultTimeline& items, int* errors)
{
    std::vector<ReadFrame> frames;
    *errors = 0;
    for (const ResultItem& item : items) {
        if (item.type == kCanDataFrameItem || item.type == kCanRemoteFrameItem) frames.emplace_back();
        if (item.type >= kCanActiveErrorItem) ++*errors;
        if (frames.empty() || !IsCanFieldItem(item.type)) continue;
        ReadFrame& f = frames.back();
        if (item.type == kCanIdItem) f.id = item.value;
        if (item.type == kCanIdExtensionItem) f.extension = item.value;
        if (item.type == kCanDlcItem) f.dlc = item.value;
        if (item.type == kCanDataItem) f.data.push_back(item.value);
        if (item.type == kCanCrcItem) f.crc = item.value;
        if (item.type == kCanAckItem) f.ack = item.value;
    }
    return frames;
}

// The generator's line for `text` with the options given (the decoder's settings from it),
// decoded: the data and remote frames read, and the error and overload frames counted.
std::vector<ReadFrame> DecodeGenerated(const char* text,
                                       const std::vector<std::pair<const char*, const char*>>& options, int* errors)
{
    GeneratorArguments arguments;
    for (const auto& [name, value] : options)
        arguments.Set(name, value);
    GeneratedSignal signal;
    std::string why;
    EXPECT_TRUE(FindSignalGenerator("can")->make(text, arguments, &signal, &why)) << why;
    PlugCapture capture(std::move(signal.capture), 1);
    CCanPlug plug;
    CString refused;
    for (const auto& [field, value] : signal.settings)
        EXPECT_TRUE(CCanSettings::Fields().SetFromText(field.c_str(), value.c_str(), &plug.GetSettings(), &refused));
    PlugRowList rows{};
    EXPECT_TRUE(capture.Analyze(plug, rows));
    return ReadFrames(plug.Decoder().frames, errors);
}

// The frames sent, `repeat` times over, each read with what was sent, its sender's CRC and the
// ACK slot its receivers drove dominant.
void ExpectFramesSent(const std::vector<ReadFrame>& read, const std::vector<CanFrameSpec>& sent, size_t repeat,
                      const std::string& label)
{
    ASSERT_EQ(read.size(), sent.size() * repeat) << label;
    for (size_t i = 0; i < read.size(); ++i) {
        const CanFrameSpec& s = sent[i % sent.size()];
        const ReadFrame& r = read[i];
        EXPECT_EQ(r.id, static_cast<int>(s.extended ? s.id >> 18 : s.id)) << label << ", frame " << i;
        EXPECT_EQ(r.extension, static_cast<int>(s.extended ? s.id & 0x3FFFF : 0)) << label << ", frame " << i;
        EXPECT_EQ(r.dlc, s.dlc >= 0 ? s.dlc : static_cast<int>(s.data.size())) << label << ", frame " << i;
        EXPECT_EQ(r.data, std::vector<int>(s.data.begin(), s.data.end())) << label << ", frame " << i;
        EXPECT_EQ(r.crc, static_cast<int>(SentCrc(s))) << label << ", frame " << i;
        EXPECT_EQ(r.ack, 0) << label << ", frame " << i;
    }
}

const char* const kMixedFramesText = "123:1122,x1abcdef:a5,r7ef:3,000:00,7ff:ffffffff,x0:55aa";
const std::vector<CanFrameSpec> kMixedFrames = {
    {0x123, false, false, -1, {0x11, 0x22}},
    {0x1ABCDEF, true, false, -1, {0xA5}},
    {0x7EF, false, true, 3, {}},
    {0x000, false, false, -1, {0x00}},
    {0x7FF, false, false, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
    {0x0, true, false, -1, {0x55, 0xAA}},
};

// Frames back to back (the three-bit intermission between them) at two to four samples a bit,
// the sender's clock fast or slow against the nominal bit time and the first bit at several
// sampling phases: every frame is found with what was sent, its CRC the sender's.
TEST(CanDecode, BackToBackFramesAtTwoToFourSamplesABit)
{
    for (const char* samples : {"2", "3", "4"}) {
        for (const char* drift : {"-10000", "-5000", "-2000", "0", "2000", "5000", "10000"}) {
            for (const char* phase : {"0", "300", "700"}) {
                int errors = 0;
                const std::vector<ReadFrame> read = DecodeGenerated(kMixedFramesText,
                                                                    {{"bit-samples", samples},
                                                                     {"gap", "3"},
                                                                     {"repeat", "4"},
                                                                     {"can-drift", drift},
                                                                     {"can-phase", phase}},
                                                                    &errors);
                const std::string label =
                    std::string(samples) + " samples a bit, drift " + drift + " ppm, phase " + phase;
                EXPECT_EQ(errors, 0) << label;
                ExpectFramesSent(read, kMixedFrames, 4, label);
            }
        }
    }
}

// At two samples a bit on a line that rises to recessive later (or earlier) than it falls, as a
// real bus does, with the sender's clock fast or slow and the first bit at every phase of the
// sampling: the dominant runs of a frame come out one sample long and its recessive runs one
// short (or the other way round) wherever the phase lets them, so one frame holds half-way runs
// that need rounding down and others that need rounding up, and counts to the next fall that
// the drift moves. Every frame is found with what was sent and its sender's CRC, none as an
// error frame.
TEST(CanDecode, FramesOnALineRisingLateOrEarlyAtTwoSamplesABit)
{
    for (const char* skew : {"-400", "-200", "200", "400"}) {
        for (const char* drift : {"-10000", "-3000", "0", "3000", "10000"}) {
            for (int phase = 0; phase < 1000; phase += 50) {
                const std::string phaseText = std::to_string(phase);
                int errors = 0;
                const std::vector<ReadFrame> read = DecodeGenerated(kMixedFramesText,
                                                                    {{"bit-samples", "2"},
                                                                     {"gap", "3"},
                                                                     {"repeat", "4"},
                                                                     {"can-drift", drift},
                                                                     {"can-phase", phaseText.c_str()},
                                                                     {"can-skew", skew}},
                                                                    &errors);
                const std::string label =
                    std::string("rise ") + skew + "/1000 sample late, drift " + drift + " ppm, phase " + phaseText;
                EXPECT_EQ(errors, 0) << label;
                ExpectFramesSent(read, kMixedFrames, 4, label);
            }
        }
    }
}

}  // namespace
