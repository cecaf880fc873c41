// The kept changes of a line against the bus reader's walk: the same next change and levels for
// questions in any order, with changes dropped in between, up to the capture end.
#include <gtest/gtest.h>

#include <random>

#include "EdgeCapture.h"
#include "LineChanges.h"
#include "framework/CaptureAccess.h"

namespace {

TEST(LineChanges, AnswersAsTheBusReaderDoes)
{
    constexpr LONGLONG kEnd = 30000;
    std::mt19937 random(5);
    CSignalBuilder signals(3);
    for (int channel = 0; channel < 3; ++channel)
        for (LONGLONG position = 0; position < kEnd - 300; position += 1 + random() % (channel == 1 ? 5 : 30))
            signals.Set(channel, position, random() % 2 != 0);
    const std::unique_ptr<CEdgeCapture> capture = signals.Build(kEnd);
    const PlugBusArray buses = OneBusPerChannel(3);
    PlugCaptureInfo info;
    info.Buses = &buses;
    StoreSampleSource(&capture->Source());
    const DecodeContext context = DecodeContext::From(&info, &capture->Source());
    CBusReader line;
    line.busIndex = 1;
    ASSERT_TRUE(line.LoadBus(context));

    CLineChanges changes;
    changes.Start(line, context);
    LONGLONG from = 0;
    for (int question = 0; question < 20000; ++question) {
        // Mostly the next change on from the last, some steps back or ahead, some drops.
        const int kind = static_cast<int>(random() % 20);
        if (kind == 0) from = static_cast<LONGLONG>(random() % kEnd);
        if (kind == 1) from = std::max<LONGLONG>(0, from - static_cast<LONGLONG>(random() % 400));
        const size_t k = changes.FirstAfter(from);
        if (kind == 2) changes.DropBefore(random() % (k + 1));
        const size_t at = kind == 2 ? changes.FirstAfter(from) : k;
        LONGLONG expected = from;
        int level = 0;
        const bool more = line.NextValue(&expected, &level) != FALSE;
        ASSERT_EQ(changes.Has(at), more) << "question " << question << " from " << from;
        ASSERT_EQ(changes.LevelBefore(at), line.IsHighAt(from) != FALSE) << "question " << question;
        if (!more) {
            from = static_cast<LONGLONG>(random() % kEnd);
            continue;
        }
        ASSERT_EQ(changes.Position(at), expected) << "question " << question << " from " << from;
        ASSERT_EQ(changes.LevelAfter(at), level != 0) << "question " << question;
        from = expected;
    }
    StoreSampleSource(nullptr);
}

}  // namespace
