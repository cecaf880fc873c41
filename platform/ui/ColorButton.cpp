// The colour button: its drawing, the eyedropper cursor, and opening and closing the palette.
#include "platform/ui/ColorButton.h"

#include <array>
#include <vector>

#include "platform/ui/Services.h"

namespace {

constexpr const char* kPaletteClass = "ColorPalette";
constexpr const char* kPaletteTitle = "Palatte";
constexpr int kMinCursor = 16, kMaxCursor = 99;
constexpr int kPictureSize = 16;
constexpr int kHotX = 0, kHotY = 15;
constexpr int kFrame = 3;  // the colour sits this far inside the client area
constexpr int kNotchWidth = 6, kNotchHeight = 4;

// The eyedropper picture, two bytes per row from the top, most significant bit leftmost.
constexpr std::array<WORD, kPictureSize> kEyedropperAnd = {0xFFF1, 0xFFE0, 0xFFC0, 0xFF00, 0xFF81, 0xFF03,
                                                           0xFE07, 0xFC17, 0xF83F, 0xF07F, 0xE0FF, 0xC1FF,
                                                           0x83FF, 0x87FF, 0x0FFF, 0x3FFF};
constexpr std::array<WORD, kPictureSize> kEyedropperXor = {0x0000, 0x000C, 0x0008, 0x0010, 0x0000, 0x0040,
                                                           0x00E0, 0x01C0, 0x0380, 0x0700, 0x0E00, 0x1C00,
                                                           0x3800, 0x3000, 0x4000, 0x0000};

// The picture at the top left of a cursor of the system's size; the rest is transparent.
HCURSOR MakeEyedropper()
{
    const int width = GetSystemMetrics(SM_CXCURSOR);
    const int height = GetSystemMetrics(SM_CYCURSOR);
    if (width < kMinCursor || width > kMaxCursor || height < kMinCursor || height > kMaxCursor) return nullptr;
    const int rowBytes = ((width + 15) / 16) * 2;
    std::vector<BYTE> andMask(static_cast<size_t>(rowBytes * height), 0xFF);
    std::vector<BYTE> xorMask(static_cast<size_t>(rowBytes * height), 0x00);
    for (int row = 0; row < kPictureSize; ++row) {
        const size_t at = static_cast<size_t>(row * rowBytes);
        andMask[at] = HIBYTE(kEyedropperAnd[static_cast<size_t>(row)]);
        andMask[at + 1] = LOBYTE(kEyedropperAnd[static_cast<size_t>(row)]);
        xorMask[at] = HIBYTE(kEyedropperXor[static_cast<size_t>(row)]);
        xorMask[at + 1] = LOBYTE(kEyedropperXor[static_cast<size_t>(row)]);
    }
    return CreateCursor(AfxGetInstanceHandle(), kHotX, kHotY, width, height, andMask.data(), xorMask.data());
}

// Pens shared by every colour button.
struct SharedPens {
    CPen darkShadow{PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW)};
    CPen white{PS_SOLID, 1, RGB(255, 255, 255)};
    CPen black{PS_SOLID, 1, RGB(0, 0, 0)};
};
SharedPens& Pens()
{
    static SharedPens pens;
    return pens;
}

void Line(CDC& dc, CPen& pen, int x1, int y1, int x2, int y2)
{
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
    dc.SelectObject(old);
}

}  // namespace

CColorButton::CColorButton() : m_colour(GetSysColor(COLOR_BTNFACE)), m_eyedropper(MakeEyedropper()) { Pens(); }

CColorButton::~CColorButton()
{
    if (m_palette && m_palette->m_hWnd) m_palette->DestroyWindow();
    if (m_paletteOpen) UnregisterClass(kPaletteClass, AfxGetInstanceHandle());
    if (m_eyedropper) DestroyCursor(m_eyedropper);
}

BOOL CColorButton::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style = static_cast<LONG>((static_cast<DWORD>(cs.style) & ~BS_TYPEMASK) | BS_OWNERDRAW);
    return CButton::PreCreateWindow(cs);
}

void CColorButton::PreSubclassWindow()
{
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

CString CColorButton::GetColorText() const
{
    CString text;
    text.Format("#%02X%02X%02X", GetRValue(m_colour), GetGValue(m_colour), GetBValue(m_colour));
    return text;
}

void CColorButton::SetColor(COLORREF colour)
{
    m_colour = colour;
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
    if (CWnd* buddy = CWnd::FromHandle(m_buddy)) buddy->SetWindowText(GetColorText());
    Invalidate();
}

BOOL CColorButton::OnEraseBkgnd(CDC* dc)
{
    if (m_paletteOpen || !dc) return TRUE;
    CRect client;
    GetClientRect(&client);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    dc->Draw3dRect(&client, RGB(255, 255, 255), GetSysColor(COLOR_3DDKSHADOW));
    CRect inner = client;
    inner.DeflateRect(1, 1);
    dc->Draw3dRect(&inner, face, face);
    inner.DeflateRect(1, 1);
    dc->FillSolidRect(&inner, face);

    const CRect colour(client.left + kFrame, client.top + kFrame, client.right - kFrame, client.bottom - kFrame);
    dc->FillSolidRect(&colour, m_colour);
    // The notch at the bottom right: its top row and left column carry the white edge.
    const CRect notch(colour.right - kNotchWidth, colour.bottom - kNotchHeight, colour.right, colour.bottom);
    dc->FillSolidRect(&notch, face);
    const int outLeft = colour.left - 1, outTop = colour.top - 1;
    Line(*dc, Pens().darkShadow, outLeft, outTop, colour.right + 1, outTop);
    Line(*dc, Pens().darkShadow, outLeft, outTop, outLeft, colour.bottom + 1);
    Line(*dc, Pens().white, outLeft, colour.bottom, notch.left + 1, colour.bottom);
    Line(*dc, Pens().white, notch.left, colour.bottom, notch.left, notch.top - 1);
    Line(*dc, Pens().white, notch.left, notch.top, colour.right + 1, notch.top);
    Line(*dc, Pens().white, colour.right, notch.top, colour.right, outTop);
    // A downward triangle of rows 5, 3 and 1 pixels wide.
    constexpr int kTriangleRows = 3;
    for (int row = 0; row < kTriangleRows; ++row) {
        const int y = notch.top + 1 + row;
        Line(*dc, Pens().black, notch.left + 1 + row, y, notch.left + 6 - row, y);
    }
    return TRUE;
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT) {}  // all drawn with the background

BOOL CColorButton::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
    if (m_paletteOpen && m_eyedropper && hitTest != HTCLIENT)
        ::SetCursor(m_eyedropper);
    else
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

void CColorButton::OnLButtonDown(UINT flags, CPoint point)
{
    CButton::OnLButtonDown(flags, point);
    const HWND self = m_hWnd;
    ShowPalette();
    if (!::IsWindow(self)) return;
    if (m_paletteOpen && m_palette && m_palette->m_hWnd) {
        CPoint screen = point;
        ClientToScreen(&screen);
        m_palette->SendMessage(WM_LBUTTONDOWN, m_colour, MAKELPARAM(screen.x, screen.y));
    }
    // The button's place in the parent shows the open state.
    if (CWnd* parent = GetParent()) {
        CRect r;
        GetWindowRect(&r);
        parent->ScreenToClient(&r);
        parent->InvalidateRect(&r);
    }
}

void CColorButton::ShowPalette()
{
    WNDCLASS wc;
    // An open palette of another button already has the class; a real failure is a resource error.
    if (!GetClassInfo(AfxGetInstanceHandle(), kPaletteClass, &wc)) {
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.hInstance = AfxGetInstanceHandle();
        wc.background = RGB(255, 255, 255);
        wc.lpszClassName = kPaletteClass;
        if (!RegisterClass(&wc)) AfxThrowResourceException();
    }
    CRect button;
    GetWindowRect(&button);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = button.left;
    int y = button.bottom - 1;
    if (x + CColorPalette::kWidth > screenWidth) x = screenWidth - CColorPalette::kWidth;
    if (y + CColorPalette::kHeight > screenHeight) y = button.top - CColorPalette::kHeight;
    m_palette = std::make_unique<CColorPalette>(this);
    const CRect where(x, y, x + CColorPalette::kWidth, y + CColorPalette::kHeight);
    if (!m_palette->CreateEx(WS_EX_TOPMOST, kPaletteClass, kPaletteTitle, WS_POPUP | WS_BORDER, where, this, 0)) {
        m_palette.reset();
        return;
    }
    m_palette->PostMessage(WM_PALETTE_SETCOLOR, m_colour, 0);
    m_palette->ShowWindow(SW_SHOW);
    // The palette takes activation, so a click elsewhere (losing it) closes it; an X server
    // without a window manager would otherwise leave the focus where it was.
    m_palette->SetForegroundWindow();
    m_palette->SetCapture();
    m_paletteOpen = TRUE;
}

void CColorButton::ClosePalette(COLORREF colour)
{
    if (m_palette) {
        if (m_palette->m_hWnd) m_palette->DestroyWindow();
        m_palette.reset();
    }
    UnregisterClass(kPaletteClass, AfxGetInstanceHandle());
    m_paletteOpen = FALSE;
    if (colour == m_colour)
        Invalidate();
    else
        SetColor(colour);
}

void CColorButton::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_paletteOpen) {
        CButton::OnLButtonUp(flags, point);
        return;
    }
    // The palette posts its pick with the colour as the first parameter. A real release can arrive
    // too once the palette has let the mouse go; its parameter is key state, so it picks nothing.
    if (!m_palette || !m_palette->HasPostedPick()) return;
    SetState(FALSE);
    ClosePalette(static_cast<COLORREF>(flags));
}

void CColorButton::RunColourDialog()
{
    CColorDialog dialog(m_colour, CC_FULLOPEN | CC_RGBINIT, this);
    if (dialog.DoModal() == IDOK) SetColor(dialog.GetColor());
}

BOOL CColorButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_PALETTE_MORECOLORS) {
        SetState(FALSE);
        ClosePalette(m_colour);
        RunColourDialog();
        *result = 0;
        return TRUE;
    }
    return CButton::OnWndMsg(message, wParam, lParam, result);
}
