#pragma once
// Combo boxes and list boxes: lists of texts with a data value each.
#include "platform/ui/CWnd.h"

constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_SORT = 0x100;
constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_EXTENDEDSEL = 0x800;
constexpr int CB_ERR = -1, LB_ERR = -1;

// What combo boxes and list boxes share: a list of texts, each with a data value, found by text.
// Errors are CB_ERR and LB_ERR, the same number.
class PLATFORM_API CItemListWnd : public CWnd {
public:
    int AddString(LPCTSTR text);  // in order when the box sorts (CBS_SORT, LBS_SORT)
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;

protected:
    explicit CItemListWnd(DWORD sortStyle) : m_sortStyle(sortStyle) {}
    int GetItemText(int index, CString& text) const;
    // The first item after `startAfter`, wrapping round, whose text is `text` (or starts with it).
    int FindItem(int startAfter, LPCTSTR text, bool wholeText) const;
    // Puts a new item in the toolkit's widget; the box's signals are blocked meanwhile.
    virtual void InsertItem(int index, LPCTSTR text) = 0;

private:
    DWORD m_sortStyle;
};

class PLATFORM_API CComboBox : public CItemListWnd {
public:
    CComboBox() : CItemListWnd(CBS_SORT) {}
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, CString& text) const { return GetItemText(index, text); }
    int GetLBTextLen(int index) const;
    int SelectString(int startAfter, LPCTSTR text);
    BOOL LimitText(int maxChars);
    void ShowDropDown(BOOL show = TRUE);

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
    void InsertItem(int index, LPCTSTR text) override;
};

class PLATFORM_API CListBox : public CItemListWnd {
public:
    CListBox() : CItemListWnd(LBS_SORT) {}
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetText(int index, CString& text) const { return GetItemText(index, text); }
    int GetSel(int index) const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSelCount() const;

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
    void InsertItem(int index, LPCTSTR text) override;
};
