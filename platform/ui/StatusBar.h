/*
 * Shows a row of text panes whose layout is worked out from their styles and widths whenever it is
 * needed, not stored. SetIndicators creates the panes and has to come first, since the calls that
 * take an index ignore one outside the current list; painting then reads the same list.
 */
#pragma once
// The status bar of a frame: panes of text along its bottom edge.
#include <vector>

#include "platform/ui/CWnd.h"
#include "platform/ui/StandardCommands.h"

class PLATFORM_API CStatusBar : public CWnd {
public:
    ~CStatusBar() override;
    static constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200,
                          SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000;
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* ids, int count);
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    int CommandToIndex(UINT id) const;
    void GetItemRect(int index, LPRECT rect) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    static constexpr int kHeight = 22;

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        // In pixels, border included; not used while the style has SBPS_STRETCH.
        int width = 80;
        CString text;
    };
    std::vector<Pane> m_panes;
};
