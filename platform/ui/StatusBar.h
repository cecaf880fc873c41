#pragma once
// The status bar of a frame: panes by indicator id, pane 0 stretching for the message text, the
// others of a fixed width; a pane may hold a progress bar or any window. Update-UI of a pane
// sets its text (a disabled pane shows none).
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/CommandIds.h"
#include "platform/ui/ControlBar.h"

constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_DISABLED = 0x04000000,
               SBPS_STRETCH = 0x08000000;
constexpr DWORD CBRS_BOTTOM = 0x8000, CBRS_TOP = 0x4000;

class PLATFORM_API CStatusBar : public CControlBar {
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CFrameWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id; a pane's text starts as its indicator string (a string resource of the
    // id, when there is one) and its width as that text's width.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int CommandToIndex(UINT id) const;  // -1 when absent
    UINT GetItemID(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    void GetItemRect(int index, LPRECT rect) const;
    // Panes added and removed at run time (the progress pane exists only while it is needed).
    BOOL AddIndicator(UINT id, int index = -1, int width = 0);
    BOOL RemoveIndicator(UINT id);

    // A progress bar filling the pane (range low..high); removed with the pane or by the call.
    BOOL ShowProgress(int index, int low, int high);
    void HideProgress(int index);
    void SetProgressPos(int index, int position);
    int GetProgressPos(int index) const;  // -1 without a progress bar
    // Any window placed in the pane instead of its text (null gives the text back).
    BOOL SetPaneWindow(int index, CWnd* window);

    void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) override;

protected:
    void* CreateWidget(DWORD style, DWORD exStyle, void* parentWidget) override;

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int width = 0;
        CString text;
        bool progress = false;
        int low = 0, high = 100, position = 0;
        HWND window = nullptr;
    };
    struct Widgets;
    void Rebuild();
    void ShowPane(int index);
    int TextWidth(const CString& text) const;
    std::vector<Pane> m_panes;
    std::unique_ptr<Widgets> m_widgets;
};
