// The colour palette popup: the grid, the eyedropper and the preview band.
#include "platform/ui/ColorButton.h"

#include <array>

namespace {

// Column 0 takes one grey from here per row, white at the top and black at the bottom, so the
// table needs one entry for each of the kRows rows.
constexpr std::array<BYTE, CColorPalette::kRows> kGreys = {255, 232, 209, 186, 163, 140, 117, 94, 71, 48, 23, 0};
constexpr int kColourRowsPerBlock = 6;
constexpr int kColourColumns = CColorPalette::kColumns - 1;
constexpr BYTE kStep = 51;
constexpr int kSwatch = CColorPalette::kCell - 1;  // 9 pixels of colour, then the grid line
constexpr COLORREF kBand = RGB(192, 192, 192);
constexpr int kFontPixels = 12;
constexpr int kBandTop = CColorPalette::kGridBottom;
constexpr UINT kHitBelowGrid = 1;  // what the button's cursor request calls "inside, below the grid"
constexpr int kSquare = 5;

// Takes a client point. The grid is 190 pixels wide in a window of 191, so x = 190 lies in the
// window but in no cell.
bool InGrid(CPoint p)
{
    return p.x >= 0 && p.x < CColorPalette::kColumns * CColorPalette::kCell && p.y >= 0 && p.y < kBandTop;
}

}  // namespace

CColorPalette::CColorPalette(CColorButton* owner)
    : m_owner(owner),
      m_current(GetSysColor(COLOR_BTNFACE)),
      m_start(m_current)
{}

CColorPalette::~CColorPalette()
{
    // The window goes while this object is still a CColorPalette; once the base destructor runs,
    // the overrides here can no longer receive its last messages.
    if (m_hWnd) DestroyWindow();
}

// Column 0 holds the greys. The other 18 columns hold the 216 colours whose channels are multiples
// of 51, in two blocks of six rows. n counts down a column, then across, then on into the lower
// block, and its base-6 digits are red, green and blue. Index 45 is column 7, row 2, so n = 6 x 6
// + 2 = 38 and the colour is RGB(51, 0, 102). The index must lie in 0 to 227.
COLORREF CColorPalette::CellColour(int index)
{
    const int column = index % kColumns;
    const int row = index / kColumns;
    if (column == 0)
        return RGB(kGreys[static_cast<size_t>(row)], kGreys[static_cast<size_t>(row)],
                   kGreys[static_cast<size_t>(row)]);
    const int block = row / kColourRowsPerBlock;
    const int n = kColourRowsPerBlock * (kColourColumns * block + column - 1) + row % kColourRowsPerBlock;
    return RGB(static_cast<BYTE>(kStep * (n / 36)), static_cast<BYTE>(kStep * ((n / 6) % 6)),
               static_cast<BYTE>(kStep * (n % 6)));
}

int CColorPalette::OnCreate(LPCREATESTRUCT)
{
    m_current = GetSysColor(COLOR_BTNFACE);
    m_font.CreateFont(-kFontPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
    m_moreColors.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, kMoreColors, this, kMoreColorsId);
    return 0;
}

void CColorPalette::OnPaint()
{
    CPaintDC dc(this);
    for (int index = 0; index < kColumns * kRows; ++index) {
        const int x = (index % kColumns) * kCell, y = (index / kColumns) * kCell;
        dc.FillSolidRect(x, y, kSwatch, kSwatch, CellColour(index));
    }
    if (m_hovered >= 0) {
        // The outline runs on the grid lines round the cell, so the cell's own pixels stay true.
        const int x = (m_hovered % kColumns) * kCell, y = (m_hovered / kColumns) * kCell;
        // For cell 20 (column 1, row 1) this is 9, 9, 20, 20; right and bottom are exclusive, so
        // the frame falls on pixels 9 and 19.
        const CRect outline(x - 1, y - 1, x + kCell, y + kCell);
        dc.DrawFocusRect(&outline);
    }
    dc.FillSolidRect(0, kBandTop, kWidth, kHeight - kBandTop, kBand);
    CBrush colour(m_current);
    CPen frame(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&frame);
    CBrush* oldBrush = dc.SelectObject(&colour);
    dc.Rectangle(&kPreview);
    // The brush and the pen are locals and must leave the DC before they are destroyed.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    CString text;
    text.Format("#%02X%02X%02X", GetRValue(m_current), GetGValue(m_current), GetBValue(m_current));
    dc.TextOut(kTextAt.x, kTextAt.y, text);
    dc.SelectObject(oldFont);
}

void CColorPalette::OnDrawItem(int id, LPDRAWITEMSTRUCT dis)
{
    if (id != static_cast<int>(kMoreColorsId) || !dis || !dis->pDC) {
        CWnd::OnDrawItem(id, dis);
        return;
    }
    CDC& dc = *dis->pDC;
    const CRect r(dis->rcItem);
    const bool pressed = (dis->itemState & ODS_SELECTED) && (dis->itemState & ODS_FOCUS);
    dc.FillSolidRect(&r, kBand);
    const COLORREF light = RGB(255, 255, 255), dark = GetSysColor(COLOR_3DDKSHADOW);
    dc.Draw3dRect(&r, pressed ? dark : light, pressed ? light : dark);
    const int shift = pressed ? 1 : 0;
    // Offsets of the squares along the diagonal. They overlap, so the order counts: a later square
    // covers a corner of the one before.
    const std::array<std::pair<int, COLORREF>, 3> squares = {
        {{3, RGB(255, 0, 0)}, {5, RGB(0, 255, 0)}, {7, RGB(255, 255, 0)}}};
    for (const auto& [at, c] : squares)
        dc.FillSolidRect(r.left + at + shift, r.top + at + shift, kSquare, kSquare, c);
}

BOOL CColorPalette::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_PALETTE_SETCOLOR:
        m_current = m_start = static_cast<COLORREF>(wParam);
        InvalidatePreview();
        *result = 0;
        return TRUE;
    case WM_ACTIVATE:
        // Losing activation is treated as letting the mouse button go where the cursor now is;
        // Release decides whether that makes a pick.
        if (wParam == WA_INACTIVE) {
            POINT p;
            GetCursorPos(&p);
            Release(CPoint(p));
        }
        *result = 0;
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(static_cast<DWORD>(wParam)) == kMoreColorsId && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
            // Posted, not sent, so that this handler can return before the button closes the
            // palette.
            m_owner->PostMessage(WM_PALETTE_MORECOLORS);
            *result = 0;
            return TRUE;
        }
        break;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

void CColorPalette::OnLButtonDown(UINT, CPoint point)
{
    // The button forwards the press that opened us with a screen point; later presses are ours.
    CPoint screen = point;
    if (!std::exchange(m_awaitingForwardedPress, false)) ClientToScreen(&screen);
    // Kept in screen coordinates, because OnMouseMove and Release compare it with screen points.
    m_pressPoint = screen;
    m_moved = false;
    InvalidatePreview();
}

// The colour is read from the screen pixel under the pointer, over the grid as well as outside the
// window; the rest of the window falls back to the starting colour.
void CColorPalette::OnMouseMove(UINT, CPoint point)
{
    CPoint screen = point;
    ClientToScreen(&screen);
    if (!(screen == m_pressPoint)) m_moved = true;
    const COLORREF pixel = GetScreenPixel(screen);
    CRect client;
    GetClientRect(&client);
    UINT hit = 0;
    if (InGrid(point)) {
        // The tenth pixel of a cell is the grid line and belongs to no cell: (25, 13) is cell 2 +
        // 19 x 1 = 21, while (29, 13) gives -1.
        const bool onLine = point.x % kCell == kSwatch || point.y % kCell == kSwatch;
        const int cell = onLine ? -1 : point.x / kCell + kColumns * (point.y / kCell);
        if (cell != m_hovered) {
            InvalidateCell(m_hovered);
            m_hovered = cell;
            InvalidateCell(m_hovered);
        }
        if (pixel != CLR_INVALID) m_current = pixel;
    } else if (client.PtInRect(point)) {
        m_current = m_start;
        if (CRect(kMoreColors).PtInRect(point)) {
            // The capture is given up here so that the more-colours button can get the click
            // itself.
            if (GetCapture() == this) ReleaseCapture();
        } else {
            hit = kHitBelowGrid;
        }
    } else if (pixel != CLR_INVALID) {
        m_current = pixel;  // the eyedropper
    }
    InvalidatePreview();
    m_owner->PostMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(hit, WM_MOUSEMOVE));
}

void CColorPalette::OnLButtonUp(UINT, CPoint point)
{
    CPoint screen = point;
    ClientToScreen(&screen);
    Release(screen);
}

// Posts nothing if no move was seen since the press and yet the point differs from the press
// point. The colour travels in wParam, where an ordinary WM_LBUTTONUP has its key flags.
void CColorPalette::Release(CPoint screenPoint)
{
    if (!m_moved && !(screenPoint == m_pressPoint)) return;
    m_pickPosted = true;
    m_owner->PostMessage(WM_LBUTTONUP, m_current, 0);
}

void CColorPalette::InvalidateCell(int cell)
{
    if (cell < 0) return;
    const int x = (cell % kColumns) * kCell, y = (cell / kColumns) * kCell;
    // The same rectangle as the outline in OnPaint, so the frame on the grid lines is redrawn
    // along with the cell.
    const CRect r(x - 1, y - 1, x + kCell, y + kCell);
    InvalidateRect(&r);
}

void CColorPalette::InvalidatePreview()
{
    // Ends at the left edge of the more-colours button, which need not be redrawn as the mouse
    // moves. No erase is asked for, as OnPaint fills the band itself.
    const CRect band(0, kBandTop, kMoreColors.left, kHeight);
    InvalidateRect(&band, FALSE);
}
