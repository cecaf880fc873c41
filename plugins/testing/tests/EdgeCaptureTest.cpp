// A capture kept by change answers every search as reading it sample by sample does, whether a
// search walks on from its last answer or jumps, under masks of some, all or none of the channels
// that change.
#include <gtest/gtest.h>

#include <random>

#include "EdgeCapture.h"

namespace {

LONGLONG BruteForce(CGetData& group, LONGLONG from, DWORD mask, bool next, LONGLONG end)
{
    const DWORD start = group.GetSample(from) & mask;
    for (LONGLONG p = next ? from + 1 : from - 1; next ? p < end : p >= 0; p += next ? 1 : -1)
        if ((group.GetSample(p) & mask) != start) return p;
    return from;
}

TEST(EdgeCapture, SearchesAnswerAsASampleBySampleReading)
{
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round) {
        const LONGLONG end = 1 + static_cast<LONGLONG>(random() % 120);
        CSignalBuilder signal(4);  // channels 0-2 change, channel 3 never
        for (int c = 0; c < 3; ++c)
            for (LONGLONG p = 0; p < end; p += 1 + static_cast<LONGLONG>(random() % 9))
                signal.Set(c, p, random() % 2 != 0);
        auto capture = signal.Build(end);
        // A reference capture read only sample by sample, so its walk state never helps it.
        auto reference = signal.Build(end);
        CGetData& group = *capture->Composite().GetPart(0);
        CGetData& plain = *reference->Composite().GetPart(0);
        for (DWORD mask : {0x1u, 0x6u, 0x7u, 0xFu, 0xFFFFFFFFu, 0x8u}) {
            LONGLONG position = static_cast<LONGLONG>(random() % static_cast<unsigned>(end));
            for (int step = 0; step < 60; ++step) {
                const bool next = random() % 3 != 0;
                if (random() % 8 == 0) position = static_cast<LONGLONG>(random() % static_cast<unsigned>(end));
                const LONGLONG expected = BruteForce(plain, position, mask, next, end);
                const LONGLONG from = position;
                const DWORD sample = next ? group.NextChange(&position, mask) : group.PrevChange(&position, mask);
                ASSERT_EQ(position, expected)
                    << "round " << round << " mask " << mask << " from " << from << (next ? " next" : " prev");
                EXPECT_EQ(sample & mask, plain.GetSample(position) & mask);
            }
        }
    }
}

}  // namespace
