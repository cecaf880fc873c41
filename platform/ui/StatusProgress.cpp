/*
 * Adds and removes panes of a status bar and lays a progress control over one of them. A pane list
 * is changed as a whole: copied out, edited in the copy and written back. Show has to succeed
 * before SetPos has an effect; both end in Place, which moves the control onto its pane, and Hide
 * takes control and pane away.
 */
#include "platform/ui/StatusProgress.h"

#include <algorithm>
#include <vector>

namespace vyn::ui {
namespace {

struct PaneCopy {
    UINT id = 0, style = 0;
    int width = 0;
    CString text;
};

std::vector<PaneCopy> CopyPanes(CStatusBar& bar)
{
    std::vector<PaneCopy> panes(static_cast<size_t>(bar.GetCount()));
    for (int i = 0; i < bar.GetCount(); ++i) {
        PaneCopy& p = panes[static_cast<size_t>(i)];
        bar.GetPaneInfo(i, p.id, p.style, p.width);
        p.text = bar.GetPaneText(i);
    }
    return panes;
}

void RestorePanes(CStatusBar& bar, const std::vector<PaneCopy>& panes)
{
    std::vector<UINT> ids;
    for (const PaneCopy& p : panes)
        ids.push_back(p.id);
    // This comes first because it sets the number of panes and their ids; styles, widths and texts
    // can then be put back by index.
    bar.SetIndicators(ids.data(), static_cast<int>(ids.size()));
    for (size_t i = 0; i < panes.size(); ++i) {
        const int index = static_cast<int>(i);
        bar.SetPaneInfo(index, panes[i].id, panes[i].style, panes[i].width);
        bar.SetPaneText(index, panes[i].text);
    }
}

}  // namespace

BOOL InsertStatusPane(CStatusBar& bar, int index, UINT id, int width)
{
    if (bar.CommandToIndex(id) >= 0) return FALSE;
    std::vector<PaneCopy> panes = CopyPanes(bar);
    PaneCopy added;
    added.id = id;
    added.width = width;
    // An index below 0 or past the end means the end: with 3 panes, 1 makes the new one second,
    // while -1 and 7 both give 3.
    const size_t at =
        index < 0 || static_cast<size_t>(index) > panes.size() ? panes.size() : static_cast<size_t>(index);
    panes.insert(panes.begin() + static_cast<std::ptrdiff_t>(at), added);
    RestorePanes(bar, panes);
    return TRUE;
}

BOOL RemoveStatusPane(CStatusBar& bar, UINT id)
{
    const int index = bar.CommandToIndex(id);
    if (index < 0) return FALSE;
    std::vector<PaneCopy> panes = CopyPanes(bar);
    panes.erase(panes.begin() + index);
    RestorePanes(bar, panes);
    return TRUE;
}

}  // namespace vyn::ui

CStatusBarProgress::CStatusBarProgress() = default;
CStatusBarProgress::~CStatusBarProgress() { Hide(); }

BOOL CStatusBarProgress::Show(CStatusBar& bar, int index, UINT paneId, int width, int low, int high)
{
    if (high < low || !bar.m_hWnd) return FALSE;
    // Takes down the earlier bar and pane while m_bar and m_paneId still name them.
    if (IsShown()) Hide();
    if (bar.CommandToIndex(paneId) < 0 && !vyn::ui::InsertStatusPane(bar, index, paneId, width)) return FALSE;
    m_bar = bar.m_hWnd;
    m_paneId = paneId;
    m_low = low;
    m_high = high;
    m_progress = std::make_unique<CProgressCtrl>();
    if (!m_progress->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &bar, paneId)) {
        m_progress.reset();
        return FALSE;
    }
    m_progress->SetRange32(low, high);
    m_progress->SetPos(low);
    Place();
    return TRUE;
}

void CStatusBarProgress::Hide()
{
    if (m_progress && m_progress->m_hWnd) m_progress->DestroyWindow();
    m_progress.reset();
    // The status bar is looked up again from its handle; if that gives no CStatusBar, there is no
    // pane to remove.
    if (auto* bar = dynamic_cast<CStatusBar*>(CWnd::FromHandle(m_bar))) vyn::ui::RemoveStatusPane(*bar, m_paneId);
    m_bar = nullptr;
}

BOOL CStatusBarProgress::IsShown() const { return m_progress && m_progress->m_hWnd; }

void CStatusBarProgress::SetPos(int position)
{
    if (!IsShown()) return;
    // std::clamp needs m_low <= m_high, which Show ensures by refusing high < low; with 0..100,
    // 130 becomes 100.
    m_progress->SetPos(std::clamp(position, m_low, m_high));
    Place();
}

int CStatusBarProgress::GetPos() const { return IsShown() ? m_progress->GetPos() : -1; }

void CStatusBarProgress::Place()
{
    auto* bar = dynamic_cast<CStatusBar*>(CWnd::FromHandle(m_bar));
    if (!bar || !IsShown()) return;
    CRect pane;
    bar->GetItemRect(bar->CommandToIndex(m_paneId), &pane);
    m_progress->MoveWindow(pane);
}
