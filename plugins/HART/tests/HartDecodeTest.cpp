// The HART decoder on characters built by the protocol's rules: frame kinds and fields, the cases
// that are no frame, idle time between characters and at the start of the capture.
#include <gtest/gtest.h>

#include "HartFixture.h"

namespace {

using Items = std::vector<std::string>;

// The fields a frame of these bytes shows (written from the frame layout, not from the decoder).
Items ExpectedFields(const std::vector<int>& frame)
{
    size_t i = 0;
    while (frame[i] == 0xFF)
        ++i;
    const int delimiter = frame[i++];
    Items items = {"1:0", "2:" + std::to_string(delimiter)};
    const size_t address = (delimiter & 0x80) ? 5 : 1;
    for (size_t k = 0; k < address; ++k)
        items.push_back("3:" + std::to_string(frame[i++]));
    items.push_back("4:" + std::to_string(frame[i++]));
    int count = frame[i++];
    items.push_back("5:" + std::to_string(count));
    if ((delimiter & 0x0F) == 6) {
        items.push_back("6:" + std::to_string(frame[i++]));
        items.push_back("6:" + std::to_string(frame[i++]));
        count -= 2;
    }
    for (int k = 0; k < count; ++k)
        items.push_back("7:" + std::to_string(frame[i++]));
    items.push_back("8:" + std::to_string(frame[i]));
    return items;
}

TEST(HartDecode, FrameKindsAndTheirFields)
{
    struct Case {
        const char* name;
        std::vector<int> frame;
        const char* kind;
    };
    const Case cases[] = {
        {"short STX, no data", HartFrame(0x02, {0x80}, 0x01, {}), "1:0"},
        {"long ACK with status", HartFrame(0x86, {0xA6, 0x12, 0x34, 0x56, 0x78}, 0x03, {0x00, 0x40}), "2:0"},
        {"long ACK with data", HartFrame(0x86, {0xA6, 0x12, 0x34, 0x56, 0x78}, 0x03, {0, 0, 0x11, 0x22}), "2:0"},
        {"short burst", HartFrame(0x01, {0xC0}, 0x02, {0xAA, 0xBB}), "3:0"},
        {"long burst: every byte after the count is data", HartFrame(0x81, {0x40, 1, 2, 3, 4}, 9, {0, 0}), "3:0"},
    };
    for (const Case& c : cases) {
        HartRun run(HartLevels().Idle(20).Chars(c.frame).Idle(20));
        ASSERT_TRUE(run.Analyze()) << c.name;
        EXPECT_EQ(run.Fields(), ExpectedFields(c.frame)) << c.name;
        EXPECT_EQ(run.Frames(), Items{c.kind}) << c.name;
    }
}

TEST(HartDecode, WhatIsNoFrame)
{
    struct Case {
        const char* name;
        std::vector<int> frame;
    };
    std::vector<int> badCheck = HartFrame(0x02, {0x80}, 0x01, {});
    badCheck.back() ^= 1;
    std::vector<int> longCount = HartFrame(0x82, {1, 2, 3, 4, 5}, 0x01, std::vector<int>(25, 7));
    const Case cases[] = {
        {"one preamble", HartFrame(0x02, {0x80}, 0x01, {}, 1)},
        {"burst without bit 6", HartFrame(0x01, {0x80}, 0x02, {})},
        {"request with bit 6", HartFrame(0x02, {0xC0}, 0x02, {})},
        {"wrong check byte", badCheck},
        {"more than 24 data bytes", longCount},
        {"answer counting fewer than the status bytes", HartFrame(0x06, {0x80}, 0x01, {})},
        {"unknown delimiter", HartFrame(0x03, {0x80}, 0x01, {})},
    };
    for (const Case& c : cases) {
        HartRun run(HartLevels().Idle(20).Chars(c.frame).Idle(20));
        run.Analyze();
        EXPECT_TRUE(run.Fields().empty()) << c.name;
    }
}

// Frames sent back to back form one burst: each is found after the one before, also after a frame
// that fails, and a frame cut off by the burst's end is none.
TEST(HartDecode, FramesOfOneBurst)
{
    const std::vector<int> request = HartFrame(0x02, {0x80}, 0x01, {0x11});
    const std::vector<int> answer = HartFrame(0x86, {0xA6, 0x12, 0x34, 0x56, 0x78}, 0x03, {0, 0x40, 0x22});
    std::vector<int> badCheck = request;
    badCheck.back() ^= 1;
    const std::vector<int> cutInAddress(answer.begin(), answer.begin() + 8);
    const std::vector<int> cutInData(answer.end() - 3, answer.end());
    auto joined = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> all;
        for (const std::vector<int>& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    auto fieldsOf = [](std::initializer_list<std::vector<int>> frames) {
        Items all;
        for (const std::vector<int>& frame : frames)
            for (const std::string& field : ExpectedFields(frame))
                all.push_back(field);
        return all;
    };
    struct Case {
        const char* name;
        std::vector<int> burst;
        Items fields;
        size_t frames;
    };
    const Case cases[] = {
        {"two frames", joined({request, answer}), fieldsOf({request, answer}), 2},
        {"a wrong check byte, then a frame", joined({badCheck, answer}), fieldsOf({answer}), 1},
        {"a frame, then one cut in its address", joined({request, cutInAddress}), fieldsOf({request}), 1},
        {"a frame, then one cut in its data", joined({answer, std::vector<int>(answer.begin(), answer.end() - 3)}),
         fieldsOf({answer}), 1},
        {"a cut frame's tail, then a frame", joined({cutInData, request}), fieldsOf({request}), 1},
    };
    for (const Case& c : cases) {
        HartRun run(HartLevels().Idle(20).Chars(c.burst).Idle(20));
        ASSERT_TRUE(run.Analyze()) << c.name;
        EXPECT_EQ(run.Fields(), c.fields) << c.name;
        EXPECT_EQ(run.Frames().size(), c.frames) << c.name;
    }
}

// Characters of one frame may have idle time between them up to one character time; a longer gap
// ends the frame. Idle time is never read as a character.
TEST(HartDecode, IdleBetweenCharacters)
{
    const std::vector<int> frame = HartFrame(0x02, {0x80}, 0x01, {0x11});
    HartRun spaced(HartLevels().Idle(20).Chars(frame, 5).Idle(20));
    ASSERT_TRUE(spaced.Analyze());
    EXPECT_EQ(spaced.Fields(), ExpectedFields(frame));
    // A gap of more than a character (11 bits) between command and byte count: no frame; the
    // frame sent after it decodes.
    HartLevels levels;
    levels.Idle(20);
    for (size_t i = 0; i < frame.size(); ++i)
        levels.Char(frame[i], i == 7 ? 12 : 0);
    levels.Idle(20).Chars(frame).Idle(20);
    HartRun split(levels);
    ASSERT_TRUE(split.Analyze());
    EXPECT_EQ(split.Fields(), ExpectedFields(frame));
    EXPECT_EQ(split.Frames().size(), 1u);
}

// Decoding starts after the first idle stretch of 11 bits: a capture starting inside traffic
// skips what comes before it.
TEST(HartDecode, StartsAfterTheFirstIdleStretch)
{
    const std::vector<int> frame = HartFrame(0x02, {0x80}, 0x01, {});
    HartLevels levels;
    levels.Chars({0x00, 0x12}).Idle(8).Chars(frame).Idle(11).Chars(frame).Idle(20);
    HartRun run(levels);
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Frames().size(), 1u);
    const HartLine& line = run.plug.Decoder().lines[0];
    EXPECT_EQ(std::vector<int>(line.characters.begin(), line.characters.end()), frame);
    // Parity, stop bit and 8 idle bits are too short a stretch; the stop bit and 11 are enough.
    EXPECT_EQ(line.frames.Last().start, (1 + 2 * 11 + 8 + 11 * static_cast<LONGLONG>(frame.size()) + 11) * kHartBit);
}

// Characters of other widths and either bit order, without parity: runs of equal bits go into
// the value together.
TEST(HartDecode, CharacterWidthsAndBitOrders)
{
    struct Case {
        int dataBits;
        int bitOrder;  // 0 least significant first
        std::vector<int> values;
    };
    const Case cases[] = {
        {5, 0, {0x00, 0x1F, 0x15, 0x18}},
        {7, 1, {0x7F, 0x01, 0x40, 0x33}},
        {12, 0, {0xABC, 0xF00, 0x00F, 0xFFF}},
        {16, 1, {0xF00F, 0x8001, 0x0FF0, 0xFFFF}},
    };
    for (const Case& c : cases) {
        std::vector<bool> levels(20, true);
        for (const int value : c.values) {
            levels.push_back(false);  // start bit
            for (int i = 0; i < c.dataBits; ++i) {
                const int bit = c.bitOrder == 0 ? i : c.dataBits - 1 - i;
                levels.push_back(((value >> bit) & 1) != 0);
            }
            levels.insert(levels.end(), {true, true});  // stop bit and one idle bit
        }
        levels.insert(levels.end(), 20, true);
        CSignalBuilder signal(1);
        PlugCapture capture(signal.Build(AddLineBits(signal, 0, levels, kHartBit, 0)), 1);
        CHartPlug plug;
        CHartSettings& s = plug.GetSettings();
        s.baudRate = 100000, s.txdUsed = 0, s.rxdBus = 0;
        s.dataBits = c.dataBits, s.bitOrder = c.bitOrder, s.parity = kHartParityNone;
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        const auto& read = plug.Decoder().lines[0].characters;
        EXPECT_EQ(std::vector<int>(read.begin(), read.end()), c.values)
            << c.dataBits << " data bits, order " << c.bitOrder;
    }
}

TEST(HartDecode, RateOfZeroIsRefused)
{
    HartRun run(HartLevels().Idle(20).Chars(HartFrame(0x02, {0x80}, 0x01, {})).Idle(20));
    run.plug.GetSettings().baudRate = 0;
    run.plug.GetSettings().txdUsed = 0;
    EXPECT_FALSE(run.capture.Analyze(run.plug, run.rows));
}

}  // namespace
