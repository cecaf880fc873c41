#pragma once
// Command bars of a frame: toolbars with command buttons, separators, custom controls (any
// window) and labels, kept in step by update-UI; and docking panes that dock at a side of the
// frame, float, hide and come back. The frame saves and restores the arrangement of both in the
// profile (CFrameWnd::SaveBarState / LoadBarState).
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/ControlBar.h"
#include "platform/ui/Resources.h"

class CFrameWnd;

namespace vyn::ui {
// A toolbar resource: its button ids in order, 0 for a separator.
PLATFORM_API void RegisterToolBar(HINSTANCE module, UINT id, std::vector<UINT> buttons);
PLATFORM_API bool FindToolBar(HINSTANCE module, UINT id, std::vector<UINT>& buttons);
}  // namespace vyn::ui

class PLATFORM_API CToolBar : public CControlBar {
public:
    CToolBar();
    ~CToolBar() override;

    // A bar docked at the top of the frame; `id` names it in the saved layout.
    BOOL Create(CFrameWnd* parent, UINT id, LPCTSTR title);
    // Buttons from a toolbar resource of the calling library, or from a list (0: separator).
    BOOL LoadToolBar(UINT resourceId) { return LoadToolBarFrom(AfxGetResourceHandle(), resourceId); }
    BOOL LoadToolBarFrom(HINSTANCE module, UINT resourceId);
    BOOL SetButtons(const UINT* ids, int count);
    void SetTitle(LPCTSTR title);
    CString GetTitle() const;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    // A button's text (the menu text of its command by default: the string resource of the id).
    void SetButtonText(int index, LPCTSTR text);
    CString GetButtonText(int index) const;
    // The state update-UI left: enabled, check 0/1/2.
    BOOL IsButtonEnabled(UINT id) const;
    int GetButtonCheck(UINT id) const;
    // As the user presses the button: its command goes to the frame.
    BOOL PressButton(UINT id);

    // A window in place of the button `id` (a custom control), or a label item whose text
    // update-UI may set. The bar does not own the window.
    BOOL SetButtonControl(UINT id, CWnd* control);
    BOOL InsertLabel(int index, UINT id, LPCTSTR text);
    CString GetLabelText(UINT id) const;

    void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) override;

protected:
    void* CreateWidget(DWORD style, DWORD exStyle, void* parentWidget) override;

private:
    struct Item {
        UINT id = 0;
        enum Kind { Button, Separator, Control, Label } kind = Button;
        CString text;
        BOOL enabled = TRUE;
        int check = 0;
        HWND control = nullptr;
    };
    struct Widgets;
    void Rebuild();
    void ShowItem(int index);
    std::vector<Item> m_items;
    std::unique_ptr<Widgets> m_widgets;
    friend class ToolItemCmdUI;
};

// How a pane docks against the frame.
enum DockDirection { dockLeftOf = 0, dockRightOf = 1, dockTopOf = 2, dockBottomOf = 3 };

class PLATFORM_API CDockingPane {
public:
    UINT GetID() const { return m_id; }
    CString GetTitle() const { return m_title; }
    // The window shown in the pane (not owned).
    void Attach(CWnd* child);
    CWnd* GetChild() const;

private:
    friend class CDockingPaneManager;
    UINT m_id = 0;
    CString m_title;
    HWND m_child = nullptr;
};

class PLATFORM_API CDockingPaneManager {
public:
    CDockingPaneManager();
    ~CDockingPaneManager();
    CDockingPaneManager(const CDockingPaneManager&) = delete;
    CDockingPaneManager& operator=(const CDockingPaneManager&) = delete;

    // The frame the panes dock in. A pane shown for the first time without a window sends the
    // frame the notification message with wParam DPN_SHOWWINDOW and lParam the pane, so the frame
    // can make and attach its window then.
    BOOL InstallDockingPanes(CFrameWnd* site);
    CDockingPane* CreatePane(UINT id, CRect rect, DockDirection direction, LPCTSTR title = nullptr);
    CDockingPane* FindPane(UINT id) const;

    void ShowPane(UINT id);
    void ClosePane(UINT id);  // hides it; ShowPane brings it back
    void TogglePane(UINT id);
    BOOL IsPaneClosed(UINT id) const;
    void FloatPane(UINT id, CRect rect);
    void DockPane(UINT id, DockDirection direction);
    BOOL IsPaneFloating(UINT id) const;
    DockDirection GetPaneDirection(UINT id) const;

    static UINT NotifyMessage();  // the notification's message number
    static constexpr WPARAM DPN_SHOWWINDOW = 1;

private:
    struct Docks;
    void* DockOf(UINT id) const;  // the toolkit's dock widget of the pane
    HWND m_site = nullptr;
    std::vector<std::unique_ptr<CDockingPane>> m_panes;
    std::unique_ptr<Docks> m_docks;
};
