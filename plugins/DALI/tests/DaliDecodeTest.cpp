// The DALI decoder on generated lines: timing bands, forward, backward and short frames, the idle
// before a start bit, the start bit's halves and early edges.
#include <gtest/gtest.h>

#include "DaliFixture.h"

namespace {

using Strings = std::vector<std::string>;

TEST(DaliDecode, TheToleranceBandIsAFractionOfTheHalfBit)
{
    CDaliDecoder decoder;
    decoder.SetTiming(1e6, 0.1f);
    EXPECT_EQ(decoder.HalfBit(), kDaliHalf);
    for (const auto& [duration, result] : {std::pair{375, 0}, {457, 0}, {416, 0}, {374, -1}, {458, 1}})
        EXPECT_EQ(decoder.CompareDuration(duration, kDaliHalf), result) << duration;
    // The same band around a longer reference.
    EXPECT_EQ(decoder.CompareDuration(11 * kDaliHalf - 41, 11 * kDaliHalf), 0);
    EXPECT_EQ(decoder.CompareDuration(11 * kDaliHalf - 42, 11 * kDaliHalf), -1);
    decoder.SetTiming(1e6, 0.4f);  // the choice "0.4"
    EXPECT_EQ(decoder.CompareDuration(250, kDaliHalf), 0);
    EXPECT_EQ(decoder.CompareDuration(249, kDaliHalf), -1);
    EXPECT_EQ(decoder.CompareDuration(582, kDaliHalf), 0);
    EXPECT_EQ(decoder.CompareDuration(583, kDaliHalf), 1);
}

TEST(DaliDecode, ForwardBackwardAndShortFrames)
{
    struct Case {
        unsigned value;
        int bits;
        Strings frame;
    };
    const Case cases[] = {
        // Y 1, address 0x3F, S 0, command 0x90.
        {0xFE90, 16, {"9:0", "2:1", "3:1", "4:63", "5:0", "7:144", "8:0"}},
        // Y 0, address 0x05, S 1, two commands.
        {0x0BA55A, 24, {"9:0", "2:1", "3:0", "4:5", "5:1", "7:165", "7:90", "8:0"}},
        {0x5A, 8, {"9:0", "2:1", "6:90", "8:0"}},  // a backward frame's answer
        // Too short for a byte, or one bit over an answer: bits and the frame box only.
        {0x5, 4, {"9:0", "2:1", "8:0"}},
        {0x1A5, 9, {"9:0", "2:1", "8:0"}},
        // A forward frame whose last byte is cut short: no byte for its last bits.
        {0xFE93F, 20, {"9:0", "2:1", "3:1", "4:63", "5:0", "7:147", "8:0"}},
    };
    for (const Case& c : cases) {
        DaliRun run(DaliLine({{c.value, c.bits}}));
        ASSERT_TRUE(run.Analyze()) << c.bits;
        EXPECT_EQ(run.Frames(), c.frame) << std::hex << c.value;
        const Strings bits = run.Bits();
        ASSERT_EQ(bits.size(), static_cast<size_t>(c.bits) + 2);
        EXPECT_EQ(bits.front(), "2:1");
        EXPECT_EQ(bits.back(), "8:0");
        for (int i = 0; i < c.bits; ++i)
            EXPECT_EQ(bits[static_cast<size_t>(i) + 1], "1:" + std::to_string((c.value >> (c.bits - 1 - i)) & 1));
    }
    // The fields' spans: the address over bits 2 to 7, the stop two bit times from the last bit.
    DaliRun run(DaliLine({{0xFE90, 16}}));
    ASSERT_TRUE(run.Analyze());
    const ResultTimeline& f = run.plug.Decoder().frames;
    const LONGLONG start = kDaliIdle;
    EXPECT_EQ(f[0].start, start);  // the box from the start bit
    EXPECT_NEAR(static_cast<double>(f[3].start), start + 4 * 1e6 / 2400, 2);
    EXPECT_NEAR(static_cast<double>(f[3].end), start + 16 * 1e6 / 2400, 2);
    EXPECT_EQ(f[6].end - f[6].start, 4 * kDaliHalf);
    EXPECT_EQ(f[0].end, f[6].end);
}

TEST(DaliDecode, OnlyAnIdleOfMoreThanTwoBitsPrecedesAStartBit)
{
    for (const auto& [idle, found] : {std::pair{4 * kDaliHalf, 0u}, {4 * kDaliHalf + 1, 1u}}) {
        CSignalBuilder signal(1);
        signal.Set(0, 0, true);
        const LONGLONG end = AddDaliFrame(signal, 0, DaliBits(0x5A, 8), 1e6, idle);
        DaliRun run(signal.Build(end + kDaliIdle));
        run.Analyze();
        size_t frames = 0;
        for (const ResultItem& item : run.plug.Decoder().frames)
            frames += item.type == kDaliFrame ? 1 : 0;
        EXPECT_EQ(frames, found) << idle;
    }
}

TEST(DaliDecode, TheStartBitsLowHalfMayBeShortNotLong)
{
    // A backward frame of 0xFF after a start bit whose low half is given: every bit low then high.
    for (const auto& [low, accepted] : {std::pair{300, true}, {kDaliHalf, true}, {470, false}}) {
        std::vector<std::pair<bool, LONGLONG>> line{{true, kDaliIdle}, {false, low}};
        for (int bit = 0; bit < 9; ++bit) {
            line.push_back({true, kDaliHalf});
            if (bit < 8) line.push_back({false, kDaliHalf});
        }
        line.push_back({true, kDaliIdle});
        DaliRun run(DaliStretches(line));
        run.Analyze();
        EXPECT_EQ(run.Frames() == (Strings{"9:0", "2:1", "6:255", "8:0"}), accepted) << low;
    }
}

TEST(DaliDecode, ABitWhoseSecondHalfComesEarlyEndsAtThatEdge)
{
    // Start bit, then 1, a 0 whose low half lasts 250 samples, 0 and five 1s: a backward frame.
    std::vector<std::pair<bool, LONGLONG>> line{{true, kDaliIdle},  {false, kDaliHalf}, {true, kDaliHalf},
                                                {false, kDaliHalf}, {true, kDaliHalf},    // 1
                                                {true, kDaliHalf},  {false, 250},         // 0, early
                                                {true, kDaliHalf},  {false, kDaliHalf}};  // 0
    for (int bit = 0; bit < 5; ++bit)
        line.insert(line.end(), {{false, kDaliHalf}, {true, kDaliHalf}});
    // The stretches merge where levels repeat: join them into the line's own changes.
    std::vector<std::pair<bool, LONGLONG>> merged;
    for (const auto& s : line) {
        if (!merged.empty() && merged.back().first == s.first)
            merged.back().second += s.second;
        else
            merged.push_back(s);
    }
    merged.push_back({true, kDaliIdle});
    DaliRun run(DaliStretches(merged));
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Frames(), (Strings{"9:0", "2:1", "6:159", "8:0"}));  // 1001 1111
    const ResultTimeline& bits = run.plug.Decoder().bits;
    const LONGLONG secondBitStart = kDaliIdle + 4 * kDaliHalf;
    EXPECT_EQ(bits[2].start, secondBitStart);
    EXPECT_EQ(bits[2].end, secondBitStart + kDaliHalf + 250);  // at the early edge
    EXPECT_EQ(bits[3].start, bits[2].end);
}

TEST(DaliDecode, AFrameIdleUpToTheCaptureEndIsDecoded)
{
    // Idle to the end for more than the two stop bits; a frame cut by the end inside its bits is
    // not shown.
    DaliRun whole(DaliLine({{0xFE90, 16}}, 12 * kDaliHalf));
    ASSERT_TRUE(whole.Analyze());
    EXPECT_EQ(whole.Frames().size(), 7u);
    CSignalBuilder signal(1);
    signal.Set(0, 0, true);
    AddDaliFrame(signal, 0, DaliBits(0xFE90, 16), 1e6, kDaliIdle);
    DaliRun cut(signal.Build(kDaliIdle + 20 * kDaliHalf));
    EXPECT_FALSE(cut.Analyze());
    EXPECT_TRUE(cut.Frames().empty());
}

// An answer may start 7 to 22 half bits after the forward frame's stop condition: every pair
// from 7 half bits after the forward frame's last bit (before its stop bits are over) to 26 shows
// both frames, each with its own values.
TEST(DaliDecode, AnAnswerAfterItsSettlingTimeIsAFrameOfItsOwn)
{
    const Strings pair{"9:0", "2:1", "3:1", "4:63", "5:0", "7:144", "8:0", "9:0", "2:1", "6:90", "8:0"};
    for (int settle = 7; settle <= 26; ++settle) {
        CSignalBuilder signal(1);
        signal.Set(0, 0, true);
        const LONGLONG forwardEnd = AddDaliFrame(signal, 0, DaliBits(0xFE90, 16), 1e6, kDaliIdle);
        const LONGLONG answer = forwardEnd + static_cast<LONGLONG>(settle * 1e6 / 2400);
        const LONGLONG answerEnd = AddDaliFrame(signal, 0, DaliBits(0x5A, 8), 1e6, answer);
        DaliRun run(signal.Build(answerEnd + kDaliIdle));
        ASSERT_TRUE(run.Analyze()) << settle;
        EXPECT_EQ(run.Frames(), pair) << "answer " << settle << " half bits after the last bit";
        const ResultTimeline& frames = run.plug.Decoder().frames;
        ASSERT_EQ(frames.Size(), pair.size() + 1);  // an idle filler before the answer's box
        EXPECT_EQ(frames[8].start, answer) << settle;
        EXPECT_LE(frames[6].end, answer) << settle;  // the forward frame's stop before the answer
    }
}

}  // namespace
