#pragma once
// A text or picture label of a dialog.
#include "platform/ui/CWnd.h"

class CBitmap;

constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_BITMAP = 0xE, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100,
                SS_SUNKEN = 0x1000;

class PLATFORM_API CStatic : public CWnd {
public:
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = IDC_STATIC);
    void SetBitmap(CBitmap* bitmap);

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
};
