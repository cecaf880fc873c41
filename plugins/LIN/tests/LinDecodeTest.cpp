// The LIN decoder on frames built bit by bit: what a frame shows, the break's limits, how idle
// time ends a frame.
#include <gtest/gtest.h>

#include "LinFixture.h"
#include "platform/core/Trace.h"

namespace {

using Items = std::vector<std::string>;

// Break; START, SyncField, STOP; START, ID, Check (parity), STOP; then DATA bytes, the last one
// as Check.
Items FrameItems(int pid, const std::vector<int>& bytes)
{
    Items items = {
        "1:0", "6:0", "2:85", "7:0", "6:0", "3:" + std::to_string(pid & 0x3F), "5:" + std::to_string(pid >> 6), "7:0"};
    for (size_t i = 0; i < bytes.size(); ++i) {
        items.push_back("6:0");
        items.push_back((i + 1 == bytes.size() ? "5:" : "4:") + std::to_string(bytes[i]));
        items.push_back("7:0");
    }
    return items;
}

TEST(LinDecode, FrameWithTwoDataBytesAndChecksum)
{
    LinRun run(LinLevels().High(20).Frame(0xC1, {0x12, 0x34, 0xB8}).High(20));
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Items(), FrameItems(0xC1, {0x12, 0x34, 0xB8}));
    EXPECT_EQ(run.rows.Count, 1);
    EXPECT_STREQ(run.rows.Rows[0].Name, "LIN");
    // The identifier's six bits, then its two parity bits.
    const ResultTimeline& items = run.plug.Decoder().items;
    for (const ResultItem& item : items) {
        if (item.type == kLinIdItem) {
            EXPECT_EQ(item.end - item.start, 6 * kLinBit);
        }
    }
    // A single response byte, cut by the next break, is the checksum only.
    LinRun single(LinLevels().High(20).Frame(0x3C, {0x77}).Frame(0x42, {1, 2}).High(20));
    ASSERT_TRUE(single.Analyze());
    Items expected = FrameItems(0x3C, {0x77});
    const Items next = FrameItems(0x42, {1, 2});
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(single.Items(), expected);
}

// A break is at least 12 low bits followed by 1 to 7 high bits.
TEST(LinDecode, BreakLimits)
{
    struct Case {
        int low, delimiter;
        bool frame;
    };
    // Breaks of 33 bits and more are longer than the bit layer's table of short runs.
    for (const Case c :
         {Case{11, 1, false}, Case{12, 1, true}, Case{13, 7, true}, Case{13, 8, false}, Case{31, 2, true},
          Case{32, 1, true}, Case{33, 1, true}, Case{40, 7, true}, Case{200, 3, true}, Case{200, 8, false}}) {
        LinRun run(
            LinLevels().High(20).Low(c.low).High(c.delimiter).Byte(0x55).Byte(0xC1).Byte(0x11).Byte(0x22).High(20));
        run.Analyze();
        EXPECT_EQ(!run.Items().empty(), c.frame) << c.low << " low, " << c.delimiter << " high";
    }
}

// Spaces between the bytes and before the response stay in the frame while the frame keeps within
// 1.4 times its nominal time (34 bits of header, 10 a response byte; here 74 bits, so 103.6).
TEST(LinDecode, SpacesWithinTheFrameTimeKeepTheFrameWhole)
{
    for (const int byteSpace : {0, 1, 6, 10}) {
        for (int responseSpace = 1; responseSpace <= 8; ++responseSpace) {
            LinLevels levels;
            levels.High(20).Low(13).High(1).Byte(0x55, 2).Byte(0xC1, 1 + responseSpace);
            levels.Byte(0x11, 1 + byteSpace).Byte(0x22, 2).Byte(0x33, 2).Byte(0x99).High(20);
            LinRun run(levels);
            ASSERT_TRUE(run.Analyze());
            EXPECT_EQ(run.Items(), FrameItems(0xC1, {0x11, 0x22, 0x33, 0x99}))
                << byteSpace << " bits between bytes, response space " << responseSpace;
        }
    }
}

// The checksum a LIN 2 node sends: the inverted sum with carry of the protected identifier and the
// data bytes, worked out here apart from the generator.
int EnhancedChecksum(int pid, const std::vector<int>& data)
{
    int sum = pid;
    for (const int b : data) {
        sum += b;
        if (sum > 0xFF) sum -= 0xFF;
    }
    return ~sum & 0xFF;
}

// Eight data bytes and their checksum with 0 to 10 idle bits after every byte from the sync on: 124
// bits nominal, 173.6 at most, so from 5 idle bits on the frame takes longer than its time. Every
// byte stays in the frame and the checksum is its last, whether the next break or idle up to the
// capture's end follows; a frame beyond its time is traced.
TEST(LinDecode, EightDataBytesWithIdleBetweenThemStayWhole)
{
    const int pid = 0xC1;
    const std::vector<int> data{0x00, 0x11, 0x7F, 0x80, 0xAA, 0x55, 0xFE, 0x01};
    std::vector<int> response = data;
    response.push_back(EnhancedChecksum(pid, data));
    for (int idle = 0; idle <= 10; ++idle) {
        for (const bool breakAfter : {true, false}) {
            LinLevels levels;
            levels.High(20).Low(13).High(1).Byte(0x55, 1 + idle).Byte(pid, 1 + idle);
            for (const int b : response)
                levels.Byte(b, 1 + idle);
            Items expected = FrameItems(pid, response);
            if (breakAfter) {
                levels.Frame(0x42, {1, 2});
                const Items next = FrameItems(0x42, {1, 2});
                expected.insert(expected.end(), next.begin(), next.end());
            }
            levels.High(20);
            std::vector<std::string> traced;
            vyn::SetTraceSinkForTesting([&traced](const char* line) {
                if (std::string(line).find(" lin: the frame at sample 210 ") != std::string::npos)
                    traced.emplace_back(line);
            });
            LinRun run(levels);
            ASSERT_TRUE(run.Analyze());
            vyn::SetTraceSinkForTesting({});
            EXPECT_EQ(run.Items(), expected) << idle << " idle bits, " << (breakAfter ? "a break" : "idle") << " after";
            EXPECT_EQ(traced.size(), idle >= 5 ? 1u : 0u) << idle << " idle bits";
        }
    }
}

// A frame longer than its bytes allow is still shown whole, up to its last byte, and the trace
// says so; idle that outlasts the longest frame ends a frame, and a header without response is
// not shown while the frame after it is.
TEST(LinDecode, FramesBeyondTheirTimeAndHeadersWithoutResponse)
{
    std::vector<std::string> traced;
    vyn::SetTraceSinkForTesting([&traced](const char* line) {
        if (std::string(line).find(" lin: ") != std::string::npos) traced.emplace_back(line);
    });
    // One response byte: 44 bits nominal, 61.6 at most; a response space of 30 bits makes 75.
    LinRun late(LinLevels().High(20).Low(13).High(1).Byte(0x55, 2).Byte(0xC1, 31).Byte(0x3E).High(20));
    ASSERT_TRUE(late.Analyze());
    vyn::SetTraceSinkForTesting({});
    EXPECT_EQ(late.Items(), FrameItems(0xC1, {0x3E}));
    // The break starts after 21 high bits; the checksum's stop bit ends 75 bits later.
    LONGLONG lastEnd = 0;
    for (const ResultItem& item : late.plug.Decoder().items)
        if (item.type != kIdleItemType) lastEnd = item.end;
    EXPECT_EQ(lastEnd, 96 * kLinBit);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_NE(traced[0].find("lin: the frame at sample 210 takes 75.0 bit times, more than the 61.6"),
              std::string::npos)
        << traced[0];

    // A lone response byte with the line idle after it to the capture's end.
    LinRun lone(LinLevels().High(20).Frame(0xC1, {0x3E}).High(200));
    ASSERT_TRUE(lone.Analyze());
    EXPECT_EQ(lone.Items(), FrameItems(0xC1, {0x3E}));

    // A glitch (under half a bit low) in a space starts no byte: the frame goes on with the byte
    // after it, or ends where the idle goes on.
    LinLevels glitched;
    glitched.High(20).Frame(0xC1, {0x11}).Byte(0x22, 10).Byte(0x3E).High(40);
    LinRun noise(glitched.Build(760, 3));
    ASSERT_TRUE(noise.Analyze());
    EXPECT_EQ(noise.Items(), FrameItems(0xC1, {0x11, 0x22, 0x3E}));
    LinRun idleNoise(glitched.Build(1200, 3));
    ASSERT_TRUE(idleNoise.Analyze());
    EXPECT_EQ(idleNoise.Items(), FrameItems(0xC1, {0x11, 0x22, 0x3E}));

    // A byte after a silence longer than the longest frame's time (173.6 bits) is no part of it;
    // one after a shorter silence is, however late it comes.
    LinRun apart(LinLevels().High(20).Frame(0xC1, {0x11}).Byte(0x22, 176).Byte(0x33).High(20));
    ASSERT_TRUE(apart.Analyze());
    EXPECT_EQ(apart.Items(), FrameItems(0xC1, {0x11, 0x22}));
    LinRun late2(LinLevels().High(20).Frame(0xC1, {0x11}).Byte(0x22, 160).Byte(0x33).High(20));
    ASSERT_TRUE(late2.Analyze());
    EXPECT_EQ(late2.Items(), FrameItems(0xC1, {0x11, 0x22, 0x33}));

    LinRun header(LinLevels().High(20).Low(13).High(1).Byte(0x55).Byte(0xC1).High(20).Frame(0x42, {1, 2}).High(20));
    ASSERT_TRUE(header.Analyze());
    EXPECT_EQ(header.Items(), FrameItems(0x42, {1, 2}));
    // The same with the next break right after the header.
    LinRun close(LinLevels().High(20).Low(13).High(1).Byte(0x55).Byte(0xC1).Frame(0x42, {1, 2}).High(20));
    ASSERT_TRUE(close.Analyze());
    EXPECT_EQ(close.Items(), FrameItems(0x42, {1, 2}));
}

// Signals around a byte's edges, each with the frames it shows: glitches (under half a bit) and
// half-bit pulses before a break, in a byte's data and at its stop bit, a byte cut by the capture's
// end, low where a stop bit or a start bit is due, and a checksum that does not match (shown as
// received). A good frame follows each, which the decoder must still find.
TEST(LinDecode, BytesAtTheirEdges)
{
    struct Case {
        const char* what;
        LinLevels levels;
        LONGLONG glitchAt = -1, glitchSamples = 0;
        Items items;
    };
    const Items good = FrameItems(0x42, {1, 2});
    auto then = [&good](Items first) {
        first.insert(first.end(), good.begin(), good.end());
        return first;
    };
    // Idle 21 bits, break 13, delimiter 1: the first response byte's start bit begins at bit 55
    // (sample 550), its stop bit at 64, the second byte's start bit at 65.
    const auto frame = [](const std::vector<int>& bytes) { return LinLevels().High(20).Frame(0xC1, bytes); };
    const Case cases[] = {
        {"a half-bit pulse in the idle before the break", frame({0x11, 0x22}).Frame(0x42, {1, 2}).High(20), 100, 5,
         then(FrameItems(0xC1, {0x11, 0x22}))},
        {"a high glitch in a low data run, leaving 3.5 bits before it",
         frame({0x00, 0x22}).Frame(0x42, {1, 2}).High(20), 585, 3, then(FrameItems(0xC1, {0x00, 0x22}))},
        {"a glitch in a high data run", frame({0xFF, 0x22}).Frame(0x42, {1, 2}).High(20), 592, 3,
         then(FrameItems(0xC1, {0xFF, 0x22}))},
        {"a glitch in the stop bit", frame({0x7F, 0x22}).Frame(0x42, {1, 2}).High(20), 642, 3,
         then(FrameItems(0xC1, {0x7F, 0x22}))},
        {"a short low where the stop bit is due, passed over",
         frame({0x11}).Low(1).High(8).Low(2).High(1).Byte(0x22).Frame(0x42, {1, 2}).High(20), -1, 0,
         then(FrameItems(0xC1, {0x11, 0xFF, 0x22}))},
        {"low where the stop bit is due ends the response",
         frame({0x11, 0x22}).Low(1).High(1).Low(9).High(20).Frame(0x42, {1, 2}).High(20), -1, 0,
         then(FrameItems(0xC1, {0x11, 0x22}))},
        {"low too long for a start bit and too short for a break ends the response",
         frame({0x11, 0x22}).Low(10).High(20).Frame(0x42, {1, 2}).High(20), -1, 0,
         then(FrameItems(0xC1, {0x11, 0x22}))},
        {"a checksum that does not match", frame({0x11, 0x22, 0x00}).Frame(0x42, {1, 2}).High(20), -1, 0,
         then(FrameItems(0xC1, {0x11, 0x22, 0x00}))},
        {"more bytes than eight data bytes and a checksum: the frame ends after them",
         frame({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).Frame(0x42, {1, 2}).High(20), -1, 0,
         then(FrameItems(0xC1, {1, 2, 3, 4, 5, 6, 7, 8, 9}))},
        {"the capture's end inside a byte's data bits", frame({0x11, 0x22}).Low(1).High(3), -1, 0,
         FrameItems(0xC1, {0x11, 0x22})},
        {"the capture's end where the stop bit is due", frame({0x11, 0x22}).Low(1).High(7).Low(1), -1, 0,
         FrameItems(0xC1, {0x11, 0x22})},
        {"the capture's end right after a stop bit", frame({0x11, 0x22}), -1, 0, FrameItems(0xC1, {0x11, 0x22})},
        {"the capture's end inside the header",
         LinLevels().High(20).Low(13).High(1).Byte(0x55).Low(1).High(4),
         -1,
         0,
         {}},
    };
    for (const Case& c : cases) {
        LinRun run(c.glitchAt < 0 ? c.levels.Build() : c.levels.Build(c.glitchAt, c.glitchSamples));
        run.Analyze();
        EXPECT_EQ(run.Items(), c.items) << c.what;
    }
}

// A pulse shorter than half a bit dropped at the start of a start bit: the byte still begins where
// the line fell, its data where the start bit's time ends.
TEST(LinDecode, PulseDroppedInAStartBitLeavesTheByteWhereTheLineFell)
{
    // The first response byte's start bit runs from sample 550 to 560 (see BytesAtTheirEdges).
    struct Case {
        LONGLONG glitchAt, glitchSamples;
    };
    for (const Case c : {Case{551, 3}, Case{551, 2}}) {
        LinRun run(LinLevels().High(20).Frame(0xC1, {0x11, 0x22}).High(20).Build(c.glitchAt, c.glitchSamples));
        ASSERT_TRUE(run.Analyze());
        EXPECT_EQ(run.Items(), FrameItems(0xC1, {0x11, 0x22})) << c.glitchAt;
        std::vector<std::pair<LONGLONG, LONGLONG>> startBits;
        for (const ResultItem& item : run.plug.Decoder().items)
            if (item.type == kLinStartItem) startBits.emplace_back(item.start, item.end);
        ASSERT_EQ(startBits.size(), 4u);
        EXPECT_EQ(startBits[2], std::make_pair(LONGLONG{550}, LONGLONG{560})) << c.glitchAt;
    }
}

// Back to back frames: the break that cut the last response starts the next frame.
TEST(LinDecode, BreakRightAfterAResponse)
{
    LinRun run(LinLevels().High(20).Frame(0xC1, {0x11, 0x22}).Frame(0x42, {0x33, 0x44}).High(20));
    ASSERT_TRUE(run.Analyze());
    Items expected = FrameItems(0xC1, {0x11, 0x22});
    const Items second = FrameItems(0x42, {0x33, 0x44});
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(run.Items(), expected);
}

TEST(LinDecode, RateOfZeroIsRefusedWithTheReason)
{
    LinRun run(LinLevels().High(20).Frame(0xC1, {0x11, 0x22}).High(20));
    run.plug.GetSettings().baudRate = 0;
    EXPECT_FALSE(run.capture.Analyze(run.plug, run.rows));
    EXPECT_TRUE(run.plug.Decoder().items.IsEmpty());
    EXPECT_STREQ(LinSettingsProblem(run.plug.GetSettings(), kPlugLanguageEnglish),
                 "A baud rate of 0 gives no bit time: it must be above 0.");
}

}  // namespace
