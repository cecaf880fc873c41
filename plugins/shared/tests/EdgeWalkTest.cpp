// The edge walk against the bus reader it stands in for: the same answers, positions and levels
// along any mix of steps and looks ahead, also when the caller moves the position itself (on or
// back, near or far), over many batches of kept changes and at the capture end.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "EdgeCapture.h"
#include "EdgeWalk.h"
#include "ForwardingSource.h"

namespace {

// Readers of a 36-channel capture: a clock on bus 0, data on bus 1, a line of the second group of
// 32 channels on bus 33, and bus 34 made of the channels `pairChannels`.
struct FourLines {
    FourLines(CEdgeCapture& capture, std::initializer_list<int> pairChannels)
    {
        buses[34].Mask.reset();
        for (int channel : pairChannels)
            buses[34].Mask.set(channel);
        info.Buses = &buses;
        context = DecodeContext::From(&info, &capture.Source());
        clock.busIndex = 0, data.busIndex = 1, far.busIndex = 33, pair.busIndex = 34;
    }
    FourLines(const FourLines&) = delete;
    FourLines& operator=(const FourLines&) = delete;
    bool Load()
    {
        return clock.LoadBus(context) && data.LoadBus(context) && far.LoadBus(context) && pair.LoadBus(context);
    }

    PlugBusArray buses = OneBusPerChannel(36);
    PlugCaptureInfo info;
    DecodeContext context;
    CBusReader clock, data, far, pair;
};

TEST(EdgeWalk, AnswersAsTheBusReaderDoes)
{
    // A clock on channel 0, data on channel 1 and on channel 33 (in the second group of 32), and
    // a two-channel bus on 34 and 35; long enough for many batches of changes.
    constexpr LONGLONG kEnd = 60000;
    std::mt19937 random(11);
    CSignalBuilder signals(36);
    for (int channel : {0, 1, 33, 34, 35})
        for (LONGLONG position = 0; position < kEnd; position += 1 + random() % 9)
            signals.Set(channel, position, random() % 2 != 0);
    const std::unique_ptr<CEdgeCapture> capture = signals.Build(kEnd);
    FourLines lines(*capture, {34, 35});
    ASSERT_TRUE(lines.Load());
    const DecodeContext& context = lines.context;
    const CBusReader &clock = lines.clock, &data = lines.data, &far = lines.far, &pair = lines.pair;

    // The clock alone, and the clock with lines kept beside it (read between its edges): in the
    // clock's group of 32 channels (the walk keeps that word of the samples) and across two.
    struct Case {
        const char* name;
        std::initializer_list<const CBusReader*> alongside;
    };
    for (const Case& c :
         {Case{"clock alone", {}}, Case{"with data", {&data}}, Case{"with data and the pair", {&data, &pair}}}) {
        SCOPED_TRACE(c.name);
        CEdgeWalk walk(clock, context, c.alongside);
        LONGLONG expected = 0, position = 0;
        int ends = 0;
        for (int step = 0; step < 60000; ++step) {
            const int operation = static_cast<int>(random() % 110);
            BOOL want = TRUE, got = TRUE;
            if (operation % 11 == 10) {
                // A look ahead on a line beside the clock leaves the walk where it stands.
                const CBusReader* line = std::array{&data, &pair, &far, &clock}[random() % 4];
                LONGLONG ahead = position, expectedAhead = expected;
                int value = -1, expectedValue = -1;
                const BOOL peeked = walk.PeekNextOf(*line, &ahead, &value);
                ASSERT_EQ(peeked, line->NextValue(&expectedAhead, &expectedValue)) << "step " << step;
                ASSERT_EQ(ahead, expectedAhead) << "step " << step;
                if (peeked) {
                    ASSERT_EQ(value, expectedValue) << "step " << step;
                }
            }
            switch (operation % 11) {
            case 0: want = clock.Next(&expected), got = walk.Next(&position); break;
            case 1: want = clock.SeekLow(&expected), got = walk.SeekLow(&position); break;
            case 2: want = clock.SeekHigh(&expected), got = walk.SeekHigh(&position); break;
            case 3: want = clock.NextHighEdge(&expected), got = walk.NextHighEdge(&position); break;
            case 4: want = clock.NextLowEdge(&expected), got = walk.NextLowEdge(&position); break;
            case 5: want = data.Next(&expected), got = walk.NextOf(data, &position); break;
            case 6: want = pair.Next(&expected), got = walk.NextOf(pair, &position); break;
            case 7: want = far.Next(&expected), got = walk.NextOf(far, &position); break;
            default:
                // The caller moves on (or back) by itself: mostly a little, now and then anywhere.
                if (operation < 107) {
                    expected = position =
                        std::clamp<LONGLONG>(position + static_cast<LONGLONG>(random() % 41) - 12, 0, kEnd - 1);
                } else {
                    expected = position = static_cast<LONGLONG>(random() % kEnd);
                }
                break;
            }
            ASSERT_EQ(got, want) << "step " << step << ", operation " << operation;
            ASSERT_EQ(position, expected) << "step " << step << ", operation " << operation;
            for (const CBusReader* line : {&clock, &data, &far, &pair}) {
                ASSERT_EQ(walk.ValueAt(*line, position), line->ValueAt(expected))
                    << "step " << step << " at " << position << " line " << line->busIndex << " op " << operation;
                // Between the edges too, as a decoder sampling in mid-period asks.
                const LONGLONG between = std::min(position + static_cast<LONGLONG>(random() % 4), kEnd - 1);
                ASSERT_EQ(walk.ValueAt(*line, between), line->ValueAt(between)) << "step " << step;
            }
            if (!want) {
                ++ends;
                expected = position = static_cast<LONGLONG>(random() % kEnd);  // on from somewhere else
            }
        }
        EXPECT_GT(ends, 0);  // the capture end was reached, and the walk went on after it
    }
}

// Counts the changes a reader takes from the capture in batches.
class CBatchCounter final : public CForwardingSource {
public:
    using CForwardingSource::CForwardingSource;
    int NextChanges(LONGLONG* position, const ChannelMask& mask, LONGLONG* positions, ChannelMask* samples,
                    int count) override
    {
        const int found = CForwardingSource::NextChanges(position, mask, positions, samples, count);
        taken += found;
        return found;
    }
    LONGLONG taken = 0;
};

TEST(EdgeWalk, ALineThatStaysPutWhileTheClockRunsIsFoundWithoutTakingTheClockBetween)
{
    // A clock changing at every sample and a frame line changing only now and then, as a word
    // select or a command line that idles while the clock runs on: the walk looks for the frame
    // line's next change from near and from far, and leaves the clock's changes between to the
    // capture (keeping them all held the whole capture's clock in memory).
    constexpr LONGLONG kEnd = 400000;
    CSignalBuilder signals(2);
    for (LONGLONG position = 1; position < kEnd; ++position)
        signals.Set(0, position, position % 2 != 0);
    const std::vector<LONGLONG> frameChanges{40, 100, 150000, 150020, 300000};
    for (size_t i = 0; i < frameChanges.size(); ++i)
        signals.Set(1, frameChanges[i], i % 2 == 0);
    const std::unique_ptr<CEdgeCapture> capture = signals.Build(kEnd);
    CBatchCounter counted(capture->Source());
    PlugBusArray buses = OneBusPerChannel(2);
    PlugCaptureInfo info;
    info.Buses = &buses;
    const DecodeContext context = DecodeContext::From(&info, &counted);
    CBusReader clock, frame;
    clock.busIndex = 0, frame.busIndex = 1;
    ASSERT_TRUE(clock.LoadBus(context) && frame.LoadBus(context));

    for (const bool peek : {false, true}) {
        SCOPED_TRACE(peek ? "looking ahead" : "stepping");
        counted.taken = 0;
        CEdgeWalk walk(clock, context, {&frame});
        LONGLONG position = 0, expected = 0;
        for (;;) {
            int value = -1, expectedValue = -1;
            LONGLONG ahead = position;
            const BOOL want = frame.NextValue(&expected, &expectedValue);
            const BOOL got = peek ? walk.PeekNextOf(frame, &ahead, &value) : walk.NextOf(frame, &ahead);
            ASSERT_EQ(got, want) << "from " << position;
            ASSERT_EQ(ahead, expected) << "from " << position;
            if (peek && got) {
                ASSERT_EQ(value, expectedValue);
            }
            if (!got) break;
            // The clock on from there, as a decoder reads the word the frame change began.
            if (peek) {
                // The walk stayed: it goes there now.
                ASSERT_TRUE(walk.NextOf(frame, &position));
                ASSERT_EQ(position, ahead);
            }
            position = ahead;
            for (int edge = 0; edge < 8; ++edge) {
                LONGLONG onClock = position;
                ASSERT_TRUE(walk.Next(&position));
                ASSERT_TRUE(clock.Next(&onClock));
                ASSERT_EQ(position, onClock);
            }
            expected = position;
        }
        EXPECT_LT(counted.taken, kEnd / 4);
    }
    // A look ahead from well past what the walk keeps.
    CEdgeWalk walk(clock, context, {&frame});
    LONGLONG position = 0;
    ASSERT_TRUE(walk.Next(&position));
    position = 200000;
    int value = -1;
    ASSERT_TRUE(walk.PeekNextOf(frame, &position, &value));
    EXPECT_EQ(position, 300000);
    EXPECT_EQ(value, 1);
}

// The bits of `line` at `clock`'s sampling edges, read edge by edge with the bus readers.
struct ShiftedBits {
    int count = 0;
    DWORD bits = 0;
    LONGLONG position = 0;
    bool ended = false;
};
ShiftedBits ShiftInStepByStep(const CBusReader& clock, const CBusReader& line, LONGLONG position, bool rising, int most,
                              LONGLONG before)
{
    ShiftedBits read{0, 0, position, false};
    while (read.count < most && read.position < before) {
        read.bits = (read.bits << 1) | static_cast<DWORD>(line.ValueAt(read.position) != 0);
        if (++read.count < most && !(rising ? clock.NextHighEdge(&read.position) : clock.NextLowEdge(&read.position))) {
            read.ended = true;
            break;
        }
    }
    return read;
}

TEST(EdgeWalk, ReadsBitsPeriodsAndEdgesAsTheBusReaderSteps)
{
    // A clock with lines that change between its edges (and sometimes with them), over many
    // batches; the clock is also taken as a two-channel bus (read edge by edge by the walk).
    constexpr LONGLONG kEnd = 40000;
    std::mt19937 random(5);
    CSignalBuilder signals(36);
    bool level = false;
    for (LONGLONG position = 0; position < kEnd; position += 2 + random() % 5)
        signals.Set(0, position, level = !level);
    for (int channel : {1, 2, 33})
        for (LONGLONG position = 0; position < kEnd; position += 1 + random() % 7)
            signals.Set(channel, position, random() % 2 != 0);
    const std::unique_ptr<CEdgeCapture> capture = signals.Build(kEnd);
    FourLines lines(*capture, {0, 2});
    ASSERT_TRUE(lines.Load());
    const DecodeContext& context = lines.context;
    const CBusReader &one = lines.clock, &data = lines.data, &far = lines.far, &pair = lines.pair;

    // The walk keeping the clock's changes alone (each one flips it, the lines read at them), or
    // with the data line's too (runs of kept changes where the clock stays put): in the clock's
    // group of 32 channels or (with the far line) two groups.
    struct Case {
        const char* name;
        const CBusReader* clock;
        std::initializer_list<const CBusReader*> alongside;
    };
    for (const Case& c :
         {Case{"one-channel clock alone", &one, {}}, Case{"one-channel clock, data kept", &one, {&data}},
          Case{"two-channel clock, data kept", &pair, {&data}},
          Case{"one-channel clock, data and the far line kept", &one, {&data, &far}}}) {
        SCOPED_TRACE(c.name);
        const CBusReader* clock = c.clock;
        CEdgeWalk walk(*clock, context, c.alongside);
        LONGLONG position = 0;
        for (int step = 0; step < 6000; ++step) {
            if (random() % 8 == 0) position = static_cast<LONGLONG>(random() % kEnd);  // now and then anywhere
            const CBusReader& line = random() % 3 == 0 ? far : data;
            const int kind = static_cast<int>(random() % 3);
            if (kind == 2) {
                // Sampling edges visited one after another, each line's level read at each, up to
                // a count: the edges and levels NextHighEdge / NextLowEdge and ValueAt give.
                const bool rising = random() % 2 == 0;
                const int most = 1 + static_cast<int>(random() % 300);
                const CEdgeWalk::KeptLine kept = walk.KeptLineOf(line), clockLine = walk.KeptLineOf(*clock);
                std::vector<std::array<LONGLONG, 3>> visited;
                LONGLONG at = position;
                const BOOL stopped = walk.ForEachEdge(&at, rising, [&](LONGLONG edge, const CEdgeWalk::Levels& levels) {
                    visited.push_back({edge, levels(kept), levels(clockLine)});
                    // A direct line read without the test reads the same.
                    if (kept.direct) {
                        EXPECT_EQ(levels.InWord(kept), levels(kept)) << "step " << step;
                    }
                    return static_cast<int>(visited.size()) < most;
                });
                LONGLONG expected = position;
                BOOL expectedStopped = TRUE;
                for (const auto& [edge, level, clockLevel] : visited) {
                    ASSERT_TRUE(rising ? clock->NextHighEdge(&expected) : clock->NextLowEdge(&expected))
                        << "step " << step;
                    ASSERT_EQ(edge, expected) << "step " << step;
                    ASSERT_EQ(level, line.ValueAt(expected)) << "step " << step;
                    ASSERT_EQ(clockLevel, clock->ValueAt(expected)) << "step " << step;
                }
                if (static_cast<int>(visited.size()) < most) {
                    expectedStopped = rising ? clock->NextHighEdge(&expected) : clock->NextLowEdge(&expected);
                    ASSERT_FALSE(expectedStopped) << "step " << step;
                }
                ASSERT_EQ(stopped, expectedStopped) << "step " << step;
                ASSERT_EQ(at, expected) << "step " << step;
                // The walk stands at the last edge visited: a step from there goes on as the reader's.
                if (stopped) {
                    ASSERT_EQ(walk.ValueAt(line, at), line.ValueAt(at)) << "step " << step;
                }
                position = stopped ? at : 0;
            } else if (kind == 0) {
                const bool rising = random() % 2 == 0;
                const int most = 1 + static_cast<int>(random() % 40);
                const LONGLONG before = random() % 4 == 0 ? kEnd : position + static_cast<LONGLONG>(random() % 200);
                const ShiftedBits want = ShiftInStepByStep(*clock, line, position, rising, most, before);
                ShiftedBits got{0, 0, position, false};
                got.count = walk.ShiftIn(&got.position, line, rising, most, before, &got.bits, &got.ended);
                ASSERT_EQ(got.count, want.count) << "step " << step;
                ASSERT_EQ(got.bits, want.bits) << "step " << step;
                ASSERT_EQ(got.position, want.position) << "step " << step;
                ASSERT_EQ(got.ended, want.ended) << "step " << step;
                position = got.ended ? 0 : got.position;
            } else {
                // Periods of the clock, each between its next two changes, the line read in the middle.
                const int count = 1 + static_cast<int>(random() % 70);
                const LONGLONG longest = random() % 3 == 0 ? kEnd : 6 + static_cast<LONGLONG>(random() % 10);
                std::vector<CEdgeWalk::Period> periods(static_cast<size_t>(count));
                LONGLONG at = position;
                bool ended = false;
                const int read = walk.SamplePeriods(&at, data, count, longest, periods.data(), &ended);
                LONGLONG expected = position;
                int expectedRead = 0;
                bool expectedEnded = false;
                for (; expectedRead < count; ++expectedRead) {
                    const LONGLONG from = expected;
                    LONGLONG start = 0;
                    if (!clock->Next(&expected) || (start = expected, !clock->Next(&expected))) {
                        expectedEnded = true;
                        break;
                    }
                    if (expected - from > longest) break;
                    const auto& period = periods[static_cast<size_t>(expectedRead)];
                    ASSERT_EQ(period.start, start) << "step " << step << " period " << expectedRead;
                    ASSERT_EQ(period.end, expected) << "step " << step << " period " << expectedRead;
                    ASSERT_EQ(period.value, data.ValueAt((start + expected) / 2)) << "step " << step;
                }
                ASSERT_EQ(read, expectedRead) << "step " << step;
                ASSERT_EQ(ended, expectedEnded) << "step " << step;
                ASSERT_EQ(at, expected) << "step " << step;
                position = ended ? 0 : at;
            }
        }
    }
}

}  // namespace
