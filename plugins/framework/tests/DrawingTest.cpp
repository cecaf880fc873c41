// Decoded-item drawing through a recording surface: shapes by width, label fitting, value texts,
// the walk over a row of frames.
#include <gtest/gtest.h>

#include "framework/DrawItems.h"
#include "framework/ItemDrawing.h"

namespace {

// SetUp only attaches the recorder, so a test calls Context before it draws through the view. A
// test may call it again for another range, width or format, which also drops the earlier records.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override { target.SetDrawRecorder(&recorder); }
    // One pixel per sample over 1000 samples, a 25-pixel row at y 100.
    void Context(int format = kFormatHex, LONGLONG first = 0, LONGLONG last = 1000, int width = 1000)
    {
        view = target.MakeDrawContext({nullptr, width, 25, 100, first, last}, format);
        recorder.records.clear();
    }
    // Outlines and lines are left out, so the result holds just the texts that were drawn, in
    // drawing order.
    std::vector<CString> Texts() const
    {
        std::vector<CString> texts;
        for (const DrawRecord& r : recorder.records)
            if (r.kind == DrawRecord::kText) texts.push_back(r.text);
        return texts;
    }
    // Declared before the target, which is given its address, so it is destroyed after it.
    CDrawRecorder recorder;
    CDrawTarget target;
    DrawContext view;
};

TEST_F(Drawing, ShapeByItemWidth)
{
    // At one pixel per sample the width is end minus start: 19 pixels still give an unlabelled
    // diamond, 20 the labelled hexagon, 1 a diamond and 0 a single line.
    struct Case {
        LONGLONG start, end;
        size_t outlinePoints;  // 7 hexagon, 5 diamond, 2 vertical line
        bool labelled;
    } cases[] = {{100, 119, 5, false}, {100, 120, 7, true}, {100, 100, 2, false}, {100, 101, 5, false}};
    for (const Case& c : cases) {
        Context();
        EXPECT_TRUE(DrawValueItem(view, c.start, c.end, 0x123456, 0x41, 8));
        ASSERT_FALSE(recorder.records.empty());
        EXPECT_EQ(recorder.records[0].points.size(), c.outlinePoints) << c.end - c.start;
        EXPECT_EQ(recorder.records[0].item.label.IsEmpty(), !c.labelled) << c.end - c.start;
        EXPECT_EQ(recorder.records[0].colour, 0x123456u);
    }
}

TEST_F(Drawing, VisibilityAtTheRangeEnds)
{
    // The ends differ: an item ending at 100, the first position, is out of view, while one
    // starting at 200, the last, is in view.
    Context(kFormatHex, 100, 200, 100);
    EXPECT_FALSE(DrawValueItem(view, 50, 100, 0, 1, 8));  // ends at the first visible position
    EXPECT_TRUE(DrawValueItem(view, 200, 260, 0, 1, 8));  // starts at the last visible position
    EXPECT_FALSE(DrawValueItem(view, 201, 260, 0, 1, 8));
}

TEST_F(Drawing, OneSampleRangeDividesByNothing)
{
    // First equals last and the width is 0, so both the sample span and the pixel span are zero.
    // The scale must still come out as 1 sample per pixel.
    Context(kFormatHex, 500, 500, 0);
    int x0 = -1, x1 = -1;
    EXPECT_TRUE(TimeToPixel(view, 500, 501, &x0, &x1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(view.SamplesPerPixel(), 1);
    EXPECT_TRUE(DrawValueItem(view, 499, 501, 0, 1, 8));
}

TEST_F(Drawing, LabelFallsBackToTheValueAfterTheColonThenToNothing)
{
    // The limits show that a text needs 13 pixels beyond its own width: 66 + 13 = 79 for the whole
    // label and 36 + 13 = 49 for the value. One pixel less moves on to the next fallback.
    Context();
    // 6 pixels a character: "Data:0x1234" is 66 wide, "0x1234" 36.
    struct Case {
        int x1;
        const char* shown;
    } cases[] = {{79, "Data:0x1234"}, {78, "0x1234"}, {49, "0x1234"}, {48, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(FitItemLabel(view, "Data:0x1234", 0, c.x1), c.shown) << c.x1;
    EXPECT_STREQ(FitItemLabel(view, "NoColonHere", 0, 20), "");
}

TEST_F(Drawing, ValueTexts)
{
    // The bit count sets the hex digits: 12 bits pad 5 to "0x005", and 0 bits leave 0xAB as it is.
    // Character format turns to hex outside 0 to 127, with a negative value shown as its 32-bit
    // pattern.
    struct Case {
        int format, value, bits;
        const char* text;
    } cases[] = {
        {kFormatHex, 0x5, 12, "0x005"},          {kFormatHex, 0xAB, 0, "0xAB"},
        {kFormatDecimal, 42, 8, " 42 "},         {kFormatCharacter, 65, 8, "'A'"},
        {kFormatCharacter, 200, 8, "0xC8"},      {kFormatCharacter, 0, 8, "'NUL'"},
        {kFormatCharacter, 32, 8, "'(space)'"},  {kFormatCharacter, 127, 8, "'DEL'"},
        {kFormatCharacter, -3, 8, "0xFFFFFFFD"},
    };
    for (const Case& c : cases) {
        // FormatItemValue takes no format, so the target must be given one through a new context
        // for each case.
        Context(c.format);
        EXPECT_STREQ(target.FormatItemValue(c.value, c.bits), c.text) << c.value;
    }
    EXPECT_STREQ(FormatCharValue(-1), "'0xFFFFFFFF'");  // never a table index
    EXPECT_STREQ(FormatCharValue(200), "'0xC8'");
}

TEST_F(Drawing, DrawItemsBindNameAndColour)
{
    COLORREF colour = 0x00FF00;
    CFieldItem field("Addr", &colour);
    CCompactFieldItem compact("Ack", &colour);
    CEnumItem named(&colour, {{1, "READ"}, {2, "WRITE"}});
    CIdleItem idle;
    Context();
    field.Draw(view, 0, 100, 0x50, 8);
    named.Draw(view, 200, 300, 2, 8);
    // The value 9 has no entry in the names, so it is shown as a hex value padded to 8 bits.
    named.Draw(view, 300, 400, 9, 8);
    compact.DrawName(view, 500, 504);  // 4 pixels: a labelled outline, too narrow for the text
    EXPECT_EQ(Texts(), (std::vector<CString>{"Addr:0x50", "WRITE", "0x09"}));
    const size_t before = recorder.records.size();
    // The view covers 0 to 1000, so this item lies past it: the call returns false and must add no
    // record.
    EXPECT_FALSE(idle.Draw(view, 2000, 3000, 0, 0));
    EXPECT_EQ(recorder.records.size(), before);
    EXPECT_TRUE(idle.Draw(view, 0, 10, 0, 0));
    EXPECT_EQ(recorder.records.back().colour, kIdleLineColour);
    colour = 0x0000FF;  // a changed setting shows at the next drawing
    field.DrawName(view, 600, 700);
    EXPECT_EQ(recorder.records.back().item.label, "Addr");
    EXPECT_EQ(recorder.records.back().colour, kLabelColour);
}

// Three frames (type 9) with two fields each (type 1): a wide one, then two 4 samples wide.
ResultTimeline ThreeFrames()
{
    // Append fills the gap since the last end with an idle item, which is why the first frame has
    // index 1 and indexes 0, 4 and 8 are idle. Push adds the fields without a filler, as they lie
    // inside their frame.
    ResultTimeline items;
    const auto frame = [&items](LONGLONG start, LONGLONG end) {
        items.Append(9, 0, start, end);
        const LONGLONG mid = (start + end) / 2;
        items.Push({1, 0, start, mid});
        items.Push({1, 0, mid, end});
    };
    frame(100, 200);  // 1, fields 2 and 3
    frame(300, 304);  // 5, fields 6 and 7
    frame(306, 310);  // 9, fields 10 and 11
    items.Append(kIdleItemType, 0, 310, 1000);
    return items;
}

bool IsTestField(int type) { return type == 1; }

TEST_F(Drawing, FramedRowWalk)
{
    using Narrow = FramedRowLayout::NarrowFrames;
    using Span = std::pair<LONGLONG, LONGLONG>;
    // The number in a layout is the pixel width below which a frame counts as narrow. With 1000
    // samples over 10 pixels even the 100-sample frame is 1 pixel wide, under 6, so its fields are
    // skipped. Over 16 pixels it is 1.6 wide, above the limit of 1, and one of its two 0.8-pixel
    // fields is drawn.
    struct Case {
        const char* what;
        FramedRowLayout layout;
        LONGLONG first;
        int width;
        std::vector<size_t> drawn;  // items handed to the plug-in's drawer
        // With Narrow::Each the idle stretch ahead of a narrow frame is expected twice, the one
        // ahead of a wide frame or at the row's end once. With OnePerPixel over 10 pixels, the
        // frames at 300 and 306 share pixel 3; only the later is drawn, and its idle line runs
        // from 200 to 306, across the skipped frame.
        std::vector<Span> idle;     // idle lines
    } cases[] = {
        {"a view inside a field starts at its frame; narrow frames alone after their idle item",
         {IsTestField, 6, Narrow::Each, false},
         160,
         840,
         {1, 2, 3, 5, 9},
         {{200, 300}, {200, 300}, {304, 306}, {304, 306}, {310, 1000}}},
        {"each narrow frame drawn",
         {IsTestField, 6, Narrow::Each, false},
         0,
         10,
         {1, 5, 9},
         {{0, 100}, {0, 100}, {200, 300}, {200, 300}, {304, 306}, {304, 306}, {310, 1000}}},
        {"one narrow frame a pixel, the idle stretch since the last one drawn",
         {IsTestField, 6, Narrow::OnePerPixel, false},
         0,
         10,
         {1, 9},
         {{0, 100}, {200, 306}}},
        {"the idle stretch before a narrow frame begins after the wide frame drawn before it",
         {IsTestField, 6, Narrow::OnePerPixel, false},
         0,
         100,
         {1, 2, 3, 5, 9},
         {{0, 100}, {200, 300}, {200, 300}, {304, 306}}},
        {"one field a pixel",
         {IsTestField, 1, Narrow::Each, true},
         0,
         16,
         {1, 2, 5, 9},
         {{0, 100}, {200, 300}, {200, 300}, {304, 306}, {304, 306}, {310, 1000}}},
        {"fields without frames", {}, 160, 840, {3, 5, 6, 7, 9, 10, 11}, {{200, 300}, {304, 306}, {310, 1000}}},
    };
    const ResultTimeline items = ThreeFrames();
    for (const Case& c : cases) {
        Context(kFormatHex, c.first, 1000, c.width);
        std::vector<size_t> drawn;
        // The drawer notes the index and returns the next one for the walk to go on from. It draws
        // nothing itself, so the idle lines recorded below come from the walk.
        DrawFramedRow(view, items, c.layout, [&drawn](const DrawContext&, size_t i) {
            drawn.push_back(i);
            return i + 1;
        });
        std::vector<Span> idle;
        for (const DrawRecord& r : recorder.records)
            if (r.colour == kIdleLineColour) idle.emplace_back(r.item.start, r.item.end);
        EXPECT_EQ(drawn, c.drawn) << c.what;
        EXPECT_EQ(idle, c.idle) << c.what;
    }
}

}  // namespace
