// Property sheets: tabs over pages made lazily from their templates, OK/Cancel/Apply, and pages
// that refuse to be left while their data are wrong.
#include "platform/ui/CDialog.h"
#include "platform/ui/ToolkitLanguage.h"
#include "platform/ui/UiApp.h"

#include <algorithm>

#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

namespace {
// Runs a set of pages behind tabs as one dialog, modal through DoModal or modeless through Create.
// Both use BuildWindow for the frame, the tabs and the three buttons, then ActivatePage, which
// gives a page its window on the first visit. m_active holds the index of the shown page, or -1
// for none, and has to follow m_pages when pages are removed. A page is asked through OnKillActive
// before it is left, and the buttons, Enter, Escape and closing the window all meet in
// PressButton, which ends a modal run by way of EndDialog.
constexpr UINT kTabId = 0x3020;
constexpr UINT kApplyId = ID_APPLY_NOW;
constexpr int kSheetMargin = 8;
constexpr int kTabHeight = 26;
constexpr int kSheetButtonWidth = 80;
constexpr int kSheetButtonHeight = 26;
constexpr int kMinPageWidth = 300;
constexpr int kMinPageHeight = 200;
}  // namespace

// ---- CPropertyPage ----------------------------------------------------------------------------
CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId, HINSTANCE module) : CDialog(templateId, nullptr, module)
{
    // The string resource comes first; the template's own caption fills in when there is no id or
    // the string leaves the caption empty.
    if (captionId) LoadStringFrom(module, captionId, m_caption);
    if (m_caption.IsEmpty()) {
        DialogTemplate t;
        if (FindDialog(module, templateId, t)) m_caption = t.caption;
    }
}

BOOL CPropertyPage::CreatePage(CWnd* sheet, const CRect& area)
{
    DialogTemplate t;
    if (!FindDialog(m_hTemplateModule, m_nIDTemplate, t)) return FALSE;
    SetResourceModule(m_hTemplateModule);
    // Whatever the template says, the page has to be a child of the sheet, takes the size of the
    // page area and stays hidden until ActivatePage shows it.
    t.style = (t.style | WS_CHILD) & ~WS_VISIBLE;
    t.width = area.Width();
    t.height = area.Height();
    if (!CreateFromTemplate(t, sheet, false)) return FALSE;
    MoveWindow(area);
    return TRUE;
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
// Moves the controls' contents into the page's data; a FALSE from there keeps the user on this
// page and stops OK and Apply.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
void CPropertyPage::OnOK() { m_modified = false; }
void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::SetModified(BOOL changed)
{
    // The flag is kept even when no Apply button is found, as for a page not yet added to a sheet.
    m_modified = changed != FALSE;
    if (m_sheet) {
        if (CWnd* apply = m_sheet->GetDlgItem(static_cast<int>(kApplyId))) apply->EnableWindow(changed);
    }
}

// ---- CPropertySheet ---------------------------------------------------------------------------
CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : m_caption(caption ? caption : ""),
      m_parent(parent),
      m_startPage(static_cast<int>(selectPage))
{}

CPropertySheet::~CPropertySheet()
{
    if (m_hWnd) DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (!page) return;
    // The sheet stores the bare pointer and does not delete the page, so the page must live as
    // long as it is listed here.
    page->m_sheet = this;
    m_pages.push_back(page);
    // On a sheet already built the tab is added at once, at the index the page has just taken;
    // otherwise BuildWindow adds it later.
    if (m_tabs && m_tabs->m_hWnd) m_tabs->InsertItem(GetPageCount() - 1, page->m_caption);
}

void CPropertySheet::RemovePage(int index)
{
    if (index < 0 || index >= GetPageCount()) return;
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    if (page->m_hWnd) page->DestroyWindow();
    m_pages.erase(m_pages.begin() + index);
    if (m_tabs && m_tabs->m_hWnd) m_tabs->DeleteItem(index);
    // m_active has to keep naming the same page after the erase: with page 2 shown, removing page
    // 0 makes it 1. If the shown page itself went, -1 comes first, because the old index now names
    // its neighbour and ActivatePage would either ask that page for leave or, for index 0, return
    // early.
    if (m_active == index) {
        m_active = -1;
        if (!m_pages.empty() && m_hWnd) ActivatePage(0);
    } else if (m_active > index) {
        --m_active;
    }
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_active); }

void CPropertySheet::SetTitle(LPCTSTR title)
{
    m_caption = title ? title : "";
    if (m_hWnd) SetWindowText(m_caption);
}

CWnd* CPropertySheet::GetTabControl() const { return m_tabs.get(); }

void CPropertySheet::LayoutPages() {}

BOOL CPropertySheet::BuildWindow(CWnd* parent, DWORD style)
{
    EnsureApplication();
    // The page area fits the largest page template.
    int pageWidth = kMinPageWidth, pageHeight = kMinPageHeight;
    // Pages have no windows yet, so their sizes are worked out from the templates; a page whose
    // template is not found does not count.
    for (CPropertyPage* page : m_pages) {
        DialogTemplate t;
        if (!FindDialog(page->m_hTemplateModule, page->m_nIDTemplate, t)) continue;
        const CSize size = LayoutTemplate(t);
        pageWidth = std::max(pageWidth, static_cast<int>(size.cx));
        pageHeight = std::max(pageHeight, static_cast<int>(size.cy));
    }
    // With the smallest page, 300 by 200, this gives 316 by 276: margins of 8 around and between
    // the tabs with page, and the row of buttons. ActivatePage takes the same margins off again,
    // so both sums must change together.
    const int width = pageWidth + 2 * kSheetMargin;
    const int height = kSheetMargin + kTabHeight + pageHeight + kSheetMargin + kSheetButtonHeight + kSheetMargin;
    // Built hidden whatever the caller asked for; Create shows it once the first page is in place.
    if (!CreateEx(0, nullptr, m_caption, (style & ~WS_VISIBLE) | WS_POPUP | WS_CAPTION, CRect(0, 0, width, height),
                  parent, 0))
        return FALSE;
    Impl().background = GetSysColor(COLOR_BTNFACE);
    m_tabs = std::make_unique<CTabCtrl>();
    m_tabs->Create(WS_CHILD | WS_VISIBLE,
                   CRect(kSheetMargin, kSheetMargin, width - kSheetMargin, kSheetMargin + kTabHeight), this, kTabId);
    for (int i = 0; i < GetPageCount(); ++i)
        m_tabs->InsertItem(i, m_pages[static_cast<size_t>(i)]->m_caption);
    const UINT ids[3] = {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), kApplyId};
    // In the toolkit's language, as the standard buttons of message boxes are.
    const CString apply = StandardButtonText("Apply");
    const CString texts[3] = {StandardButtonText("OK"), StandardButtonText("Cancel"),
                              apply == "Apply" ? CString("&Apply") : apply};
    // Right-aligned: at a width of 316 the first button starts at 52, and the third ends at 308,
    // one margin from the edge.
    int x = width - kSheetMargin - 3 * kSheetButtonWidth - 2 * kSheetMargin;
    const int y = height - kSheetMargin - kSheetButtonHeight;
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = std::make_unique<CButton>();
        m_buttons[i]->Create(texts[i], WS_CHILD | WS_VISIBLE | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                             CRect(x, y, x + kSheetButtonWidth, y + kSheetButtonHeight), this, ids[i]);
        x += kSheetButtonWidth + kSheetMargin;
    }
    // Nothing has changed yet; SetModified enables Apply.
    m_buttons[2]->EnableWindow(FALSE);
    // The user's tab clicks: the page being left may refuse.
    MapNotify(TCN_SELCHANGING, kTabId, [this](NMHDR*, LRESULT* result) {
        // A TRUE result refuses the change of tab, so the current page stays.
        CPropertyPage* page = GetActivePage();
        *result = page && !page->OnKillActive() ? TRUE : FALSE;
    });
    // The tab has already moved and the old page has already agreed to be left. Setting m_active
    // to -1 keeps ActivatePage from asking it a second time.
    MapNotify(TCN_SELCHANGE, kTabId, [this](NMHDR*, LRESULT*) {
        const int wanted = m_tabs->GetCurSel();
        CPropertyPage* old = GetActivePage();
        if (old && old->m_hWnd) old->ShowWindow(SW_HIDE);
        m_active = -1;
        ActivatePage(wanted);
    });
    if (parent) CenterWindow(parent);
    return TRUE;
}

BOOL CPropertySheet::ActivatePage(int index)
{
    CPropertyPage* page = GetPage(index);
    if (!page || !m_hWnd) return FALSE;
    if (m_active == index) return TRUE;
    // The page shown now is asked before anything changes; if it refuses, the sheet stays as it
    // was.
    if (CPropertyPage* current = GetActivePage()) {
        if (!current->OnKillActive()) return FALSE;
        if (current->m_hWnd) current->ShowWindow(SW_HIDE);
    }
    CRect client;
    GetClientRect(&client);
    const CRect area(kSheetMargin, kSheetMargin + kTabHeight, client.right - kSheetMargin,
                     client.bottom - 2 * kSheetMargin - kSheetButtonHeight);
    // Later visits find the window already there and reuse it, with whatever the user entered.
    if (!page->m_hWnd && !page->CreatePage(this, area)) return FALSE;
    m_active = index;
    m_tabs->SetCurSel(index);
    page->ShowWindow(SW_SHOW);
    page->OnSetActive();
    return TRUE;
}

BOOL CPropertySheet::SetActivePage(int index)
{
    // Without a window the index is just remembered; Create and DoModal bring it into range when
    // they use it.
    if (!m_hWnd) {
        m_startPage = index;
        return TRUE;
    }
    return ActivatePage(index);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page)
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? FALSE : SetActivePage(static_cast<int>(it - m_pages.begin()));
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

BOOL CPropertySheet::Create(CWnd* parent, DWORD style)
{
    m_parent = parent;
    if (!BuildWindow(parent, style)) return FALSE;
    // With no pages the upper bound is held at 0, since std::clamp needs its bounds in order;
    // ActivatePage then finds no page and does nothing.
    ActivatePage(std::clamp(m_startPage, 0, std::max(GetPageCount() - 1, 0)));
    OnInitDialog();
    if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return TRUE;
}

INT_PTR CPropertySheet::DoModal()
{
    // A worker's dialog runs on the UI thread, which owns every widget; the worker waits for the answer.
    if (vyn::ui::HasApplication() && !vyn::ui::IsUiThread())
        return vyn::ui::CallOnUiThread<INT_PTR>([this] { return CPropertySheet::DoModal(); });
    // -1 tells the caller that the sheet could not be shown, as opposed to the id of a button.
    if (m_pages.empty() || !BuildWindow(m_parent, WS_POPUP | WS_CAPTION)) return -1;
    // Cleared before the first page and OnInitDialog run, so that an EndDialog called from either
    // still ends the loop.
    m_ended = false;
    m_result = 0;
    ActivatePage(std::clamp(m_startPage, 0, GetPageCount() - 1));
    OnInitDialog();
    const INT_PTR result = RunModal(
        *this, [this] { return m_ended; }, [this] { return static_cast<INT_PTR>(m_result); });
    m_result = static_cast<int>(result);
    if (m_hWnd) DestroyWindow();
    // The next run builds a new window; a leftover index would make ActivatePage take its page as
    // already shown.
    m_active = -1;
    return result;
}

void CPropertySheet::EndDialog(int result)
{
    // Just records the answer; the loop in DoModal sees m_ended and then destroys the window.
    m_result = result;
    m_ended = true;
}

BOOL CPropertySheet::PressButton(int button)
{
    CPropertyPage* active = GetActivePage();
    switch (button) {
    case PSBTN_OK:
    case PSBTN_APPLYNOW:
        if (active && !active->OnKillActive()) return FALSE;
        // Pages without a window were not visited and have nothing to apply. The first refusal
        // stops the round and keeps the sheet open, while pages before it have already applied
        // their data.
        for (CPropertyPage* page : m_pages) {
            if (page->m_hWnd && !page->OnApply()) return FALSE;
        }
        if (button == PSBTN_OK)
            EndDialog(IDOK);
        else if (m_buttons[2])
            m_buttons[2]->EnableWindow(FALSE);
        return TRUE;
    case PSBTN_CANCEL:
        for (CPropertyPage* page : m_pages) {
            if (page->m_hWnd) page->OnCancel();
        }
        EndDialog(IDCANCEL);
        return TRUE;
    default: return FALSE;
    }
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Handlers registered for a command go first and can take over a button from the sheet.
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    switch (LOWORD(static_cast<DWORD>(wParam))) {
    case IDOK: PressButton(PSBTN_OK); return TRUE;
    case IDCANCEL: PressButton(PSBTN_CANCEL); return TRUE;
    case kApplyId: PressButton(PSBTN_APPLYNOW); return TRUE;
    default: return FALSE;
    }
}

void CPropertySheet::OnClose() { PressButton(PSBTN_CANCEL); }

BOOL CPropertySheet::PreTranslateMessage(MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    // The key counts as handled even if PressButton returns FALSE, so an Enter refused by a page
    // goes no further.
    if (msg->wParam == VK_ESCAPE) return PressButton(PSBTN_CANCEL), TRUE;
    if (msg->wParam == VK_RETURN) return PressButton(PSBTN_OK), TRUE;
    return FALSE;
}
