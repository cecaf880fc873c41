#pragma once
// Push buttons, check boxes, radio buttons and group boxes (and owner-drawn buttons).
#include "platform/ui/CWnd.h"

constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9,
                BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF;
constexpr int BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_CLICK = 0x00F5;

class PLATFORM_API CButton : public CWnd {
public:
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;  // 0x4 pressed, 0x8 focus, plus the check state
    void SetState(BOOL pressed);
    UINT GetButtonStyle() const;
    // Owner-drawn buttons paint here (reflected WM_DRAWITEM).
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
    bool ReplacesWidgetOnSubclass() const override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

private:
    bool m_pressed = false;
};
