/*
 * Paints two readings side by side in a font chosen by the control's height. SetTexts stores the
 * strings and asks for a repaint; OnPaint then has Draw fill the background and call DrawHalf for
 * each side. Texts set before the window exists wait for its first paint.
 */
#include "shell/CymometerControl.h"

namespace {
constexpr int kBarParts = 15;  // each half's bar is a fifteenth of the half
constexpr int kFloatingFontHeight = 30;
}  // namespace

CCymometerControl::CCymometerControl()
{
    m_floatingFont.CreateFont(kFloatingFontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana");
}

void CCymometerControl::SetTexts(const CString& first, const CString& second)
{
    // Unchanged readings cause no repaint.
    if (first == m_first && second == m_second) return;
    m_first = first;
    m_second = second;
    if (m_hWnd) Invalidate(FALSE);
}

void CCymometerControl::SetTip(const CString& text)
{
    m_tipText = text;
    if (!m_hWnd) return;
    // The first call with a window makes the tip and registers the text; later calls replace it.
    if (!m_tip.m_hWnd && m_tip.Create(this)) {
        m_tip.AddTool(this, text);
        return;
    }
    m_tip.UpdateTipText(text, this);
}

void CCymometerControl::DrawHalf(CDC& dc, const CRect& half, const CString& text, COLORREF barColour)
{
    // Integer division: docked at 200 wide, a half is 100, its bar 6 and its text area 94.
    const int barWidth = half.Width() / kBarParts;
    dc.FillSolidRect(half.left, half.top, barWidth, half.Height(), barColour);
    CRect textArea(half.left + barWidth, half.top, half.right, half.bottom);
    dc.DrawText(text, &textArea, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CCymometerControl::Draw(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kTextColour);
    // Floating, the bar gives the control its large size; docked it draws in the bar's font.
    CFont* previous = nullptr;
    if (client.Height() >= kFloatingHeight)
        previous = dc.SelectObject(&m_floatingFont);
    else if (CWnd* bar = GetParent(); bar && bar->GetFont())
        previous = dc.SelectObject(bar->GetFont());
    // With an odd width the right half gets the extra pixel: 201 splits into 100 and 101.
    const int middle = client.left + client.Width() / 2;
    DrawHalf(dc, CRect(client.left, client.top, middle, client.bottom), m_second, kLeftBarColour);
    DrawHalf(dc, CRect(middle, client.top, client.right, client.bottom), m_first, kRightBarColour);
    // Puts the DC's own font back; previous is null when none was selected.
    if (previous) dc.SelectObject(previous);
}

void CCymometerControl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    Draw(dc, client);
}
