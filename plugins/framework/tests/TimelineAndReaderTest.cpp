// The result timeline and the bus readers on small run-length captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <random>

#include "CompositeSource.h"
#include "ForwardingSource.h"
#include "framework/BusPair.h"
#include "framework/BusReader.h"
#include "framework/DecodeContext.h"
#include "framework/PlugRows.h"
#include "framework/ResultTimeline.h"
#include "tests/FakeGroupData.h"

namespace {

struct Item {
    int type, value;
    LONGLONG start, end;
    bool operator==(const Item&) const = default;
};

// The items from `from` on as a Reader gives them, `run` at a time.
std::vector<Item> ReadItems(const ResultTimeline& t, size_t from = 0, size_t run = 64)
{
    std::vector<Item> items;
    ResultTimeline::Reader reader(t, from);
    std::vector<ResultItem> read(run);
    for (size_t count = 0; (count = reader.Read(read.data(), run)) > 0;)
        for (size_t k = 0; k < count; ++k)
            items.push_back({read[k].type, read[k].value, read[k].start, read[k].end});
    return items;
}

// The items read by index; a Reader's walk must give the same.
std::vector<Item> Items(const ResultTimeline& t)
{
    std::vector<Item> items;
    for (const ResultItem& i : t)
        items.push_back({i.type, i.value, i.start, i.end});
    EXPECT_EQ(ReadItems(t), items) << "read in order";
    return items;
}

TEST(ResultTimeline, AppendFillsGapsClipsOverlapsAndDropsWhatLiesBehind)
{
    struct Case {
        const char* name;
        std::vector<Item> appended;
        std::vector<Item> expected;
    } cases[] = {
        {"first item after 0 gets a filler from 0", {{5, 9, 100, 120}}, {{0, 0, 0, 100}, {5, 9, 100, 120}}},
        {"first item at 0 needs no filler", {{5, 9, 0, 20}}, {{5, 9, 0, 20}}},
        {"overlap is clipped to the last end",
         {{1, 1, 100, 120}, {1, 1, 110, 130}},
         {{0, 0, 0, 100}, {1, 1, 100, 120}, {1, 1, 120, 130}}},
        {"an item ending before the last end is dropped",
         {{1, 1, 100, 120}, {1, 1, 50, 119}},
         {{0, 0, 0, 100}, {1, 1, 100, 120}}},
        {"an item ending at the last end becomes empty there",
         {{1, 1, 0, 120}, {2, 2, 50, 120}},
         {{1, 1, 0, 120}, {2, 2, 120, 120}}},
        {"touching items need no filler", {{1, 1, 0, 10}, {1, 2, 10, 20}}, {{1, 1, 0, 10}, {1, 2, 10, 20}}},
    };
    for (const Case& c : cases) {
        ResultTimeline t;
        for (const Item& i : c.appended)
            t.Append(i.type, i.value, i.start, i.end);
        EXPECT_EQ(Items(t), c.expected) << c.name;
    }
}

TEST(ResultTimeline, FindAtGivesTheLastItemStartingAtOrBeforeThePosition)
{
    ResultTimeline empty;
    EXPECT_EQ(empty.FindAt(0), 0u);
    EXPECT_EQ(empty.FindAt(1000), 0u);

    ResultTimeline one;
    one.Append(1, 1, 0, 10);
    for (LONGLONG p : {-5LL, 0LL, 5LL, 1000LL})
        EXPECT_EQ(one.FindAt(p), 0u) << p;

    ResultTimeline t;  // starts 0, 100, 120, 200
    t.Append(1, 1, 100, 120);
    t.Append(1, 2, 200, 210);
    const std::pair<LONGLONG, size_t> cases[] = {{-1, 0},  {0, 0},   {99, 0},  {100, 1}, {119, 1},
                                                 {120, 2}, {199, 2}, {200, 3}, {5000, 3}};
    for (auto [position, index] : cases)
        EXPECT_EQ(t.FindAt(position), index) << position;
}

TEST(ResultTimeline, TakeLastOnEmptyGivesAnEmptyItem)
{
    ResultTimeline t;
    EXPECT_EQ(t.TakeLast().end, 0);
    t.Append(1, 7, 0, 5);
    EXPECT_EQ(t.TakeLast().value, 7);
    EXPECT_TRUE(t.IsEmpty());
}

// Items are kept packed; those whose start or length does not fit are kept beside, and every item
// reads back as it went in, through indexing, iteration, search, the last item and its removal.
TEST(ResultTimeline, KeepsEveryItemAsItWentInWhateverItsSpan)
{
    constexpr LONGLONG kFarStart = LONGLONG{1} << 40;  // the first start a cell cannot hold
    constexpr LONGLONG kLongest = (LONGLONG{1} << 24) - 2;
    const std::vector<Item> pushed = {
        {1, -5, 0, 0},                             // empty
        {2, INT_MAX, 0, kLongest},                 // the longest that fits
        {3, INT_MIN, kLongest, 2 * kLongest + 1},  // one longer
        {4, 7, 2 * kLongest + 1, kFarStart - 1},   // a long idle stretch
        {5, 8, kFarStart - 1, kFarStart},          // the last start that fits
        {6, 9, kFarStart, kFarStart + 3},          // beyond
        {7, 1, kFarStart + 3, kFarStart + 2},      // ending before it starts
        {8, 2, LLONG_MAX - 1, LLONG_MAX},          // at the far end
        {9, 3, -10, -4},                           // negative, as a plain push may give
        {10, 4, 50, 60},                           // a small one after the wide ones
    };
    ResultTimeline t;
    for (const Item& i : pushed)
        t.Push({i.type, i.value, i.start, i.end});
    EXPECT_EQ(Items(t), pushed);
    ASSERT_EQ(t.Size(), pushed.size());
    for (size_t k = 0; k < pushed.size(); ++k) {
        const ResultItem item = t[k];
        EXPECT_EQ((Item{item.type, item.value, item.start, item.end}), pushed[k]) << k;
        EXPECT_EQ(t.StartOf(k), pushed[k].start) << k;
    }
    t.SetValue(5, 99);
    EXPECT_EQ(t[5].value, 99);
    EXPECT_EQ(t[5].start, kFarStart);
    // Removing from the end takes the wide items kept beside along.
    std::vector<Item> taken;
    while (t.Size() > 2) {
        const ResultItem item = t.TakeLast();
        taken.push_back({item.type, item.value, item.start, item.end});
    }
    EXPECT_EQ(taken.size(), pushed.size() - 2);
    EXPECT_EQ(taken.back().start, kLongest);
    EXPECT_EQ(t.Last().end, kLongest);
    t.Push({11, 5, kFarStart, kFarStart + 1});
    EXPECT_EQ(t.Last().start, kFarStart);
    EXPECT_EQ(t.FindAt(kFarStart), 2u);
    EXPECT_EQ(t.FindAt(kFarStart - 1), 1u);
    t.Clear();
    t.Append(1, 1, 0, 10);
    EXPECT_EQ(Items(t), (std::vector<Item>{{1, 1, 0, 10}}));
}

// Items that follow each other with small types and values are kept in small cells until one does
// not fit; every item, before and after it, reads back as it went in.
TEST(ResultTimeline, ReadsItemsBackAlikeBeforeAndAfterOneThatDoesNotFitASmallCell)
{
    const std::vector<Item> first = {{1, 0, 5, 10}, {2, 65535, 10, 30}, {255, 7, 30, 30}, {3, 1, 30, 25}};
    const struct {
        const char* name;
        Item next;
    } cases[] = {
        {"one that fits", {4, 1, 25, 40}},
        {"a value too large", {4, 65536, 25, 40}},
        {"a negative value", {4, -1, 25, 40}},
        {"a type too large", {256, 1, 25, 40}},
        {"a start a little after the end before", {4, 1, 26, 40}},
        {"a start long after the end before", {4, 1, 25 + 255, 300}},
        {"a start inside the item before", {4, 1, 20, 40}},
        {"a start where the item before started", {4, 1, 30, 40}},
        {"an end from 2^32 on", {4, 1, 25, LONGLONG{1} << 32}},
    };
    for (const auto& c : cases) {
        std::vector<Item> pushed = first;
        pushed.push_back(c.next);
        pushed.push_back({5, 2, c.next.end, c.next.end + 5});
        ResultTimeline t;
        for (const Item& i : pushed)
            t.Push({i.type, i.value, i.start, i.end});
        EXPECT_EQ(Items(t), pushed) << c.name;
        for (size_t k = 0; k < pushed.size(); ++k)
            EXPECT_EQ(t.StartOf(k), pushed[k].start) << c.name << " " << k;
        // Pushed in one go after the first (the one that does not fit in the middle of them).
        std::vector<ResultItem> all;
        for (const Item& i : pushed)
            all.push_back({i.type, i.value, i.start, i.end});
        ResultTimeline bulk;
        bulk.Push(all.data(), 1);
        bulk.Push(all.data() + 1, all.size() - 1);
        EXPECT_EQ(Items(bulk), pushed) << c.name;
        EXPECT_EQ(bulk.LastEnd(), c.next.end + 5) << c.name;
        EXPECT_EQ(t.FindAt(12), 1u) << c.name;
        EXPECT_EQ(t.LastEnd(), c.next.end + 5) << c.name;
        const ResultItem last = t.TakeLast();
        EXPECT_EQ(last.start, c.next.end) << c.name;
        EXPECT_EQ(t.LastEnd(), c.next.end) << c.name;
    }
    // A value corrected to one a small cell cannot hold; after Clear, small cells again.
    ResultTimeline t;
    for (const Item& i : first)
        t.Push({i.type, i.value, i.start, i.end});
    t.SetValue(1, 3);
    t.SetValue(2, -9);
    EXPECT_EQ(Items(t), (std::vector<Item>{{1, 0, 5, 10}, {2, 3, 10, 30}, {255, -9, 30, 30}, {3, 1, 30, 25}}));
    t.Clear();
    t.Append(1, 1, 0, 10);
    t.Append(2, 2, 20, 30);
    EXPECT_EQ(Items(t), (std::vector<Item>{{1, 1, 0, 10}, {0, 0, 10, 20}, {2, 2, 20, 30}}));
}

TEST(ResultTimeline, ReadsFramesBackWithFieldsStartingWhereTheirFrameStarts)
{
    // A frame, then its fields (the first starting where the frame does); a field starting where
    // a field that starts with its frame starts (two items back); items taken back and pushed
    // again; a value corrected on a field.
    struct Step {
        Item push;
        bool takeLast = false;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"frames and their fields",
         {{{1, 0, 0, 10}}, {{2, 5, 0, 4}}, {{3, 6, 4, 10}}, {{1, 0, 10, 20}}, {{2, 7, 10, 20}}}},
        {"a field's field", {{{1, 0, 0, 10}}, {{2, 5, 0, 4}}, {{4, 1, 0, 2}}, {{3, 6, 2, 10}}}},
        {"fields apart", {{{1, 0, 3, 10}}, {{2, 5, 3, 4}}, {{3, 6, 6, 8}}, {{4, 7, 6, 7}}, {{1, 0, 12, 20}}}},
        {"a field taken back", {{{1, 0, 0, 10}}, {{2, 5, 0, 4}}, {{}, true}, {{2, 9, 0, 10}}, {{4, 1, 0, 3}}}},
        {"a frame's last field taken back",
         {{{1, 0, 0, 10}}, {{2, 5, 0, 4}}, {{3, 6, 4, 10}}, {{}, true}, {{5, 1, 0, 2}}, {{6, 2, 2, 4}}}},
    };
    for (const auto& c : cases) {
        ResultTimeline t;
        std::vector<Item> expected;
        for (const Step& step : c.steps) {
            if (step.takeLast) {
                const ResultItem last = t.TakeLast();
                EXPECT_EQ((Item{last.type, last.value, last.start, last.end}), expected.back()) << c.name;
                expected.pop_back();
                continue;
            }
            t.Push({step.push.type, step.push.value, step.push.start, step.push.end});
            expected.push_back(step.push);
        }
        EXPECT_EQ(Items(t), expected) << c.name;
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(t.StartOf(k), expected[k].start) << c.name << " " << k;
        t.SetValue(1, 3);
        expected[1].value = 3;
        EXPECT_EQ(Items(t), expected) << c.name;
    }
}

// Long runs of items as decoders push them, against a plain list: items right after the one before
// or a little apart, fields starting with their frame, ends before their frame's end, values from
// small to negative and past 16 bits, spans that make a block's ends too far apart for two bytes,
// small items (as most decoders' are: kept compact) with a larger one now and then, items taken
// back across blocks and values corrected; every item reads back as the list holds it, and alike
// when the items go in as runs of any length (across blocks' edges, with items that stop a run).
TEST(ResultTimeline, ManyItemsAcrossBlocksReadBackAsPushed)
{
    struct Case {
        const char* name;
        int longEvery;     // one item in this many is long (0: none)
        LONGLONG longest;  // its length
        int bigEvery;      // one value in this many does not fit 16 bits (0: none)
        // Items with a type below 32, a value below 512 and a gap of 2 at most before them, but
        // one in this many of any size (1: all; 0: none).
        int largeEvery = 1;
    };
    const Case cases[] = {
        {"short items, small values", 0, 0, 0},
        {"values past 16 bits here and there", 0, 0, 7},
        {"values past 16 bits everywhere", 0, 0, 1},
        {"now and then an item too long for a block's two-byte ends", 150, 40000, 5},
        {"long items everywhere", 2, 3000000, 3},
        {"small items only", 0, 0, 0, 0},
        {"small items, a large one every few blocks", 0, 0, 0, 300},
        {"small items, a large one every block or so", 0, 0, 0, 40},
        {"small items, some too long for two-byte ends", 150, 40000, 0, 0},
    };
    unsigned seed = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(++seed);
        const auto chance = [&](int every) { return every > 0 && random() % static_cast<unsigned>(every) == 0; };
        bool large = true;  // the item being made may be of any size
        const auto value = [&] {
            if (!large) return static_cast<int>(random() % 512);
            if (chance(c.bigEvery))
                return random() % 2 ? -static_cast<int>(random() % 1000) - 1
                                    : 65535 + static_cast<int>(random() % 1000000);
            return static_cast<int>(random() % 65535);
        };
        ResultTimeline t;
        std::vector<Item> expected;
        ResultTimeline runs;  // the same items in runs
        std::vector<ResultItem> run;
        std::mt19937 runLength(seed);
        const auto push = [&](const Item& i) {
            t.Push({i.type, i.value, i.start, i.end});
            expected.push_back(i);
            run.push_back({i.type, i.value, i.start, i.end});
            if (runLength() % 40 == 0) {
                runs.Push(run.data(), run.size());
                run.clear();
            }
        };
        LONGLONG end = 0;
        const auto check = [&](const char* when) {
            runs.Push(run.data(), run.size());
            run.clear();
            ASSERT_EQ(Items(runs), expected) << when << ", in runs";
            ASSERT_EQ(t.Size(), expected.size()) << when;
            ASSERT_EQ(Items(t), expected) << when;
            for (size_t k = 0; k < expected.size(); k += 13)
                ASSERT_EQ(t.StartOf(k), expected[k].start) << when << " " << k;
            ASSERT_EQ(t.LastEnd(), expected.empty() ? 0 : expected.back().end) << when;
        };
        for (int k = 0; k < 3000; ++k) {
            large = c.largeEvery == 1 || chance(c.largeEvery);
            const LONGLONG length = chance(c.longEvery) ? c.longest : static_cast<LONGLONG>(random() % 40);
            const LONGLONG gap = large ? static_cast<LONGLONG>(random() % 200) : static_cast<LONGLONG>(random() % 3);
            const LONGLONG start = end + (random() % 4 == 0 ? gap : 0);
            const Item frame{static_cast<int>(random() % (large ? 200 : 32)), value(), start, start + length};
            push(frame);
            end = frame.end;
            if (random() % 3 == 0) {  // a field starting with its frame, ending before it
                const Item field{3, value(), frame.start, frame.start + length / 2};
                push(field);
                end = field.end;
            }
            if (random() % 97 == 0) {  // some taken back, across a block's edge now and then
                runs.Push(run.data(), run.size());
                run.clear();
                for (int back = static_cast<int>(random() % 80); back > 0 && !expected.empty(); --back) {
                    runs.TakeLast();
                    const ResultItem last = t.TakeLast();
                    ASSERT_EQ((Item{last.type, last.value, last.start, last.end}), expected.back());
                    expected.pop_back();
                }
                end = expected.empty() ? 0 : expected.back().end;
                check("after taking back");
            }
        }
        check("pushed");
        large = c.largeEvery == 1;  // small values corrected in compact blocks, then one too large for them
        for (size_t k = 0; k < expected.size(); k += 11) {
            const int corrected = random() % 2 ? static_cast<int>(k % 1000) : value();
            t.SetValue(k, corrected);
            runs.SetValue(k, corrected);
            expected[k].value = corrected;
        }
        check("values corrected");
    }
}

// The item after a full block, compact or tight, of each kind a block's first item may be,
// starts the next block and reads back as it went in, with an item from its start after it and
// the items around it, once taken back over the block's edge too; near position 0 and near the
// end of a tight item's range.
TEST(ResultTimeline, AnItemAfterAFullBlockReadsBackWhateverItsKind)
{
    const struct {
        const char* name;
        int type, value;
        LONGLONG gap;  // its start after the last end; -1: the start of the item before
        LONGLONG length;
    } cases[] = {
        {"right after", 2, 7, 0, 5},
        {"two after", 2, 511, 2, 5},
        {"three after", 2, 7, 3, 5},
        {"sharing a start", 3, 0, -1, 2},
        {"a type past a compact one", 31, 7, 0, 5},
        {"a value past a compact one", 2, 512, 0, 5},
        {"a negative value", 2, -1, 1, 5},
        {"too long for two-byte ends", 2, 7, 0, 70000},
        {"empty", 2, 7, 1, 0},
        {"254 after", 2, 7, 254, 5},
        {"255 after", 2, 7, 255, 5},
        {"a value kept beside", 2, 65535, 0, 5},
        {"a type past a tight one", 256, 7, 0, 5},
    };
    for (const auto& block : {std::pair{LONGLONG{0}, 300}, std::pair{(LONGLONG{1} << 32) - 800, 300},
                              std::pair{LONGLONG{0}, 60000}}) {  // values of a tight block
        const LONGLONG origin = block.first;
        const int fillerValues = block.second;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " from " << origin << ", values below " << fillerValues);
            ResultTimeline t;
            std::vector<Item> expected;
            const auto push = [&](const Item& i) {
                t.Push({i.type, i.value, i.start, i.end});
                expected.push_back(i);
            };
            const auto fill = [&](size_t count) {  // small items tiling one another
                while (expected.size() < count) {
                    const LONGLONG end = expected.empty() ? origin : expected.back().end;
                    push({1, static_cast<int>(expected.size() * 997 % fillerValues), end, end + 3});
                }
            };
            fill(63);
            push({4, 9, expected.back().end, expected.back().end + 4});  // the block's last: a start to share
            const Item& last = expected.back();
            const LONGLONG start = c.gap < 0 ? last.start : last.end + c.gap;
            push({c.type, c.value, start, start + c.length});
            push({5, 1, start, start});  // from its start again
            fill(70);
            ASSERT_EQ(Items(t), expected);
            for (size_t k = 60; k < expected.size(); ++k)
                ASSERT_EQ(t.StartOf(k), expected[k].start) << k;
            for (int back = 0; back < 8; ++back) {
                t.TakeLast();
                expected.pop_back();
            }
            fill(80);
            ASSERT_EQ(Items(t), expected) << "taken back and filled again";
        }
    }
}

// AppendGroup adds what Append of its first item and Push of the rest add, whether the group fits
// the room of the block being filled or not: frames with fields from the frame's start, items
// tiling one another, gaps before a group, groups starting before the last end or lying wholly
// behind it, values and types a tight item cannot hold, items too long for a block's two-byte
// ends, a first item ending before its start, items taken back between groups.
TEST(ResultTimeline, AppendGroupAddsWhatAppendAndPushAdd)
{
    const struct {
        const char* name;
        int oddEvery;   // one group in this many has a value, type or length that does not fit tight
        int backEvery;  // one group in this many starts before the last end
    } cases[] = {{"groups that fit", 0, 0}, {"now and then one that does not", 9, 0}, {"and some behind", 9, 7}};
    unsigned seed = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(++seed);
        const auto chance = [&](int every) { return every > 0 && random() % static_cast<unsigned>(every) == 0; };
        ResultTimeline grouped, single;
        LONGLONG end = 0;
        for (int k = 0; k < 2000; ++k) {
            const bool odd = chance(c.oddEvery);
            LONGLONG start = end + (random() % 3 == 0 ? static_cast<LONGLONG>(random() % 300) : 0);
            if (chance(c.backEvery)) start = std::max<LONGLONG>(0, end - static_cast<LONGLONG>(random() % 30));
            const LONGLONG length = odd && random() % 3 == 0 ? 70000 : static_cast<LONGLONG>(random() % 60);
            const int value = odd && random() % 3 == 1 ? 70000 : static_cast<int>(random() % 256);
            const int type = odd && random() % 3 == 2 ? 300 : 1;
            // A frame and its fields, or four items tiling one another.
            const LONGLONG a = start + length / 4, b = start + length / 2, e = start + length;
            const bool frame = random() % 2 == 0;
            const LONGLONG firstEnd = odd && random() % 4 == 0 ? start - 1 : frame ? e : a;  // before its start
            const ResultItem items[] = {{type, 0, start, firstEnd},
                                        {2, value, frame ? start : a, frame ? a : b},
                                        {3, value / 2, frame ? a : b, frame ? b : e - length / 8},
                                        {4, 1, frame ? b : e - length / 8, e}};
            const size_t count = random() % 4 == 0 ? 3 : 4;
            if (count == 3)
                grouped.AppendGroup(items[0], items[1], items[2]);
            else
                grouped.AppendGroup(items[0], items[1], items[2], items[3]);
            single.Append(items[0].type, items[0].value, items[0].start, items[0].end);
            for (size_t f = 1; f < count; ++f)
                single.Push(items[f]);
            if (random() % 50 == 0) {
                grouped.TakeLast();
                single.TakeLast();
            }
            ASSERT_EQ(grouped.Size(), single.Size()) << k;
            end = grouped.LastEnd();
        }
        EXPECT_EQ(Items(grouped), Items(single));
        EXPECT_EQ(grouped.LastEnd(), single.LastEnd());
    }
}

// Gaps that Append and AppendGroup fill with idle items, short and long, against a plain list:
// gaps right before a block's edge and after it, items taken back over them and across blocks,
// a block turned tight after its gaps, an idle item's value corrected, and lookups that land in
// a gap; every reader sees each idle item as it was filled in.
TEST(ResultTimeline, IdleFillersReadBackWhereverTheyFall)
{
    const struct {
        const char* name;
        int longGapEvery;  // one gap in this many is longer than a short idle holds (0: none)
        int tightEvery;    // one item in this many has a value a compact block cannot hold (0: none)
        int backEvery;     // items are taken back after one item in this many (0: never)
    } cases[] = {
        {"short gaps", 0, 0, 0},
        {"short and long gaps", 3, 0, 0},
        {"gaps and blocks turned tight", 4, 150, 0},
        {"gaps and items taken back", 4, 0, 40},
        {"all of it", 5, 200, 30},
    };
    unsigned seed = 21;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(++seed);
        const auto chance = [&](int every) { return every > 0 && random() % static_cast<unsigned>(every) == 0; };
        ResultTimeline t;
        std::vector<Item> expected;
        const auto append = [&](const Item& i) {
            const LONGLONG lastEnd = expected.empty() ? 0 : expected.back().end;
            if (i.start > lastEnd) expected.push_back({kIdleItemType, 0, lastEnd, i.start});
            expected.push_back(i);
        };
        for (int k = 0; k < 3000; ++k) {
            const LONGLONG lastEnd = t.LastEnd();
            const LONGLONG gap = random() % 2             ? 0
                                 : chance(c.longGapEvery) ? 2048 + random() % 3000
                                                          : 1 + random() % (random() % 2 ? 2047 : 20);
            const LONGLONG start = lastEnd + gap, length = 1 + static_cast<LONGLONG>(random() % 60);
            const int value = chance(c.tightEvery) ? 4000 : static_cast<int>(random() % 256);
            const unsigned shape = random() % 3;
            if (shape == 0) {
                t.Append(1, value, start, start + length);
                append({1, value, start, start + length});
            } else if (shape == 1) {  // a start bit, a byte and a stop bit
                const ResultItem bits[] = {{6, 0, start, start + 5},
                                           {4, value, start + 5, start + length + 5},
                                           {7, 0, start + length + 5, start + length + 10}};
                t.AppendGroup(bits[0], bits[1], bits[2]);
                for (const ResultItem& bit : bits)
                    append({bit.type, bit.value, bit.start, bit.end});
            } else {  // a frame, then its first field from the same start
                const ResultItem frame[] = {{2, value, start, start + length + 5}, {3, 0, start, start + 5}};
                t.AppendGroup(frame[0], frame[1]);
                for (const ResultItem& item : frame)
                    append({item.type, item.value, item.start, item.end});
            }
            if (chance(c.backEvery)) {
                for (int back = static_cast<int>(random() % 70); back > 0 && !expected.empty(); --back) {
                    const ResultItem last = t.TakeLast();
                    ASSERT_EQ((Item{last.type, last.value, last.start, last.end}), expected.back()) << k;
                    expected.pop_back();
                }
                ASSERT_EQ(t.LastEnd(), expected.empty() ? 0 : expected.back().end) << k;
            }
        }
        ASSERT_EQ(Items(t), expected);
        const size_t size = expected.size();
        for (size_t from : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size / 2, size / 2 + 1, size - 1})
            ASSERT_EQ(ReadItems(t, from, 7),
                      std::vector<Item>(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.end()))
                << "from " << from;
        std::vector<LONGLONG> starts;
        for (const Item& item : expected)
            starts.push_back(item.start);
        // The last item starting at or before a position (a frame's field shares its start).
        const auto lastStartingBy = [&](LONGLONG position) {
            return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
        };
        for (size_t k = 0; k < size; ++k) {
            ASSERT_EQ(t.StartOf(k), expected[k].start) << k;
            ASSERT_EQ(t.FindAt(expected[k].start), lastStartingBy(expected[k].start)) << k;
            ASSERT_EQ(t.FindAt(expected[k].end - 1), lastStartingBy(expected[k].end - 1)) << k;
        }
        for (size_t k = 0; k < size; k += 5) {
            if (expected[k].type != kIdleItemType) continue;
            const int corrected = random() % 2 ? 0 : 9;  // 0 keeps a short idle as it is
            t.SetValue(k, corrected);
            expected[k].value = corrected;
        }
        EXPECT_EQ(Items(t), expected);
    }
}

// Short idle fillers at chosen places of their blocks (a block holds 64 items; its first is never
// one), read by index, by position and by a Reader once their block is closed and while it is
// filled; then items are taken back into a closed block, which is filled anew with idle fillers
// in other places (two in a row, one at its end) and closed again.
TEST(ResultTimeline, ShortIdlesAtABlocksEdgesReadBackBeforeAndAfterItCloses)
{
    const struct {
        const char* name;
        std::vector<size_t> idles;       // where idle fillers fall, as the timeline's index
        size_t keep;                     // items kept when taking back (all: none taken back)
        std::vector<size_t> idlesAgain;  // where, filled again up to the same count
    } cases[] = {
        {"a block's second and last places", {1, 63, 127, 129}, 300, {}},
        {"every other place across a block end", {41, 43, 45, 61, 63, 65, 67}, 300, {}},
        {"taken back into a closed block, refilled", {3, 60, 70, 99, 126}, 100, {100, 102, 127}},
        {"taken back to a block's end", {10, 62, 100, 130}, 128, {128, 191}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultTimeline t;
        std::vector<Item> expected;
        // Items of 3 to 9 samples up to `count` items, an idle filler of 1 to 40 at each of `idles`.
        const auto fill = [&](size_t count, const std::vector<size_t>& idles) {
            while (expected.size() < count) {
                const size_t k = expected.size();
                const LONGLONG lastEnd = t.LastEnd();
                const bool idle = std::find(idles.begin(), idles.end(), k) != idles.end();
                const LONGLONG start = idle ? lastEnd + 1 + static_cast<LONGLONG>(k % 40) : lastEnd;
                const LONGLONG end = start + 3 + static_cast<LONGLONG>(k % 7);
                t.AppendGroup(ResultItem{1 + static_cast<int>(k % 5), static_cast<int>(k % 300), start, end});
                if (idle) expected.push_back({kIdleItemType, 0, lastEnd, start});
                expected.push_back({1 + static_cast<int>(k % 5), static_cast<int>(k % 300), start, end});
            }
        };
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            ASSERT_EQ(Items(t), expected);
            for (size_t k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(t.StartOf(k), expected[k].start) << k;
                ASSERT_EQ(t.FindAt(expected[k].start), k) << k;
                ASSERT_EQ(t.FindAt(expected[k].end - 1), k) << k;  // in a gap too, for an idle filler
                ASSERT_EQ(ReadItems(t, k, 5).front(), expected[k]) << k;
            }
        };
        fill(200, c.idles);
        check("the block being filled");
        fill(300, {});
        check("closed");
        while (expected.size() > c.keep) {
            const ResultItem last = t.TakeLast();
            ASSERT_EQ((Item{last.type, last.value, last.start, last.end}), expected.back());
            expected.pop_back();
        }
        check("taken back");
        fill(300, c.idlesAgain);
        fill(400, {});
        check("filled again");
    }
}

// A Reader started at any item, reading runs of any length, gives what indexing gives: across
// block edges, values kept beside, blocks keeping whole ends, shared starts, cells, and an array
// grown past its first mapping. Ends that a block's base could reach in two bytes but a tight item
// cannot hold (below 0, from 2^32 on) go to cells, so a block's ends later kept whole stay right.
TEST(ResultTimeline, ReaderFromAnyItemReadsWhatIndexingReads)
{
    constexpr LONGLONG k32 = LONGLONG{1} << 32;
    struct Case {
        const char* name;
        LONGLONG first;  // the first start
        int count;       // frames
        int bigEvery;    // one value in this many does not fit 16 bits (0: none)
        int longEvery;   // one frame in this many is too long for two-byte ends (0: none)
        int closingType;
        std::vector<LONGLONG> closingEnds;  // items of the closing type pushed after, each from the last end
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, 0, 0, {}},
        {"one frame", 3, 1, 0, 0, 0, {}},
        {"frames and fields, small values", 0, 3000, 0, 0, 0, {}},
        {"values kept beside", 40000, 3000, 3, 0, 0, {}},
        {"blocks keeping whole ends", 100, 3000, 5, 40, 0, {}},
        {"past the array's first mapping", 7, 12000, 11, 1000, 0, {}},
        {"an end below 0 in a block, then a long item", 0, 10, 0, 0, 4, {-4, 60000}},
        {"ends crossing 2^32 in a block, then one ending far before", k32 - 1500, 25, 0, 0, 4, {5}},
        {"cells after an item with a large type", 0, 500, 4, 30, 300, {10000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        ResultTimeline t;
        std::vector<Item> all;
        const auto push = [&](const Item& i) {
            t.Push({i.type, i.value, i.start, i.end});
            all.push_back(i);
        };
        LONGLONG end = 0;
        for (int k = 0; k < c.count; ++k) {
            const LONGLONG start =
                std::max(c.first, end) + (random() % 5 == 0 ? static_cast<LONGLONG>(random() % 300) : 0);
            const bool isLong = c.longEvery > 0 && random() % static_cast<unsigned>(c.longEvery) == 0;
            const LONGLONG length = isLong ? 50000 : 70 + static_cast<LONGLONG>(random() % 40);
            const int value = c.bigEvery > 0 && k % c.bigEvery == 0 ? 70000 + k : k % 256;
            if (start > end) push({kIdleItemType, 0, end, start});
            push({1 + k % 3, value, start, start + length});
            push({5, value / 2, start, start + length / 2});  // a field starting with its frame
            end = start + length / 2;
        }
        for (LONGLONG closingEnd : c.closingEnds)
            push({c.closingType, 1, t.LastEnd(), closingEnd});
        ASSERT_EQ(Items(t), all);
        const size_t size = all.size();
        for (size_t from : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size - 1, size, size + 3}) {
            if (from > size + 3) continue;  // size - 1 of an empty timeline
            const std::vector<Item> rest(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, size)), all.end());
            for (size_t run : {size_t{7}, size_t{64}, size_t{1000}})
                ASSERT_EQ(ReadItems(t, from, run), rest) << "from " << from << ", " << run << " at a time";
            ResultTimeline::Reader reader(t, from);  // one at a time
            ResultItem item;
            for (const Item& expected : rest) {
                ASSERT_TRUE(reader.Next(&item));
                ASSERT_EQ((Item{item.type, item.value, item.start, item.end}), expected);
            }
            EXPECT_FALSE(reader.Next(&item));
        }
    }
}

// A capture of one 32-channel group, as runs, and the decode context over it.
class ReaderFixture : public ::testing::Test {
protected:
    void Load(std::vector<FakeGroupData::Run> runs, LONGLONG end, std::vector<ChannelMask> buses)
    {
        m_group = std::make_unique<FakeGroupData>(std::move(runs), end);
        CGetData* parts[] = {m_group.get()};
        m_source.SetParts(parts, 1);
        m_buses.clear();
        for (const ChannelMask& mask : buses)
            m_buses.push_back({mask, "bus"});
        m_info.Buses = &m_buses;
        m_context = DecodeContext::From(&m_info, &m_source);
    }
    static ChannelMask Channels(std::initializer_list<int> channels)
    {
        ChannelMask m;
        for (int c : channels)
            m.set(static_cast<size_t>(c));
        return m;
    }

    std::unique_ptr<FakeGroupData> m_group;
    CCompositeSource m_source;
    PlugBusArray m_buses;
    PlugCaptureInfo m_info;
    DecodeContext m_context;
};

TEST_F(ReaderFixture, LoadBusAndValues)
{
    // Channels 3 and 5: value = 2 * ch5 + ch3.
    // Channels 3 to 5 side by side: value = 4 * ch5 + 2 * ch4 + ch3.
    Load({{0, 0}, {10, 1u << 3}, {20, 1u << 5}, {30, (1u << 3) | (1u << 5)}}, 40,
         {Channels({3, 5}), Channels({0}), Channels({3, 4, 5})});
    CBusReader reader;
    reader.busIndex = 0;
    ASSERT_TRUE(reader.LoadBus(m_context));
    EXPECT_EQ(reader.ChannelCount(), 2);
    const std::pair<LONGLONG, int> values[] = {{0, 0}, {10, 1}, {20, 2}, {35, 3}};
    for (auto [position, value] : values)
        EXPECT_EQ(reader.ValueAt(position), value) << position;
    CBusReader neighbours;
    neighbours.busIndex = 2;
    ASSERT_TRUE(neighbours.LoadBus(m_context));
    const std::pair<LONGLONG, int> neighbourValues[] = {{0, 0}, {10, 1}, {20, 4}, {35, 5}};
    for (auto [position, value] : neighbourValues)
        EXPECT_EQ(neighbours.ValueAt(position), value) << position;

    reader.busIndex = 3;  // outside the list: refused, the old mask kept
    EXPECT_FALSE(reader.LoadBus(m_context));
    EXPECT_EQ(reader.Mask(), Channels({3, 5}));
    const DecodeContext noCapture;
    reader.busIndex = 0;
    EXPECT_FALSE(reader.LoadBus(noCapture));
    EXPECT_TRUE(CheckBusWidth(reader, 2, noCapture) == FALSE);
}

TEST_F(ReaderFixture, ChannelsAbove31TakePartInValuesButNotInTheTriggerWord)
{
    Load({{0, 0}}, 10, {Channels({40})});
    CBusReader reader;
    ASSERT_TRUE(reader.LoadBus(m_context));
    DWORD word = 0;
    EXPECT_FALSE(reader.LowChannelWord(&word));
    CBusReader low;
    m_buses.push_back({Channels({0, 31}), "low"});
    low.busIndex = 1;
    ASSERT_TRUE(low.LoadBus(m_context));
    EXPECT_TRUE(low.LowChannelWord(&word));
    EXPECT_EQ(word, 0x80000001u);
}

TEST_F(ReaderFixture, SteppingOperations)
{
    // Channel 0: low 0-9, high 10-19, low 20-29, high 30-39; capture end 40.
    Load({{0, 0}, {10, 1}, {20, 0}, {30, 1}}, 40, {Channels({0})});
    CBusReader r;
    ASSERT_TRUE(r.LoadBus(m_context));
    using Step = BOOL (CBusReader::*)(LONGLONG*) const;
    struct Case {
        const char* name;
        Step step;
        LONGLONG from;
        BOOL result;
        LONGLONG to;
    } cases[] = {
        {"Next", &CBusReader::Next, 0, TRUE, 10},
        {"Next at the last change", &CBusReader::Next, 35, FALSE, 40},
        {"SeekLow stays when low", &CBusReader::SeekLow, 5, TRUE, 5},
        {"SeekLow moves when high", &CBusReader::SeekLow, 12, TRUE, 20},
        {"SeekLow at the end", &CBusReader::SeekLow, 33, FALSE, 40},
        {"SeekHigh stays when high", &CBusReader::SeekHigh, 12, TRUE, 12},
        {"SeekHigh moves when low", &CBusReader::SeekHigh, 22, TRUE, 30},
        {"NextRise", &CBusReader::NextRise, 12, TRUE, 30},
        {"NextFall", &CBusReader::NextFall, 2, TRUE, 20},
        {"NextFall with no fall left", &CBusReader::NextFall, 31, FALSE, 40},
        {"NextHighEdge from low", &CBusReader::NextHighEdge, 0, TRUE, 10},
        {"NextHighEdge from high skips the fall", &CBusReader::NextHighEdge, 12, TRUE, 30},
        {"NextHighEdge from p-1 finds an edge at p", &CBusReader::NextHighEdge, 9, TRUE, 10},
        {"NextLowEdge from high", &CBusReader::NextLowEdge, 12, TRUE, 20},
        {"NextLowEdge from low skips the rise", &CBusReader::NextLowEdge, 2, TRUE, 20},
    };
    for (const Case& c : cases) {
        LONGLONG position = c.from;
        EXPECT_EQ((r.*c.step)(&position), c.result) << c.name;
        EXPECT_EQ(position, c.to) << c.name;
    }
    LONGLONG position = 25;
    int value = -1;
    EXPECT_TRUE(r.PrevValue(&position, &value));
    EXPECT_EQ(position, 19);
    EXPECT_EQ(value, 1);
    position = 0;
    EXPECT_FALSE(r.PrevValue(&position, &value));
}

TEST_F(ReaderFixture, NextSampleHandsBackEveryChannelAtTheBusChange)
{
    // Channel 0 is the bus; channel 4 changes alone at 5 and with the bus at 10.
    Load({{0, 0}, {5, 0x10}, {10, 0x01}}, 20, {Channels({0})});
    CBusReader r;
    ASSERT_TRUE(r.LoadBus(m_context));
    LONGLONG position = 0;
    ChannelMask sample;
    ASSERT_TRUE(r.NextSample(&position, &sample));
    EXPECT_EQ(position, 10);
    EXPECT_EQ(sample.Words[0], 0x01u);
    EXPECT_FALSE(r.NextSample(&position, &sample));
    EXPECT_EQ(position, 20);
    EXPECT_EQ(sample.Words[0], 0x01u);  // untouched at the end
}

// The reader's steps and values answered from changes read many at a time against the source
// asked change by change and sample by sample, on two 32-channel groups of busy random runs: walks
// straight on (through several reads of growing size), questions inside what was read, back before
// it, far ahead and past the end. Values are stepped first (a bus inside one word then reads that
// word alone); whole samples asked part way must still hold every channel.
TEST(BusReaderReadAhead, StepsAnswerAsTheSourceChangeByChange)
{
    constexpr LONGLONG kEnd = 5000;
    constexpr int kSteps = 3000;
    std::mt19937 random(7);
    const auto runs = [&random](int bits) {
        std::vector<FakeGroupData::Run> made{{0, 0}};
        for (LONGLONG at = 1 + static_cast<LONGLONG>(random() % 3); at < kEnd - 2;
             at += 1 + static_cast<LONGLONG>(random() % 5))
            made.push_back({at, static_cast<DWORD>(random()) & bits});
        return made;
    };
    // Group 0 changes on channels 0, 1, 2, 30 and 31, group 1 on channels 32 and 33 (its bits 0, 1).
    FakeGroupData low(runs(0xC0000007), kEnd);
    FakeGroupData high(runs(0x3), kEnd);
    const auto channels = [](std::initializer_list<int> list) {
        ChannelMask mask;
        for (int c : list)
            mask.set(static_cast<size_t>(c));
        return mask;
    };
    struct Case {
        const char* name;
        ChannelMask bus;
        bool batches;     // the groups hand out their changes in batches
        int samplesFrom;  // the step from which whole samples are asked for
    } cases[] = {
        {"one channel", channels({0}), true, kSteps / 2},
        {"one channel, no batches", channels({0}), false, kSteps / 2},
        {"one channel, samples from the start", channels({0}), true, 0},
        {"two channels in one word", channels({0, 1}), true, kSteps / 3},
        {"two channels at the top of a word", channels({30, 31}), true, kSteps / 2},
        {"channels apart in one word", channels({0, 2}), true, kSteps / 2},
        {"a bus across the two groups", channels({31, 32}), true, kSteps / 2},
        {"a bus across the two groups, no batches", channels({30, 31, 32, 33}), false, kSteps / 2},
        {"a bus in the upper group", channels({33}), true, kSteps / 2},
        {"a bus in the upper group, values only", channels({32, 33}), true, kSteps},
    };
    for (const Case& c : cases) {
        CCompositeSource source;
        CGetData* parts[] = {&low, &high};
        IChangeBatch* batches[] = {&low, &high};
        source.SetParts(parts, 2, c.batches ? batches : nullptr);
        const PlugBusArray buses{{c.bus, "bus"}};
        PlugCaptureInfo info;
        info.Buses = &buses;
        CBusReader reader;
        ASSERT_TRUE(reader.LoadBus(DecodeContext::From(&info, &source))) << c.name;
        const auto valueAt = [&](LONGLONG at) { return reader.ComposeValue(source.GetSample(at)); };
        if (reader.ValueWord() < 0) {  // no word holds the bus alone: no word to give
            LONGLONG at = 0;
            DWORD word = 0;
            ASSERT_FALSE(reader.NextWord(&at, &word)) << c.name;
        }
        LONGLONG position = 0;
        for (int step = 0; step < kSteps; ++step) {
            // Mostly on from the last answer; now and then back a little, anywhere, or at the end.
            const unsigned jump = random() % 16;
            if (jump == 0) position = static_cast<LONGLONG>(random() % static_cast<unsigned>(kEnd));
            if (jump == 1) position = std::max<LONGLONG>(0, position - static_cast<LONGLONG>(random() % 40));
            if (jump == 2) position = kEnd - 1 - static_cast<LONGLONG>(random() % 3);
            if (jump == 3 && position > 0) {  // a step back, from the source's own walk back
                LONGLONG back = position;
                const ChannelMask expectedSample = source.PrevChange(&back, c.bus);
                int value = -1;
                ASSERT_TRUE(reader.PrevValue(&position, &value)) << c.name;
                ASSERT_EQ(position, back) << c.name;
                ASSERT_EQ(value, reader.ComposeValue(expectedSample)) << c.name << " at " << position;
            }
            LONGLONG expected = position;
            const ChannelMask expectedSample = source.NextChange(&expected, c.bus);
            const LONGLONG from = position;
            ChannelMask sample;
            int value = -1;
            BOOL found = FALSE;
            DWORD word = 0;
            const bool byWord = step % 4 == 1 && reader.ValueWord() >= 0;
            if (step >= c.samplesFrom)
                found = reader.NextSample(&position, &sample);
            else if (step % 4 == 0)
                found = reader.Next(&position);
            else if (byWord)
                found = reader.NextWord(&position, &word);
            else
                found = reader.NextValue(&position, &value);
            ASSERT_EQ(found, expected != from ? TRUE : FALSE) << c.name << " from " << from;
            if (!found) {
                position = 0;
                continue;
            }
            ASSERT_EQ(position, expected) << c.name << " from " << from;
            if (step >= c.samplesFrom) {
                ASSERT_EQ(sample, expectedSample) << c.name << " at " << position;
            }
            if (value >= 0) {
                ASSERT_EQ(value, reader.ComposeValue(expectedSample)) << c.name << " at " << position;
            }
            if (byWord && step < c.samplesFrom) {
                ASSERT_EQ(word, expectedSample.Words[reader.ValueWord()]) << c.name << " at " << position;
            }
            // The value where the walk stands and a little before or after it.
            for (const LONGLONG at : {position, position - 1, position + 1 + static_cast<LONGLONG>(random() % 8)})
                ASSERT_EQ(reader.ValueAt(at), valueAt(at)) << c.name << " at " << at;
        }
    }
}

// One walk of the test below over the bus.
void WalkAlongsideOtherQuestions(CCompositeSource& source, const ChannelMask& bus, LONGLONG end, std::mt19937& random)
{
    const PlugBusArray buses{{bus, "bus"}};
    PlugCaptureInfo info;
    info.Buses = &buses;
    CBusReader reader;
    ASSERT_TRUE(reader.LoadBus(DecodeContext::From(&info, &source)));
    CChangeWalk walk(&reader);
    std::optional<CChangeWalk> saved;
    LONGLONG savedAt = 0;
    LONGLONG position = 0;
    for (int step = 0; step < 6000; ++step) {
        const unsigned other = random() % 32;
        if (other == 0) {  // another caller steps the reader far off, so it reads afresh there
            LONGLONG elsewhere = static_cast<LONGLONG>(random() % static_cast<unsigned>(end));
            reader.Next(&elsewhere);
        }
        if (other == 1) reader.ValueAt(static_cast<LONGLONG>(random() % static_cast<unsigned>(end)));
        if (other == 2) {  // a copy kept here, and later the walk goes on from it
            saved = walk;
            savedAt = position;
        }
        if (other == 3 && saved) {
            walk = *saved;
            position = savedAt;
        }
        if (other == 4) position = static_cast<LONGLONG>(random() % static_cast<unsigned>(end));
        LONGLONG expected = position;
        const ChannelMask expectedSample = source.NextChange(&expected, bus);
        if (other == 5 && expected - position > 1)  // on a little, before the next change
            position += 1 + static_cast<LONGLONG>(random() % static_cast<unsigned>(expected - position - 1));
        if (other == 6) {  // the held changes taken many at once
            const CBusReader::HeldChanges held = walk.HeldAfter(position);
            if (held.count > 0) {
                const int taken = 1 + static_cast<int>(random() % static_cast<unsigned>(held.count));
                LONGLONG at = position;
                for (int k = 0; k < taken; ++k) {
                    const ChannelMask sample = source.NextChange(&at, bus);
                    ASSERT_EQ(held.positions[k], at) << "held after " << position;
                    ASSERT_EQ(held.values[k], reader.ComposeValue(sample)) << "at " << at;
                    ASSERT_EQ(held.words[k], sample.Words[reader.ValueWord()]) << "at " << at;
                }
                walk.Skip(taken);
                position = at;
                continue;
            }
        }
        const LONGLONG from = position;
        int value = -1;
        DWORD word = 0;
        const bool byWord = reader.ValueWord() >= 0 && step % 3 == 0;
        const bool found = byWord ? walk.NextWord(&position, &word) : walk.Next(&position, &value);
        ASSERT_EQ(found, expected != from) << "from " << from;
        if (!found) {
            position = 0;
            continue;
        }
        ASSERT_EQ(position, expected) << "from " << from;
        if (byWord)
            ASSERT_EQ(word, expectedSample.Words[reader.ValueWord()]) << "at " << position;
        else
            ASSERT_EQ(value, reader.ComposeValue(expectedSample)) << "at " << position;
    }
}

// Runs of three channels at random places, the first at 0 and the last at least `room` samples
// before `end`.
std::vector<FakeGroupData::Run> RandomRuns(std::mt19937& random, LONGLONG end, LONGLONG room)
{
    std::vector<FakeGroupData::Run> runs{{0, 0}};
    for (LONGLONG at = 3; at < end - room; at += 1 + static_cast<LONGLONG>(random() % 6))
        runs.push_back({at, static_cast<DWORD>(random()) & 0x7u});
    return runs;
}

// A capture of such runs, read through the composite source the host hands decoders.
struct RunSource {
    RunSource(std::vector<FakeGroupData::Run> runs, LONGLONG end) : group(std::move(runs), end)
    {
        source.SetParts(parts, 1, batches);
    }
    FakeGroupData group;
    CCompositeSource source;
    CGetData* parts[1]{&group};
    IChangeBatch* batches[1]{&group};
};

// A walker stepping the reader's held changes answers as NextValue (and NextWord) does, from the
// change it gave last or a little after it, and hands out held changes many at a time, while other
// questions to the same reader read it afresh elsewhere (which the walker must notice) and from a
// copy that goes on from where the walker was.
TEST(BusReaderReadAhead, ChangeWalkStepsAsNextValue)
{
    constexpr LONGLONG kEnd = 20000;
    std::mt19937 random(11);
    RunSource capture(RandomRuns(random, kEnd, 2), kEnd);
    CCompositeSource& source = capture.source;
    // Channels 0 and 1 are read as their word; 0 and 2, apart, as whole samples.
    for (const std::initializer_list<int> channels : {std::initializer_list<int>{0, 1}, {0, 2}}) {
        ChannelMask bus;
        for (const int channel : channels)
            bus.set(static_cast<size_t>(channel));
        WalkAlongsideOtherQuestions(source, bus, kEnd, random);
    }
}

TEST(BusReaderReadAhead, LoadBusAndCopiesDropWhatWasRead)
{
    // The same source object holds another capture of the same length after a reload.
    FakeGroupData first({{0, 0}, {10, 1}, {20, 0}}, 40);
    FakeGroupData second({{0, 0}, {5, 1}, {30, 0}}, 40);
    CCompositeSource source;
    CGetData* parts[] = {&first};
    IChangeBatch* batches[] = {&first};
    source.SetParts(parts, 1, batches);
    ChannelMask bus;
    bus.set(0);
    const PlugBusArray buses{{bus, "bus"}};
    PlugCaptureInfo info;
    info.Buses = &buses;
    const DecodeContext context = DecodeContext::From(&info, &source);
    CBusReader reader;
    ASSERT_TRUE(reader.LoadBus(context));
    LONGLONG position = 0;
    ASSERT_TRUE(reader.Next(&position));
    EXPECT_EQ(position, 10);

    parts[0] = &second;
    batches[0] = &second;
    source.SetParts(parts, 1, batches);
    const CBusReader copy = reader;  // a copy reads the source afresh
    position = 0;
    ASSERT_TRUE(copy.Next(&position));
    EXPECT_EQ(position, 5);
    ASSERT_TRUE(reader.LoadBus(context));
    position = 0;
    ASSERT_TRUE(reader.Next(&position));
    EXPECT_EQ(position, 5);
    ASSERT_TRUE(reader.Next(&position));
    EXPECT_EQ(position, 30);
}

TEST_F(ReaderFixture, BusPairLoadsBothAndWantsOneChannelEach)
{
    Load({{0, 0}}, 10, {Channels({0}), Channels({1}), Channels({2, 3})});
    struct Case {
        int first, second;
        BOOL applied, checked;
    } cases[] = {{0, 1, TRUE, TRUE}, {1, 2, TRUE, FALSE}, {0, 3, FALSE, FALSE}, {-1, 0, FALSE, FALSE}};
    for (const Case& c : cases) {
        CBusPair pair;
        EXPECT_EQ(pair.Apply(c.first, c.second, 4, "PS2", m_context), c.applied) << c.first << "," << c.second;
        EXPECT_EQ(pair.Check(m_context), c.checked) << c.first << "," << c.second;
        EXPECT_EQ(pair.rowPosition, 4);
        EXPECT_EQ(pair.rowName, "PS2");
    }
}

TEST(PlugRows, TimelineRowWantsFourItems)
{
    ResultTimeline t;
    PlugRowList rows{};
    t.Append(1, 0, 0, 5);
    t.Append(1, 1, 10, 15);  // with the filler between them: three items
    EXPECT_FALSE(AddTimelineRow(&rows, t, 2, "Data"));
    EXPECT_EQ(rows.Count, 0);
    t.Append(1, 3, 30, 35);
    ASSERT_TRUE(AddTimelineRow(&rows, t, 2, "Data"));
    ASSERT_EQ(rows.Count, 1);
    EXPECT_EQ(rows.Rows[0].Position, 2);
    EXPECT_STREQ(rows.Rows[0].Name, "Data");
}

}  // namespace

namespace {

void ExpectClockEdgesAsStepping(ISampleSource& source, LONGLONG end, std::mt19937& random)
{
    ChannelMask clockMask, dataMask;
    clockMask.set(0);
    dataMask.set(2);
    const PlugBusArray buses{{clockMask, "clock"}, {dataMask, "data"}};
    PlugCaptureInfo info;
    info.Buses = &buses;
    const DecodeContext context = DecodeContext::From(&info, &source);
    CBusReader clock, data, plain;  // plain: the same clock, stepped one change at a time
    data.busIndex = 1;
    ASSERT_TRUE(clock.LoadBus(context) && data.LoadBus(context) && plain.LoadBus(context));
    struct Bit {
        LONGLONG sample, end;
        DWORD levels;
        bool operator==(const Bit&) const = default;
    };
    for (const int samplingLevel : {0, 1}) {
        CClockEdges edges(clock, samplingLevel, {&data});
        ASSERT_EQ(edges.LevelBit(0), 2);
        LONGLONG position = 0, lastSample = -1;
        while (position < end) {
            if (random() % 8 == 0)
                position += static_cast<LONGLONG>(random() % 50);  // moved on by another line
            else if (random() % 3 == 0 && lastSample >= 0)
                position = lastSample;
            LONGLONG at = position;
            ASSERT_EQ(edges.Settle(&position), samplingLevel ? plain.SeekLow(&at) : plain.SeekHigh(&at));
            ASSERT_EQ(position, at);
            const LONGLONG settled = position;
            const LONGLONG before = position + static_cast<LONGLONG>(random() % 400);
            const size_t wanted = 1 + random() % 12;
            std::vector<Bit> expected;
            CClockEdges::BitsStop expectedStop = CClockEdges::BitsStop::kVisit;
            for (;;) {
                DWORD word = 0;
                if (!plain.NextWord(&at, &word)) {
                    expectedStop = CClockEdges::BitsStop::kClockEnd;
                    break;
                }
                const LONGLONG sample = at;
                if (sample > before) {
                    expectedStop = CClockEdges::BitsStop::kPast;
                    break;
                }
                expected.push_back({sample, plain.Next(&at) ? at : before, word});
                if (expected.back().end > before) expectedStop = CClockEdges::BitsStop::kPast;
                if (expected.back().end > before || expected.size() == wanted) break;
            }
            std::vector<Bit> bits;
            CClockEdges::BitsStop stop{};
            if (random() % 2 == 0) {
                stop = edges.ForEachBit(&position, before, [&](const CClockEdges::Bit& bit) {
                    bits.push_back({bit.sample, bit.end, bit.levels});
                    return bits.size() < wanted;
                });
            } else {  // the same bits read at once
                std::vector<DWORD> scratch(wanted);
                CClockEdges::Bits word{};
                stop = edges.ReadBits(&position, before, static_cast<int>(wanted), scratch.data(), &word);
                for (int k = 0; k < word.count; ++k)
                    bits.push_back({0, 0, word.levels[k * word.stride]});
                if (!bits.empty()) {
                    bits.front().sample = word.first.sample;
                    bits.front().end = word.first.end;
                    bits.back().sample = word.last.sample;
                    bits.back().end = word.last.end;
                    for (size_t k = 1; k + 1 < bits.size() && k < expected.size(); ++k) {  // levels alone
                        bits[k].sample = expected[k].sample;
                        bits[k].end = expected[k].end;
                    }
                }
            }
            ASSERT_EQ(stop, expectedStop) << "from " << position;
            ASSERT_EQ(bits, expected) << "up to " << before;
            if (stop == CClockEdges::BitsStop::kClockEnd) break;
            if (stop == CClockEdges::BitsStop::kPast) {  // past the last bit given, not a bit further
                ASSERT_EQ(position, bits.empty() ? settled : bits.back().end) << "up to " << before;
            }
            lastSample = bits.empty() ? -1 : bits.back().sample;
            if (stop == CClockEdges::BitsStop::kVisit && bits.back().end < end) {  // a bit the clock ends
                ASSERT_EQ(position, bits.back().end);
            }
            position = std::max(position, bits.empty() ? before : bits.back().end);
        }
    }
}

}  // namespace

// A clock's bits as ForEachBit gives them (sampling edge, the lines' word there, the clock's next
// change), or ReadBits a word of them at once, are those that stepping the changes one by one
// finds: from a settled place anywhere (the last bit's sampling edge among them, where a decoder
// goes on from a word's last bit), across the reader's reads, up to a limit, and at the capture's
// end. The walk stops in the same place whether the bits' edges were held or read afresh, also
// when the source hands its changes out a few at a time (a capture read a zone at a time): after
// the last bit given, so that a decoder going on from there reads the next bit, not the one after.
TEST(BusReaderReadAhead, ClockEdgesGiveEachBitAsSteppingFindsIt)
{
    constexpr LONGLONG kEnd = 20000;
    std::mt19937 random(5);
    RunSource capture(RandomRuns(random, kEnd, 40), kEnd);
    CFewAtATimeSource inPieces(capture.source);
    for (ISampleSource* source : std::initializer_list<ISampleSource*>{&capture.source, &inPieces})
        ExpectClockEdgesAsStepping(*source, kEnd, random);
}
// A line's levels gathered into a number, as a word's bits are read: from levels side by side or
// every other word (a clock's held changes), of every length up to 32 and any bit of the words,
// first bit most or least significant, each bit where it belongs. The levels lie at the end of
// their own allocation, so a read past the last word given is caught.
TEST(BusReaderReadAhead, GatheredLevelsPutEachBitInItsPlace)
{
    std::mt19937 random(11);
    for (const ptrdiff_t stride : {1, 2, 3})
        for (int count = 1; count <= 32; ++count)
            for (const int levelBit : {0, 7, 31}) {
                std::vector<DWORD> levels(static_cast<size_t>((count - 1) * stride + 1));
                for (DWORD& word : levels)
                    word = static_cast<DWORD>(random());
                const DWORD before = static_cast<DWORD>(random()) & 0xFFu;
                DWORD highFirst = count < 32 ? before << count : 0;
                DWORD lowFirst = 0;
                for (int k = 0; k < count; ++k) {
                    const DWORD level = (levels[static_cast<size_t>(k * stride)] >> levelBit) & 1;
                    highFirst |= level << (count - 1 - k);
                    lowFirst |= level << k;
                }
                const CClockEdges::Bits bits{levels.data(), stride, count, {}, {}};
                EXPECT_EQ(bits.ShiftInto(before, levelBit), highFirst)
                    << "stride " << stride << ", " << count << " bits, bit " << levelBit;
                EXPECT_EQ(bits.LowFirst(levelBit), lowFirst)
                    << "stride " << stride << ", " << count << " bits, bit " << levelBit;
            }
}
