// The edge walk against the bus reader it stands in for: the same answers, positions and levels
// along any mix of steps, also when the caller moves the position itself and at the capture end.
#include <gtest/gtest.h>

#include <random>

#include "EdgeCapture.h"
#include "EdgeWalk.h"
#include "framework/CaptureAccess.h"

namespace {

TEST(EdgeWalk, AnswersAsTheBusReaderDoes)
{
    // A clock on channel 0, data on channel 1 and on channel 33 (in the second group of 32).
    constexpr LONGLONG kEnd = 4000;
    std::mt19937 random(11);
    CSignalBuilder signals(34);
    for (int channel : {0, 1, 33})
        for (LONGLONG position = 0; position < kEnd; position += 1 + random() % 9)
            signals.Set(channel, position, random() % 2 != 0);
    const std::unique_ptr<CEdgeCapture> capture = signals.Build(kEnd);
    const PlugBusArray buses = OneBusPerChannel(34);
    PlugCaptureInfo info;
    info.Buses = &buses;
    StoreSampleSource(&capture->Source());
    const DecodeContext context = DecodeContext::From(&info, &capture->Source());
    CBusReader clock, data, far;
    clock.busIndex = 0, data.busIndex = 1, far.busIndex = 33;
    ASSERT_TRUE(clock.LoadBus(context) && data.LoadBus(context) && far.LoadBus(context));

    CEdgeWalk walk(clock, context);
    LONGLONG expected = 0, position = 0;
    int ends = 0;
    for (int step = 0; step < 20000; ++step) {
        const int operation = static_cast<int>(random() % 7);
        BOOL want = TRUE, got = TRUE;
        switch (operation) {
        case 0: want = clock.Next(&expected), got = walk.Next(&position); break;
        case 1: want = clock.SeekLow(&expected), got = walk.SeekLow(&position); break;
        case 2: want = clock.SeekHigh(&expected), got = walk.SeekHigh(&position); break;
        case 3: want = clock.NextHighEdge(&expected), got = walk.NextHighEdge(&position); break;
        case 4: want = clock.NextLowEdge(&expected), got = walk.NextLowEdge(&position); break;
        default:  // the caller moves on (or back) by itself
            expected = position = static_cast<LONGLONG>(random() % kEnd);
            break;
        }
        ASSERT_EQ(got, want) << "step " << step << ", operation " << operation;
        ASSERT_EQ(position, expected) << "step " << step << ", operation " << operation;
        ends += want ? 0 : 1;
        for (const CBusReader* line : {&clock, &data, &far})
            ASSERT_EQ(walk.ValueAt(*line, position), line->ValueAt(expected)) << "step " << step;
    }
    EXPECT_GT(ends, 0);  // the capture end was reached, and the walk went on after it
    StoreSampleSource(nullptr);
}

}  // namespace
