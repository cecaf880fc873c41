// The segment scanner, what rows decide to draw, and the row array's operations.
#include <gtest/gtest.h>

#include <memory>

#include "MaskHelpers.h"
#include "RunSource.h"
#include "wavepane/RowDrawing.h"
#include "wavepane/RowList.h"
#include "wavepane/SegmentScanner.h"
#include "wavepane/ValueText.h"

namespace {

int FixedWidth(const CString& text) { return text.GetLength() * 6; }

// A plug-in row stand-in that counts its deletion.
struct PlugRow : CWaveRowFields {
    explicit PlugRow(int* deleted = nullptr) : CWaveRowFields(kWaveRowPlug, "plug"), deleted(deleted) {}
    ~PlugRow() override
    {
        if (deleted) ++*deleted;
    }
    int Draw(CDC*, int, LONGLONG, LONGLONG) override { return 0; }
    int* deleted;
};

struct RowFixture : ::testing::Test {
    BusArray buses;
    RowContext context;
    CRowList rows;

    void SetUp() override { context.buses = &buses; }
    void AddBus(const char* name, std::initializer_list<int> channels)
    {
        BusDef bus;
        bus.Name = name;
        bus.Mask = Channels(channels);
        buses.push_back(bus);
    }
    // The names of the rows, top to bottom.
    std::vector<CString> Names() const
    {
        std::vector<CString> names;
        for (IWaveRow* row : rows.Rows())
            names.push_back(row->GetName());
        return names;
    }
};

}  // namespace

TEST(SegmentScanner, OneSegmentPerChangeAndLongStretchesInPieces)
{
    // Channel 0 changes at 100 and 300 of 1000 samples; 10 pixels per sample at level 1.
    RunSource source({{0, Value(0)}, {100, Value(1)}, {300, Value(0)}}, 1000);
    TimeBase base;
    CSegmentScanner scanner(source, base, Channels({0}), 50, 999);
    WaveSegment segment;
    std::vector<std::tuple<LONGLONG, LONGLONG, bool>> seen;
    while (scanner.Next(segment))
        seen.emplace_back(segment.x0, segment.x1, segment.value.any());
    // 500..1000 low, 1000..3000 high, then the last stretch in pieces of at most 2000 columns.
    const std::vector<std::tuple<LONGLONG, LONGLONG, bool>> expected = {{500, 1000, false},  {1000, 3000, true},
                                                                        {3000, 5000, false}, {5000, 7000, false},
                                                                        {7000, 9000, false}, {9000, 10000, false}};
    EXPECT_EQ(seen, expected);
}

TEST(SegmentScanner, CostFollowsPixelsNotSamples)
{
    // A change every 7 samples over 7e8 samples, seen at a fit zoom of ~1000 pixels: one segment and
    // one search per column at most.
    std::vector<RunSource::Run> runs;
    for (LONGLONG t = 0; t < 700'000; ++t)
        runs.push_back({t * 1000, Value(static_cast<DWORD>(t & 1))});
    RunSource source(std::move(runs), 700'000'000);
    TimeBase base;
    base.level = FitZoomLevel(base, source.GetEnd(), 1000);
    CSegmentScanner scanner(source, base, Channels({0}), 0, source.GetEnd() - 1);
    WaveSegment segment;
    int segments = 0;
    while (scanner.Next(segment))
        ++segments;
    EXPECT_LE(segments, 1000);
    EXPECT_LE(source.searches, 1000);
}

TEST(RowDrawing, ChannelWaveEdgesOnlyWhereTheLevelChanges)
{
    RunSource source({{0, Value(0)}, {100, Value(1)}, {300, Value(0)}}, 1000);
    TimeBase base;
    const RowBand band{0, 25};  // high at 4, low at 21
    const ChannelWavePlan plan = PlanChannelWave(source, base, Channels({0}), band, 50, 999, FixedWidth, 12);
    const std::vector<POINT> expected = {{0, 21},    {500, 21},  {500, 4},   {2500, 4}, {2500, 21},
                                         {4500, 21}, {6500, 21}, {8500, 21}, {9500, 21}};
    ASSERT_EQ(plan.line.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan.line[i].x, expected[i].x) << i;
        EXPECT_EQ(plan.line[i].y, expected[i].y) << i;
    }
    ASSERT_GE(plan.labels.size(), 2u);
    EXPECT_EQ(plan.labels[0].text, "0");
    EXPECT_EQ(plan.labels[1].text, "1");
    // Fewer than 10 visible samples, or an empty source: nothing.
    EXPECT_TRUE(PlanChannelWave(source, base, Channels({0}), band, 50, 59, FixedWidth, 12).line.empty());
    RunSource empty;
    EXPECT_TRUE(PlanChannelWave(empty, base, Channels({0}), band, 0, 100, FixedWidth, 12).line.empty());
}

TEST(RowDrawing, EdgesAtEveryColumnBecomeOneFilledBlock)
{
    // Channel 0 toggles at every sample from 20 to 60, then stays; one pixel per sample.
    std::vector<RunSource::Run> runs{{0, Value(0)}};
    for (LONGLONG t = 20; t <= 60; ++t)
        runs.push_back({t, Value(static_cast<DWORD>(t & 1))});
    RunSource source(std::move(runs), 200);
    TimeBase base;
    base.level = -2;  // 1e8 pixels per second at 1e8 samples per second
    const RowBand band{0, 25};
    const ChannelWavePlan plan = PlanChannelWave(source, base, Value(1), band, 0, 199, FixedWidth, 12);
    ASSERT_EQ(plan.blocks.size(), 1u);
    EXPECT_EQ(plan.blocks[0].left, 21);  // sample 20 keeps the level; 21 is the first change
    EXPECT_EQ(plan.blocks[0].right, 61);
    EXPECT_EQ(plan.blocks[0].top, band.High());
    EXPECT_LE(plan.line.size(), 8u);  // in, through and out of the block, not 120 points
    const std::vector<BusBox> boxes = PlanBusWave(source, base, Value(0x3), kFormatHex, band, 0, 199, FixedWidth, 12);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[1].dense);
    EXPECT_EQ(boxes[1].x0, 21);
    EXPECT_EQ(boxes[1].x1, 60);
}

TEST(RowDrawing, BusBoxesOutlinesSlopesAndTexts)
{
    // A 4-channel bus: all low, 0x5, all high, 0x3 for 1 sample (a narrow box).
    const ChannelMask mask = Channels({0, 1, 2, 3});
    RunSource source({{0, Value(0)}, {20, Value(5)}, {40, Value(0xF)}, {60, Value(3)}, {61, Value(0)}}, 100);
    TimeBase base;  // 10 pixels per sample
    const RowBand band{0, 25};
    const std::vector<BusBox> boxes = PlanBusWave(source, base, mask, kFormatHex, band, 0, 99, FixedWidth, 12);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_FALSE(boxes[0].upper);  // all low: only the lower line
    EXPECT_TRUE(boxes[0].lower);
    EXPECT_TRUE(boxes[1].upper && boxes[1].lower);
    EXPECT_EQ(boxes[1].label.text, "0x5");
    EXPECT_TRUE(boxes[2].upper);  // all high: only the upper line
    EXPECT_FALSE(boxes[2].lower);
    EXPECT_EQ(boxes[3].x1 - boxes[3].x0, 10);
    EXPECT_EQ(boxes[3].slope, 4);
    // A 6-pixel box gets slopes of 3 and no room for its text.
    base.level = 0;  // 5 pixels per sample
    const std::vector<BusBox> narrow = PlanBusWave(source, base, mask, kFormatHex, band, 0, 99, FixedWidth, 12);
    EXPECT_EQ(narrow[3].x1 - narrow[3].x0, 5);
    EXPECT_EQ(narrow[3].slope, 2);
    EXPECT_TRUE(narrow[3].label.text.IsEmpty());
    EXPECT_FALSE(narrow[3].dense);
}

TEST(RowDrawing, LongValueTextIsShortenedWithEllipsis)
{
    const ChannelMask mask = Channels({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    RunSource source({{0, Value(0x1234)}, {9, Value(0)}}, 40);
    TimeBase base;
    base.level = 0;  // 5 pixels per sample: the first box is 45 wide, 37 for text
    const std::vector<BusBox> boxes = PlanBusWave(source, base, mask, kFormatBinary, {0, 25}, 0, 39, FixedWidth, 12);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].label.text, "00...");  // 17 characters; 6 fit, the last 4 become "..."
}

TEST_F(RowFixture, InsertCountsTopLevelRowsAndBringsChannelRows)
{
    AddBus("A", {0, 1});
    AddBus("B", {2, 3, 4});
    rows.Rebuild(&context);
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "A[0]", "A[1]", "B", "B[0]", "B[1]", "B[2]"}));
    // Before top-level row 1 (B), at array index 3.
    EXPECT_EQ(rows.Insert(1, new PlugRow), 3);
    EXPECT_EQ(rows.At(3)->GetKind(), kWaveRowPlug);
    // Position equal to the top-level count appends; above the array's count is refused.
    const int appended = rows.Insert(3, new PlugRow);
    EXPECT_EQ(appended, rows.Count() - 1);
    PlugRow refused;
    EXPECT_EQ(rows.Insert(rows.Count() + 1, &refused), -1);
    EXPECT_EQ(rows.Insert(-1, &refused), -1);
}

TEST_F(RowFixture, RemovingABusTakesItsChannelRowsAndPlugRowsAreDeleted)
{
    AddBus("A", {0, 1});
    rows.Rebuild(&context);
    int deleted = 0;
    rows.Insert(1, new PlugRow(&deleted));
    EXPECT_TRUE(rows.Remove(0));
    EXPECT_EQ(Names(), (std::vector<CString>{"plug"}));
    EXPECT_FALSE(rows.Remove(5));
    rows.RemovePlugRows();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(rows.Count(), 0);
}

TEST_F(RowFixture, RebuildRenamesMatchesAndDropsRows)
{
    AddBus("A", {0, 1});
    AddBus("B", {5});
    rows.Rebuild(&context);
    buses[0].Name = "DATA";
    buses.erase(buses.begin() + 1);
    rows.Rebuild(&context);
    EXPECT_EQ(Names(), (std::vector<CString>{"DATA", "DATA[0]", "DATA[1]"}));
}

TEST_F(RowFixture, TwoBusesWithEqualMasksKeepTheirOwnRows)
{
    AddBus("A", {0, 1});
    AddBus("B", {0, 1});
    rows.Rebuild(&context);
    rows.Rebuild(&context);
    ASSERT_EQ(rows.Count(), 6);
    EXPECT_EQ(rows.BusAt(0)->GetBusIndex(), 0);
    EXPECT_EQ(rows.BusAt(3)->GetBusIndex(), 1);
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "A[0]", "A[1]", "B", "B[0]", "B[1]"}));
}

TEST_F(RowFixture, CollapseAndExpandKeepChannelRowsInOrder)
{
    AddBus("A", {0, 1, 2});
    AddBus("B", {3});
    rows.Rebuild(&context);
    CChannelRow* second = rows.ChannelAt(2);
    rows.ToggleExpanded(0);
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "B"}));
    rows.ToggleExpanded(0);
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "A[0]", "A[1]", "A[2]", "B"}));
    EXPECT_EQ(rows.ChannelAt(2), second);  // the same objects, not new ones
}

TEST_F(RowFixture, DropMovesRowsWhereTheMarkerShowed)
{
    AddBus("A", {0, 1});
    AddBus("B", {2});
    rows.Rebuild(&context);
    rows.Insert(2, new PlugRow);  // A A[0] A[1] B plug
    struct Case {
        int s, c;
        std::vector<CString> names;
    };
    const std::vector<CString> start = Names();
    const Case cases[] = {
        {0, 0, start},                               // onto itself
        {0, 3, start},                               // below its own channel rows
        {0, 2, start},                               // onto a channel row: nothing
        {0, 5, {"B", "plug", "A", "A[0]", "A[1]"}},  // to the end
        {4, 0, {"plug", "A", "A[0]", "A[1]", "B"}},  // a plug-in row up
        {3, 5, {"A", "A[0]", "A[1]", "plug", "B"}},  // a bus row down
    };
    for (const Case& c : cases) {
        rows.Drop(c.s, c.c);
        EXPECT_EQ(Names(), c.names) << c.s << "->" << c.c;
        // Put the start order back by rebuilding the list the same way.
        rows.RemoveAll();
        rows.Rebuild(&context);
        rows.Insert(2, new PlugRow);
    }
}

TEST_F(RowFixture, AddBusLandsAtTheRowEvenBelowExpandedBuses)
{
    AddBus("A", {0, 1});
    AddBus("B", {2, 3});
    rows.Rebuild(&context);  // A A[0] A[1] B B[0] B[1]
    AddBus("NEW", {4});
    const int before = rows.InsertBusNear(3, false, new CBusRow(&context, 2));
    EXPECT_EQ(before, 3);
    EXPECT_EQ(rows.At(3)->GetName(), "NEW");
    rows.Remove(3);
    const int after = rows.InsertBusNear(0, true, new CBusRow(&context, 2));
    EXPECT_EQ(after, 3);  // after A and its channel rows
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "A[0]", "A[1]", "NEW", "B", "B[0]", "B[1]"}));
}

TEST_F(RowFixture, DeletingAChannelClearsOnlyItsBitAndRenumbers)
{
    AddBus("BUS", {1, 4, 6});
    rows.Rebuild(&context);
    rows.At(2)->SetName("MYCLK");
    // The host's mask lost channel 6 meanwhile; the row's own mask still has it.
    buses[0].Mask = Channels({1, 4, 9});
    ASSERT_TRUE(rows.DeleteChannel(1));          // channel row 0: host channel 1
    EXPECT_EQ(buses[0].Mask, Channels({4, 9}));  // 1 cleared, nothing set
    EXPECT_EQ(rows.BusAt(0)->GetMask(), Channels({4, 6}));
    // MYCLK is renumbered but keeps the name it was given; BUS[2] follows its new number.
    EXPECT_EQ(Names(), (std::vector<CString>{"BUS", "MYCLK", "BUS[1]"}));
    EXPECT_EQ(rows.ChannelAt(1)->GetChannel(), 0);
    EXPECT_FALSE(rows.DeleteChannel(0));  // not a channel row
}

TEST_F(RowFixture, ABusLeftWithOneChannelHasNoChannelRowsAndItsRecordReadsBack)
{
    AddBus("BUS", {1, 4});
    rows.Rebuild(&context);
    ASSERT_TRUE(rows.DeleteChannel(1));
    EXPECT_EQ(Names(), (std::vector<CString>{"BUS"}));
    const BusRowRecord record = rows.BusAt(0)->ToRecord();
    EXPECT_EQ(record.channels.size(), 0u);
    EXPECT_EQ(BusRowRecord::ChannelRecordCount(record.mask), 0);
}
