#pragma once
// Text fields, single and multi-line.
#include <functional>

#include "platform/ui/CWnd.h"

constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800,
                ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;

class PLATFORM_API CEdit : public CWnd {
public:
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetLimitText(UINT maxChars);
    void LimitText(int maxChars = 0) { SetLimitText(static_cast<UINT>(maxChars)); }
    UINT GetLimitText() const;
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    int GetLineCount() const;
    // Characters the filter refuses never reach the text (typed or pasted).
    void SetCharFilter(std::function<bool(UINT ch)> accept);
    // The selection to and from the clipboard.
    void Copy();
    void Cut();
    void Paste();

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
};

// Whether the window is a text field that keys are typed into or selected in: an edit control
// (single or multi-line, read-only ones too) or a combo box that can be typed into.
PLATFORM_API BOOL IsEditControl(const CWnd* wnd);
