#pragma once
// Tooltips of controls and window areas, and the toolkit's tip window.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/ui/CWnd.h"

inline const LPTSTR LPSTR_TEXTCALLBACK = reinterpret_cast<LPTSTR>(static_cast<std::intptr_t>(-1));
struct NMTTDISPINFO {
    NMHDR hdr;
    LPTSTR lpszText = nullptr;
    char szText[80] = {};
    HINSTANCE hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
using LPNMTTDISPINFO = NMTTDISPINFO*;

// Tooltips for controls and for areas of a window; texts may be supplied on request
// (LPSTR_TEXTCALLBACK: the owner gets TTN_NEEDTEXT).
class PLATFORM_API CToolTipCtrl : public CWnd {
public:
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(CWnd* owner, DWORD style = 0);
    BOOL AddTool(CWnd* wnd, LPCTSTR text = LPSTR_TEXTCALLBACK, LPCRECT toolRect = nullptr, UINT_PTR toolId = 0);
    void DelTool(CWnd* wnd, UINT_PTR toolId = 0);
    void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR toolId = 0);
    int SetMaxTipWidth(int width);
    int GetMaxTipWidth() const { return m_maxWidth; }
    void Activate(BOOL activate);
    void SetDelayTime(UINT delayMs);
    // Mouse messages of the tools' windows pass through here; the tip follows the pointer.
    void RelayEvent(MSG* msg);
    void Pop();
    // The text showing now (empty when none): what the user reads.
    CString GetShownText() const { return m_shown; }
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }

private:
    struct Tool {
        HWND hwnd = nullptr;
        UINT_PTR id = 0;
        CRect rect;
        bool wholeWindow = true;
        bool callback = false;
        CString text;
    };
    const Tool* FindTool(HWND hwnd, POINT clientPoint) const;
    CString TextOf(const Tool& tool);
    std::vector<Tool> m_tools;
    // Each tool's window and id: a window that adds thousands of area tools (the waveform's value
    // tips) adds each without searching the others for one it replaces.
    std::set<std::pair<HWND, UINT_PTR>> m_keys;
    int m_maxWidth = -1;
    bool m_active = true;
    CString m_shown;
};

// The toolkit's tip window: a text shown at a point for a time.
class PLATFORM_API CTipWindow {
public:
    CTipWindow();
    ~CTipWindow();
    void ShowTipWindow(CWnd* owner, CPoint screenPoint, LPCTSTR text, UINT durationMs);
    void HideTipWindow();
    BOOL IsShown() const;
    CString GetText() const { return m_text; }
    // Where the tip shows on the screen; empty when it does not.
    void GetWindowRect(LPRECT rect) const;

private:
    std::unique_ptr<CWnd> m_window;
    CString m_text;
};

// The name the display's code uses for the toolkit's tip window.
using CXTTipWindow = CTipWindow;
