/*
 * Draws a row of decoded items as bevelled boxes joined by idle lines. DrawItemRow skips to the
 * first item that reaches the band and hands over to DrawItemsFrom, which calls DrawItem for one
 * item after another until one ends the row. previousEnd carries the x where the last box ended
 * from call to call.
 */
#include "framework-old/AnalyzerItems.h"

#include <algorithm>
#include <climits>

int ColourOfKind(const std::vector<KindColour>& colours, int kind, int fallback)
{
    for (const KindColour& entry : colours)
        if (entry.Kind == kind) return entry.Colour;
    return fallback;
}

namespace item_drawing {

bool DrawItem(const ItemBand& band, const BandGeometry& g, const DrawnItemInfo& info, int kindColour, bool idle,
              int* previousEnd, int idleColour, bool filled)
{
    const COLORREF colour = static_cast<COLORREF>(kindColour);
    const int xs = g.X(band, info.start);
    const int xe = g.X(band, info.end);
    // Half the width caps the bevel, so the slopes of a narrow item meet instead of crossing: 5
    // pixels wide gives 2, 20 wide gives 4.
    const int bevel = std::min((xe - xs) / 2, kItemMaxBevel);
    const int left = xs + bevel, right = xe - bevel;
    const int labelWidth = (info.label.GetLength() + 1) * kItemLabelCharWidth;
    if (idle) Stroke(band, *previousEnd, g.mid, xs, g.mid, static_cast<COLORREF>(idleColour), {});

    const bool openLeft = info.start < band.first;
    const bool openRight = info.end > band.last;
    // An end outside the range is put just off the band and gets no slopes, so the box looks cut
    // there.
    const int edgeLeft = openLeft ? -1 : left;
    const int edgeRight = openRight ? band.width : right;
    if (filled) {
        const POINT hexagon[6] = {{openLeft ? -1 : xs, g.mid},          {edgeLeft, g.upper},  {edgeRight, g.upper},
                                  {openRight ? band.width : xe, g.mid}, {edgeRight, g.lower}, {edgeLeft, g.lower}};
        band.surface->Polygon(hexagon, 6, colour, info);
    }
    if (!openLeft) {
        Stroke(band, xs, g.mid, left, g.upper, colour, info);
        Stroke(band, xs, g.mid, left, g.lower, colour, info);
    }
    Stroke(band, edgeLeft, g.upper, edgeRight, g.upper, colour, info);
    Stroke(band, edgeLeft, g.lower, edgeRight, g.lower, colour, info);
    if (!openRight) {
        Stroke(band, right, g.upper, xe, g.mid, colour, info);
        Stroke(band, right, g.lower, xe, g.mid, colour, info);
    }

    // The label box stops at the right edge; an item reaching 4 or more samples past the range
    // ends the row.
    RECT box{openLeft ? 0 : xs, band.top + band.height / 4, std::min(xe, band.width), g.lower};
    // With last at 1000, an item ending at 1003 is open on the right yet lets the row go on; one
    // ending at 1004 ends it.
    const bool endsRow = info.end - 4 >= band.last;
    if (endsRow) box.right = band.width;
    const int room = openRight ? box.right - box.left : xe - xs;
    if (room >= labelWidth) band.surface->Text(info.label, box, filled ? Inverted(colour) : colour, info);
    if (endsRow) return false;
    *previousEnd = std::min(xe, band.width);
    return true;
}

}  // namespace item_drawing

template <class Item>
void DrawItemRow(const ItemBand& band, const std::vector<Item>& row, const std::vector<KindColour>& colours,
                 int defaultColour, bool filled)
{
    DrawItemsFrom(
        band, row, FirstItemReaching(row, band.first), [](const Item& item) -> const CString& { return item.Text; },
        colours, defaultColour, filled);
}

// The template's body is in this file alone, so an item type that other files draw through
// DrawItemRow needs its instantiation here.
template void DrawItemRow(const ItemBand&, const TextItemRow&, const std::vector<KindColour>&, int, bool);
template void DrawItemRow(const ItemBand&, const AdTextItemRow&, const std::vector<KindColour>&, int, bool);
