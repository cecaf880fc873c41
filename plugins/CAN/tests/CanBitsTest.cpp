// The bit layer's run measure: short runs come from a table, which must give exactly what the
// division it stands for gives (bits rounded half up, the half-way flag, the bit length). Its
// level seeks, which answer from its own walk, must land where the reader's seeks land.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CanBits.h"
#include "EdgeCapture.h"

namespace {

// The division the table stands for.
CanRunBits DividedRun(LONGLONG samples, double bitSamples, bool halfWayDown)
{
    const double bits = std::min(static_cast<double>(samples) / bitSamples + 0.5, static_cast<double>(1 << 28));
    CanRunBits run;
    run.bits = static_cast<int>(bits);
    run.halfWay = bits == static_cast<double>(run.bits);
    if (run.halfWay && halfWayDown) --run.bits;
    if (run.bits > 0) run.bitSamples = samples / run.bits;
    return run;
}

TEST(CanBits, RunsMeasureAsTheDivisionOnEitherSideOfEveryBoundary)
{
    // Whole, half and uneven bit lengths, a bit shorter than a sample, and lengths whose table
    // the sample cap cuts short; one layer reset from each to the next.
    CCanBitLayer layer;
    for (const double bitSamples :
         {4.0, 2.0, 2.5, 1.0, 3.0, 10.0, 1e6 / 9600, 1e6 / 19200, 50.0, 0.3, 127.9, 200.0, 1e8 / 250000, 4.0}) {
        ASSERT_TRUE(layer.ResetBitLength(bitSamples, 1));
        const auto last = static_cast<LONGLONG>(std::min(bitSamples * 34, 4200.0)) + 2;
        for (const bool down : {false, true}) {
            layer.halfWayDown = down;
            for (LONGLONG samples = 0; samples <= last; ++samples) {
                const CanRunBits want = DividedRun(samples, bitSamples, down);
                const CanRunBits got = layer.MeasureRun(samples);
                ASSERT_EQ(got.bits, want.bits) << bitSamples << " samples a bit, a run of " << samples;
                ASSERT_EQ(got.halfWay, want.halfWay) << bitSamples << " samples a bit, a run of " << samples;
                ASSERT_EQ(got.bitSamples, want.bitSamples) << bitSamples << " samples a bit, a run of " << samples;
            }
        }
    }
    // Far past the table: the count stops at 2^28 bits.
    layer.halfWayDown = false;
    for (const LONGLONG samples : {LONGLONG{1} << 20, LONGLONG{1} << 33, LONGLONG{1} << 40}) {
        const CanRunBits want = DividedRun(samples, 4.0, false);
        EXPECT_EQ(layer.MeasureRun(samples).bits, want.bits);
        EXPECT_EQ(layer.MeasureRun(samples).bitSamples, want.bitSamples);
    }
    // No bit length: refused.
    EXPECT_FALSE(layer.ResetBitLength(0, 1));
}

// One line of runs of the lengths given, alternating from high, and `tail` samples after the last
// change, read whole.
struct AlternatingLine {
    AlternatingLine(const std::vector<LONGLONG>& lengths, LONGLONG tail)
    {
        CSignalBuilder signal(1);
        LONGLONG at = 0;
        bool level = true;
        for (const LONGLONG length : lengths) {
            signal.Set(0, at, level);
            changes.push_back(at);
            at += length;
            level = !level;
        }
        capture = signal.Build(at + tail);
        info.Buses = &buses;
        context = DecodeContext::From(&info, &capture->Source());
    }
    AlternatingLine(const AlternatingLine&) = delete;
    AlternatingLine& operator=(const AlternatingLine&) = delete;

    std::vector<LONGLONG> changes;
    std::unique_ptr<CEdgeCapture> capture;
    PlugBusArray buses = OneBusPerChannel(1);
    PlugCaptureInfo info;
    DecodeContext context;
};

// Two bit layers, each over a reader of its own of one line, set alike, to be read side by side.
struct LayerPair {
    // False when a reader or a layer refuses.
    bool Set(const DecodeContext& context, bool invert, double bitSamples, LONGLONG end)
    {
        if (!lineA.LoadBus(context) || !lineB.LoadBus(context)) return false;
        a.SetLine(&lineA, invert);
        b.SetLine(&lineB, invert);
        return a.ResetBitLength(bitSamples, end) && b.ResetBitLength(bitSamples, end);
    }
    CBusReader lineA, lineB;
    CCanBitLayer a, b;
};

TEST(CanBits, LevelSeeksLandWhereTheReadersLand)
{
    // A line of a few thousand runs of 1 to 40 samples, so the walk reads its changes many times.
    std::mt19937 random(7);
    std::vector<LONGLONG> lengths(3000);
    for (LONGLONG& length : lengths)
        length = 1 + static_cast<LONGLONG>(random() % 40);
    const AlternatingLine signal(lengths, 10);
    const DecodeContext& context = signal.context;
    CBusReader line, reference;
    ASSERT_TRUE(line.LoadBus(context));
    ASSERT_TRUE(reference.LoadBus(context));
    // Runs read, seeks and steps mixed as the decoders mix them, now and then from elsewhere
    // (behind, ahead, between changes, back at a change the walk has passed, as a decoder goes
    // back to where a field it tried began): each seek or step against the reader's own, by the
    // layer itself and through the walk a character reader holds.
    for (const bool walked : {false, true}) {
        CCanBitLayer layer;
        layer.SetLine(&line, false);
        ASSERT_TRUE(layer.ResetBitLength(4, context.end));
        CCanBitLayer::RunWalk walk = layer.TakeWalk();
        LONGLONG pos = 0;
        std::vector<LONGLONG> passed;
        for (int step = 0; step < 20000 && pos < context.end; ++step) {
            passed.push_back(pos);
            const int what = static_cast<int>(random() % 9);
            if (what == 0) pos = static_cast<LONGLONG>(random() % static_cast<unsigned>(context.end));
            if (what == 8) pos = passed[passed.size() - 1 - random() % std::min<size_t>(passed.size(), 24)];
            if (what <= 2) {
                LevelRun run;
                walked ? layer.ReadLevelRun(&pos, &run, &walk) : layer.ReadLevelRun(&pos);
                continue;
            }
            LONGLONG want = pos;
            const bool high = what == 3 || what == 5 || (what == 8 && step % 2 == 0);
            const BOOL wantFound = what == 7 ? reference.Next(&want)
                                   : high    ? reference.SeekHigh(&want)
                                             : reference.SeekLow(&want);
            const LONGLONG from = pos;
            const bool found = what == 7 ? (walked ? layer.NextChange(&pos, &walk) : layer.NextChange(&pos))
                                         : (walked ? layer.SeekLevel(&pos, high, &walk) : layer.SeekLevel(&pos, high));
            ASSERT_EQ(found, wantFound != FALSE) << "step " << step << " from " << from << (walked ? ", walked" : "");
            ASSERT_EQ(pos, want) << "step " << step << " from " << from << (walked ? ", walked" : "");
            if (found && what != 7) {
                ASSERT_EQ(reference.IsHighAt(pos) != FALSE, high) << "step " << step;
            }
        }
        layer.PutWalk(walk);
    }
}

TEST(CanBits, CharacterRunsAreTheLayersRuns)
{
    // Runs at the edges of a bit time (glitches under half a bit, half-way runs, whole runs, runs
    // past the table and past its sample cap) in a random order, read by two layers over their
    // own readers of one line: one into its own run, one into a character reader's run, directly
    // or through the walk a reader takes (put back and taken again now and then), seeks mixed in.
    // Both must give the same runs, ends and half-way counts, inverted or not, with half-way runs
    // taken either way, up to the capture end.
    std::mt19937 random(11);
    const LONGLONG choices[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 130, 5000};
    std::vector<LONGLONG> lengths(4000);
    for (LONGLONG& length : lengths)
        length = choices[random() % std::size(choices)];
    const AlternatingLine signal(lengths, 3);
    const DecodeContext& context = signal.context;
    for (const double bitSamples : {4.0, 2.0, 8.0}) {
        for (const bool invert : {false, true}) {
            for (const bool down : {false, true}) {
                for (const bool walked : {false, true}) {
                    LayerPair pair;
                    ASSERT_TRUE(pair.Set(context, invert, bitSamples, context.end));
                    CCanBitLayer &a = pair.a, &b = pair.b;
                    a.halfWayDown = b.halfWayDown = down;
                    CCanBitLayer::RunWalk walk = b.TakeWalk();
                    LONGLONG posA = 0, posB = 0;
                    for (int step = 0; step < 6000 && posA < context.end; ++step) {
                        if (walked && random() % 32 == 0) {
                            b.PutWalk(walk);
                            walk = b.TakeWalk();
                        }
                        if (random() % 16 == 0) {  // a seek, as a decoder seeks a start bit
                            const bool high = random() % 2 == 0;
                            const bool foundB = walked ? b.SeekLevel(&posB, high, &walk) : b.SeekLevel(&posB, high);
                            ASSERT_EQ(a.SeekLevel(&posA, high), foundB);
                            ASSERT_EQ(posA, posB);
                        }
                        LevelRun run;
                        const bool readA = a.ReadLevelRun(&posA);
                        const bool readB = walked ? b.ReadLevelRun(&posB, &run, &walk) : b.ReadLevelRun(&posB, &run);
                        ASSERT_EQ(readA, readB) << "step " << step;
                        ASSERT_EQ(posA, posB) << "step " << step;
                        if (!readA) break;
                        ASSERT_EQ(run.start, a.runStart) << "step " << step;
                        ASSERT_EQ(run.end, a.runEnd) << "step " << step;
                        ASSERT_EQ(run.bits, a.bitsLeft) << "step " << step;
                        ASSERT_EQ(run.level, a.runLevel) << "step " << step;
                    }
                    b.PutWalk(walk);
                    EXPECT_EQ(posA, context.end);
                    EXPECT_EQ(a.halfWayRuns, b.halfWayRuns);
                    EXPECT_GT(a.halfWayRuns, 0);
                }
            }
        }
    }
}

TEST(CanBits, RunsEndWhereADecodeEndsInsideTheLine)
{
    // A decode may end before the source does: the changes read ahead then reach past its end.
    // The runs must be those that begin before its last sample, each up to the line's next change,
    // glitches dropped, whether the end falls on a change, just after one or just before one.
    std::vector<LONGLONG> lengths(600);
    for (size_t run = 0; run < lengths.size(); ++run)
        lengths[run] = 1 + static_cast<LONGLONG>(run % 13);
    const AlternatingLine signal(lengths, 5);
    const std::vector<LONGLONG>& changes = signal.changes;
    const DecodeContext& whole = signal.context;
    for (const LONGLONG end : {whole.end, changes[305], changes[305] + 1, changes[305] - 1, changes[1] + 1}) {
        // The runs as the layer defines them, from the change list.
        std::vector<LevelRun> want;
        for (size_t k = 0; k < changes.size() && changes[k] < end - 1; ++k) {
            const LONGLONG next = k + 1 < changes.size() ? changes[k + 1] : end;
            const int bits = static_cast<int>(static_cast<double>(next - changes[k]) / 4.0 + 0.5);
            if (bits > 0) want.push_back({changes[k], next, bits, k % 2 == 0 ? 1 : 0});
        }
        LayerPair pair;
        ASSERT_TRUE(pair.Set(whole, false, 4, end));
        CCanBitLayer &a = pair.a, &b = pair.b;
        LONGLONG posA = 0, posB = 0;
        LevelRun run;
        for (const LevelRun& w : want) {
            ASSERT_TRUE(a.ReadLevelRun(&posA)) << "end " << end << ", run from " << w.start;
            ASSERT_TRUE(b.ReadLevelRun(&posB, &run)) << "end " << end << ", run from " << w.start;
            for (const LevelRun& got : {LevelRun{a.runStart, a.runEnd, a.bitsLeft, a.runLevel}, run}) {
                EXPECT_EQ(got.start, w.start) << "end " << end;
                EXPECT_EQ(got.end, w.end) << "end " << end << ", run from " << w.start;
                EXPECT_EQ(got.bits, w.bits) << "end " << end << ", run from " << w.start;
                EXPECT_EQ(got.level, w.level) << "end " << end << ", run from " << w.start;
            }
        }
        EXPECT_FALSE(a.ReadLevelRun(&posA)) << "end " << end;
        EXPECT_FALSE(b.ReadLevelRun(&posB, &run)) << "end " << end;
        EXPECT_EQ(posA, end);
        EXPECT_EQ(posB, end);
    }
}

TEST(CanBits, RunsCountedFromTheSyncEdges)
{
    // At two samples a bit, after 40 idle samples: a dominant run of 3 and a recessive of 3 (the
    // rise half-way), a dominant run of 4 and a recessive of 5 (the next fall half-way), a
    // dominant glitch of one sample and a recessive run of 3. Counted from each fall, a half-way
    // count is taken by the edge that ends it: a half-way dominant run down or up by the rise
    // rule, the count to the next fall by the fall rule; the recessive run gets the rest. A
    // dominant run of no bits is dropped, and the count goes on from its fall. Each run alone
    // (sync off) is rounded half up.
    const AlternatingLine signal({40, 3, 3, 4, 5, 1, 3}, 20);
    struct Case {
        CCanBitLayer::EdgeSync sync;
        std::vector<int> bits;  // of the runs read in turn after the idle run, dropped ones left out
    };
    const Case cases[] = {
        {{true, true, true}, {1, 2, 2, 2, 2}},
        {{true, true, false}, {1, 2, 2, 3, 2}},
        {{true, false, true}, {2, 1, 2, 2, 1, 1}},
        {{true, false, false}, {2, 1, 2, 3, 1, 1}},
        {{}, {2, 2, 2, 3, 1, 2}},
    };
    for (const Case& c : cases) {
        CBusReader line;
        ASSERT_TRUE(line.LoadBus(signal.context));
        CCanBitLayer layer;
        layer.SetLine(&line, false);
        ASSERT_TRUE(layer.ResetBitLength(2.0, signal.context.end - 20));
        layer.SetEdgeSync(c.sync);
        LONGLONG pos = 0;
        ASSERT_TRUE(layer.ReadLevelRun(&pos));
        EXPECT_EQ(layer.bitsLeft, 20);  // the idle run, before any fall, alone
        std::vector<int> bits;
        while (layer.ReadLevelRun(&pos))
            bits.push_back(layer.bitsLeft);
        EXPECT_EQ(bits, c.bits) << "dominant down " << c.sync.dominantDown << ", recessive down "
                                << c.sync.recessiveDown << ", on " << c.sync.on;
    }
}

}  // namespace

TEST(CanBits, CharactersReadStepByStepFromTheirRuns)
{
    // Characters at 4 samples a bit after 40 samples of idle, as runs alternating from low (the
    // start bit), the last up to the capture end: bits sharing runs with the start and stop bits, glitches and
    // half-way runs among the data (read by the layer, not the walk), a break, a low stop bit, a
    // parity bit, fields that end inside a run with and without keeping to it, and characters cut
    // by the decode end. Each read through the walk from the capture's start.
    const CharacterFraming plain{8, false, 10, false};
    const CharacterFraming parity{8, true, 10, false};
    const CharacterFraming inside{8, false, 10, true};
    struct Case {
        const char* name;
        std::vector<LONGLONG> runs;  // after the idle, from the start bit
        CharacterFraming framing;
        bool read;
        LONGLONG afterStart;
        unsigned long long data = 0;
        LONGLONG startEnd = 0, dataStart = 0, dataEnd = 0;
        LONGLONG parityStart = 0, parityEnd = 0;
        int parityLevel = 0;
        LevelRun stop{};
    };
    const Case cases[] = {
        {"0x55", {4, 4, 4, 4, 4, 4, 4, 4, 4, 40}, plain, true, 44, 0x55, 44, 44, 76, 0, 0, 0, {76, 116, 10, 1}},
        {"0x00 in the start bit's run", {36, 40}, plain, true, 76, 0x00, 44, 44, 76, 0, 0, 0, {76, 116, 10, 1}},
        {"0xFF in the stop bits' run", {4, 40}, plain, true, 44, 0xFF, 44, 44, 76, 0, 0, 0, {76, 84, 2, 1}},
        {"a break", {44, 40}, plain, false, 84},
        {"a glitch for a start bit", {1, 40}, plain, false, 81},
        {"the stop bit low", {40, 40}, plain, true, 80, 0x00, 44, 44, 76, 0, 0, 0, {76, 80, 1, 0}},
        {"a glitch after the start bit", {4, 1, 31, 40}, plain, true, 44, 0x00, 44, 45, 76, 0, 0, 0, {76, 116, 10, 1}},
        {"half-way runs", {4, 10, 18, 40}, plain, true, 44, 0x07, 44, 44, 72, 0, 0, 0, {72, 112, 10, 1}},
        {"a low run over the stop bit", {4, 4, 36, 40}, plain, false, 44},
        {"a parity bit", {4, 4, 28, 44}, parity, true, 44, 0x01, 44, 44, 76, 76, 80, 1, {80, 120, 10, 1}},
        {"the data end past its run", {10, 6, 6, 10, 8}, plain, true, 50, 0xCC, 44, 44, 76, 0, 0, 0, {76, 72, 1, 1}},
        {"the data end kept in its run",
         {10, 6, 6, 10, 8},
         inside,
         true,
         50,
         0xCC,
         44,
         44,
         71,
         0,
         0,
         0,
         {71, 72, 1, 1}},
        {"cut in the data bits", {4, 12}, plain, false, 44},
        {"cut in the start bit", {3}, plain, false, 43},
    };
    for (const Case& c : cases) {
        std::vector<LONGLONG> lengths{40};
        lengths.insert(lengths.end(), c.runs.begin(), c.runs.end());
        const AlternatingLine signal(lengths, 0);
        CBusReader line;
        ASSERT_TRUE(line.LoadBus(signal.context));
        CCanBitLayer layer;
        layer.SetLine(&line, false);
        ASSERT_TRUE(layer.ResetBitLength(4, signal.context.end));
        CCanBitLayer::RunWalk walk = layer.TakeWalk();
        LONGLONG pos = 0;
        CharacterBits got;
        EXPECT_EQ(ReadCharacterBits(layer, &walk, c.framing, &pos, &got), c.read) << c.name;
        layer.PutWalk(walk);
        EXPECT_EQ(got.afterStart, c.afterStart) << c.name;
        if (!c.read) continue;
        EXPECT_EQ(got.start, 40) << c.name;
        EXPECT_EQ(got.data, c.data) << c.name;
        EXPECT_EQ(got.startEnd, c.startEnd) << c.name;
        EXPECT_EQ(got.dataStart, c.dataStart) << c.name;
        EXPECT_EQ(got.dataEnd, c.dataEnd) << c.name;
        if (c.framing.parity) {
            EXPECT_EQ(got.parityStart, c.parityStart) << c.name;
            EXPECT_EQ(got.parityEnd, c.parityEnd) << c.name;
            EXPECT_EQ(got.parityLevel, c.parityLevel) << c.name;
        }
        EXPECT_EQ(got.stop.start, c.stop.start) << c.name;
        EXPECT_EQ(got.stop.end, c.stop.end) << c.name;
        EXPECT_EQ(got.stop.bits, c.stop.bits) << c.name;
        EXPECT_EQ(got.stop.level, c.stop.level) << c.name;
        EXPECT_EQ(pos, c.stop.end) << c.name;
    }
}

TEST(CanBits, HeldCharactersReadAsStepByStep)
{
    // Random lines of runs, most a whole number of bits long, with glitches, half-way runs and idle
    // stretches among them, read character after character as the readers read them (held
    // characters in one loop over the runs) and, over a bus of two channels whose second never
    // changes, step by step: both must give the same fields, places and walk, whatever the framing
    // and however a bit length rounds.
    const CharacterFraming framings[] = {{8, false, 10, false}, {8, true, 10, false}, {7, true, 9, true},
                                         {8, true, 10, true},   {5, false, 6, false}, {9, false, 11, true},
                                         {29, true, 31, false}, {40, false, 41, true}};
    std::mt19937 random(7);
    for (const double bitSamples : {4.0, 5.3, 8.7, 16.0}) {
        for (const CharacterFraming& framing : framings) {
            std::vector<LONGLONG> lengths{40};
            for (int i = 0; i < 600; ++i) {
                const auto kind = random() % 20;
                LONGLONG length = std::llround(static_cast<double>(1 + random() % 12) * bitSamples);
                if (kind == 0) length = 1;                                       // a glitch
                if (kind == 1) length += 1;                                      // half-way, at times
                if (kind == 2) length = static_cast<LONGLONG>(bitSamples * 50);  // idle, past the table
                lengths.push_back(length);
            }
            AlternatingLine signal(lengths, 20);
            ChannelMask both;
            both.set(0);
            both.set(1);
            signal.buses.push_back({both, "ch0+1"});
            CBusReader heldLine, steppedLine;
            steppedLine.busIndex = 1;
            ASSERT_TRUE(heldLine.LoadBus(signal.context) && steppedLine.LoadBus(signal.context));
            CCanBitLayer heldLayer, steppedLayer;
            heldLayer.SetLine(&heldLine, false);
            steppedLayer.SetLine(&steppedLine, false);
            const LONGLONG end = signal.context.end;
            ASSERT_TRUE(heldLayer.ResetBitLength(bitSamples, end) && steppedLayer.ResetBitLength(bitSamples, end));
            CCanBitLayer::RunWalk held = heldLayer.TakeWalk(), stepped = steppedLayer.TakeWalk();
            auto expectSame = [&framing](const CharacterBits& a, const CharacterBits& b) {
                EXPECT_EQ(a.start, b.start);
                EXPECT_EQ(a.startEnd, b.startEnd);
                EXPECT_EQ(a.dataStart, b.dataStart);
                EXPECT_EQ(a.dataEnd, b.dataEnd);
                EXPECT_EQ(a.data, b.data);
                if (framing.parity) {
                    EXPECT_EQ(a.parityStart, b.parityStart);
                    EXPECT_EQ(a.parityEnd, b.parityEnd);
                    EXPECT_EQ(a.parityLevel, b.parityLevel);
                }
                EXPECT_EQ(a.stop.start, b.stop.start);
                EXPECT_EQ(a.stop.end, b.stop.end);
                EXPECT_EQ(a.stop.bits, b.stop.bits);
                EXPECT_EQ(a.stop.level, b.stop.level);
            };
            LONGLONG posA = 0, posB = 0;
            int inRow = 0;  // characters the loop over held characters took
            for (int n = 0; posA < end; ++n) {
                SCOPED_TRACE(testing::Message() << bitSamples << " samples a bit, " << framing.dataBits
                                                << " data bits, parity " << framing.parity << ", character " << n);
                // The held characters one after another first, as the readers read them: each one
                // taken is the one read step by step; one whose stop run has two bits is declined,
                // as a reader declines a character, and read again below. One whose stop run is not
                // held is handed back to be finished.
                const int before = inRow;
                CharacterBits a, b;
                const bool handedBack =
                    ReadHeldCharacters(&held, bitSamples, framing, &posA, &a, [&](const CharacterBits& taken) {
                        if (taken.stop.bits == 2) return false;
                        CharacterBits stepwise;
                        EXPECT_TRUE(ReadCharacterBits(steppedLayer, &stepped, framing, &posB, &stepwise));
                        expectSame(taken, stepwise);
                        ++inRow;
                        return true;
                    });
                ASSERT_EQ(posA, posB);
                if (inRow != before && !handedBack) {
                    EXPECT_EQ(held.at, stepped.at);
                    EXPECT_EQ(held.high, stepped.high);
                }
                bool readA = false;
                if (handedBack) {
                    posA = a.stop.end;
                    readA = ReadCharacterStop(heldLayer, &held, &posA, &a);
                } else {
                    readA = ReadCharacterBits(heldLayer, &held, framing, &posA, &a);
                }
                ASSERT_EQ(readA, ReadCharacterBits(steppedLayer, &stepped, framing, &posB, &b));
                ASSERT_EQ(a.afterStart, b.afterStart);
                if (readA) {
                    ASSERT_EQ(posA, posB);
                    expectSame(a, b);
                    EXPECT_EQ(held.at, stepped.at);
                    EXPECT_EQ(held.high, stepped.high);
                } else {
                    posA = posB = a.afterStart;  // on from where the start bit's run ended, as HART goes on
                }
            }
            // The line has characters one after another, where their bits fit the loop's word.
            if (HeldCharacterFits(held, framing)) {
                EXPECT_GT(inRow, 0);
            }
            heldLayer.PutWalk(held);
            steppedLayer.PutWalk(stepped);
        }
    }
}

// A frame's fields against their CRC-15, worked out apart from the code (and as the frames' senders
// put it on the line): standard and extended, data and remote, a DLC over 8. Each frame matches its
// own CRC and none one bit off. An optimised sanitizer build once left the register's top bit out
// of the feedback, and most frames failed.
TEST(CanBits, CrcMatchesOnlyTheFramesOwnCrc)
{
    struct Frame {
        bool extended;
        int id;
        bool remote;
        int dlc;
        std::vector<int> data;
        int crc;
    };
    const std::vector<Frame> frames = {
        {false, 0x7FF, false, 4, {0xFF, 0xFF, 0xFF, 0xFF}, 0x7D6A},
        {false, 0x123, false, 2, {0x11, 0x22}, 0x04B7},
        {false, 0x000, false, 1, {0x00}, 0x4426},
        {false, 0x555, false, 15, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0F97},  // a DLC over 8 carries 8 bytes
        {false, 0x7EF, true, 3, {}, 0x2627},
        {true, 0x1ABCDEF, false, 1, {0xA5}, 0x00D9},
        {true, 0x1FFFFFFF, true, 15, {}, 0x48B7},
    };
    for (const Frame& frame : frames) {
        CCanBitLayer bits;
        std::array<CanFieldRecord, kCanFieldCount>& f = bits.fields;
        f[kCanId].value = frame.extended ? frame.id >> 18 : frame.id;
        f[kCanRtr].value = frame.remote ? 1 : 0;
        if (frame.extended) {
            f[kCanAfterId].value = 1;  // SRR
            f[kCanIde].value = 1;
            f[kCanIdExtension].value = frame.id & 0x3FFFF;
        }
        f[kCanDlc].value = frame.dlc;
        for (size_t i = 0; i < frame.data.size(); ++i)
            f[kCanData0 + i].value = frame.data[i];
        const int kind = frame.remote ? kCanRemoteFrame : kCanDataFrame;
        const std::string label = (frame.extended ? "extended " : "") + std::to_string(frame.id);
        f[kCanCrc].value = frame.crc;
        EXPECT_TRUE(CanCrcMatches(bits, kind, frame.extended)) << label;
        for (int bit = 0; bit < kCanCrcBits; ++bit) {
            f[kCanCrc].value = frame.crc ^ (1 << bit);
            EXPECT_FALSE(CanCrcMatches(bits, kind, frame.extended)) << label << ", CRC bit " << bit << " off";
        }
    }
}
