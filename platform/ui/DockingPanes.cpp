// Docking panes around the client area: dock, float, close, and their layout kept in the profile.
#include "platform/ui/DockingPanes.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/FrameHelpers.h"

using namespace vyn::ui;

namespace {
// Both the height of the painted strip and the top offset of the content in Arrange, so the two
// always meet.
constexpr int kPaneCaption = 18;

// A pane: a caption strip over the program's window.
class PaneWnd : public CWnd {
public:
    CString title;
    HWND content = nullptr;  // by handle: the program's window may go before the pane
    // Looks the content up by handle each time and moves nothing when no window answers to it. The
    // height is held at zero: a pane 10 high gives max(10 - 18, 0) = 0, not -8.
    void Arrange()
    {
        CRect r;
        GetClientRect(&r);
        if (CWnd* c = CWnd::FromHandle(content))
            c->MoveWindow(0, kPaneCaption, r.Width(), std::max(r.Height() - kPaneCaption, 0));
    }

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        const CRect caption(0, 0, r.Width(), kPaneCaption);
        dc.FillSolidRect(&caption, GetSysColor(COLOR_3DLIGHT));
        dc.SetBkMode(TRANSPARENT);
        CRect text = caption;
        text.DeflateRect(4, 0);
        // DT_NOPREFIX keeps an ampersand in a title as a plain character instead of underlining
        // the next letter.
        dc.DrawText(title, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    void OnSize(UINT, int, int) override { Arrange(); }
};
}  // namespace

// The closed and floating flags are independent, and Layout gives space only to a pane with
// neither set. A floating pane can therefore be closed and shown again without losing its place.
struct CDockingPaneManager::Pane {
    UINT id = 0;
    DockPosition position = DockPosition::Left;
    int size = 150;
    bool closed = false;
    bool floating = false;
    CRect floatRect;
    PaneWnd window;
};

CDockingPaneManager::CDockingPaneManager() = default;
CDockingPaneManager::~CDockingPaneManager()
{
    // The hook captures this manager, so a later layout of the frame would otherwise call into a
    // destroyed object.
    if (m_frame && m_frame->m_hWnd) m_frame->SetLayoutHook(nullptr);
    // The program's windows leave the panes before the panes' windows go.
    for (auto& p : m_panes) {
        if (CWnd* c = CWnd::FromHandle(p->window.content)) c->SetParent(nullptr);
    }
}

BOOL CDockingPaneManager::InstallDockingPanes(CFrameWnd* frame)
{
    if (!frame || !frame->m_hWnd) return FALSE;
    m_frame = frame;
    // Layout receives the area by reference and shrinks it, so the frame gets back what the docked
    // panes leave over.
    frame->SetLayoutHook([this](CRect& area) { Layout(area); });
    return TRUE;
}

// Ids are unique because CreatePane refuses one already in use. The pointer stays good as m_panes
// grows, since each Pane is held by its own unique_ptr.
CDockingPaneManager::Pane* CDockingPaneManager::Find(UINT id) const
{
    for (const auto& p : m_panes) {
        if (p->id == id) return p.get();
    }
    return nullptr;
}

// Needs InstallDockingPanes first. Returns null without a frame, for an id in use, or when the
// window cannot be created. The manager owns the returned window.
CWnd* CDockingPaneManager::CreatePane(UINT id, LPCTSTR title, DockPosition position, int size)
{
    if (!m_frame || Find(id)) return nullptr;
    auto pane = std::make_unique<Pane>();
    pane->id = id;
    pane->position = position;
    pane->size = size;
    pane->window.title = title ? title : "";
    if (!pane->window.Create(nullptr, title, WS_CHILD | WS_VISIBLE, CRect(0, 0, size, size), m_frame, id))
        return nullptr;
    pane->window.Impl().background = GetSysColor(COLOR_BTNFACE);
    CWnd* raw = &pane->window;
    m_panes.push_back(std::move(pane));
    // The square given to Create is provisional; this layout run puts the pane at its edge.
    m_frame->RecalcLayout();
    return raw;
}

BOOL CDockingPaneManager::AttachWindow(UINT id, CWnd* content)
{
    Pane* p = Find(id);
    if (!p || !content || !content->m_hWnd) return FALSE;
    p->window.content = content->m_hWnd;
    content->SetParent(&p->window);
    content->ShowWindow(SW_SHOW);
    // Attaching does not resize the pane, so no OnSize would place the content.
    p->window.Arrange();
    return TRUE;
}

void CDockingPaneManager::SetPaneTitle(UINT id, LPCTSTR title)
{
    Pane* pane = Find(id);
    if (!pane) return;
    pane->window.title = title ? title : "";
    if (!pane->window.m_hWnd) return;
    pane->window.SetWindowText(title);  // a floating pane's own title bar
    pane->window.Invalidate();
}

CWnd* CDockingPaneManager::GetPane(UINT id) const
{
    Pane* p = Find(id);
    return p ? &p->window : nullptr;
}

// Cuts panes off the area in creation order, so earlier ones get the longer edges. In 800 x 600, a
// Left pane of 150 takes the full height; a Top pane of 100 created after it spans only x 150 to
// 800, leaving (150,100)-(800,600).
void CDockingPaneManager::Layout(CRect& area)
{
    for (const auto& p : m_panes) {
        if (p->closed || p->floating || !p->window.m_hWnd) continue;
        CRect r = area;
        switch (p->position) {
        case DockPosition::Left:
            // The clamp keeps a pane inside what is left: with 100 remaining and a size of 150 it
            // gets 100, and later panes get zero width rather than a negative one.
            r.right = std::min<LONG>(area.left + p->size, area.right);
            area.left = r.right;
            break;
        case DockPosition::Right:
            r.left = std::max<LONG>(area.right - p->size, area.left);
            area.right = r.left;
            break;
        case DockPosition::Top:
            r.bottom = std::min<LONG>(area.top + p->size, area.bottom);
            area.top = r.bottom;
            break;
        case DockPosition::Bottom:
            r.top = std::max<LONG>(area.bottom - p->size, area.top);
            area.bottom = r.top;
            break;
        }
        p->window.MoveWindow(r);
    }
}

void CDockingPaneManager::ShowPane(UINT id)
{
    if (Pane* p = Find(id)) {
        // The flag must change before RecalcLayout, because Layout reads it to decide whether the
        // pane takes space.
        p->closed = false;
        p->window.ShowWindow(SW_SHOW);
        if (m_frame) m_frame->RecalcLayout();
    }
}

void CDockingPaneManager::ClosePane(UINT id)
{
    if (Pane* p = Find(id)) {
        p->closed = true;
        p->window.ShowWindow(SW_HIDE);
        if (m_frame) m_frame->RecalcLayout();
    }
}

void CDockingPaneManager::TogglePane(UINT id)
{
    // An unknown id counts as closed and goes to ShowPane, which does nothing for it.
    if (IsPaneClosed(id))
        ShowPane(id);
    else
        ClosePane(id);
}

void CDockingPaneManager::FloatPane(UINT id, const CRect& screenRect)
{
    Pane* p = Find(id);
    if (!p) return;
    p->floating = true;
    p->floatRect = screenRect;
    // Detached before the move, so that the rectangle is taken as screen coordinates and not
    // relative to the frame.
    p->window.SetParent(nullptr);
    p->window.MoveWindow(screenRect);
    if (!p->closed) p->window.ShowWindow(SW_SHOW);
    if (m_frame) m_frame->RecalcLayout();
}

void CDockingPaneManager::DockPane(UINT id, DockPosition position)
{
    Pane* p = Find(id);
    if (!p || !m_frame) return;
    p->position = position;
    if (p->floating) {
        // Cleared before the layout below, which would otherwise skip the pane. Its turn in Layout
        // remains that of its creation.
        p->floating = false;
        p->window.SetParent(m_frame);
    }
    if (!p->closed) p->window.ShowWindow(SW_SHOW);
    m_frame->RecalcLayout();
}

BOOL CDockingPaneManager::IsPaneClosed(UINT id) const
{
    Pane* p = Find(id);
    return !p || p->closed;
}

BOOL CDockingPaneManager::IsPaneFloating(UINT id) const
{
    Pane* p = Find(id);
    return p && p->floating;
}

// Writes one entry per pane, keyed by id. A closed Right pane of size 200, floating at
// (10,20)-(310,220), becomes "1,200,1,1,10,20,310,220".
void CDockingPaneManager::SaveState(LPCTSTR section) const
{
    const CProfile::CSaveHold oneSave(vyn::AppProfile());  // the batch replaces the file once
    for (const auto& p : m_panes) {
        CString key;
        key.Format("Pane%u", p->id);
        CString value;
        value.Format("%d,%d,%d,%d,%d,%d,%d,%d", static_cast<int>(p->position), p->size, p->closed ? 1 : 0,
                     p->floating ? 1 : 0, p->floatRect.left, p->floatRect.top, p->floatRect.right, p->floatRect.bottom);
        vyn::WriteProfileString(section, key, value);
    }
}

// Restores only panes that already exist, so the program creates them before calling this.
void CDockingPaneManager::LoadState(LPCTSTR section)
{
    constexpr int kFields = 8;
    constexpr int kMaxPosition = static_cast<int>(DockPosition::Bottom);
    for (const auto& p : m_panes) {
        CString key;
        key.Format("Pane%u", p->id);
        const CString value = vyn::GetProfileString(section, key, "");
        int position = 0, size = 0, closed = 0, floating = 0;
        long l = 0, t = 0, r = 0, b = 0;
        // A damaged entry leaves the pane as the program made it.
        if (std::sscanf(value, "%d,%d,%d,%d,%ld,%ld,%ld,%ld", &position, &size, &closed, &floating, &l, &t, &r, &b) !=
            kFields)
            continue;
        // Checked before the cast to DockPosition, whose last enumerator must remain Bottom. A
        // negative size would make Layout widen the area instead of cutting it.
        if (position < 0 || position > kMaxPosition || size <= 0) continue;
        // Set first, because DockPane lays out the frame with it at once.
        p->size = size;
        const CRect floatRect(static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(b));
        // A floating entry with an empty rectangle is docked at its saved edge, as it would have
        // no visible window.
        if (floating && !floatRect.IsRectEmpty())
            FloatPane(p->id, floatRect);
        else
            DockPane(p->id, static_cast<DockPosition>(position));
        // Comes last because FloatPane and DockPane keep the current closed flag; the saved one
        // replaces it here.
        if (closed)
            ClosePane(p->id);
        else
            ShowPane(p->id);
    }
}
