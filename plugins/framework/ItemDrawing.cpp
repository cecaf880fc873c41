/*
 * Turns a sample span and a value into outlines, fills and texts on a drawing surface. CDrawTarget
 * first makes the DrawContext, choosing the recorder or its own device context adapter. The item
 * functions then test visibility, form the label, map the span to pixels and choose a shape by its
 * width in pixels. Labels are measured and painted by the same surface, so what fits follows that
 * surface's own font. Between calls, only the CDrawTarget keeps state: the adapter with its font,
 * the recorder and the last format.
 */
#include "framework/ItemDrawing.h"

#include <algorithm>
#include <type_traits>

#include "ILogicPlug.h"
#include "platform/core/Trace.h"
#include "platform/ui/CDC.h"

// The host's device context as a drawing surface; the label font is made on first use.
class CDcSurface final : public IDrawSurface {
public:
    // The pointer is only stored, so the device context must stay valid while shapes are drawn;
    // the label font is kept when another one is attached.
    void Attach(CDC* dc) { m_dc = dc; }
    void Polyline(const POINT* points, int count, COLORREF colour, const DrawnItemInfo&) override
    {
        CPen pen(PS_SOLID, 1, colour);
        CPen* previous = m_dc->SelectObject(&pen);
        m_dc->Polyline(points, count);
        // The old pen goes back before `pen` is destroyed, because a GDI object must not be
        // deleted while it is selected.
        m_dc->SelectObject(previous);
    }
    void Polygon(const POINT* points, int count, COLORREF colour, const DrawnItemInfo&) override
    {
        // Polygon draws its border with the current pen, so without this one the edge would keep
        // some other colour.
        CPen pen(PS_SOLID, 1, colour);
        CBrush brush(colour);
        CPen* previousPen = m_dc->SelectObject(&pen);
        CBrush* previousBrush = m_dc->SelectObject(&brush);
        m_dc->Polygon(points, count);
        m_dc->SelectObject(previousBrush);
        m_dc->SelectObject(previousPen);
    }
    int TextWidth(const CString& text) override
    {
        // Measured in the font that Text paints with; any other selected font would make the fit
        // test wrong.
        CFont* previous = m_dc->SelectObject(&LabelFont());
        const int width = m_dc->GetTextExtent(text).cx;
        m_dc->SelectObject(previous);
        return width;
    }
    void Text(const CString& text, const RECT& rect, COLORREF colour, const DrawnItemInfo&) override
    {
        CFont* previous = m_dc->SelectObject(&LabelFont());
        m_dc->SetTextColor(colour);
        m_dc->SetBkMode(TRANSPARENT);
        RECT box = rect;
        m_dc->DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        m_dc->SelectObject(previous);
    }

private:
    CFont& LabelFont()
    {
        if (!m_font.IsCreated())
            m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0x10, "宋体");
        return m_font;
    }
    CDC* m_dc = nullptr;
    CFont m_font;
};

// Hosts reach the export through its symbol name, where no compiler compares signatures, so a
// mismatch has to be caught here.
static_assert(std::is_same_v<decltype(&VynPlugSetDrawRecorder), SetDrawRecorderProc>,
              "the export and the type hosts call it by differ");

namespace {

constexpr int kOutlineInset = 4;  // outlines and narrow shapes keep 4 pixels from the row's edges
constexpr int kFillInset = 2;
// A slant is the horizontal distance in pixels from a box's tip to the start of its flat edge.
constexpr int kOutlineSlant = 7;
constexpr int kFillSlant = 5;
constexpr int kLabelMargin = 6;

// Positions far outside the row still map to pixels that fit an int.
int ToPixel(const DrawContext& view, LONGLONG position)
{
    // At least 1, so that an empty view does not divide by zero.
    const __int128 span = std::max<LONGLONG>(view.last - view.first, 1);
    // The product is formed in 128 bits, since a large position times the width can exceed 64.
    // With first 1000, last 3000 and width 500, position 1400 gives 400 * 500 / 2000 = 100.
    // Division truncates towards zero, so position 999 also lands on pixel 0.
    const __int128 x = static_cast<__int128>(position - view.first) * view.width / span;
    constexpr __int128 kLimit = 1 << 30;
    return static_cast<int>(std::clamp(x, -kLimit, kLimit));
}

void Diamond(const DrawContext& view, int x0, int x1, int inset, COLORREF colour, bool filled,
             const DrawnItemInfo& item)
{
    const int mid = view.Mid();
    const int xm = (x0 + x1) / 2;
    // The first point is repeated at the end for Polyline, which does not close a shape; Polygon
    // closes it by itself and gets 4 points.
    const POINT points[] = {{x0, mid}, {xm, view.top + inset}, {x1, mid}, {xm, view.bottom - inset}, {x0, mid}};
    if (filled)
        view.surface->Polygon(points, 4, colour, item);
    else
        view.surface->Polyline(points, 5, colour, item);
}

void VerticalLine(const DrawContext& view, int x, int inset, COLORREF colour, const DrawnItemInfo& item)
{
    const POINT points[] = {{x, view.top + inset}, {x, view.bottom - inset}};
    view.surface->Polyline(points, 2, colour, item);
}

// The six corners of a box with slanted ends, closed.
void Hexagon(const DrawContext& view, int x0, int x1, int inset, int slant, COLORREF colour, bool filled,
             const DrawnItemInfo& item)
{
    const int mid = view.Mid();
    const int top = view.top + inset;
    const int bottom = view.bottom - inset;
    // With x0 = 10, x1 = 40 and slant 7 the flat edges run from 17 to 33. Callers make sure that
    // the width exceeds two slants, otherwise these edges would cross. As in Diamond, the last
    // point serves the outline only.
    const POINT points[] = {{x0, mid}, {x0 + slant, top},    {x1 - slant, top},
                            {x1, mid}, {x1 - slant, bottom}, {x0 + slant, bottom},
                            {x0, mid}};
    if (filled)
        view.surface->Polygon(points, 6, colour, item);
    else
        view.surface->Polyline(points, 7, colour, item);
}

// The character names of codes 0 to 127.
const char* const kCharNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                    "VT",  "FF",  "CR",  "SO",  "SI",  "SLE", "CS1", "DC2", "DC3", "DC4", "NAK",
                                    "SYN", "ETB", "CAN", "EM",  "SIB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

LONGLONG DrawContext::SamplesPerPixel() const
{
    const LONGLONG perPixel = (last - first) / std::max(width, 1);
    // 300 samples over 800 pixels divide to 0, which becomes 1; 2000 samples give 2.
    return std::max<LONGLONG>(perPixel, 1);
}

// Defined here, where CDcSurface is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
CDrawTarget::CDrawTarget() = default;
CDrawTarget::~CDrawTarget() = default;

DrawContext CDrawTarget::MakeDrawContext(const DrawArea& area, int format)
{
    m_lastFormat = format;
    DrawContext view;
    view.surface = DeviceSurface(area.dc);
    view.width = area.width;
    view.top = area.top;
    view.bottom = area.top + area.height;
    view.first = area.first;
    view.last = area.last;
    view.format = format;
    return view;
}

IDrawSurface* CDrawTarget::DeviceSurface(CDC* dc)
{
    // dc is not touched while a recorder is set, so it may then be null.
    if (m_recorder != nullptr) return m_recorder;
    if (m_dcSurface == nullptr) m_dcSurface = std::make_unique<CDcSurface>();
    // All contexts of this object share one adapter, so attaching a new dc redirects the earlier
    // ones too.
    m_dcSurface->Attach(dc);
    return m_dcSurface.get();
}

CString CDrawTarget::FormatItemValue(int value, int bits) const { return FormatItemValueAs(value, bits, m_lastFormat); }

BOOL IsItemVisible(const DrawContext& view, LONGLONG start, LONGLONG end)
{
    // The end is exclusive and the view's last position counts as visible: in a view of 100 to
    // 200, an item from 50 to 100 is out and one from 200 to 250 is in.
    return end > view.first && start <= view.last;
}

BOOL TimeToPixel(const DrawContext& view, LONGLONG start, LONGLONG end, int* x0, int* x1)
{
    *x0 = ToPixel(view, start);
    *x1 = ToPixel(view, end);
    // Succeeds for any span; ends outside the view come back as pixels outside the row, without
    // clipping to it.
    return TRUE;
}

// Measures the whole item, including parts scrolled out of view. The length is laid off from the
// view's first position, so rounding does not change the width, and with it the shape, as the view
// scrolls. At 2000 samples over 500 pixels a 40-sample item is 10 wide. `width` is left unwritten
// when the item is not visible.
BOOL GetPixelWidth(const DrawContext& view, LONGLONG start, LONGLONG end, int* width)
{
    if (!IsItemVisible(view, start, end)) return FALSE;
    *width = ToPixel(view, view.first + (end - start));
    return TRUE;
}

void DrawNarrowItem(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour)
{
    int x0 = 0, x1 = 0;
    TimeToPixel(view, start, end, &x0, &x1);
    // No label goes with the narrow shape, even if the caller had one.
    const DrawnItemInfo item{start, end, {}};
    if (x0 == x1)
        VerticalLine(view, x0, kOutlineInset, colour, item);
    else
        Diamond(view, x0, x1, kOutlineInset, colour, false, item);
}

void DrawItemOutline(const DrawContext& view, int x0, int x1, COLORREF colour, const DrawnItemInfo& item)
{
    // Two slants and one pixel of flat edge make 15; a width of 14 already becomes a diamond.
    if (x1 - x0 >= 2 * kOutlineSlant + 1)
        Hexagon(view, x0, x1, kOutlineInset, kOutlineSlant, colour, false, item);
    else if (x0 == x1)
        VerticalLine(view, x0, kOutlineInset, colour, item);
    else
        Diamond(view, x0, x1, kOutlineInset, colour, false, item);
}

void DrawHexItem(const DrawContext& view, int x0, int x1, COLORREF colour, const DrawnItemInfo& item)
{
    // The same rule with the smaller slant: 11 pixels is the narrowest hexagon here.
    if (x1 - x0 > 2 * kFillSlant)
        Hexagon(view, x0, x1, kFillInset, kFillSlant, colour, true, item);
    else if (x0 == x1)
        VerticalLine(view, x0, kFillInset, colour, item);
    else
        Diamond(view, x0, x1, kFillInset, colour, true, item);
}

// Does not test visibility; DrawBoxItem does so before calling it.
BOOL DrawFilledBox(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour)
{
    int x0 = 0, x1 = 0;
    TimeToPixel(view, start, end, &x0, &x1);
    DrawHexItem(view, x0, x1, colour, {start, end, {}});
    return TRUE;
}

void DrawIdleLine(const DrawContext& view, LONGLONG start, LONGLONG end)
{
    int x0 = 0, x1 = 0;
    TimeToPixel(view, start, end, &x0, &x1);
    const POINT points[] = {{x0, view.Mid()}, {x1, view.Mid()}};
    view.surface->Polyline(points, 2, kIdleLineColour, {start, end, {}});
}

CString FitItemLabel(const DrawContext& view, const CString& label, int x0, int x1)
{
    // A margin on both sides: 60 pixels leave 48, and a text must be strictly narrower. On the
    // recorder "ADDR:0x1F" takes 54 and fails, while its value "0x1F" takes 24 and is shown alone.
    const int room = x1 - x0 - 2 * kLabelMargin;
    if (view.surface->TextWidth(label) < room) return label;
    const int colon = label.Find(':');
    if (colon < 0) return {};
    CString value = label.Mid(colon + 1);
    // Decimal values carry a space on each side, which would use up room here.
    value.Trim();
    return view.surface->TextWidth(value) < room ? value : CString();
}

void DrawItemLabel(const DrawContext& view, int x0, int x1, const CString& label, const DrawnItemInfo& item)
{
    // Clipped to the row so that the label is centred in the visible part of an item that runs
    // past an edge. The outline keeps its unclipped ends.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, view.width);
    const CString text = FitItemLabel(view, label, x0, x1);
    if (text.IsEmpty()) return;
    const RECT box{x0 + kLabelMargin, view.top + kOutlineInset, x1 - kLabelMargin, view.bottom - kOutlineInset};
    view.surface->Text(text, box, kLabelColour, item);
}

BOOL DrawLabelledBox(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour, const CString& label)
{
    int x0 = 0, x1 = 0;
    TimeToPixel(view, start, end, &x0, &x1);
    const DrawnItemInfo item{start, end, label};
    DrawItemOutline(view, x0, x1, colour, item);
    DrawItemLabel(view, x0, x1, label, item);
    return TRUE;
}

// Digits are rounded up to whole groups of four bits: 9 bits give (9 + 3) / 4 = 3, so 5 prints as
// 0x005. This is a minimum, so a value wider than `bits` is not cut, and -1 prints as 0xFFFFFFFF.
CString FormatHexValue(int value, int bits)
{
    CString text;
    if (bits <= 0)
        text.Format("0x%X", static_cast<unsigned>(value));
    else  // an int holds at most 8 hexadecimal digits, whatever width a record asks for
        text.Format("0x%.*X", (std::min(bits, 32) + 3) / 4, static_cast<unsigned>(value));
    return text;
}

CString FormatCharValue(int value)
{
    CString text;
    // Negative values leave here, which keeps the kCharNames index below within 0 to 31.
    if (value < 0 || value > 127)  // outside the table: shown by its code
        text.Format("'0x%2X'", static_cast<unsigned>(value));
    else if (value < 32)
        text.Format("'%s'", kCharNames[value]);
    else if (value == 32)
        text = "'(space)'";
    else if (value == 127)
        text = "'DEL'";
    else
        text.Format("'%c'", static_cast<char>(value));
    return text;
}

// Hexadecimal is also the fallback for an unknown format and for character values outside 0 to
// 127, which therefore do not reach the quoted code of FormatCharValue.
CString FormatItemValueAs(int value, int bits, int format)
{
    CString text;
    if (format == kFormatDecimal)
        text.Format(" %d ", value);
    else if (format == kFormatCharacter && value >= 0 && value < 128)
        text = FormatCharValue(value);
    else
        text = FormatHexValue(value, bits);
    return text;
}

BOOL DrawLabelledItem(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour, const CString& label,
                      int minWidth)
{
    int width = 0;
    // Must return before `width` is used, as it is set only for a visible item.
    if (!GetPixelWidth(view, start, end, &width)) return FALSE;
    // With the default minimum, 19 pixels give the narrow shape and 20 the box, whose label then
    // has 8 pixels of room and may still be dropped.
    if (width < minWidth) {
        DrawNarrowItem(view, start, end, colour);
        return TRUE;
    }
    return DrawLabelledBox(view, start, end, colour, label);
}

BOOL DrawValueItem(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour, int value, int bits)
{
    // DrawLabelledItem tests this again; testing first avoids forming a text for an item that is
    // not drawn.
    if (!IsItemVisible(view, start, end)) return FALSE;
    return DrawLabelledItem(view, start, end, colour, FormatItemValueAs(value, bits, view.format));
}

BOOL DrawTextItem(const DrawContext& view, LONGLONG start, LONGLONG end, const CString& text, COLORREF colour)
{
    return DrawLabelledItem(view, start, end, colour, text);
}

BOOL DrawNameValueItem(const DrawContext& view, LONGLONG start, LONGLONG end, const CString& name, COLORREF colour,
                       int value, int bits)
{
    if (!IsItemVisible(view, start, end)) return FALSE;
    // The colon is what lets FitItemLabel fall back from "ID:0x1F" to "0x1F" in a tight box.
    return DrawLabelledItem(view, start, end, colour, name + ":" + FormatItemValueAs(value, bits, view.format));
}

BOOL DrawEnumValueItem(const DrawContext& view, LONGLONG start, LONGLONG end, const std::vector<EnumEntry>& list,
                       COLORREF colour, int value, int bits)
{
    if (!IsItemVisible(view, start, end)) return FALSE;
    // The first entry with the value wins over later duplicates; a value without an entry is shown
    // as a number.
    for (const EnumEntry& entry : list)
        if (entry.value == value) return DrawLabelledItem(view, start, end, colour, entry.name);
    return DrawLabelledItem(view, start, end, colour, FormatItemValueAs(value, bits, view.format));
}

BOOL DrawBoxItem(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour)
{
    return IsItemVisible(view, start, end) ? DrawFilledBox(view, start, end, colour) : FALSE;
}

VYN_EXPORT int VynPlugSetDrawRecorder(ILogicPlug* plug, IDrawSurface* recorder)
{
    // Casts across from one interface of the object to another; the result is null for a null
    // `plug` as well as for an object without IDrawRecording.
    auto* target = dynamic_cast<IDrawRecording*>(plug);
    if (target == nullptr) {
        VYN_TRACE("plug", "no draw recorder set: the object given is no plug-in object of this library that draws");
        return 0;
    }
    // CDrawTarget keeps the bare pointer, so the caller must set null before the recorder is
    // destroyed. Setting null also returns 1.
    target->SetDrawRecorder(recorder);
    return 1;
}
