#pragma once
#include <memory>
#include <vector>

#include "platform/ui/FrameWnd.h"

// Docking panes of a frame: windows of the program in panes docked at an edge of the frame's
// client area, floating as their own small windows, hidden or shown; their places are kept in
// the profile.
enum class DockPosition { Left, Right, Top, Bottom };

class PLATFORM_API CDockingPaneManager {
public:
    CDockingPaneManager();
    ~CDockingPaneManager();
    BOOL InstallDockingPanes(CFrameWnd* frame);
    // `size` is the width (left, right) or height (top, bottom) of the docked pane.
    CWnd* CreatePane(UINT id, LPCTSTR title, DockPosition position, int size);
    BOOL AttachWindow(UINT id, CWnd* content);
    CWnd* GetPane(UINT id) const;
    // The title bar's text (a language change names the pane anew).
    void SetPaneTitle(UINT id, LPCTSTR title);
    void ShowPane(UINT id);
    void ClosePane(UINT id);
    void TogglePane(UINT id);
    void FloatPane(UINT id, const CRect& screenRect);
    void DockPane(UINT id, DockPosition position);
    BOOL IsPaneClosed(UINT id) const;
    BOOL IsPaneFloating(UINT id) const;
    void SaveState(LPCTSTR section) const;
    void LoadState(LPCTSTR section);

private:
    struct Pane;
    Pane* Find(UINT id) const;
    void Layout(CRect& area);
    CFrameWnd* m_frame = nullptr;
    std::vector<std::unique_ptr<Pane>> m_panes;
};
