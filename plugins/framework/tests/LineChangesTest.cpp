// The kept changes of a line against the bus reader's walk: the same next change and levels for
// questions in any order, with changes dropped in between, up to the capture end; and the count
// of falls over stretches as a walk counts them.
#include <gtest/gtest.h>

#include <limits>

#include "RandomLines.h"
#include "framework/LineChanges.h"

namespace {

// The steps of a line's kept changes (with another line's level at each) against the bus reader's
// steps, questions mostly moving on, some back or far ahead, some after dropping kept changes.
void AnswerAsTheBusReader(const CRandomLines& lines, const CBusReader& line, const CBusReader& other, LONGLONG kEnd,
                          std::mt19937& random)
{
    ASSERT_EQ(line.ChannelCount(), 1);
    CLineChanges changes;
    changes.Start(line, lines.context, &other);  // with the other line's level at each change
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
        // The bus reader's steps, the capture end included.
        LONGLONG next = from, sought = from, seekExpected = from;
        bool nextLevel = false;
        ASSERT_EQ(changes.Next(&next, &nextLevel), more) << "question " << question;
        ASSERT_EQ(next, expected) << "question " << question;
        const bool high = random() % 2 != 0;
        const BOOL seekWanted = high ? line.SeekHigh(&seekExpected) : line.SeekLow(&seekExpected);
        ASSERT_EQ(changes.Seek(&sought, high), seekWanted != FALSE) << "question " << question;
        ASSERT_EQ(sought, seekExpected) << "question " << question;
        if (!more) {
            from = static_cast<LONGLONG>(random() % kEnd);
            continue;
        }
        ASSERT_EQ(changes.Position(at), expected) << "question " << question << " from " << from;
        ASSERT_EQ(changes.LevelAfter(at), level != 0) << "question " << question;
        // The view's arrays hold the same kept changes, the dropped ones left out.
        const CLineChanges::KeptView view = changes.View();
        ASSERT_EQ(view.count, changes.Kept()) << "question " << question;
        ASSERT_EQ(view.positions[at], expected) << "question " << question;
        ASSERT_EQ(view.levels[at], changes.LevelsAfter(at)) << "question " << question;
        ASSERT_EQ(nextLevel, level != 0) << "question " << question;
        ASSERT_EQ(changes.AlongsideAt(at), other.ValueAt(expected)) << "question " << question;
        from = expected;
    }
}

TEST(LineChanges, AnswersAsTheBusReaderDoes)
{
    constexpr LONGLONG kEnd = 30000;
    std::mt19937 random(5);
    // Lines on channels 1, 2 and 3 and on 33 and 34 (the second word of the samples).
    const CRandomLines lines(35, kEnd, 300, random, [](int channel) {
        return channel == 1 || channel == 33 ? 5u : channel == 2 || channel == 3 || channel == 34 ? 30u : 0u;
    });
    // The other line's level is kept at each change: read from the word that holds both lines,
    // or from whole samples when the two lie in different words.
    struct Case {
        int line, other;
    };
    for (const auto [lineChannel, otherChannel] : {Case{1, 2}, Case{33, 34}, Case{33, 2}, Case{1, 33}, Case{3, 1}}) {
        SCOPED_TRACE(::testing::Message() << "line " << lineChannel << ", other " << otherChannel);
        AnswerAsTheBusReader(lines, lines.Line(lineChannel), lines.Line(otherChannel), kEnd, random);
    }
}

// Two lines at once, one quick and one slow (thousands of the other's changes between two of its
// own): levels, the next change of either and of each line as the capture answers them, for
// questions that mostly move on and sometimes go back, far ahead or forget what lies before them.
TEST(LineChanges, APairAnswersAsTheCaptureDoes)
{
    constexpr LONGLONG kEnd = 200000;
    std::mt19937 random(11);
    const CRandomLines lines(3, kEnd, 300, random, [](int channel) { return channel == 0 ? 4u : 40000u; });
    ISampleSource& source = *lines.context.source;
    const ChannelMask masks[] = {lines.buses[0].Mask, lines.buses[1].Mask};
    const int bits[] = {CLineChanges::kFirstLine, CLineChanges::kSecondLine};
    auto levels = [&](LONGLONG p) {
        const ChannelMask sample = source.GetSample(p);
        return ((sample & masks[0]).any() ? bits[0] : 0) | ((sample & masks[1]).any() ? bits[1] : 0);
    };
    auto next = [&](const ChannelMask& mask, LONGLONG p) {  // the capture end when none follows
        LONGLONG q = p;
        source.NextChange(&q, mask);
        return q == p ? kEnd : q;
    };

    for (int slowFirst = 0; slowFirst < 2; ++slowFirst) {
        const int first = slowFirst, second = 1 - slowFirst;
        CLineChanges changes;
        changes.StartPair(&source, masks[first], masks[second]);
        LONGLONG from = 0;
        for (int question = 0; question < 20000; ++question) {
            const int kind = static_cast<int>(random() % 50);
            if (kind == 0) from = static_cast<LONGLONG>(random() % kEnd);
            if (kind == 1) from = std::max<LONGLONG>(0, from - static_cast<LONGLONG>(random() % 400));
            if (kind == 2) changes.ForgetBefore(from);
            const int expected = levels(from);
            const int swapped =
                ((expected & bits[first]) != 0 ? bits[0] : 0) | ((expected & bits[second]) != 0 ? bits[1] : 0);
            ASSERT_EQ(changes.LevelsAt(from), swapped) << "question " << question << " from " << from;
            const int line = static_cast<int>(random() % 3);  // 2: either line
            LONGLONG at = from;
            if (line == 2) {
                ASSERT_EQ(changes.Next(&at), next(masks[0] | masks[1], from) < kEnd) << "question " << question;
                ASSERT_EQ(at, next(masks[0] | masks[1], from)) << "question " << question;
            } else {
                const LONGLONG wanted = next(masks[line == 0 ? first : second], from);
                ASSERT_EQ(changes.NextOf(bits[line], &at), wanted < kEnd) << "question " << question;
                ASSERT_EQ(at, wanted) << "question " << question << " from " << from << " line " << line;
            }
            from = at < kEnd ? at : static_cast<LONGLONG>(random() % kEnd);
        }
    }
}

// A pair stepped through by index up to an end short of the capture's: every change before that
// end and none at or after it, with both levels, and one line's next rise, also thousands of the
// other line's changes ahead (found by the capture) or only past the end; with changes dropped
// behind the walk and questions starting anywhere.
TEST(LineChanges, PairStepsStopAtTheirEnd)
{
    constexpr LONGLONG kCaptureEnd = 200000, kEnd = 150000;
    std::mt19937 random(17);
    const CRandomLines lines(3, kCaptureEnd, 300, random, [](int channel) { return channel == 0 ? 4u : 40000u; });
    ISampleSource& source = *lines.context.source;
    const ChannelMask quick = lines.buses[0].Mask, slow = lines.buses[1].Mask;
    auto levelsAt = [&](LONGLONG p) {
        const ChannelMask sample = source.GetSample(p);
        return ((sample & quick).any() ? CLineChanges::kFirstLine : 0) |
               ((sample & slow).any() ? CLineChanges::kSecondLine : 0);
    };
    auto nextOf = [&](const ChannelMask& mask, LONGLONG p) {  // kEnd when none comes before it
        LONGLONG q = p;
        source.NextChange(&q, mask);
        return q == p || q >= kEnd ? kEnd : q;
    };
    CPairSteps steps;
    steps.Start(&source, quick, slow, kEnd);
    for (int question = 0; question < 3000; ++question) {
        SCOPED_TRACE(::testing::Message() << "question " << question);
        LONGLONG from = static_cast<LONGLONG>(random() % kCaptureEnd);
        size_t k = steps.FirstAfter(from);
        ASSERT_EQ(steps.LevelsBefore(k), levelsAt(from));
        // A few steps on, some after dropping what lies behind.
        for (int step = 0; step < 5; ++step) {
            if (random() % 3 == 0) {
                steps.DropBefore(k);
                k = 0;
            }
            const LONGLONG next = nextOf(quick | slow, from);
            ASSERT_EQ(steps.Has(k), next < kEnd) << "from " << from;
            if (next == kEnd) break;
            ASSERT_EQ(steps.Position(k), next);
            ASSERT_EQ(steps.LevelsAfter(k), levelsAt(next));
            from = next;
            ++k;
        }
        // The next rise of a line that is low here.
        const int line = random() % 2 == 0 ? CLineChanges::kFirstLine : CLineChanges::kSecondLine;
        if ((steps.LevelsBefore(k) & line) != 0) continue;
        const LONGLONG rise = nextOf(line == CLineChanges::kFirstLine ? quick : slow, from);
        k = steps.NextRiseOf(line, k);
        ASSERT_EQ(k != CPairSteps::kNoChange, rise < kEnd) << "from " << from << " line " << line;
        if (rise < kEnd) {
            ASSERT_EQ(steps.Position(k), rise);
        }
    }
}

// A pair's runs, each to the first change of either line past the glitch limit with the levels
// of its last segment, and a line's next high level, as the capture tells them: from the last
// run's end, a step back inside it, anywhere, and at the capture end, for each glitch limit.
TEST(LineChanges, PairRunsEndWhereTheCaptureSays)
{
    constexpr LONGLONG kEnd = 100000;
    std::mt19937 random(13);
    const CRandomLines lines(2, kEnd, 50, random, [](int channel) { return channel == 0 ? 6u : 9u; });
    ISampleSource& source = *lines.context.source;
    const ChannelMask both = lines.buses[0].Mask | lines.buses[1].Mask;
    auto levels = [&](LONGLONG p) {
        const ChannelMask sample = source.GetSample(p);
        return ((sample & lines.buses[0].Mask).any() ? CLineChanges::kFirstLine : 0) |
               ((sample & lines.buses[1].Mask).any() ? CLineChanges::kSecondLine : 0);
    };
    const CBusReader first = lines.Line(0), second = lines.Line(1);
    CRunBitTable table;
    table.Build(3.5);
    for (const LONGLONG glitch : {0, 2, 5}) {
        CPairRuns runs;
        runs.Start(first, second, lines.context, glitch);
        runs.MeasureBy(table);
        LONGLONG from = 0;
        for (int question = 0; question < 20000; ++question) {
            const int kind = static_cast<int>(random() % 40);
            if (kind == 0) from = static_cast<LONGLONG>(random() % (kEnd + 2));
            if (kind == 1) from = std::max<LONGLONG>(0, from - 1 - static_cast<LONGLONG>(random() % 3));
            if (kind == 2) {  // a line's high level, the next run from there
                const int line = 1 + static_cast<int>(random() % 2);
                LONGLONG wanted = from;
                if ((levels(from) & line) == 0) {
                    source.NextChange(&wanted, lines.buses[line - 1].Mask);
                    if (wanted == from) wanted = -1;
                }
                LONGLONG at = from;
                ASSERT_EQ(runs.SeekHigh(line, &at), wanted >= 0) << "question " << question << " from " << from;
                if (wanted >= 0) {
                    ASSERT_EQ(at, wanted) << "question " << question;
                }
                from = at;
            }
            LONGLONG end = from;  // the first change past the glitch limit, else the capture end
            do {
                const LONGLONG before = end;
                source.NextChange(&end, both);
                if (end == before) end = kEnd;
            } while (end < kEnd && end - from <= glitch);
            const bool expected = from < kEnd && end - from > glitch;
            CPairRuns::Run run{};
            if (question % 2 == 0) {
                ASSERT_EQ(runs.Next(from, &run), expected) << "question " << question << " from " << from;
            } else {  // measured in bit times, the position moved to the run's end
                CPairRuns::BitRun measured;
                measured.end = -1;
                LONGLONG at = from;
                ASSERT_EQ(runs.Next(&at, &measured), expected) << "question " << question;
                ASSERT_EQ(measured.start, from) << "question " << question;
                if (from >= kEnd) {
                    ASSERT_EQ(measured.end, -1) << "question " << question;  // left as it was
                }
                run = {from < kEnd ? measured.end : from, measured.levels};
                ASSERT_EQ(at, run.end) << "question " << question;
                if (expected) {
                    ASSERT_EQ(measured.bitCount, MeasureRunBits(end - from, 3.5).bitCount) << "question " << question;
                }
            }
            ASSERT_EQ(run.end, from < kEnd ? end : from) << "question " << question << " from " << from;
            if (expected) {
                ASSERT_EQ(run.levels, levels(end - 1)) << "question " << question << " from " << from;
            }
            from = expected && end < kEnd ? end : static_cast<LONGLONG>(random() % kEnd);
        }
    }
}

// Runs are measured ahead by length; the table agrees with the division at every length, on both
// sides of its end, for bit times below a sample, fractional, long and at the table's cap.
TEST(LineChanges, RunsMeasuredAheadAgreeWithTheDivision)
{
    for (const double bitTime : {0.25, 1.9999999, 4.0, 8.333333, 66.666664, 400.0}) {
        CRunBitTable table;
        table.Build(bitTime);
        for (LONGLONG length = 0; length < 8000; ++length) {
            const RunBits measured = table.Measure(length);
            const RunBits divided = MeasureRunBits(length, bitTime);
            ASSERT_EQ(measured.bitCount, divided.bitCount) << bitTime << " " << length;
            ASSERT_EQ(measured.samplesPerBit, divided.samplesPerBit) << bitTime << " " << length;
        }
    }
    // Rounded to the nearest bit time; a half rounds up; far too long is the largest int.
    struct Case {
        LONGLONG length;
        double bitTime;
        int bits;
        LONGLONG samplesPerBit;
    } cases[] = {
        {1, 4.0, 0, 1},
        {2, 4.0, 1, 2},
        {5, 4.0, 1, 5},
        {6, 4.0, 2, 3},
        {10, 4.0, 3, 3},
        {29, 4.0, 7, 4},
        {0, 4.0, 0, 0},
        {7, 8.333333, 1, 7},
        {std::numeric_limits<LONGLONG>::max() / 2, 0.5, std::numeric_limits<int>::max(), 0},
    };
    for (const Case& c : cases) {
        const RunBits run = MeasureRunBits(c.length, c.bitTime);
        EXPECT_EQ(run.bitCount, c.bits) << c.length << " at " << c.bitTime;
        if (c.samplesPerBit != 0) {
            EXPECT_EQ(run.samplesPerBit, c.samplesPerBit) << c.length << " at " << c.bitTime;
        }
    }
}

// The falls after `from` up to and including the first at or after `to`, step by step.
LONGLONG WalkedFalls(const CBusReader& line, LONGLONG from, LONGLONG to)
{
    LONGLONG falls = 0;
    LONGLONG at = from;
    bool high = line.IsHighAt(at);
    for (int level = 0; line.NextValue(&at, &level); high = level != 0) {
        if (!high || level != 0) continue;
        ++falls;
        if (at >= to) break;
    }
    return falls;
}

TEST(LineChanges, CountsFallsAsTheWalkDoesOnRunsForwardBackAndPastTheEnd)
{
    // The clock on channel 2 among others that change too (their changes are no clock changes).
    constexpr LONGLONG kEnd = 60000;
    std::mt19937 random(3);
    const CRandomLines lines(4, kEnd, 500, random, [](int channel) { return channel == 2 ? 4u : 40u; });
    const CBusReader clock = lines.Line(2);
    ASSERT_EQ(clock.ChannelCount(), 1);

    CLineChanges changes;
    changes.Start(clock, lines.context);
    LONGLONG from = 0;
    for (int question = 0; question < 3000; ++question) {
        // Mostly runs that follow one another, some jumps back or ahead, long runs over several
        // batches of changes, and runs that reach the capture end.
        const int kind = static_cast<int>(random() % 10);
        if (kind == 0) from = static_cast<LONGLONG>(random() % kEnd);
        const LONGLONG length = kind == 1 ? 4000 + random() % 8000 : 1 + random() % 200;
        const LONGLONG to = std::min(from + length, kEnd - 1);
        ASSERT_EQ(CountFallsUpTo(changes, from, to), WalkedFalls(clock, from, to))
            << "question " << question << " from " << from << " to " << to;
        from = to < kEnd - 1 ? to : static_cast<LONGLONG>(random() % kEnd);
    }
}

}  // namespace
