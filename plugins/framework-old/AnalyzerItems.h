#pragma once
// The older framework's decoded items, declared output rows and kind colours, and the drawing of a
// row of items as bevelled boxes with centred labels.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

#include "ChannelMask.h"
#include "framework/DrawSurface.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

// One decoded item; Kind selects its colour.
struct TextItem {
    LONGLONG Start = 0;
    LONGLONG End = 0;
    CString Text;
    BYTE Kind = 0;
};
using TextItemRow = std::vector<TextItem>;

// The A/D revision's item: its kind is a full int, and two ints of the plug-in's own follow it.
struct AdTextItem {
    LONGLONG Start = 0;
    LONGLONG End = 0;
    CString Text;
    int Kind = 0;
    int Value1 = 0;
    int Value2 = 0;
};
using AdTextItemRow = std::vector<AdTextItem>;

// One output row the plug-in declares, decoded from the host bus named BusName.
struct OutputRowInfo {
    ChannelMask Mask;
    CString Name;
    int Position = 0;
    int Colour = 0;
    CString BusName;
};

struct KindColour {
    int Kind = 0;
    int Colour = 0;
};

// The band of the display one row is drawn into, and the sample range it shows.
struct ItemBand {
    IDrawSurface* surface = nullptr;
    int width = 0;
    int height = 0;
    int top = 0;
    LONGLONG first = 0;
    LONGLONG last = 0;
};

inline constexpr int kItemLabelCharWidth = 6;  // label width: (characters + 1) * 6 pixels
inline constexpr int kItemMaxBevel = 4;

// The colour of the first entry with `kind`, else `fallback`.
int ColourOfKind(const std::vector<KindColour>& colours, int kind, int fallback);

// Draws the items of `row` that reach into [first, last]: the idle line between items in the
// default colour, each item as a bevelled box in its kind's colour with its label centred when it
// fits. `filled` also fills each box and draws its label in the inverted colour. Nothing is drawn
// past the right edge; a range of one position (last == first) spans the whole width. Item is
// TextItem or AdTextItem.
template <class Item>
void DrawItemRow(const ItemBand& band, const std::vector<Item>& row, const std::vector<KindColour>& colours,
                 int defaultColour, bool filled = false);

// The index of the first item of `row` whose end reaches `position` (row.size() when none), looked
// for from `from`: the caller knows that no item before `from` reaches it.
template <class Row>
std::size_t FirstItemReaching(const Row& row, LONGLONG position, std::size_t from = 0)
{
    std::size_t i = from;
    while (i < row.size() && row[i].End < position)
        ++i;
    return i;
}

namespace item_drawing {

struct BandGeometry {
    double scale = 0;  // pixels per sample
    int mid = 0, upper = 0, lower = 0;

    explicit BandGeometry(const ItemBand& band)
        : scale(band.width / static_cast<double>(std::max<LONGLONG>(1, band.last - band.first))),
          mid(band.top + band.height / 2),
          upper(band.top + kItemMaxBevel),
          lower(band.top + band.height - kItemMaxBevel)
    {}
    // Truncated toward zero, held well inside int so far-away positions cannot overflow.
    int X(const ItemBand& band, LONGLONG position) const
    {
        const double x = static_cast<double>(position - band.first) * scale;
        return static_cast<int>(std::clamp(x, static_cast<double>(INT_MIN / 4), static_cast<double>(INT_MAX / 4)));
    }
};

inline void Stroke(const ItemBand& band, int x0, int y0, int x1, int y1, COLORREF colour, const DrawnItemInfo& info)
{
    const POINT points[2] = {{x0, y0}, {x1, y1}};
    band.surface->Polyline(points, 2, colour, info);
}

inline COLORREF Inverted(COLORREF colour) { return colour ^ 0x00FFFFFFu; }

// Draws one item; false when it ends the row (nothing after it is drawn).
bool DrawItem(const ItemBand& band, const BandGeometry& g, const DrawnItemInfo& info, int kindColour, bool idle,
              int* previousEnd, int idleColour, bool filled);

}  // namespace item_drawing

// DrawItemRow's drawing for any row of items with Start, End and Kind (size() and operator[]),
// from `firstVisible`, the first item whose end reaches band.first (FirstItemReaching); textOf(item)
// gives an item's label, so a row may keep its texts in any form and write them only here.
template <class Row, class TextOf>
void DrawItemsFrom(const ItemBand& band, const Row& row, std::size_t firstVisible, const TextOf& textOf,
                   const std::vector<KindColour>& colours, int defaultColour, bool filled = false)
{
    if (band.surface == nullptr || firstVisible >= row.size()) return;
    const item_drawing::BandGeometry g(band);
    int previousEnd = -1;
    for (std::size_t i = firstVisible; i < row.size(); ++i) {
        const auto& item = row[i];
        // The idle line from the previous item (from the left edge before the first one drawn,
        // only when earlier items exist and this one begins inside the range).
        const bool idle = i != firstVisible || (i != 0 && item.Start > band.first);
        if (item.Start > band.last) {
            if (idle)
                item_drawing::Stroke(band, previousEnd, g.mid, band.width, g.mid, static_cast<COLORREF>(defaultColour),
                                     {});
            return;
        }
        const DrawnItemInfo info{item.Start, item.End, textOf(item)};
        const int colour = ColourOfKind(colours, item.Kind, defaultColour);
        if (!item_drawing::DrawItem(band, g, info, colour, idle, &previousEnd, defaultColour, filled)) return;
    }
}
