// The batched clock-fall count against a walk over the clock's changes with the bus reader.
#include <gtest/gtest.h>

#include <random>

#include "ClockFalls.h"
#include "EdgeCapture.h"
#include "framework/CaptureAccess.h"

namespace {

// The falls after `from` up to and including the first at or after `to`, step by step.
LONGLONG WalkedFalls(const CBusReader& clock, LONGLONG from, LONGLONG to)
{
    LONGLONG falls = 0;
    LONGLONG at = from;
    bool high = clock.IsHighAt(at);
    for (int level = 0; clock.NextValue(&at, &level); high = level != 0) {
        if (!high || level != 0) continue;
        ++falls;
        if (at >= to) break;
    }
    return falls;
}

TEST(ClockFalls, CountsAsTheWalkDoesOnRunsForwardBackAndPastTheEnd)
{
    // The clock on channel 2 among others that change too (their changes are no clock changes).
    constexpr LONGLONG kEnd = 60000;
    std::mt19937 random(3);
    CSignalBuilder signals(4);
    for (int channel = 0; channel < 4; ++channel)
        for (LONGLONG position = 0; position < kEnd - 500; position += 1 + random() % (channel == 2 ? 4 : 40))
            signals.Set(channel, position, random() % 2 != 0);
    const std::unique_ptr<CEdgeCapture> capture = signals.Build(kEnd);
    const PlugBusArray buses = OneBusPerChannel(4);
    PlugCaptureInfo info;
    info.Buses = &buses;
    StoreSampleSource(&capture->Source());
    const DecodeContext context = DecodeContext::From(&info, &capture->Source());
    CBusReader clock;
    clock.busIndex = 2;
    ASSERT_TRUE(clock.LoadBus(context));

    CLineChanges changes;
    changes.Start(clock, context);
    LONGLONG from = 0;
    for (int question = 0; question < 3000; ++question) {
        // Mostly runs that follow one another, some jumps back or ahead, long runs over several
        // batches of changes, and runs that reach the capture end.
        const int kind = static_cast<int>(random() % 10);
        if (kind == 0) from = static_cast<LONGLONG>(random() % kEnd);
        const LONGLONG length = kind == 1 ? 4000 + random() % 8000 : 1 + random() % 200;
        const LONGLONG to = std::min(from + length, kEnd - 1);
        ASSERT_EQ(CountClockFalls(changes, from, to), WalkedFalls(clock, from, to))
            << "question " << question << " from " << from << " to " << to;
        from = to < kEnd - 1 ? to : static_cast<LONGLONG>(random() % kEnd);
    }
    StoreSampleSource(nullptr);
}

}  // namespace
