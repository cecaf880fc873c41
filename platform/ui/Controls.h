#pragma once
// The common controls over native widgets. Each notifies its parent as the system's controls do:
// WM_COMMAND with (id, code) and the control's handle, or WM_NOTIFY with an NMHDR record.
#include <functional>
#include <set>
#include <utility>

#include "platform/core/Collections.h"
#include "platform/ui/CWnd.h"

class CBitmap;

// Styles
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9,
                BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF;
constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_BITMAP = 0xE, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100,
                SS_SUNKEN = 0x1000;
constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800,
                ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_SORT = 0x100;
constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_EXTENDEDSEL = 0x800;
constexpr DWORD LVS_REPORT = 0x1, LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_OWNERDRAWFIXED = 0x400,
                LVS_NOSORTHEADER = 0x8000;
constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2;
constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_CHECKBOXES = 0x4, LVS_EX_FULLROWSELECT = 0x20;
constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_SHOWSELALWAYS = 0x20,
                TVS_CHECKBOXES = 0x100;
constexpr DWORD TBS_HORZ = 0x0, TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_NOTICKS = 0x10;
constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40;
constexpr DWORD PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4;

constexpr int BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_CLICK = 0x00F5;
constexpr int CB_ERR = -1, LB_ERR = -1;
constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIF_STATE = 0x8, LVNI_ALL = 0x0, LVNI_SELECTED = 0x2;
constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
constexpr UINT TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3;
constexpr UINT TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4, TVGN_CARET = 9;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000, LVIS_CHECKED = 0x2000, LVIS_UNCHECKED = 0x1000;
constexpr UINT TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2;
constexpr UINT TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4, TB_THUMBTRACK = 5,
               TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
// POSITION is the collections' iteration position (one type across the layer).

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};
using LPNMLISTVIEW = NMLISTVIEW*;
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
};
struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    LPARAM lParam = 0;
};
struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};
using LPNMTREEVIEW = NMTREEVIEW*;
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};
using LPNMUPDOWN = NMUPDOWN*;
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

class PLATFORM_API CStatic : public CWnd {
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = IDC_STATIC);
    void SetBitmap(CBitmap* bitmap);

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
};

class PLATFORM_API CButton : public CWnd {
public:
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

class PLATFORM_API CEdit : public CWnd {
public:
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

class PLATFORM_API CListCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    DWORD SetExtendedStyle(DWORD exStyle);
    DWORD GetExtendedStyle() const;
    int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column);
    int GetColumnCount() const;
    BOOL SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    int InsertItem(int item, LPCTSTR text);
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    CString GetItemText(int item, int subItem) const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetCheck(int item, BOOL check = TRUE);
    BOOL GetCheck(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    int GetNextItem(int start, int flags) const;
    int GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    BOOL EnsureVisible(int item, BOOL partialOK);
    using CompareFn = int (*)(LPARAM data1, LPARAM data2, LPARAM sortData);
    BOOL SortItems(CompareFn compare, DWORD_PTR sortData);
    // Rectangles in client coordinates: a row (LVIR_BOUNDS: all of it), or one cell of it
    // (sub-item 0 with LVIR_BOUNDS is the whole row, as the system's list view answers).
    BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
    BOOL GetSubItemRect(int item, int subItem, int code, CRect& rect) const;

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
};

class PLATFORM_API CTreeCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCTSTR text);
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL IsExpanded(HTREEITEM item) const;
    BOOL SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    UINT GetCount() const;
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);
    BOOL GetCheck(HTREEITEM item) const;
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
    HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
};

class PLATFORM_API CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange32(int lower, int upper);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    int SetPos(int pos);
    int GetPos() const;
    int SetStep(int step);
    int StepIt();

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;

private:
    int m_step = 10;
};

class PLATFORM_API CSliderCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;
    void SetTicFreq(int frequency);
    int SetPageSize(int size);
    int SetLineSize(int size);

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
};

class PLATFORM_API CSpinButtonCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange32(int lower, int upper);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void GetRange32(int& lower, int& upper) const;
    int SetPos32(int pos);
    int SetPos(int pos) { return SetPos32(pos); }
    int GetPos32(BOOL* error = nullptr) const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    // One step as the arrows make it: notifies UDN_DELTAPOS (which may refuse), then moves.
    void Step(int delta);

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;

private:
    int m_lower = 0, m_upper = 100, m_pos = 0;
    HWND m_buddy = nullptr;
};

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

// A link: clicking it opens the address (through the URL service) and notifies STN_CLICKED,
// which reaches the dialog as the command of the link's id.
class PLATFORM_API CHyperLink : public CWnd {
public:
    BOOL Create(LPCTSTR text, LPCTSTR url, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetURL(LPCTSTR url);
    CString GetURL() const;
    void Click();
    // FALSE: the link opens nothing itself and only tells its dialog (which composes a mail, say).
    void EnableShellExecute(BOOL enable) { m_open = enable != FALSE; }

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;

private:
    CString m_url;
    bool m_open = true;
};

// Text on the clipboard (UTF-8).
PLATFORM_API BOOL SetClipboardText(const CString& text);
PLATFORM_API CString GetClipboardText();

namespace vyn::ui {
// Opening addresses and files with the desktop's programs; tests replace it.
using UrlOpener = bool (*)(const CString& url);
PLATFORM_API UrlOpener SetUrlOpener(UrlOpener opener);
PLATFORM_API bool OpenUrl(const CString& url);
}  // namespace vyn::ui

// Tooltips for controls and for areas of a window; texts may be supplied on request
// (LPSTR_TEXTCALLBACK: the owner gets TTN_NEEDTEXT).
class PLATFORM_API CToolTipCtrl : public CWnd {
public:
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

private:
    std::unique_ptr<CWnd> m_window;
    CString m_text;
};

// The name the display's code uses for the toolkit's tip window.
using CXTTipWindow = CTipWindow;
