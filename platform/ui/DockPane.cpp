// Docking panes: a dock site takes the place of the frame's client and lays out the docked panes
// around it; a floating pane's window becomes a top-level window.
#include "platform/ui/DockPane.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/Profile.h"
#include "platform/ui/Frame.h"

namespace {

// Smallest docked size: CreatePane raises smaller values to it and LoadState refuses them. A
// crowded layout can still give a pane less.
constexpr int kMinPaneSize = 20;
constexpr int kMaxStoredSize = 100000;

// The dock site: lays the panes out whenever its size changes.
class DockSite : public CWnd {
public:
    explicit DockSite(CDockingPaneManager* manager) : m_manager(manager) {}

protected:
    // The new size is not needed, since RecalcLayout reads the site's client area itself.
    void OnSize(UINT, int, int) override { m_manager->RecalcLayout(); }

private:
    CDockingPaneManager* m_manager;
};

// A pane's own window: holds the program's window and fills it; closing hides the pane.
class PaneHolder : public CWnd {
public:
    PaneHolder(CDockingPaneManager* manager, UINT id) : m_manager(manager), m_id(id) {}

protected:
    void OnSize(UINT, int cx, int cy) override
    {
        // Null while CreatePane is still making the holder, because the pane joins m_panes only
        // afterwards, and for a pane without a window.
        if (CWnd* child = GetWindow()) child->MoveWindow(0, 0, cx, cy);
    }
    // Does not pass the close on, so the holder survives and ShowPane can bring it back.
    void OnClose() override { m_manager->ClosePane(m_id); }

private:
    CWnd* GetWindow() const
    {
        CDockingPane* pane = m_manager->FindPane(m_id);
        return pane ? pane->GetChild() : nullptr;
    }
    CDockingPaneManager* m_manager;
    UINT m_id;
};

CFrameWnd* FrameOf(HWND hwnd) { return dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd)); }

}  // namespace

void CDockingPane::Attach(CWnd* child)
{
    // Keeps the handle, not the pointer; GetChild looks the window up anew each time.
    m_child = child ? child->m_hWnd : nullptr;
    // Without a holder window only the handle is recorded; ShowPane attaches the child later, on
    // seeing that its parent is not the holder.
    if (child && m_holder && m_holder->m_hWnd) {
        child->SetParent(m_holder.get());
        CRect area;
        m_holder->GetClientRect(&area);
        // Fitted here because the holder's OnSize acts only on later size changes.
        child->MoveWindow(area);
        child->ShowWindow(SW_SHOW);
    }
}

CDockingPaneManager::CDockingPaneManager() = default;

CDockingPaneManager::~CDockingPaneManager()
{
    // The program's windows outlive the panes: give them back hidden before the holders go.
    for (auto& pane : m_panes) {
        if (CWnd* child = pane->GetChild()) {
            child->ShowWindow(SW_HIDE);
            if (m_site && m_site->m_hWnd) child->SetParent(m_site.get());
        }
        if (pane->m_holder && pane->m_holder->m_hWnd) pane->m_holder->DestroyWindow();
    }
}

UINT CDockingPaneManager::NotifyMessage()
{
    static const UINT message = RegisterWindowMessage("vyn.DockingPaneNotify");
    return message;
}

// Must come before CreatePane, which returns null without a site. A second call returns FALSE.
BOOL CDockingPaneManager::InstallDockingPanes(CFrameWnd* frame)
{
    if (!frame || !frame->m_hWnd || m_site) return FALSE;
    m_frame = frame->m_hWnd;
    m_site = std::make_unique<DockSite>(this);
    if (!m_site->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), frame, 0)) return FALSE;
    AdoptFrameClient();
    return TRUE;
}

// Runs at installation and again in each layout, so a client the frame is given later also moves
// into the site. Does nothing while the site is already the client.
void CDockingPaneManager::AdoptFrameClient()
{
    CFrameWnd* frame = FrameOf(m_frame);
    if (!frame || !m_site || !m_site->m_hWnd || frame->GetClient() == m_site.get()) return;
    // The frame's client (a view, the tab area) moves into the site; the site takes its place.
    if (CWnd* client = frame->GetClient()) {
        client->SetParent(m_site.get());
        m_inner = client->m_hWnd;
    }
    // Comes after m_inner is set, so a layout set off by this call already finds the client to
    // place.
    frame->SetClient(m_site.get());
}

// Ids must be unique, as the other calls find a pane by id; a taken one gives null. Only one
// extent of `rect` counts: 300 by 150 gives a size of 300 at the left or right, 150 at the top or
// bottom.
CDockingPane* CDockingPaneManager::CreatePane(UINT id, CRect rect, DockDirection direction, LPCTSTR title)
{
    if (!m_site || FindPane(id)) return nullptr;
    auto pane = std::make_unique<CDockingPane>();
    pane->m_id = id;
    pane->m_title = title ? CString(title) : CString();
    pane->m_direction = direction;
    const bool vertical = direction == dockTopOf || direction == dockBottomOf;
    pane->m_size = std::max(vertical ? rect.Height() : rect.Width(), kMinPaneSize);
    pane->m_manager = this;
    pane->m_holder = std::make_unique<PaneHolder>(this, id);
    if (!pane->m_holder->Create(nullptr, pane->m_title, WS_CHILD, CRect(0, 0, 0, 0), m_site.get(), id)) return nullptr;
    // Must precede ShowPane, which looks the pane up in this list.
    m_panes.push_back(std::move(pane));
    ShowPane(id);
    return m_panes.back().get();
}

// The pointer stays valid as more panes are added: the vector holds owning pointers, and panes are
// not removed while the manager lives.
CDockingPane* CDockingPaneManager::FindPane(UINT id) const
{
    for (const auto& pane : m_panes)
        if (pane->m_id == id) return pane.get();
    return nullptr;
}

void CDockingPaneManager::ShowPane(UINT id)
{
    CDockingPane* pane = FindPane(id);
    if (!pane) return;
    pane->m_closed = false;
    // The frame makes the pane's window the first time it is needed.
    if (!pane->GetChild() && ::IsWindow(m_frame))
        ::SendMessage(m_frame, NotifyMessage(), DPN_SHOWWINDOW, reinterpret_cast<LPARAM>(pane));
    // A child the frame attached while handling the message already has the holder as parent and
    // is not attached twice.
    if (CWnd* child = pane->GetChild(); child && child->GetParent() != pane->m_holder.get()) pane->Attach(child);
    // Parent and visibility come first; RecalcLayout only moves the holders.
    PlacePane(*pane);
    RecalcLayout();
}

// Direction, size, floating state and child are kept, so ShowPane restores the pane as it was.
void CDockingPaneManager::ClosePane(UINT id)
{
    CDockingPane* pane = FindPane(id);
    if (!pane) return;
    pane->m_closed = true;
    PlacePane(*pane);
    RecalcLayout();
}

void CDockingPaneManager::TogglePane(UINT id)
{
    if (IsPaneClosed(id)) ShowPane(id);
    else ClosePane(id);
}

BOOL CDockingPaneManager::IsPaneClosed(UINT id) const
{
    const CDockingPane* pane = FindPane(id);
    // An unknown id counts as closed, so TogglePane passes it to ShowPane, which ignores it.
    return !pane || pane->m_closed;
}

// A closed pane stays hidden; the new rectangle takes effect when it is next shown.
void CDockingPaneManager::FloatPane(UINT id, CRect screenRect)
{
    CDockingPane* pane = FindPane(id);
    if (!pane) return;
    pane->m_floating = true;
    pane->m_floatRect = screenRect;
    PlacePane(*pane);
    RecalcLayout();
}

// The size is kept even when its meaning changes: a pane 200 wide at the left becomes 200 high at
// the bottom.
void CDockingPaneManager::DockPane(UINT id, DockDirection direction)
{
    CDockingPane* pane = FindPane(id);
    if (!pane) return;
    pane->m_floating = false;
    pane->m_direction = direction;
    PlacePane(*pane);
    RecalcLayout();
}

BOOL CDockingPaneManager::IsPaneFloating(UINT id) const
{
    const CDockingPane* pane = FindPane(id);
    return pane && pane->m_floating;
}

DockDirection CDockingPaneManager::GetPaneDirection(UINT id) const
{
    const CDockingPane* pane = FindPane(id);
    // An unknown id gives the same answer as a pane docked at the bottom; FindPane tells them
    // apart.
    return pane ? pane->m_direction : dockBottomOf;
}

BOOL CDockingPaneManager::GetPaneRect(UINT id, LPRECT rect) const
{
    const CDockingPane* pane = FindPane(id);
    // m_site needs no test, since panes are made only once it exists.
    if (!pane || !rect || pane->m_closed || pane->m_floating || !pane->m_holder->m_hWnd) return FALSE;
    pane->m_holder->GetWindowRect(rect);
    m_site->ScreenToClient(rect);
    return TRUE;
}

void CDockingPaneManager::GetClientRect(LPRECT rect) const
{
    if (!rect) return;
    *rect = CRect(0, 0, 0, 0);
    if (CWnd* inner = CWnd::FromHandle(m_inner); inner && m_site) {
        inner->GetWindowRect(rect);
        m_site->ScreenToClient(rect);
    }
}

// Sets parent and visibility, and the position only of a floating pane; a docked one gets its
// place from RecalcLayout, which callers run next.
void CDockingPaneManager::PlacePane(CDockingPane& pane)
{
    CWnd* holder = pane.m_holder.get();
    if (!holder || !holder->m_hWnd) return;
    // Tested first, so a closed pane keeps its old parent until it is shown again.
    if (pane.m_closed) {
        holder->ShowWindow(SW_HIDE);
        return;
    }
    if (pane.m_floating) {
        if (holder->GetParent()) holder->SetParent(nullptr);
        holder->MoveWindow(pane.m_floatRect);
    } else if (holder->GetParent() != m_site.get()) {
        holder->SetParent(m_site.get());
    }
    holder->ShowWindow(SW_SHOW);
}

void CDockingPaneManager::RecalcLayout()
{
    // Moving windows or adopting the client can resize the site and lead back here through OnSize;
    // the flag ends such a nested call at once.
    if (m_inLayout || !m_site || !m_site->m_hWnd) return;
    m_inLayout = true;
    AdoptFrameClient();
    CRect rest;
    m_site->GetClientRect(&rest);
    // Panes take their side of what is left, in the order they were made.
    for (const auto& pane : m_panes) {
        if (pane->m_closed || pane->m_floating) continue;
        CRect place = rest;
        // Each case cuts a strip off `rest`; min and max stop it at the opposite edge, so a pane
        // without room gets zero extent, not a negative one. In an 800 by 600 site, a left pane of
        // 200 gets (0,0)-(200,600), a bottom pane of 150 made after it gets (200,450)-(800,600),
        // and the client keeps (200,0)-(800,450).
        switch (pane->m_direction) {
        case dockLeftOf: place.right = rest.left = std::min(rest.left + pane->m_size, rest.right); break;
        case dockRightOf: place.left = rest.right = std::max(rest.right - pane->m_size, rest.left); break;
        case dockTopOf: place.bottom = rest.top = std::min(rest.top + pane->m_size, rest.bottom); break;
        case dockBottomOf: place.top = rest.bottom = std::max(rest.bottom - pane->m_size, rest.top); break;
        }
        pane->m_holder->MoveWindow(place);
    }
    if (CWnd* inner = CWnd::FromHandle(m_inner)) inner->MoveWindow(rest);
    m_inLayout = false;
}

BOOL CDockingPaneManager::SaveState(LPCTSTR section) const
{
    if (!section) return FALSE;
    BOOL ok = TRUE;
    for (const auto& pane : m_panes) {
        CString entry, value;
        entry.Format("Pane%u", pane->m_id);
        const CRect& f = pane->m_floatRect;
        // An open left pane of size 200, floating at 100,50 and 300 by 200 large, is stored as
        // "0,200,0,1,100,50,300,200".
        value.Format("%d,%d,%d,%d,%d,%d,%d,%d", static_cast<int>(pane->m_direction), pane->m_size, pane->m_closed ? 1 : 0,
                     pane->m_floating ? 1 : 0, f.left, f.top, f.Width(), f.Height());
        // The write stands before `&& ok`, so one failure does not keep the remaining panes from
        // being saved.
        ok = vyn::WriteProfileString(section, entry, value) && ok;
    }
    if (CFrameWnd* frame = FrameOf(m_frame); frame && frame->GetToolBar())
        ok = vyn::WriteProfileInt(section, "ToolBar", frame->GetToolBar()->IsWindowVisible() ? 1 : 0) && ok;
    return ok;
}

// Only panes already created are restored, so CreatePane calls come first. TRUE means at least one
// pane or the tool bar was restored.
BOOL CDockingPaneManager::LoadState(LPCTSTR section)
{
    if (!section) return FALSE;
    BOOL any = FALSE;
    for (const auto& pane : m_panes) {
        CString entry;
        entry.Format("Pane%u", pane->m_id);
        const CString value = vyn::GetProfileString(section, entry, "");
        int direction = 0, size = 0, closed = 0, floating = 0, x = 0, y = 0, width = 0, height = 0;
        // Catches text after the eighth number: a trailing "x" makes nine conversions, and the
        // entry is refused.
        char extra = 0;
        // Exactly eight numbers, each within its range; anything else leaves the pane as it is.
        if (std::sscanf(value.GetString(), "%d,%d,%d,%d,%d,%d,%d,%d%c", &direction, &size, &closed, &floating, &x, &y, &width,
                        &height, &extra) != 8)
            continue;
        // Everything is checked before the first assignment, so a refused entry changes nothing,
        // and the cast below gets a real direction.
        if (direction < dockLeftOf || direction > dockBottomOf || size < kMinPaneSize || size > kMaxStoredSize ||
            (closed != 0 && closed != 1) || (floating != 0 && floating != 1) || width < 0 || height < 0 ||
            width > kMaxStoredSize || height > kMaxStoredSize)
            continue;
        pane->m_direction = static_cast<DockDirection>(direction);
        pane->m_size = size;
        pane->m_floating = floating == 1;
        pane->m_floatRect = CRect(x, y, x + width, y + height);
        // The fields are set first because both calls place the pane from them. ShowPane may ask
        // the frame for the pane's window, so its handler must be ready by now.
        if (closed == 1) ClosePane(pane->m_id);
        else ShowPane(pane->m_id);
        any = TRUE;
    }
    if (CFrameWnd* frame = FrameOf(m_frame); frame && frame->GetToolBar()) {
        // The default -1 marks a missing entry; values other than 0 and 1 leave the tool bar
        // alone.
        const int shown = static_cast<int>(vyn::GetProfileInt(section, "ToolBar", -1));
        if (shown == 0 || shown == 1) {
            frame->GetToolBar()->ShowWindow(shown ? SW_SHOW : SW_HIDE);
            frame->RecalcLayout();
            any = TRUE;
        }
    }
    RecalcLayout();
    return any;
}
