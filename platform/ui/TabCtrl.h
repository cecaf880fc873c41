#pragma once
// The tab control: a row of named tabs above a page area.
#include "platform/ui/CWnd.h"

// NM_RCLICK and NM_DBLCLK of a tab control: the tab under the mouse (-1: none), the mouse
// message and the point on the screen.
struct NMTABCLICK {
    NMHDR hdr;
    int item = -1;
    UINT message = 0;
    POINT pt;
};

class PLATFORM_API CTabCtrl : public CWnd {
public:
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertItem(int item, LPCTSTR text);
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int item);
    CString GetItemText(int item) const;
    BOOL GetItemRect(int item, LPRECT rect) const;
    // Turns a window rectangle into the page area below the tabs (or back, when larger is TRUE).
    void AdjustRect(BOOL larger, LPRECT rect) const;
    int HitTest(CPoint clientPoint) const;  // the tab at a point, or -1

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

private:
    void NotifyClick(UINT code, UINT message, CPoint point);
};
