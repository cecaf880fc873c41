/*
 * Turns the segments that CSegmentScanner yields for a visible range into lists of shapes and
 * texts to draw, without drawing anything. A channel becomes one line with filled blocks and
 * labels, a bus a row of value boxes. Columns count from the scanner's start column. BoxOutline
 * later turns a box and its slope into the points of one side.
 */
#include "wavepane/RowDrawing.h"

#include <algorithm>

#include "wavepane/SegmentScanner.h"
#include "wavepane/ValueText.h"

namespace {

constexpr LONGLONG kFewestSamplesDrawn = 10;
constexpr int kSlope = 4;
constexpr int kNarrowBox = 8;
constexpr int kDenseBox = 2;

// Subtracts in 64 bits before narrowing: an absolute pixel may not fit an int, while its distance
// from the start of the view does.
int Column(LONGLONG absolute, LONGLONG start) { return static_cast<int>(absolute - start); }

}  // namespace

ChannelWavePlan PlanChannelWave(ISampleSource& source, const TimeBase& base, const ChannelMask& channel,
                                const RowBand& band, LONGLONG first, LONGLONG last, const TextMeasure& measure,
                                int textHeight)
{
    ChannelWavePlan plan;
    if (last - first < kFewestSamplesDrawn || source.GetEnd() == 0) return plan;
    CSegmentScanner scanner(source, base, channel, first, last);
    const LONGLONG start = scanner.StartColumn();
    WaveSegment segment;
    bool previousHigh = false;
    bool firstSegment = true;
    int blockStart = -1;
    int blockEnd = -1;
    // Ends an open block, if there is one, and takes the line on to the block's last column at the
    // level last reached, so that the next segment joins on there. The + 1 is needed because a
    // RECT's right and bottom edges lie outside it.
    auto closeBlock = [&] {
        if (blockStart < 0) return;
        plan.blocks.push_back({blockStart, band.High(), blockEnd + 1, band.Low() + 1});
        plan.line.push_back({blockEnd, previousHigh ? band.High() : band.Low()});
        blockStart = -1;
    };
    while (scanner.Next(segment)) {
        const bool high = segment.value.any();
        const int level = high ? band.High() : band.Low();
        const int x0 = Column(segment.x0, start);
        const int x1 = Column(segment.x1, start);
        // The first segment has no level before it to change from, so it never opens a block.
        // After a low stretch, segments 20-21 high, 21-22 low and 22-40 high give a block from
        // column 20 to 22, and the line runs (20, low), (22, low), (22, high), (40, high).
        if (!firstSegment && x1 - x0 <= 1 && high != previousHigh) {
            if (blockStart < 0) {
                plan.line.push_back({x0, previousHigh ? band.High() : band.Low()});
                blockStart = x0;
            }
            blockEnd = x1;
            previousHigh = high;
            continue;
        }
        closeBlock();
        // An edge only where the level changes: the first segment begins on its level, and a
        // quiet stretch split into pieces stays one unbroken line.
        if (firstSegment || high != previousHigh) plan.line.push_back({x0, level});
        plan.line.push_back({x1, level});
        const CString text = high ? "1" : "0";
        // A label is added only if its text fits the segment's width. In a band with top 0 and
        // height 25 the levels are 4 and 21, so text 13 high starts at y = 6.
        if (x1 - x0 >= measure(text)) {
            plan.labels.push_back({{x0, (band.Low() + band.High() - textHeight) / 2, x1, band.Low()}, text});
        }
        previousHigh = high;
        firstSegment = false;
    }
    // A block that reaches the end of the range is still open here and would otherwise be lost.
    closeBlock();
    return plan;
}

std::vector<BusBox> PlanBusWave(ISampleSource& source, const TimeBase& base, const ChannelMask& mask, int format,
                                const RowBand& band, LONGLONG first, LONGLONG last, const TextMeasure& measure,
                                int textHeight)
{
    std::vector<BusBox> boxes;
    const int channels = static_cast<int>(mask.count());
    CSegmentScanner scanner(source, base, mask, first, last);
    const LONGLONG start = scanner.StartColumn();
    const int lastColumn = Column(scanner.EndColumn(), start);
    WaveSegment segment;
    while (scanner.Next(segment)) {
        BusBox box;
        box.x0 = Column(segment.x0, start);
        box.x1 = Column(segment.x1, start);
        const int width = box.x1 - box.x0;
        if (width <= kDenseBox) {
            // Values changing every pixel or two: one filled block, extended while they go on.
            if (!boxes.empty() && boxes.back().dense && boxes.back().x1 == box.x0) {
                boxes.back().x1 = box.x1;
            } else {
                box.dense = true;
                boxes.push_back(box);
            }
            continue;
        }
        // A narrow box gets slopes of half its width, so that they cannot cross: a width of 5
        // gives slopes of 2 with one pixel of level between them.
        box.slope = width < kNarrowBox ? width / 2 : kSlope;
        box.upper = segment.value.any();
        box.lower = segment.value != mask;
        // The text keeps inside the visible range, also for the last segment.
        const int textRight = std::min(box.x1, lastColumn);
        // A box from 10 to 50 with slopes of 4, in a range that ends at column 40, has room for 22
        // pixels of text, placed from 14 to 36.
        const int room = std::max(textRight - 2 * box.slope - box.x0, 0);
        if (room > 0) {
            const ChannelMask packed = PackMaskedBits(segment.value, mask, ChannelMask::kChannels);
            box.label.text = FitTextToWidth(FormatBusValue(packed, channels, format), room, measure);
            box.label.box = {box.x0 + box.slope, (band.High() + band.Low() - textHeight) / 2, textRight - box.slope,
                             band.Low()};
        }
        boxes.push_back(std::move(box));
    }
    return boxes;
}

std::vector<POINT> BoxOutline(const BusBox& box, const RowBand& band, bool upper)
{
    const int level = upper ? band.High() : band.Low();
    // A box from 10 to 30 with slope 4 has its corners at columns 10, 14, 26 and 30. Both sides
    // begin and end at the middle, so the upper and lower outlines meet there.
    return {{box.x0, band.Middle()}, {box.x0 + box.slope, level}, {box.x1 - box.slope, level}, {box.x1, band.Middle()}};
}
