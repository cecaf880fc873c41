// The bus analyzer base: output rows bound to host buses by name, the decode loop, level seeks and
// the bevelled-box drawing as a recorder sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "EdgeCapture.h"
#include "framework-old/BusAnalyzer.h"
#include "framework/ItemDrawing.h"

namespace {

ChannelMask Channels(std::initializer_list<int> channels)
{
    ChannelMask mask;
    for (int c : channels)
        mask.set(static_cast<size_t>(c));
    return mask;
}

// Decodes each row into one item named after the row's channel.
class RowNamingAnalyzer : public CBusAnalyzer {
public:
    // One mask for each DecodeAll call, in call order, so a test can see which channels every
    // output row was bound to when it was decoded.
    std::vector<ChannelMask> decoded;
    BOOL DecodeAll(const PlugCaptureInfo*) override
    {
        decoded.push_back(RowMask());
        AddItem(0, 10, "row", 1);
        // AddItem gathers items for the row in progress; the commit turns them into a result row.
        // Without it the result row count would not match the host's row count, which the tests
        // compare.
        CommitCurrentRow();
        return TRUE;
    }
};

OutputRowInfo Row(const char* name, const char* busName, int position)
{
    OutputRowInfo row;
    row.Name = name;
    row.BusName = busName;
    row.Position = position;
    row.Colour = 0x112233;
    return row;
}

// A small capture with two single-channel buses and one two-channel bus. info.Buses points at this
// fixture's own buses member, so the fixture has to stay in place while an analyzer uses info, and
// a change to buses is seen by the next analysis.
struct CaptureFixture {
    std::unique_ptr<CEdgeCapture> capture;
    PlugBusArray buses{{Channels({0}), "SCL"}, {Channels({1}), "SDA"}, {Channels({2, 3}), "DATA"}};
    PlugCaptureInfo info;

    CaptureFixture()
    {
        CSignalBuilder builder(4);
        // Channel 0 is high for samples 10 to 19 and channel 1 from sample 0 to the end. The valid
        // positions are 0 to 99, so 100 is the first one outside the capture. The seek and bus
        // value tests below depend on these numbers.
        builder.Set(0, 10, true);
        builder.Set(0, 20, false);
        builder.Set(1, 0, true);
        capture = builder.Build(100);
        info.Buses = &buses;
    }
};

// Analyze has to bind every declared row to a single-channel bus with exactly the same name, case
// included: "scl" does not find "SCL". One row that fails makes the whole analysis fail, even when
// the row before it was bound.
TEST(BusAnalyzer, OutputRowsFollowTheirBusByName)
{
    struct Case {
        const char* name;
        std::vector<OutputRowInfo> rows;
        bool withSource;
        BOOL result;
        std::vector<std::string> hostRows;
    } cases[] = {
        {"two rows in declared order", {Row("Data", "SDA", 2), Row("Clock", "SCL", 0)}, true, TRUE, {"Data", "Clock"}},
        {"a two-channel bus does not serve", {Row("Data", "DATA", 0)}, true, FALSE, {}},
        {"an unknown bus", {Row("Clock", "SCL", 0), Row("X", "scl", 0)}, true, FALSE, {}},
        {"no output row", {}, true, FALSE, {}},
        {"no capture", {Row("Clock", "SCL", 0)}, false, FALSE, {}},
    };
    for (const Case& c : cases) {
        CaptureFixture fixture;
        RowNamingAnalyzer analyzer;
        for (const OutputRowInfo& row : c.rows)
            analyzer.AddOutputRow(row);
        PlugRowList out;
        // A stale count goes in on purpose: the failing cases expect 0 back, so Analyze must reset
        // the list itself rather than leave the caller's value.
        out.Count = 9;
        ISampleSource* source = c.withSource ? &fixture.capture->Source() : nullptr;
        EXPECT_EQ(analyzer.Analyze(&fixture.info, &out, source), c.result) << c.name;
        // This has to stop the case on a mismatch, because the loop below uses out.Count to index
        // the expected names and the declared rows.
        ASSERT_EQ(out.Count, static_cast<int>(c.hostRows.size())) << c.name;
        for (int r = 0; r < out.Count; ++r) {
            EXPECT_EQ(out.Rows[r].Name, c.hostRows[static_cast<size_t>(r)]) << c.name;
            EXPECT_EQ(out.Rows[r].Position, c.rows[static_cast<size_t>(r)].Position) << c.name;
        }
        EXPECT_EQ(analyzer.GetResultRowCount(), out.Count) << c.name;
    }

    CaptureFixture fixture;
    RowNamingAnalyzer analyzer;
    analyzer.AddOutputRow(Row("Data", "SDA", 2));
    analyzer.AddOutputRow(Row("Clock", "SCL", 0));
    PlugRowList out;
    ASSERT_TRUE(analyzer.Analyze(&fixture.info, &out, &fixture.capture->Source()));
    // Rows are decoded in the order they were added, not by Position: "Data" at position 2 comes
    // first and gives channel 1, then "Clock" at position 0 gives channel 0.
    EXPECT_EQ(analyzer.decoded, (std::vector<ChannelMask>{Channels({1}), Channels({0})}));
    // The user regroups: the name now names channel 3, and the next analysis decodes it.
    fixture.buses[1].Mask = Channels({3});
    // Dropping the first run's masks makes front() the mask that the second run used for "Data".
    analyzer.decoded.clear();
    ASSERT_TRUE(analyzer.Analyze(&fixture.info, &out, &fixture.capture->Source()));
    EXPECT_EQ(analyzer.decoded.front(), Channels({3}));
    EXPECT_EQ(analyzer.GetResultRowCount(), 2);  // the earlier results were replaced
}

// "DATA" spans two channels and is left out, which leaves the valid signal indices 0 and 1. The
// signal getters answer a bad index with an empty name, an empty mask or -1, while
// GetOutputRowName throws for a row that does not exist.
TEST(BusAnalyzer, SignalListHoldsSingleChannelBuses)
{
    CaptureFixture fixture;
    CBusAnalyzer analyzer;
    analyzer.SetCaptureInfo(&fixture.info);
    analyzer.RebuildSignalList();
    ASSERT_EQ(analyzer.GetSignalCount(), 2);
    EXPECT_EQ(analyzer.GetSignalName(1), "SDA");
    EXPECT_EQ(analyzer.GetSignalBusIndex(0), 0);
    EXPECT_EQ(analyzer.GetSignalName(2), "");
    EXPECT_TRUE(analyzer.GetSignalMask(-1).none());
    EXPECT_EQ(analyzer.GetSignalBusIndex(5), -1);
    EXPECT_THROW(analyzer.GetOutputRowName(0), std::out_of_range);
}

// A seek starts at the given position itself and moves it to the first sample with the wanted
// level. High from 0 ends at 10, and high from 12 stays at 12. When the level does not come again,
// the position ends at 100, the capture's length; a start outside the capture fails and leaves the
// position as it was.
TEST(BusAnalyzer, SeekHighAndLow)
{
    CaptureFixture fixture;
    CBusAnalyzer analyzer;
    analyzer.AddOutputRow(Row("Clock", "SCL", 0));
    PlugRowList out;
    analyzer.Analyze(&fixture.info, &out, &fixture.capture->Source());  // keeps the source
    struct Case {
        bool high;
        LONGLONG from;
        BOOL found;
        LONGLONG to;
    } cases[] = {
        {true, 0, TRUE, 10},   {true, 12, TRUE, 12},  {true, 20, FALSE, 100},  {false, 0, TRUE, 0},
        {false, 15, TRUE, 20}, {true, -1, FALSE, -1}, {true, 100, FALSE, 100},
    };
    for (const Case& c : cases) {
        // The seek writes its result through the pointer, so each case works on a copy and c.from
        // stays intact for the failure messages.
        LONGLONG pos = c.from;
        const BOOL found = c.high ? analyzer.SeekHigh(Channels({0}), &pos) : analyzer.SeekLow(Channels({0}), &pos);
        EXPECT_EQ(found, c.found) << c.high << " from " << c.from;
        EXPECT_EQ(pos, c.to) << c.high << " from " << c.from;
    }
    // The answer has three values: 1 at sample 15, where channel 0 is high; 0 at sample 25, where
    // channel 0 has fallen although channel 1 is still high; and -1 at 100, just past the last
    // sample.
    EXPECT_EQ(analyzer.MatchStatesAt(Channels({0}), 15), 1);
    EXPECT_EQ(analyzer.MatchStatesAt(Channels({0, 1}), 25), 0);
    EXPECT_EQ(analyzer.MatchStatesAt(Channels({0}), 100), -1);
}

// With kAnyWidth the two-channel bus enters the signal list and can serve an output row. The same
// row on an analyzer with the default width is refused, so the width given at construction decides
// the outcome.
TEST(BusAnalyzer, CfRevisionTakesBusesOfAnyWidth)
{
    CaptureFixture fixture;
    RowNamingAnalyzer single;
    single.AddOutputRow(Row("Data", "DATA", 0));
    CBusAnalyzer cf(CBusAnalyzer::SignalWidth::kAnyWidth);
    cf.SetCaptureInfo(&fixture.info);
    cf.RebuildSignalList();
    ASSERT_EQ(cf.GetSignalCount(), 3);
    EXPECT_EQ(cf.GetSignalChannelCount(2), 2);
    cf.AddOutputRow(Row("Data", "DATA", 0));
    PlugRowList out;
    EXPECT_TRUE(cf.Analyze(&fixture.info, &out, &fixture.capture->Source()));
    EXPECT_EQ(cf.GetOutputRowMask(0), Channels({2, 3}));
    EXPECT_FALSE(single.Analyze(&fixture.info, &out, &fixture.capture->Source()));

    // Channel 0 high from 10 to 19, channel 1 high throughout.
    struct Case {
        // The lowest channel of the mask is bit 0. At sample 5 only channel 1 is high, giving 0b10
        // = 2; at 15 both are, giving 3. Positions -1 and 100 lie outside the capture and give 3
        // as well.
        LONGLONG pos;
        DWORD value;
    } cases[] = {{5, 0b10}, {15, 0b11}, {-1, 0b11}, {100, 0b11}};
    for (const Case& c : cases)
        EXPECT_EQ(cf.GetBusValueAt(Channels({0, 1}), c.pos), c.value) << c.pos;
    // The bits are packed without gaps for the channels between them: the mask {1, 7} gives a
    // two-bit value, with channel 7 as bit 1. That channel was not raised, so it reads 0.
    EXPECT_EQ(cf.GetBusValueAt(Channels({1, 7}), 5), 0b01u);  // channel 1 becomes bit 0
}

TEST(BusAnalyzer, AdRevisionBindsBusesOfAnyWidthAndLeavesDecodingToThePlugin)
{
    CaptureFixture fixture;
    CAdBusAnalyzer ad;
    ad.SetCaptureInfo(&fixture.info);
    ad.RebuildSignalList();
    EXPECT_EQ(ad.GetSignalCount(), 3);
    EXPECT_FALSE(ad.ResolveOutputRows());  // no output row

    // Its rows resolve when one of them finds its bus (the current revision needs all of them).
    ad.AddOutputRow(Row("Value", "DATA", 0));
    ad.AddOutputRow(Row("Missing", "NONE", 1));
    EXPECT_TRUE(ad.ResolveOutputRows());
    EXPECT_EQ(ad.GetOutputRowMask(0), Channels({2, 3}));
    // The bound "Value" row has to go first; with it still present, the unresolved "Missing" row
    // alone would not make the call fail.
    ad.ClearAll();
    ad.AddOutputRow(Row("Missing", "NONE", 1));
    EXPECT_FALSE(ad.ResolveOutputRows());

    PlugRowList out;
    // As with the current revision, a failed analysis has to replace the caller's old count with
    // 0.
    out.Count = 5;
    EXPECT_FALSE(ad.Analyze(&fixture.info, &out, &fixture.capture->Source()));
    EXPECT_EQ(out.Count, 0);
    EXPECT_FALSE(ad.DecodeAll(&fixture.info));
}

// The same kind goes into both revisions. 0x101 needs nine bits, so the current item's byte keeps
// just the low eight, 0x01, while the other item returns the full number.
TEST(BusAnalyzer, AdItemsKeepTheirWholeKind)
{
    CAdBusAnalyzer ad;
    CBusAnalyzer current;
    ad.AddItem(0, 10, "v", 0x101);
    current.AddItem(0, 10, "v", 0x101);
    ad.CommitCurrentRow();
    current.CommitCurrentRow();
    EXPECT_EQ(ad.Results()[0][0].Kind, 0x101);
    EXPECT_EQ(current.Results()[0][0].Kind, 0x01);  // a byte
    // AddItem is given no extra values here, so the test sets them on a copy and adds that as a
    // finished row. The negative number shows that the sign survives.
    AdTextItem copy = ad.Results()[0][0];
    copy.Value1 = 7;
    copy.Value2 = -3;
    EXPECT_TRUE(ad.AddResultRow({copy}));
    EXPECT_EQ(ad.Results()[1][0].Value2, -3);
}

// Draws result row 0 of the items into a 100-pixel band 20 high at y = 0, samples 0 to 100 (one
// pixel a sample) unless told otherwise.
struct DrawFixture {
    CBusAnalyzer analyzer;
    CDrawRecorder recorder;

    // The result row is added directly, so drawing needs no capture and no analysis. The output
    // row supplies the colour 0x112233 for whatever has no colour of its own. The analyzer keeps
    // the address of the recorder member, so the fixture must stay where it was built.
    explicit DrawFixture(const TextItemRow& items)
    {
        analyzer.AddOutputRow(Row("Row", "SCL", 0));
        analyzer.AddResultRow(items);
        analyzer.SetDrawRecorder(&recorder);
    }
    void Draw(LONGLONG first = 0, LONGLONG last = 100) { analyzer.Draw(0, nullptr, 100, 20, 0, first, last); }
    // The pointers lead into recorder.records and hold until the next drawing or a clear of that
    // vector.
    std::vector<const DrawRecord*> Texts() const
    {
        std::vector<const DrawRecord*> texts;
        for (const DrawRecord& r : recorder.records)
            if (r.kind == DrawRecord::kText) texts.push_back(&r);
        return texts;
    }
    // The x of the upper edge's right end of the item starting at start.
    int UpperRight(LONGLONG start) const
    {
        // In a band 20 high the upper edge is the two-point line with both ends at y = 4. The -99
        // below matches none of the expected ends, so a missing edge shows up as a failure.
        for (const DrawRecord& r : recorder.records)
            if (r.item.start == start && r.points.size() == 2 && r.points[0].y == 4 && r.points[1].y == 4)
                return r.points[1].x;
        return -99;
    }
};

// The expected slants follow half the item's width, rounded down and capped at 4. A width of 7
// gives 3, so the edge ends at 17 - 3 = 14; a width of 20 would give 10 but stays at 4, ending at
// 26; a width of 1 leaves no slant.
TEST(BusAnalyzerDraw, BevelFollowsTheWidth)
{
    struct Case {
        LONGLONG start, end;
        int bevel;
    } cases[] = {{10, 16, 3}, {10, 11, 0}, {10, 30, 4}, {10, 17, 3}};
    for (const Case& c : cases) {
        DrawFixture f({{c.start, c.end, "", 0}});
        f.Draw();
        EXPECT_EQ(f.UpperRight(c.start), static_cast<int>(c.end) - c.bevel) << c.start << ".." << c.end;
    }
}

TEST(BusAnalyzerDraw, LabelsNeedTheirWidthAndStopAtTheRightEdge)
{
    struct Case {
        const char* name;
        LONGLONG start, end;
        LONGLONG nextStart;  // a further item, -1 for none
        bool labelled;
        RECT box;
        bool nextLineDrawn;
    } cases[] = {
        {"five characters need 36 pixels", 10, 46, -1, true, {10, 5, 46, 16}, false},
        {"35 pixels show no text", 10, 45, -1, false, {}, false},
        {"open by 2: cut at the edge, the row goes on", 60, 102, 103, true, {60, 5, 100, 16}, true},
        {"open by 4: centred to the edge, the row ends", 60, 104, 105, true, {60, 5, 100, 16}, false},
        {"begun before the range", -50, 40, -1, true, {0, 5, 40, 16}, false},
    };
    for (const Case& c : cases) {
        TextItemRow items{{c.start, c.end, "ABCDE", 0}};
        // The further item starts one sample after the first one ends, and both points lie right
        // of the band. What can be seen of it is therefore just the idle line that leads to it,
        // and that line tells whether the row went on.
        if (c.nextStart >= 0) items.push_back({c.nextStart, c.nextStart + 5, "N", 0});
        DrawFixture f(items);
        f.Draw();
        const auto texts = f.Texts();
        ASSERT_EQ(texts.size(), c.labelled ? 1u : 0u) << c.name;
        if (c.labelled) {
            EXPECT_EQ(texts[0]->rect.left, c.box.left) << c.name;
            EXPECT_EQ(texts[0]->rect.top, c.box.top) << c.name;
            EXPECT_EQ(texts[0]->rect.right, c.box.right) << c.name;
            EXPECT_EQ(texts[0]->rect.bottom, c.box.bottom) << c.name;
        }
        // Idle lines run at half height, y = 10, and carry an item start of 0. The items here
        // start at 10, 60 or -50, so none of their own lines can be mistaken for one.
        bool idleToEdge = false;
        for (const DrawRecord& r : f.recorder.records) {
            // Just the right side is checked for overshoot, since a line may begin at x = -1, left
            // of the band.
            for (const POINT& p : r.points)
                EXPECT_LE(p.x, 100) << c.name;
            if (r.item.start == 0 && r.points.size() == 2 && r.points[1].x == 100 && r.points[0].y == 10)
                idleToEdge = true;
        }
        EXPECT_EQ(idleToEdge, c.nextLineDrawn) << c.name;
    }
}

TEST(BusAnalyzerDraw, ColoursAndIdleLines)
{
    {
        DrawFixture f({{10, 20, "", 7}});
        f.analyzer.AddKindColour(7, 0xAA);
        f.analyzer.AddKindColour(7, 0xBB);
        f.Draw();
        ASSERT_FALSE(f.recorder.records.empty());
        for (const DrawRecord& r : f.recorder.records)
            EXPECT_EQ(r.colour, 0xAAu);  // the first entry of a kind wins
    }
    {
        // The first item ending in the range begins beyond it: only the idle line, if earlier ones exist.
        DrawFixture f({{0, 5, "", 0}, {150, 160, "", 0}});
        // The first item ends at 5, before the range, and the second starts at 150, after it. What
        // remains is one line across the band in the row's own colour. The second fixture has no
        // earlier item, so nothing at all is drawn.
        f.Draw(10, 100);
        ASSERT_EQ(f.recorder.records.size(), 1u);
        EXPECT_EQ(f.recorder.records[0].points[0].x, -1);
        EXPECT_EQ(f.recorder.records[0].points[1].x, 100);
        EXPECT_EQ(f.recorder.records[0].colour, 0x112233u);
        DrawFixture alone({{150, 160, "", 0}});
        alone.Draw(10, 100);
        EXPECT_TRUE(alone.recorder.records.empty());
    }
}

// With first equal to last the range has length 0, which cannot serve as a divisor when samples
// are scaled to pixels. The drawing must still yield shapes, and their points must stay between -1
// and 100.
TEST(BusAnalyzerDraw, ARangeOfOnePositionStillDraws)
{
    DrawFixture f({{0, 3, "A", 0}});
    f.Draw(1, 1);
    ASSERT_FALSE(f.recorder.records.empty());
    for (const DrawRecord& r : f.recorder.records)
        for (const POINT& p : r.points)
            EXPECT_TRUE(p.x >= -1 && p.x <= 100) << p.x;
}

// Both revisions get the same positions, texts and kinds and must record identical shapes, so the
// two extra values of an AdTextItem have no effect on the drawing. The items cover a start left of
// the band, a label inside it and an end beyond its right edge.
TEST(BusAnalyzerDraw, AdItemsDrawAsTextItemsDo)
{
    const TextItemRow items{{-5, 20, "ABC", 1}, {30, 70, "LONG LABEL", 2}, {80, 130, "X", 1}};
    AdTextItemRow adItems;
    for (const TextItem& item : items)
        adItems.push_back({item.Start, item.End, item.Text, item.Kind, 1, 2});
    DrawFixture current(items);
    current.analyzer.AddKindColour(2, 0x00FF00);
    current.Draw();

    CAdBusAnalyzer ad;
    ad.AddOutputRow(Row("Row", "SCL", 0));
    ad.AddKindColour(2, 0x00FF00);
    ad.AddResultRow(adItems);
    CDrawRecorder recorder;
    ad.SetDrawRecorder(&recorder);
    ad.Draw(0, nullptr, 100, 20, 0, 0, 100);
    // The recorder is declared after the analyzer and so is destroyed before it; detaching it
    // leaves the analyzer without a pointer to a dead object.
    ad.SetDrawRecorder(nullptr);

    ASSERT_EQ(recorder.records.size(), current.recorder.records.size());
    for (size_t i = 0; i < recorder.records.size(); ++i) {
        const DrawRecord& a = recorder.records[i];
        const DrawRecord& b = current.recorder.records[i];
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_EQ(a.colour, b.colour) << i;
        EXPECT_EQ(a.text, b.text) << i;
        ASSERT_EQ(a.points.size(), b.points.size()) << i;
        for (size_t p = 0; p < a.points.size(); ++p) {
            EXPECT_EQ(a.points[p].x, b.points[p].x) << i;
            EXPECT_EQ(a.points[p].y, b.points[p].y) << i;
        }
    }
}

TEST(TextItemList, KeepsEveryItemWithItsText)
{
    // The items include repeated texts, an empty one, a negative start, the highest byte kind, a
    // length of 2^40 samples, an end before its start and a length of 0xFFFFFFFE, one below the
    // largest unsigned 32-bit number. Each must come back unchanged.
    const TextItemRow items{{0, 5, "START", 1},        {5, 9, "0x12", 0},
                            {9, 12, "ACK", 2},         {12, 20, "0x12", 0},
                            {20, 22, "", 3},           {22, 40, "a longer text, off the stack", 0},
                            {-3, 1 << 30, "ACK", 255}, {50, 50 + (1LL << 40), "long", 0},
                            {60, 55, "backwards", 7},  {1LL << 50, (1LL << 50) + 0xFFFFFFFELL, "longest kept", 1}};
    TextItemList<TextItem> list(items);
    ASSERT_EQ(list.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(list[i].Start, items[i].Start) << i;
        EXPECT_EQ(list[i].End, items[i].End) << i;
        EXPECT_EQ(list[i].Text, items[i].Text) << i;
        EXPECT_EQ(list[i].Kind, items[i].Kind) << i;
    }
    // Two 64-bit positions alone would fill 16 bytes, so a stored item has no room for both in
    // full next to its kind and text. The checks on items 7 and 8 show that a very long and a
    // backwards item still give exact results.
    EXPECT_EQ(sizeof(TextItemList<TextItem>::Stored), 16u);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const TextItem& item) { return item.Text == "ACK"; }), 2);
    EXPECT_EQ(list.StoredItems()[7].End, 50 + (1LL << 40));
    EXPECT_EQ(list.TextOf(list.StoredItems()[8]), "backwards");
    list.pop_back();
    list.pop_back();
    list.pop_back();
    // Three of the ten items are gone, so the new one takes index 7, where the item "long" stood.
    // It must report its own end, 71, and not the far end that belonged to that index before.
    list.push_back({70, 71, "short", 3});
    EXPECT_EQ(list.back().End, 71);
    list.pop_back();
    EXPECT_EQ(list.back().Kind, 255);
    list.pop_back();
    EXPECT_EQ(list.back().Text, "a longer text, off the stack");
    EXPECT_THROW(list.at(list.size()), std::out_of_range);
    list.clear();
    // An item added after clear() must find its own text and not one left from the earlier
    // contents.
    list.push_back({7, 8, "new", 4});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().Text, "new");

    TextItemList<AdTextItem> ad;
    ad.push_back({1, 2, "v", 0x1234, -7, 9});
    EXPECT_EQ(ad[0].Kind, 0x1234);
    EXPECT_EQ(ad[0].Value1, -7);
    EXPECT_EQ(ad[0].Value2, 9);
}

TEST(BusAnalyzer, ListedItemsAreTheLabelledOnesOfTheReportedRowsOnce)
{
    // An item without text and one that does not come after the item listed before it (drawn
    // already, as a window's drawing would find it again) are left out; the third row is not
    // reported.
    CBusAnalyzer analyzer;
    // An item is listed when it has text and its start, or at equal starts its end, lies beyond
    // that of the last one listed. After A at 9..12, the repeat and B at 9..11 drop out, C at
    // 9..13 is kept, and so is D with its length of 0.
    analyzer.AddResultRow({{0, 5, "START", 1},
                           {5, 9, "", 0},
                           {9, 12, "A", 0},
                           {9, 12, "A", 0},
                           {9, 11, "B", 0},
                           {9, 13, "C", 0},
                           {20, 20, "D", 0}});
    analyzer.AddResultRow({{3, 4, "E", 2}});
    analyzer.AddResultRow({{7, 8, "F", 2}});
    std::vector<std::string> listed;
    // The lambda captures nothing and reaches the result vector through the context pointer, so
    // the address passed along with it must be that of a vector of strings.
    const auto sink = [](void* context, int row, int type, int value, LONGLONG start, LONGLONG end, const char* text) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            std::to_string(row) + " " + std::to_string(type) + " " + std::to_string(value) + " " +
            std::to_string(start) + ".." + std::to_string(end) + " " + text);
    };
    // The first argument is the number of reported rows: 2 takes in rows 0 and 1, giving four
    // items and one, and leaves F out.
    EXPECT_EQ(analyzer.ListResultRows(2, sink, &listed), 5);
    const std::vector<std::string> expected{"0 0 0 0..5 START", "0 0 0 9..12 A", "0 0 0 9..13 C", "0 0 0 20..20 D",
                                            "1 0 0 3..4 E"};
    EXPECT_EQ(listed, expected);
}

TEST(BusAnalyzer, ARowListedAPartAtATimeListsAsTheWholeListing)
{
    // Repeats are left out also where a part begins at one; rows the whole listing would thin
    // out otherwise (an item without text, one before the item before it) and rows not reported
    // are not offered in parts.
    CBusAnalyzer analyzer;
    // Six items with two repeats: the whole listing gives START, A, B and C, hence the 4 expected
    // below, while the item count for parts stays 6 because parts are cut by stored index.
    analyzer.AddResultRow(
        {{0, 5, "START", 1}, {5, 9, "A", 0}, {5, 9, "A", 0}, {9, 9, "B", 0}, {9, 9, "B", 0}, {9, 12, "C", 0}});
    analyzer.AddResultRow({{3, 4, "E", 2}, {5, 6, "", 0}});
    analyzer.AddResultRow({{3, 4, "E", 2}, {3, 3, "F", 0}});
    analyzer.AddResultRow({{7, 8, "G", 2}});
    EXPECT_EQ(analyzer.ResultRowItemCount(0, 3), 6);
    // -1 marks a row that cannot be listed in parts: row 1 holds an item without text, row 2 goes
    // back from 3..4 to 3..3, and row 3 is outside the three reported rows.
    EXPECT_EQ(analyzer.ResultRowItemCount(1, 3), -1);
    EXPECT_EQ(analyzer.ResultRowItemCount(2, 3), -1);
    EXPECT_EQ(analyzer.ResultRowItemCount(3, 3), -1);
    std::vector<std::string> whole;
    const auto sink = [](void* context, int row, int, int, LONGLONG start, LONGLONG end, const char* text) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(row) + " " + std::to_string(start) +
                                                                   ".." + std::to_string(end) + " " + text);
    };
    EXPECT_EQ(analyzer.ListResultRows(1, sink, &whole), 4);
    // With one item a part, the part at index 2 starts on the second A and must still leave it
    // out, so it has to look at the item before its own range. With four a part the pieces are 0
    // to 4 and 4 to 6, the last one cut at the row's end.
    for (LONGLONG partItems = 1; partItems <= 6; ++partItems) {
        std::vector<std::string> parts;
        for (LONGLONG first = 0; first < 6; first += partItems)
            analyzer.ListResultRowPart(0, first, std::min<LONGLONG>(first + partItems, 6), sink, &parts);
        EXPECT_EQ(parts, whole) << partItems << " items a part";
    }
}

// Every shape of a recorder as one line, for comparing two drawings.
std::vector<std::string> Shapes(const CDrawRecorder& recorder)
{
    std::vector<std::string> shapes;
    for (const DrawRecord& r : recorder.records) {
        std::string line = std::to_string(r.kind) + " " + std::to_string(r.colour) + " " + r.text.str() + " " +
                           std::to_string(r.item.start) + ".." + std::to_string(r.item.end) + " " + r.item.label.str();
        for (const POINT& p : r.points)
            line += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        // The rectangle enters with its left and right sides; a difference in its top or bottom
        // alone would not show in the comparison.
        line += " " + std::to_string(r.rect.left) + "," + std::to_string(r.rect.right);
        shapes.push_back(line);
    }
    return shapes;
}

TEST(BusAnalyzerDraw, RangesInAnyOrderDrawAsTheRowDrawnAfresh)
{
    // Ends that do not ascend (an item over others), ranges forward, back and forward again, and
    // new results of the same length: each drawing equals the row's drawing from its start.
    const TextItemRow first{{0, 100, "OVER", 1}, {10, 20, "A", 0},   {30, 40, "B", 0},
                            {50, 200, "C", 2},   {120, 130, "D", 0}, {210, 260, "E", 0}};
    const TextItemRow second{{0, 15, "P", 0},  {15, 35, "Q", 0},  {35, 70, "R", 1},
                             {70, 90, "S", 0}, {90, 300, "T", 2}, {300, 310, "U", 0}};
    const std::pair<LONGLONG, LONGLONG> ranges[] = {{0, 25},  {25, 60},   {60, 140},  {140, 300}, {35, 45},
                                                    {0, 300}, {205, 215}, {215, 216}, {5, 6}};
    // One analyzer serves all the ranges in turn, so anything it keeps from one drawing to the
    // next is put to the test, including by the jump back from 140..300 to 35..45.
    DrawFixture f(first);
    for (const TextItemRow* items : {&first, &second}) {
        if (items == &second) {
            f.analyzer.ClearResults();
            f.analyzer.AddResultRow(second);
        }
        for (const auto& [from, to] : ranges) {
            // The recorder adds to its records, so shapes of the previous range would otherwise be
            // compared too.
            f.recorder.records.clear();
            f.Draw(from, to);
            CDrawRecorder fresh;
            // The reference is drawn straight from the items without the analyzer. It has no kind
            // colours and uses 0x112233, the colour of the fixture's output row, so both sides
            // colour their shapes alike.
            DrawItemRow(ItemBand{&fresh, 100, 20, 0, from, to}, *items, {}, 0x112233);
            EXPECT_EQ(Shapes(f.recorder), Shapes(fresh)) << from << ".." << to;
        }
    }
}

}  // namespace
