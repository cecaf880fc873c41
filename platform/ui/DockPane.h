#pragma once
// Docking panes of a frame: windows docked at a side of the frame's client area, floating as
// windows of their own, hidden and shown again; their arrangement (and whether the frame's tool
// bar shows) is saved in and restored from the profile.
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/CWnd.h"

class CFrameWnd;
class CDockingPaneManager;

// Where a pane docks against the frame's client area.
enum DockDirection { dockLeftOf = 0, dockRightOf = 1, dockTopOf = 2, dockBottomOf = 3 };

class PLATFORM_API CDockingPane {
public:
    UINT GetID() const { return m_id; }
    const CString& GetTitle() const { return m_title; }
    // The program's window shown in the pane (not owned; it is moved into the pane).
    void Attach(CWnd* child);
    CWnd* GetChild() const { return CWnd::FromHandle(m_child); }

private:
    friend class CDockingPaneManager;
    UINT m_id = 0;
    CString m_title;
    DockDirection m_direction = dockBottomOf;
    int m_size = 0;          // width (left/right) or height (top/bottom) while docked
    bool m_closed = false;
    bool m_floating = false;
    CRect m_floatRect;
    HWND m_child = nullptr;
    std::unique_ptr<CWnd> m_holder;  // the pane's own window, docked or floating
    CDockingPaneManager* m_manager = nullptr;
};

class PLATFORM_API CDockingPaneManager {
public:
    CDockingPaneManager();
    ~CDockingPaneManager();
    CDockingPaneManager(const CDockingPaneManager&) = delete;
    CDockingPaneManager& operator=(const CDockingPaneManager&) = delete;

    // Panes dock around the frame's client (its view or tab area), which moves into a dock site
    // the manager puts in its place. A pane shown without a window first sends the frame
    // NotifyMessage() with wParam DPN_SHOWWINDOW and lParam the pane, so the frame can make and
    // attach the window when it is first needed.
    BOOL InstallDockingPanes(CFrameWnd* frame);
    CDockingPane* CreatePane(UINT id, CRect rect, DockDirection direction, LPCTSTR title = nullptr);
    CDockingPane* FindPane(UINT id) const;

    void ShowPane(UINT id);
    void ClosePane(UINT id);  // hides it; ShowPane brings it back
    void TogglePane(UINT id);
    BOOL IsPaneClosed(UINT id) const;
    void FloatPane(UINT id, CRect screenRect);
    void DockPane(UINT id, DockDirection direction);
    BOOL IsPaneFloating(UINT id) const;
    DockDirection GetPaneDirection(UINT id) const;
    // Where the pane lies in the frame's client area while docked and shown.
    BOOL GetPaneRect(UINT id, LPRECT rect) const;
    // Where the frame's own client lies now (the area the panes leave).
    void GetClientRect(LPRECT rect) const;

    // The arrangement, under entries of `section` in the profile. Loading skips entries that are
    // missing or malformed and panes that do not exist.
    BOOL SaveState(LPCTSTR section) const;
    BOOL LoadState(LPCTSTR section);

    void RecalcLayout();
    static UINT NotifyMessage();
    static constexpr WPARAM DPN_SHOWWINDOW = 1;

private:
    void AdoptFrameClient();
    void PlacePane(CDockingPane& pane);
    HWND m_frame = nullptr;
    std::unique_ptr<CWnd> m_site;
    HWND m_inner = nullptr;  // the frame's client inside the site
    std::vector<std::unique_ptr<CDockingPane>> m_panes;
    bool m_inLayout = false;
};
