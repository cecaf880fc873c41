#include "framework-old/AnalyzerItems.h"

#include <algorithm>
#include <climits>

int ColourOfKind(const std::vector<KindColour>& colours, int kind, int fallback)
{
    for (const KindColour& entry : colours)
        if (entry.Kind == kind) return entry.Colour;
    return fallback;
}

namespace {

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

void Stroke(const ItemBand& band, int x0, int y0, int x1, int y1, COLORREF colour, const DrawnItemInfo& info)
{
    const POINT points[2] = {{x0, y0}, {x1, y1}};
    band.surface->Polyline(points, 2, colour, info);
}

COLORREF Inverted(COLORREF colour) { return colour ^ 0x00FFFFFFu; }

}  // namespace

template <class Item>
void DrawItemRow(const ItemBand& band, const std::vector<Item>& row, const std::vector<KindColour>& colours,
                 int defaultColour, bool filled)
{
    if (band.surface == nullptr) return;
    const auto firstVisible =
        std::find_if(row.begin(), row.end(), [&](const Item& item) { return item.End >= band.first; });
    if (firstVisible == row.end()) return;
    const BandGeometry g(band);
    const COLORREF idleColour = static_cast<COLORREF>(defaultColour);
    int previousEnd = -1;
    for (auto it = firstVisible; it != row.end(); ++it) {
        const Item& item = *it;
        const DrawnItemInfo info{item.Start, item.End, item.Text};
        const COLORREF colour = static_cast<COLORREF>(ColourOfKind(colours, item.Kind, defaultColour));
        const int xs = g.X(band, item.Start);
        const int xe = g.X(band, item.End);
        const int bevel = std::min((xe - xs) / 2, kItemMaxBevel);
        const int left = xs + bevel, right = xe - bevel;
        const int labelWidth = (item.Text.GetLength() + 1) * kItemLabelCharWidth;

        // The idle line from the previous item (from the left edge before the first one drawn,
        // only when earlier items exist and this one begins inside the range).
        const bool idle = it != firstVisible || (it != row.begin() && item.Start > band.first);
        if (item.Start > band.last) {
            if (idle) Stroke(band, previousEnd, g.mid, band.width, g.mid, idleColour, {});
            return;
        }
        if (idle) Stroke(band, previousEnd, g.mid, xs, g.mid, idleColour, {});

        const bool openLeft = item.Start < band.first;
        const bool openRight = item.End > band.last;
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
        const bool endsRow = item.End - 4 >= band.last;
        if (endsRow) box.right = band.width;
        const int room = openRight ? box.right - box.left : xe - xs;
        if (room >= labelWidth) band.surface->Text(item.Text, box, filled ? Inverted(colour) : colour, info);
        if (endsRow) return;
        previousEnd = std::min(xe, band.width);
    }
}

template void DrawItemRow(const ItemBand&, const TextItemRow&, const std::vector<KindColour>&, int, bool);
template void DrawItemRow(const ItemBand&, const AdTextItemRow&, const std::vector<KindColour>&, int, bool);
