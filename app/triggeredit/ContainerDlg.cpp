/*
 * Shows one hosted window through a smaller view and moves it under that view as the user scrolls.
 * The offsets m_x and m_y are the shared state: scroll requests, ScrollIntoView and RecalcScroll
 * change them, and PlaceHosted puts the hosted window at their negative. A new size, a new host or
 * a WM_RECALC_SCROLL message leads to RecalcScroll, which renews the bars and brings the offsets
 * back into range. The hosted window is only pointed to, and its size is measured afresh when
 * needed.
 */
#include "triggeredit/ContainerDlg.h"

#include <algorithm>
#include <mutex>

#include "triggeredit/EditorMessages.h"

namespace {

void RegisterContainerDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::DialogTemplate t;
        t.style = WS_CHILD | WS_VSCROLL | WS_HSCROLL;
        t.width = 100;
        t.height = 100;
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_CONTAINER, t);
    });
}

}  // namespace

int ContainerScrollPosition(UINT code, int position, int thumb, int page, int contentSize)
{
    // Content of 500 with a page of 200 can scroll to 300; content that fits gives 0, which also
    // keeps the bounds of the clamp in order.
    const int last = std::max(contentSize - page, 0);
    int wanted = position;
    switch (code) {
    case SB_LINEUP: wanted -= kContainerLineStep; break;
    case SB_LINEDOWN: wanted += kContainerLineStep; break;
    case SB_PAGEUP: wanted -= page; break;
    case SB_PAGEDOWN: wanted += page; break;
    case SB_TOP: wanted = 0; break;
    case SB_BOTTOM: wanted = last; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: wanted = thumb; break;
    default: break;
    }
    // From 290, a line down asks for 310 and gets 300 when that is the last position.
    return std::clamp(wanted, 0, last);
}

CContainerDlg::CContainerDlg() : CDialog(IDD_CONTAINER, nullptr, AfxGetInstanceHandle())
{
    RegisterContainerDialog();
    MapMessage(WM_RECALC_SCROLL, [this](WPARAM, LPARAM) -> LRESULT {
        RecalcScroll();
        return 0;
    });
}

BOOL CContainerDlg::CreateOver(CWnd* parent, UINT placeholderId)
{
    CWnd* placeholder = parent ? parent->GetDlgItem(static_cast<int>(placeholderId)) : nullptr;
    if (!placeholder || !Create(IDD_CONTAINER, parent, AfxGetInstanceHandle())) return FALSE;
    CRect area;
    placeholder->GetWindowRect(&area);
    // MoveWindow places a child in its parent's client coordinates, while GetWindowRect answers in
    // screen coordinates.
    parent->ScreenToClient(&area);
    placeholder->ShowWindow(SW_HIDE);
    MoveWindow(area);
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CContainerDlg::Host(CWnd* window)
{
    // Hosting the same window again does not hide it first, but still takes it back to the top
    // left.
    if (m_hosted && m_hosted != window && m_hosted->m_hWnd) m_hosted->ShowWindow(SW_HIDE);
    m_hosted = window;
    m_x = m_y = 0;
    RecalcScroll();
}

CSize CContainerDlg::HostedSize() const
{
    if (!m_hosted || !m_hosted->m_hWnd) return CSize(0, 0);
    CRect rect;
    m_hosted->GetWindowRect(&rect);
    return CSize(rect.Width(), rect.Height());
}

void CContainerDlg::RecalcScroll()
{
    if (!m_hWnd) return;
    const CSize content = HostedSize();
    // A bar shows only where the hosted window does not fit; the client area is measured after.
    CRect outer;
    GetWindowRect(&outer);
    // The outer rectangle stays the same when bars appear or go, so a nested call through OnSize
    // comes to the same choice.
    ShowScrollBar(SB_VERT, content.cy > outer.Height() ? TRUE : FALSE);
    ShowScrollBar(SB_HORZ, content.cx > outer.Width() ? TRUE : FALSE);
    CRect client;
    GetClientRect(&client);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = content.cy;
    info.nPage = static_cast<UINT>(std::max(client.Height(), 0));
    // When the content shrinks, the old offset may lie past the end: with m_y 300, content 400 and
    // client 200 it becomes 200.
    m_y = std::clamp(m_y, 0, std::max(content.cy - client.Height(), 0));
    info.nPos = m_y;
    SetScrollInfo(SB_VERT, &info);
    info.nMax = content.cx;
    info.nPage = static_cast<UINT>(std::max(client.Width(), 0));
    m_x = std::clamp(m_x, 0, std::max(content.cx - client.Width(), 0));
    info.nPos = m_x;
    SetScrollInfo(SB_HORZ, &info);
    PlaceHosted();
}

void CContainerDlg::ScrollIntoView(CWnd& inner)
{
    if (!m_hWnd || !inner.m_hWnd) return;
    CRect view;
    GetClientRect(&view);
    CRect rect;
    inner.GetWindowRect(&rect);
    ScreenToClient(&rect);
    // Positions within the hosted window; RecalcScroll keeps them within the scroll ranges.
    const auto into = [](int position, int low, int high, int viewSize) {
        // In a view of 200, a control from 150 to 230 moves the position on by 30; one starting at
        // -40 moves it back by 40.
        if (high - low > viewSize || low < 0) return position + low;
        return high > viewSize ? position + high - viewSize : position;
    };
    m_x = into(m_x, rect.left, rect.right, view.Width());
    m_y = into(m_y, rect.top, rect.bottom, view.Height());
    RecalcScroll();
}

void CContainerDlg::PlaceHosted()
{
    if (!m_hosted || !m_hosted->m_hWnd) return;
    const CSize size = HostedSize();
    m_hosted->MoveWindow(-m_x, -m_y, size.cx, size.cy);
    m_hosted->ShowWindow(SW_SHOW);
}

void CContainerDlg::Scroll(int bar, UINT code, UINT pos)
{
    CRect client;
    GetClientRect(&client);
    const CSize content = HostedSize();
    SCROLLINFO info;
    GetScrollInfo(bar, &info, SIF_ALL);
    // The scroll message carries just 16 bits of position; nTrackPos gives the full value during a
    // drag.
    const int thumb = code == SB_THUMBTRACK ? info.nTrackPos : static_cast<int>(pos);
    int& position = bar == SB_VERT ? m_y : m_x;
    position = ContainerScrollPosition(code, position, thumb, bar == SB_VERT ? client.Height() : client.Width(),
                                       bar == SB_VERT ? content.cy : content.cx);
    SetScrollPos(bar, position);
    PlaceHosted();
}

void CContainerDlg::OnVScroll(UINT code, UINT pos, CScrollBar*) { Scroll(SB_VERT, code, pos); }
void CContainerDlg::OnHScroll(UINT code, UINT pos, CScrollBar*) { Scroll(SB_HORZ, code, pos); }

void CContainerDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    RecalcScroll();
}

BOOL CContainerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word can hold a notification code, so only the low word is compared.
    if (LOWORD(static_cast<DWORD>(wParam)) == ID_HELP_COMMAND && m_hosted && m_hosted->m_hWnd) {
        m_hosted->SendMessage(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
