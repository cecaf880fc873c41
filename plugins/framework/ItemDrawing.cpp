#include "framework/ItemDrawing.h"

#include <algorithm>

#include "platform/core/Export.h"
#include "platform/ui/CDC.h"

namespace {

// The host's device context as a drawing surface; the label font is made on first use.
class CDcSurface final : public IDrawSurface {
public:
    void Attach(CDC* dc) { m_dc = dc; }
    void Polyline(const POINT* points, int count, COLORREF colour, const DrawnItemInfo&) override
    {
        CPen pen(PS_SOLID, 1, colour);
        CPen* previous = m_dc->SelectObject(&pen);
        m_dc->Polyline(points, count);
        m_dc->SelectObject(previous);
    }
    void Polygon(const POINT* points, int count, COLORREF colour, const DrawnItemInfo&) override
    {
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

DrawContext g_context;
CDcSurface g_dcSurface;
IDrawSurface* g_recorder = nullptr;

constexpr int kOutlineInset = 4;  // outlines and narrow shapes keep 4 pixels from the row's edges
constexpr int kFillInset = 2;
constexpr int kOutlineSlant = 7;
constexpr int kFillSlant = 5;
constexpr int kLabelMargin = 6;

// Positions far outside the row still map to pixels that fit an int.
int ToPixel(LONGLONG position)
{
    const __int128 span = std::max<LONGLONG>(g_context.last - g_context.first, 1);
    const __int128 x = static_cast<__int128>(position - g_context.first) * g_context.width / span;
    constexpr __int128 kLimit = 1 << 30;
    return static_cast<int>(std::clamp(x, -kLimit, kLimit));
}

void Diamond(int x0, int x1, int inset, COLORREF colour, bool filled, const DrawnItemInfo& item)
{
    const int mid = g_context.Mid();
    const int xm = (x0 + x1) / 2;
    const POINT points[] = {
        {x0, mid}, {xm, g_context.top + inset}, {x1, mid}, {xm, g_context.bottom - inset}, {x0, mid}};
    if (filled)
        g_context.surface->Polygon(points, 4, colour, item);
    else
        g_context.surface->Polyline(points, 5, colour, item);
}

void VerticalLine(int x, int inset, COLORREF colour, const DrawnItemInfo& item)
{
    const POINT points[] = {{x, g_context.top + inset}, {x, g_context.bottom - inset}};
    g_context.surface->Polyline(points, 2, colour, item);
}

// The six corners of a box with slanted ends, closed.
void Hexagon(int x0, int x1, int inset, int slant, COLORREF colour, bool filled, const DrawnItemInfo& item)
{
    const int mid = g_context.Mid();
    const int top = g_context.top + inset;
    const int bottom = g_context.bottom - inset;
    const POINT points[] = {{x0, mid}, {x0 + slant, top},    {x1 - slant, top},
                            {x1, mid}, {x1 - slant, bottom}, {x0 + slant, bottom},
                            {x0, mid}};
    if (filled)
        g_context.surface->Polygon(points, 6, colour, item);
    else
        g_context.surface->Polyline(points, 7, colour, item);
}

// The character names of codes 0 to 127.
const char* const kCharNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                    "VT",  "FF",  "CR",  "SO",  "SI",  "SLE", "CS1", "DC2", "DC3", "DC4", "NAK",
                                    "SYN", "ETB", "CAN", "EM",  "SIB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

LONGLONG DrawContext::SamplesPerPixel() const
{
    const LONGLONG perPixel = (last - first) / std::max(width, 1);
    return std::max<LONGLONG>(perPixel, 1);
}

void SetDrawContext(CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last, int format)
{
    g_dcSurface.Attach(dc);
    g_context.surface = g_recorder ? g_recorder : &g_dcSurface;
    g_context.width = width;
    g_context.top = top;
    g_context.bottom = top + height;
    g_context.first = first;
    g_context.last = last;
    g_context.format = format;
}

const DrawContext& CurrentDrawContext() { return g_context; }

void SetDrawRecorder(IDrawSurface* recorder)
{
    g_recorder = recorder;
    if (g_context.surface != &g_dcSurface) g_context.surface = recorder ? recorder : &g_dcSurface;
}

BOOL IsItemVisible(LONGLONG start, LONGLONG end) { return end > g_context.first && start <= g_context.last; }

BOOL TimeToPixel(LONGLONG start, LONGLONG end, int* x0, int* x1)
{
    *x0 = ToPixel(start);
    *x1 = ToPixel(end);
    return TRUE;
}

BOOL GetPixelWidth(LONGLONG start, LONGLONG end, int* width)
{
    if (!IsItemVisible(start, end)) return FALSE;
    *width = ToPixel(g_context.first + (end - start));
    return TRUE;
}

void DrawNarrowItem(LONGLONG start, LONGLONG end, COLORREF colour)
{
    int x0 = 0, x1 = 0;
    TimeToPixel(start, end, &x0, &x1);
    const DrawnItemInfo item{start, end, {}};
    if (x0 == x1)
        VerticalLine(x0, kOutlineInset, colour, item);
    else
        Diamond(x0, x1, kOutlineInset, colour, false, item);
}

void DrawItemOutline(int x0, int x1, COLORREF colour, const DrawnItemInfo& item)
{
    if (x1 - x0 >= 2 * kOutlineSlant + 1)
        Hexagon(x0, x1, kOutlineInset, kOutlineSlant, colour, false, item);
    else if (x0 == x1)
        VerticalLine(x0, kOutlineInset, colour, item);
    else
        Diamond(x0, x1, kOutlineInset, colour, false, item);
}

void DrawHexItem(int x0, int x1, COLORREF colour, const DrawnItemInfo& item)
{
    if (x1 - x0 > 2 * kFillSlant)
        Hexagon(x0, x1, kFillInset, kFillSlant, colour, true, item);
    else if (x0 == x1)
        VerticalLine(x0, kFillInset, colour, item);
    else
        Diamond(x0, x1, kFillInset, colour, true, item);
}

BOOL DrawFilledBox(LONGLONG start, LONGLONG end, COLORREF colour)
{
    int x0 = 0, x1 = 0;
    TimeToPixel(start, end, &x0, &x1);
    DrawHexItem(x0, x1, colour, {start, end, {}});
    return TRUE;
}

void DrawIdleLine(LONGLONG start, LONGLONG end)
{
    int x0 = 0, x1 = 0;
    TimeToPixel(start, end, &x0, &x1);
    const POINT points[] = {{x0, g_context.Mid()}, {x1, g_context.Mid()}};
    g_context.surface->Polyline(points, 2, kIdleLineColour, {start, end, {}});
}

CString FitItemLabel(const CString& label, int x0, int x1)
{
    const int room = x1 - x0 - 2 * kLabelMargin;
    if (g_context.surface->TextWidth(label) < room) return label;
    const int colon = label.Find(':');
    if (colon < 0) return {};
    CString value = label.Mid(colon + 1);
    value.Trim();
    return g_context.surface->TextWidth(value) < room ? value : CString();
}

void DrawItemLabel(int x0, int x1, const CString& label, const DrawnItemInfo& item)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, g_context.width);
    const CString text = FitItemLabel(label, x0, x1);
    if (text.IsEmpty()) return;
    const RECT box{x0 + kLabelMargin, g_context.top + kOutlineInset, x1 - kLabelMargin,
                   g_context.bottom - kOutlineInset};
    g_context.surface->Text(text, box, kLabelColour, item);
}

BOOL DrawLabelledBox(LONGLONG start, LONGLONG end, COLORREF colour, const CString& label)
{
    int x0 = 0, x1 = 0;
    TimeToPixel(start, end, &x0, &x1);
    const DrawnItemInfo item{start, end, label};
    DrawItemOutline(x0, x1, colour, item);
    DrawItemLabel(x0, x1, label, item);
    return TRUE;
}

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

CString FormatItemValue(int value, int bits) { return FormatItemValueAs(value, bits, g_context.format); }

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

BOOL DrawLabelledItem(LONGLONG start, LONGLONG end, COLORREF colour, const CString& label, int minWidth)
{
    int width = 0;
    if (!GetPixelWidth(start, end, &width)) return FALSE;
    if (width < minWidth) {
        DrawNarrowItem(start, end, colour);
        return TRUE;
    }
    return DrawLabelledBox(start, end, colour, label);
}

BOOL DrawValueItem(LONGLONG start, LONGLONG end, COLORREF colour, int value, int bits)
{
    if (!IsItemVisible(start, end)) return FALSE;
    return DrawLabelledItem(start, end, colour, FormatItemValue(value, bits));
}

BOOL DrawTextItem(LONGLONG start, LONGLONG end, const CString& text, COLORREF colour)
{
    return DrawLabelledItem(start, end, colour, text);
}

BOOL DrawNameValueItem(LONGLONG start, LONGLONG end, const CString& name, COLORREF colour, int value, int bits)
{
    if (!IsItemVisible(start, end)) return FALSE;
    return DrawLabelledItem(start, end, colour, name + ":" + FormatItemValue(value, bits));
}

BOOL DrawEnumValueItem(LONGLONG start, LONGLONG end, const std::vector<EnumEntry>& list, COLORREF colour, int value,
                       int bits)
{
    if (!IsItemVisible(start, end)) return FALSE;
    for (const EnumEntry& entry : list)
        if (entry.value == value) return DrawLabelledItem(start, end, colour, entry.name);
    return DrawLabelledItem(start, end, colour, FormatItemValue(value, bits));
}

BOOL DrawBoxItem(LONGLONG start, LONGLONG end, COLORREF colour)
{
    return IsItemVisible(start, end) ? DrawFilledBox(start, end, colour) : FALSE;
}

VYN_EXPORT void VynPlugSetDrawRecorder(IDrawSurface* recorder) { SetDrawRecorder(recorder); }
