#pragma once
// Dialogs from templates registered by module, modal and modeless, with data exchange; property
// sheets and pages.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/CWnd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"

class CDataExchange;

class PLATFORM_API CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr, HINSTANCE module = AfxGetResourceHandle());
    ~CDialog() override;

    using CWnd::Create;  // the window's own Create stays callable beside this one
    // Modeless: the dialog shows as a window (a child when its template has WS_CHILD).
    BOOL Create(UINT templateId, CWnd* parent = nullptr, HINSTANCE module = AfxGetResourceHandle());
    BOOL CreateIndirect(const vyn::ui::DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    // Modal: returns IDOK, IDCANCEL or the code given to EndDialog; -1 when the template is missing.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    bool IsModalLoopRunning() const;

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    // TRUE: controls to members (validating; a failure keeps the dialog open); FALSE: back.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl();
    void SetDefID(UINT id) { m_defaultId = id; }
    UINT GetDefID() const { return m_defaultId; }

    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDTemplate = 0;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;
    HINSTANCE m_hTemplateModule = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
    // Builds the window and its controls from the template, then WM_INITDIALOG.
    BOOL CreateFromTemplate(const vyn::ui::DialogTemplate& dialogTemplate, CWnd* parent, bool modal);
    void OnClose() override;

private:
    std::vector<std::unique_ptr<CWnd>> m_controls;  // stand-ins for controls nobody subclassed
    int m_result = 0;
    bool m_ended = false;
    bool m_modal = false;
    UINT m_defaultId = IDOK;
};

namespace vyn::ui {
// The test seam: while a hook is set, a modal dialog (or property sheet) is built and initialised,
// then handed to the hook instead of running an event loop. The hook sets controls by id and ends
// the window (EndDialog, a button's BM_CLICK); if it does not, its return value ends it.
using ModalHook = std::function<INT_PTR(CWnd& modalWindow)>;
PLATFORM_API ModalHook SetModalHook(ModalHook hook);
PLATFORM_API bool HasModalHook();
// Runs the modal part of a window: the hook when one is set, else a nested event loop until
// `ended` holds. Used by dialogs, property sheets and message boxes of the layer.
PLATFORM_API INT_PTR RunModal(CWnd& window, const std::function<bool()>& ended, const std::function<INT_PTR()>& result);

// Lays out controls without geometry: rows from the top, labels beside their fields, the
// OK/Cancel/Help buttons in a row at the bottom right. Returns the client size needed.
PLATFORM_API CSize LayoutTemplate(DialogTemplate& dialogTemplate);
}  // namespace vyn::ui

// ---- data exchange --------------------------------------------------------------------------
// Thrown by a failed exchange; UpdateData catches it and returns FALSE.
class PLATFORM_API CUserException : public CException {
public:
    CUserException() : CException("user exception") {}
    ~CUserException() override;
};

class PLATFORM_API CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    CWnd* PrepareCtrl(int id);
    CWnd* PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Tells the user, puts the focus on the last prepared control and throws CUserException.
    [[noreturn]] void Fail();
    int m_idLastControl = 0;
};

PLATFORM_API void DDX_Text(CDataExchange* dx, int id, CString& value);
PLATFORM_API void DDX_Text(CDataExchange* dx, int id, int& value);
PLATFORM_API void DDX_Text(CDataExchange* dx, int id, UINT& value);
PLATFORM_API void DDX_Text(CDataExchange* dx, int id, LONGLONG& value);
PLATFORM_API void DDX_Text(CDataExchange* dx, int id, float& value);
PLATFORM_API void DDX_Text(CDataExchange* dx, int id, double& value);
PLATFORM_API void DDX_Check(CDataExchange* dx, int id, int& value);
PLATFORM_API void DDX_Radio(CDataExchange* dx, int id, int& value);
PLATFORM_API void DDX_CBIndex(CDataExchange* dx, int id, int& index);
PLATFORM_API void DDX_CBString(CDataExchange* dx, int id, CString& value);
PLATFORM_API void DDX_LBIndex(CDataExchange* dx, int id, int& index);
PLATFORM_API void DDX_Slider(CDataExchange* dx, int id, int& value);
PLATFORM_API void DDX_Control(CDataExchange* dx, int id, CWnd& control);
PLATFORM_API void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
PLATFORM_API void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
PLATFORM_API void DDV_MinMaxDouble(CDataExchange* dx, double value, double minValue, double maxValue);
PLATFORM_API void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);

// ---- property sheets ------------------------------------------------------------------------
class CPropertySheet;

class PLATFORM_API CPropertyPage : public CDialog {
public:
    CPropertyPage();
    explicit CPropertyPage(UINT templateId, UINT captionId = 0, HINSTANCE module = AfxGetResourceHandle());
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();  // FALSE keeps the page (it said why)
    void OnOK() override;
    void OnCancel() override;
    virtual BOOL OnApply();
    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return m_modified; }
    CPropertySheet* GetSheet() const { return m_sheet; }
    CString m_caption;

    // Builds the page's window inside the sheet.
    BOOL CreatePage(CWnd* sheet, const CRect& area);

private:
    friend class CPropertySheet;
    CPropertySheet* m_sheet = nullptr;
    bool m_modified = false;
};

constexpr int PSBTN_OK = 1, PSBTN_CANCEL = 2, PSBTN_APPLYNOW = 3;
constexpr UINT ID_APPLY_NOW = 0x3021;  // a property sheet's Apply button

class PLATFORM_API CPropertySheet : public CWnd {
public:
    CPropertySheet();
    explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;
    void AddPage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_active; }
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    void SetTitle(LPCTSTR title);
    virtual INT_PTR DoModal();
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(CWnd* parent = nullptr, DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE);
    // The sheet's buttons as the user presses them; FALSE when a page refused.
    BOOL PressButton(int button);
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    CWnd* GetTabControl() const;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

private:
    BOOL BuildWindow(CWnd* parent, DWORD style);
    BOOL ActivatePage(int index);
    void LayoutPages();
    std::vector<CPropertyPage*> m_pages;
    CString m_caption;
    CWnd* m_parent = nullptr;
    int m_active = -1;
    int m_startPage = 0;
    int m_result = 0;
    bool m_ended = false;
    std::unique_ptr<CTabCtrl> m_tabs;
    std::unique_ptr<CButton> m_buttons[3];
};
