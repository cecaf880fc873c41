// The status bar and its panes.
#include "platform/ui/StatusBar.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/BarStyle.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/FrameHelpers.h"

using namespace vyn::ui;

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, style | WS_CHILD, CRect(0, 0, 100, kHeight), parent, id)) return FALSE;
    Impl().background = CurrentCommandBarPalette().barBottom;
    // The listener captures this, so the destructor has to take it away before the bar is gone.
    AddThemeListener(this, [this] {
        Impl().background = CurrentCommandBarPalette().barBottom;
        Invalidate();
    });
    return TRUE;
}

CStatusBar::~CStatusBar() { RemoveThemeListener(this); }

// Rebuilds the panes from scratch, so texts, styles and widths set earlier are lost. The first
// pane stretches; the others start with the default width until SetPaneInfo changes it.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane;
        pane.id = ids[i];
        pane.style = i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL;
        // ID_SEPARATOR stands for a pane without a string resource; its text stays empty until
        // SetPaneText.
        if (ids[i] != ID_SEPARATOR) LoadStringFrom(GetResourceModule(), ids[i], pane.text);
        m_panes.push_back(pane);
    }
    Invalidate();
    return TRUE;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<size_t>(index)].id = id;
    m_panes[static_cast<size_t>(index)].style = style;
    m_panes[static_cast<size_t>(index)].width = width;
    Invalidate();
}

// A bad index leaves the three outputs as they were, so callers should initialise them.
void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount()) return;
    id = m_panes[static_cast<size_t>(index)].id;
    style = m_panes[static_cast<size_t>(index)].style;
    width = m_panes[static_cast<size_t>(index)].width;
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    CString& shown = m_panes[static_cast<size_t>(index)].text;
    // The frame's idle update sets every pane's text again and again: the same text is no change
    // to paint.
    if (shown != (text ? text : "")) {
        shown = text ? text : "";
        // Pane widths do not depend on their texts, so repainting this one rectangle is enough.
        CRect r;
        GetItemRect(index, &r);
        InvalidateRect(&r);
    }
    if (update) UpdateWindow();
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

// Returns the first match when several panes share an id, as separators may, and -1 when there is
// none.
int CStatusBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_panes[static_cast<size_t>(i)].id == id) return i;
    }
    return -1;
}

// In a client area 400 wide and 22 high with a stretching pane and two of width 80, the last pane
// spans 318 to 398, the middle one 236 to 316, and the stretching one gets 2 to 234; all run from
// 2 to 20 vertically.
void CStatusBar::GetItemRect(int index, LPRECT rect) const
{
    // Fixed panes from the right; the stretching pane takes what is left.
    constexpr int kGap = 2;
    CRect client;
    GetClientRect(&client);
    int right = client.right - kGap;
    std::vector<CRect> rects(m_panes.size());
    for (int i = GetCount() - 1; i >= 0; --i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        if (p.style & SBPS_STRETCH) continue;
        rects[static_cast<size_t>(i)] = CRect(right - p.width, client.top + kGap, right, client.bottom - kGap);
        right -= p.width + kGap;
    }
    int left = client.left + kGap;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        if (p.style & SBPS_STRETCH) {
            // When the fixed panes use up the bar, max keeps the width at zero instead of letting
            // right fall left of left.
            rects[static_cast<size_t>(i)] = CRect(left, client.top + kGap, std::max(left, right), client.bottom - kGap);
            // Only the first stretching pane gets the remaining space; a further one keeps an
            // empty rectangle. A bad index yields an empty rectangle too.
            break;
        }
    }
    if (rect) *rect = index >= 0 && index < GetCount() ? rects[static_cast<size_t>(index)] : CRect();
}

// The background and the one-pixel top edge go first, as the panes are drawn over them. A disabled
// pane keeps its border but shows no text.
void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    const CommandBarPalette& palette = CurrentCommandBarPalette();
    CRect area;
    GetClientRect(&area);
    dc.FillSolidRect(&area, palette.barBottom);
    dc.FillSolidRect(area.left, area.top, area.Width(), 1, palette.barEdge);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(palette.text);
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        const Pane& p = m_panes[static_cast<size_t>(i)];
        if (!(p.style & SBPS_NOBORDERS)) dc.Draw3dRect(&r, palette.barEdge, palette.barTop);
        r.DeflateRect(3, 0);
        if (!(p.style & SBPS_DISABLED))
            dc.DrawText(p.text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

// Panes are placed from the right edge, so a new width moves them and the whole bar is repainted.
void CStatusBar::OnSize(UINT, int, int) { Invalidate(); }
