// The edge walk against the bus reader it stands in for: the same answers, positions and levels
// along any mix of steps and looks ahead, also when the caller moves the position itself (on or
// back, near or far), over many batches of kept changes and at the capture end.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "EdgeCapture.h"
#include "EdgeWalk.h"
#include "framework/CaptureAccess.h"

namespace {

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
    PlugBusArray buses = OneBusPerChannel(36);
    buses[34].Mask.set(35);
    PlugCaptureInfo info;
    info.Buses = &buses;
    StoreSampleSource(&capture->Source());
    const DecodeContext context = DecodeContext::From(&info, &capture->Source());
    CBusReader clock, data, far, pair;
    clock.busIndex = 0, data.busIndex = 1, far.busIndex = 33, pair.busIndex = 34;
    ASSERT_TRUE(clock.LoadBus(context) && data.LoadBus(context) && far.LoadBus(context) && pair.LoadBus(context));

    // The clock alone, and the clock with lines kept beside it (read between its edges).
    struct Case {
        const char* name;
        std::initializer_list<const CBusReader*> alongside;
    };
    for (const Case& c : {Case{"clock alone", {}}, Case{"with data and the pair", {&data, &pair}}}) {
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
                if (peeked) ASSERT_EQ(value, expectedValue) << "step " << step;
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
    StoreSampleSource(nullptr);
}

}  // namespace
