/*
 * Draws the decoder's two timelines as rows of labelled shapes, outlined for the bit row and
 * filled for the frame row. Each row method hands DrawVisible a callback; DrawVisible walks the
 * items in view, turns samples into pixels, draws idle stretches itself and passes the rest to the
 * callback. Names and colours are looked up by item type, so the tables and colour constants must
 * keep the order of the decoder's enums.
 */
#include "FlexRayPainter.h"

#include <algorithm>

#include "FlexRayDecoder.h"
#include "framework/ItemDrawing.h"

namespace {

// A hexagon is used only when wider than its two slants: 2 * 5 = 10 px filled, 2 * 7 = 14 px
// outlined. Raising a slant means raising its threshold, or the top corners cross.
constexpr int kFillInset = 2, kFillSlant = 5, kFillHexagonAbove = 10;          // filled: hexagon above 10 px
constexpr int kOutlineInset = 4, kOutlineSlant = 7, kOutlineHexagonFrom = 15;  // outline: from 15 px
constexpr int kLabelRoom = 12;                                                 // 6 px each side
constexpr int kLabelMargin = 6;

// Indexed by item type. The enums start at 1, so entry 0 is a blank filler.
const char* const kBitNames[] = {"", "TSS", "FSS", "BSS", "DATA", "FES", "DTS", "CAS_MTS", "WUS"};
const char* const kFrameNames[] = {"", "RB", "PP", "NF", "SY", "SF", "ID", "PL", "CRC_H", "CC", "DATA_L", "CRC_T"};
// The colour of each bit-row item type.
constexpr int kBitColours[] = {0,          kColourTss, kColourFss,    kColourBss, kColourDataP,
                               kColourFes, kColourDts, kColourCasMts, kColourWus};

CString HexText(int value)
{
    CString text;
    text.Format("0x%X", static_cast<unsigned>(value));
    return text;
}

// A hexagon with slanted ends, or a diamond, between top + inset and bottom - inset.
std::vector<POINT> Shape(const DrawContext& c, int x0, int x1, int inset, int slant, bool hexagon)
{
    const int top = c.top + inset, bottom = c.bottom - inset, mid = c.Mid();
    // Both outlines repeat their first point at the end, because Polyline does not close a shape
    // by itself.
    if (hexagon)
        return {{x0, mid}, {x0 + slant, top}, {x1 - slant, top}, {x1, mid}, {x1 - slant, bottom}, {x0 + slant, bottom},
                {x0, mid}};
    return {{x0, mid}, {(x0 + x1) / 2, top}, {x1, mid}, {(x0 + x1) / 2, bottom}, {x0, mid}};
}

}  // namespace

CString CFlexRayPainter::BitLabel(const ResultItem& item)
{
    if (item.type == kFrData) return CString("DATA:") + HexText(item.value);
    if (item.type >= kFrTss && item.type <= kFrWus) return kBitNames[item.type];
    return "";
}

CString CFlexRayPainter::FrameLabel(const ResultItem& item)
{
    if (item.type < kFrRb || item.type > kFrCrcT) return "";
    // The indicator bits show 1 when set.
    const int value = item.type <= kFrSf ? (item.value != 0 ? 1 : 0) : item.value;
    // The decoder stores an indicator as its masked bit, so a set NF arrives as 0x20 and reads
    // "NF:0x1"; an ID of 5 reads "ID:0x5".
    return CString(kFrameNames[item.type]) + ":" + HexText(value);
}

// The pixels are not clamped to the row. With first 1000, last 2000 and width 500, an item from
// 900 to 1100 gives x0 = -50 and x1 = 50.
bool CFlexRayPainter::ItemPixels(const DrawContext& c, const ResultItem& item, int* x0, int* x1) const
{
    // An empty item, one ending at 0 and one outside the range draw nothing.
    if (item.end <= item.start || item.end == 0 || item.end <= c.first || item.start > c.last) return false;
    // At least 1, so that a range of a single position does not divide by zero.
    const LONGLONG span = std::max<LONGLONG>(c.last - c.first, 1);
    *x0 = static_cast<int>((item.start - c.first) * c.width / span);
    *x1 = static_cast<int>((item.end - c.first) * c.width / span);
    return true;
}

void CFlexRayPainter::Label(const DrawContext& c, int x0, int x1, const ResultItem& item, const CString& label) const
{
    // The text is fitted to the visible part of the item: 40 visible pixels leave room for 28 of
    // text.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, c.width);
    if (label.IsEmpty() || c.surface->TextWidth(label) > x1 - x0 - kLabelRoom) return;
    const RECT box{x0 + kLabelMargin, c.top + kOutlineInset, x1 - kLabelMargin, c.bottom - kOutlineInset};
    c.surface->Text(label, box, kLabelColour, {item.start, item.end, label});
}

void CFlexRayPainter::Outline(const DrawContext& c, int x0, int x1, COLORREF colour, const ResultItem& item,
                              const CString& label) const
{
    // The unclamped width decides the shape, so an item keeps its form when partly scrolled out of
    // view.
    const std::vector<POINT> points = Shape(c, x0, x1, kOutlineInset, kOutlineSlant, x1 - x0 >= kOutlineHexagonFrom);
    c.surface->Polyline(points.data(), static_cast<int>(points.size()), colour, {item.start, item.end, label});
    Label(c, x0, x1, item, label);
}

void CFlexRayPainter::Filled(const DrawContext& c, int x0, int x1, COLORREF colour, const ResultItem& item,
                             const CString& label) const
{
    const std::vector<POINT> points = Shape(c, x0, x1, kFillInset, kFillSlant, x1 - x0 > kFillHexagonAbove);
    c.surface->Polygon(points.data(), static_cast<int>(points.size()), colour, {item.start, item.end, label});
    Label(c, x0, x1, item, label);
}

template <class DrawItem>
void CFlexRayPainter::DrawVisible(const DrawContext& c, const ResultTimeline& items, DrawItem draw) const
{
    // Items lie in position order: the walk starts at the one covering the first position.
    for (size_t i = items.FindAt(c.first); i < items.Size() && items[i].start <= c.last; ++i) {
        const ResultItem& item = items[i];
        int x0 = 0, x1 = 0;
        if (!ItemPixels(c, item, &x0, &x1)) continue;
        if (item.type == kIdleItemType)
            DrawIdleLine(c, item.start, item.end);
        else
            draw(item, x0, x1);
    }
}

// Bit and frame types both count from 1, so the range check cannot tell a frame timeline passed
// here by mistake: RB would be drawn as TSS.
void CFlexRayPainter::DrawBitRow(const DrawContext& c, const ResultTimeline& items) const
{
    DrawVisible(c, items, [this, &c](const ResultItem& item, int x0, int x1) {
        if (item.type < kFrTss || item.type > kFrWus) return;
        Outline(c, x0, x1, Colour(kBitColours[item.type]), item, BitLabel(item));
    });
}

void CFlexRayPainter::DrawFrameRow(const DrawContext& c, const ResultTimeline& items) const
{
    DrawVisible(c, items, [this, &c](const ResultItem& item, int x0, int x1) {
        if (item.type < kFrRb || item.type > kFrCrcT) return;
        // Needs the frame colours numbered consecutively from kColourRb in enum order: kFrId,
        // which is 6, takes kColourRb + 5.
        Filled(c, x0, x1, Colour(kColourRb + item.type - kFrRb), item, FrameLabel(item));
    });
}
