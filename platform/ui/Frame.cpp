// Frames, documents, views, templates, the application object and the bars.
#include "platform/ui/Frame.h"

#include <QAbstractButton>
#include <QMenuBar>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

namespace vyn::ui {
void FillQMenu(QMenu* target, CMenu& menu, CWnd* owner);
}

namespace {
CWinApp* g_app = nullptr;
constexpr const char* kRecentSection = "Recent File List";
constexpr UINT kTabsId = 0xE910;
constexpr int kTabsHeight = 26;

bool AppPreTranslate(MSG* msg) { return g_app && g_app->PreTranslateMessage(msg); }

CString FileNameOf(const CString& path)
{
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return path.Mid(slash + 1);
}
}  // namespace

// ---- recent files -----------------------------------------------------------------------------
void CRecentFileList::Add(const CString& path)
{
    if (path.IsEmpty() || m_size <= 0) return;
    std::erase_if(m_files, [&](const CString& f) { return f.CompareNoCase(path) == 0; });
    m_files.insert(m_files.begin(), path);
    if (static_cast<int>(m_files.size()) > m_size) m_files.resize(static_cast<size_t>(m_size));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount()) m_files.erase(m_files.begin() + index);
}

CString CRecentFileList::operator[](int index) const
{
    return index >= 0 && index < GetCount() ? m_files[static_cast<size_t>(index)] : CString();
}

void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 1; i <= m_size; ++i) {
        CString entry;
        entry.Format("File%d", i);
        const CString path = vyn::GetProfileString(kRecentSection, entry, "");
        if (!path.IsEmpty()) m_files.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    vyn::WriteProfileString(kRecentSection, nullptr, nullptr);
    for (int i = 0; i < GetCount(); ++i) {
        CString entry;
        entry.Format("File%d", i + 1);
        vyn::WriteProfileString(kRecentSection, entry, m_files[static_cast<size_t>(i)]);
    }
}

namespace {
// The sub-menu and position of a command's item, searching the whole tree.
bool FindItem(CMenu& menu, UINT id, CMenu*& owner, int& position)
{
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        if (menu.GetMenuItemID(i) == id) {
            owner = &menu;
            position = i;
            return true;
        }
        if (CMenu* sub = menu.GetSubMenu(i); sub && FindItem(*sub, id, owner, position)) return true;
    }
    return false;
}
}  // namespace

void CRecentFileList::UpdateMenu(CMenu& menu) const
{
    for (UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_LAST; ++id)
        menu.DeleteMenu(id, MF_BYCOMMAND);
    CMenu* owner = nullptr;
    int position = 0;
    if (!FindItem(menu, ID_FILE_MRU_FILE1, owner, position)) return;
    if (m_files.empty()) {
        owner->ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File");
        return;
    }
    for (int i = 0; i < GetCount(); ++i) {
        CString text;
        text.Format("&%d %s", i + 1, FileNameOf(m_files[static_cast<size_t>(i)]).GetString());
        const UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        if (i == 0)
            owner->ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_STRING, id, text);
        else
            owner->InsertMenu(static_cast<UINT>(position + i), MF_BYPOSITION | MF_STRING, id, text);
    }
}

// ---- application ------------------------------------------------------------------------------
CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName ? appName : "vynTrace")
{
    g_app = this;
    AfxSetAppName(m_pszAppName);
    PreTranslateHook() = &AppPreTranslate;
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) {
        if (!m_recent) return;
        const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
        const CString path = (*m_recent)[index];
        // A file that cannot be opened leaves the list, as the class library does.
        if (!path.IsEmpty() && !OpenDocumentFile(path)) m_recent->Remove(index);
    });
    MapCommand(ID_APP_EXIT, [this] {
        if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
    });
}

CWinApp::~CWinApp()
{
    if (g_app == this) {
        g_app = nullptr;
        PreTranslateHook() = nullptr;
    }
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance()
{
    if (m_recent) m_recent->WriteList();
    return 0;
}

int CWinApp::Run()
{
    EnsureApplication();
    AddIdleHandler(this, [this] { OnIdle(0); });
    const int code = RunEventLoop();
    RemoveIdleHandler(this);
    // ExitInstance runs once: it closes what the program opened.
    const int exitCode = ExitInstance();
    return exitCode ? exitCode : code;
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWinApp::OnIdle(LONG)
{
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnUpdateFrameUI();
    return FALSE;
}

void CWinApp::SetRegistryKey(LPCTSTR key) { vyn::SetRegistryKey(key); }
UINT CWinApp::GetProfileInt(LPCTSTR s, LPCTSTR e, int d) { return vyn::GetProfileInt(s, e, d); }
CString CWinApp::GetProfileString(LPCTSTR s, LPCTSTR e, LPCTSTR d) { return vyn::GetProfileString(s, e, d); }
BOOL CWinApp::WriteProfileInt(LPCTSTR s, LPCTSTR e, int v) { return vyn::WriteProfileInt(s, e, v); }
BOOL CWinApp::WriteProfileString(LPCTSTR s, LPCTSTR e, LPCTSTR v) { return vyn::WriteProfileString(s, e, v); }

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles)
{
    m_recent = std::make_unique<CRecentFileList>(static_cast<int>(maxRecentFiles));
    m_recent->ReadList();
}

void CWinApp::AddToRecentFileList(LPCTSTR path)
{
    if (m_recent && path) m_recent->Add(path);
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    if (docTemplate) m_templates.emplace_back(docTemplate);
}

CDocTemplate* CWinApp::GetFirstDocTemplate() const { return m_templates.empty() ? nullptr : m_templates.front().get(); }

CDocument* CWinApp::OpenDocumentFile(LPCTSTR path)
{
    CDocTemplate* t = GetFirstDocTemplate();
    if (!t) return nullptr;
    // The same file twice shows the document already open.
    for (const auto& doc : t->GetDocuments()) {
        if (path && doc->GetPathName().CompareNoCase(path) == 0) {
            if (!doc->GetViews().empty()) {
                if (auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetViews().front()->GetParentFrame()))
                    child->MDIActivate();
            }
            return doc.get();
        }
    }
    return t->OpenDocumentFile(path);
}

void CWinApp::OnFileNew()
{
    if (CDocTemplate* t = GetFirstDocTemplate()) t->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CDocTemplate* t = GetFirstDocTemplate();
    CFileDialog dialog(TRUE, t ? t->GetDefaultExt().GetString() : nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, t ? t->GetFilter().GetString() : nullptr, m_pMainWnd);
    if (dialog.DoModal() == IDOK) OpenDocumentFile(dialog.GetPathName());
}

BOOL CWinApp::SaveAllModified()
{
    for (const auto& t : m_templates) {
        for (const auto& doc : t->GetDocuments()) {
            if (!doc->SaveModified()) return FALSE;
        }
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL)
{
    for (const auto& t : m_templates)
        t->CloseAllDocuments();
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

// ---- document ---------------------------------------------------------------------------------
CDocument::CDocument()
{
    MapCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    MapCommand(ID_FILE_SAVE_AS, [this] { DoSave(nullptr); });
    MapCommand(ID_FILE_CLOSE, [this] {
        if (SaveModified()) OnCloseDocument();
    });
}

CDocument::~CDocument()
{
    // Views that outlive their document must not reach back into it.
    for (CView* view : m_views)
        view->m_document = nullptr;
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_path.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

namespace {
// "Cannot open <path>: <reason>" and the like, for the user.
void TellFileFailure(const char* verb, LPCTSTR path, const CException& e)
{
    CString text;
    text.Format("Cannot %s %s: %s", verb, path ? path : "", e.what());
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}
}  // namespace

BOOL CDocument::OnOpenDocument(LPCTSTR path)
{
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load);
        DeleteContents();
        Serialize(ar);
        ar.Close();
    } catch (const CException& e) {
        // A damaged or unreadable file is the user's to hear about, never a crash.
        DeleteContents();
        TellFileFailure("open", path, e);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR path)
{
    // A fresh file beside the target, moved over it once complete: a failed save leaves the old
    // file intact and touches no other file (SafeFile.h).
    try {
        WriteFileReplacing(path, [this](CFile& file) {
            CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
            Serialize(ar);
            ar.Close();
        });
    } catch (const CException& e) {
        TellFileFailure("save", path, e);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    if (m_template) m_template->CloseDocument(this);  // deletes this document
}

void CDocument::DeleteContents() {}
void CDocument::Serialize(CArchive&) {}

BOOL CDocument::SaveModified()
{
    if (!IsModified()) return TRUE;
    CString name = m_path.IsEmpty() ? m_title : m_path;
    CString prompt;
    prompt.Format("Save changes to %s?", name.GetString());
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

BOOL CDocument::DoSave(LPCTSTR path, BOOL replace)
{
    CString target = path ? path : "";
    if (target.IsEmpty()) {
        CString ext = m_template ? m_template->GetDefaultExt() : CString();
        CString filter = m_template ? m_template->GetFilter() : CString();
        CString proposed = m_path.IsEmpty() ? m_title : m_path;
        CFileDialog dialog(FALSE, ext.IsEmpty() ? nullptr : ext.GetString(), proposed,
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.IsEmpty() ? nullptr : filter.GetString(),
                           AfxGetMainWnd());
        if (dialog.DoModal() != IDOK) return FALSE;
        target = dialog.GetPathName();
    }
    if (!OnSaveDocument(target)) return FALSE;
    if (replace) SetPathName(target);
    return TRUE;
}

BOOL CDocument::DoFileSave() { return DoSave(m_path.IsEmpty() ? nullptr : m_path.GetString()); }

void CDocument::SetTitle(LPCTSTR title)
{
    m_title = title ? title : "";
    for (CView* view : m_views) {
        if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) child->OnUpdateFrameTitle();
    }
}

void CDocument::SetPathName(LPCTSTR path, BOOL addToRecent)
{
    m_path = path ? path : "";
    SetTitle(FileNameOf(m_path));
    if (addToRecent && g_app) g_app->AddToRecentFileList(m_path);
}

void CDocument::AddView(CView* view)
{
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    view->m_document = this;
}

void CDocument::RemoveView(CView* view)
{
    std::erase(m_views, view);
    if (view && view->m_document == this) view->m_document = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CCmdTarget* hintObject)
{
    for (CView* view : std::vector<CView*>(m_views)) {
        if (view != sender) view->OnUpdate(sender, hint, hintObject);
    }
}

// ---- views ------------------------------------------------------------------------------------
CView::CView() = default;
CView::~CView()
{
    if (m_document) m_document->RemoveView(this);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView*, LPARAM, CCmdTarget*) { Invalidate(); }
void CView::OnActivateView(BOOL, CView*, CView*) {}
void CView::OnDraw(CDC*) {}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* w = GetParent(); w; w = w->GetParent()) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(w)) return frame;
    }
    return nullptr;
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
    if (m_document && m_document->OnCmdMsg(id, code, extra, info)) return TRUE;
    return RunDefaultPrintCommand(this, id, code, info);
}

CFormView::CFormView(UINT templateId, HINSTANCE module) : m_templateId(templateId), m_module(module) {}

BOOL CFormView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CView::Create(className, windowName, style, rect, parent, id)) return FALSE;
    DialogTemplate t;
    if (!FindDialog(m_module, m_templateId, t)) return FALSE;
    t.style |= WS_CHILD | WS_VISIBLE;
    m_form = std::make_unique<CDialog>();
    m_form->SetResourceModule(m_module);
    // The form's controls notify the view, as a form view is their dialog.
    if (!m_form->CreateIndirect(t, this)) return FALSE;
    m_form->MapMessage(WM_COMMAND, [this](WPARAM w, LPARAM l) { return SendMessage(WM_COMMAND, w, l); });
    m_form->MapMessage(WM_NOTIFY, [this](WPARAM w, LPARAM l) { return SendMessage(WM_NOTIFY, w, l); });
    m_form->MoveWindow(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    return TRUE;
}

BOOL CFormView::UpdateData(BOOL saveAndValidate)
{
    return RunDataExchange(this, saveAndValidate, [this](CDataExchange* dx) { DoDataExchange(dx); });
}

void CFormView::DoDataExchange(CDataExchange*) {}

void CFormView::OnInitialUpdate()
{
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}

BOOL ReplaceDlgItem(CWnd* parent, UINT id, CWnd& replacement, LPCTSTR className)
{
    CWnd* old = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!old || replacement.m_hWnd) return FALSE;
    CWnd* container = old->GetParent();
    CRect rect;
    old->GetWindowRect(&rect);
    container->ScreenToClient(&rect);
    const bool visible = old->IsWindowVisible() || !(old->GetStyle() & WS_VISIBLE) == false;
    old->DestroyWindow();
    return replacement.Create(className, nullptr, WS_CHILD | (visible ? WS_VISIBLE : 0), rect, container, id);
}

// ---- status bar -------------------------------------------------------------------------------
BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, style | WS_CHILD, CRect(0, 0, 100, kHeight), parent, id)) return FALSE;
    Impl().background = GetSysColor(COLOR_BTNFACE);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane;
        pane.id = ids[i];
        pane.style = i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL;
        if (ids[i] != ID_SEPARATOR) LoadStringFrom(GetResourceModule(), ids[i], pane.text);
        m_panes.push_back(pane);
    }
    Invalidate();
    return TRUE;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<size_t>(index)].id = id;
    m_panes[static_cast<size_t>(index)].style = style;
    m_panes[static_cast<size_t>(index)].width = width;
    Invalidate();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount()) return;
    id = m_panes[static_cast<size_t>(index)].id;
    style = m_panes[static_cast<size_t>(index)].style;
    width = m_panes[static_cast<size_t>(index)].width;
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    m_panes[static_cast<size_t>(index)].text = text ? text : "";
    CRect r;
    GetItemRect(index, &r);
    InvalidateRect(&r);
    if (update) UpdateWindow();
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_panes[static_cast<size_t>(i)].id == id) return i;
    }
    return -1;
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const
{
    // Fixed panes from the right; the stretching pane takes what is left.
    constexpr int kGap = 2;
    CRect client;
    GetClientRect(&client);
    int right = client.right - kGap;
    std::vector<CRect> rects(m_panes.size());
    for (int i = GetCount() - 1; i >= 0; --i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        if (p.style & SBPS_STRETCH) continue;
        rects[static_cast<size_t>(i)] = CRect(right - p.width, client.top + kGap, right, client.bottom - kGap);
        right -= p.width + kGap;
    }
    int left = client.left + kGap;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        if (p.style & SBPS_STRETCH) {
            rects[static_cast<size_t>(i)] = CRect(left, client.top + kGap, std::max(left, right), client.bottom - kGap);
            break;
        }
    }
    if (rect) *rect = index >= 0 && index < GetCount() ? rects[static_cast<size_t>(index)] : CRect();
}

void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        const Pane& p = m_panes[static_cast<size_t>(i)];
        if (!(p.style & SBPS_NOBORDERS)) dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), RGB(255, 255, 255));
        r.DeflateRect(3, 0);
        if (!(p.style & SBPS_DISABLED))
            dc.DrawText(p.text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

void CStatusBar::OnSize(UINT, int, int) { Invalidate(); }

// ---- tool bar ---------------------------------------------------------------------------------
namespace {
constexpr int kToolButton = 24;
constexpr int kToolGap = 6;
}  // namespace

namespace {
// A checked command shows as a pushed-in button; a push button takes no check of its own.
void ShowCheckState(CButton& button, int check)
{
    auto* push = qobject_cast<QAbstractButton*>(static_cast<QWidget*>(button.GetWidget()));
    if (!push) return;
    const QSignalBlocker block(push);
    push->setCheckable(check != BST_UNCHECKED);
    push->setChecked(check != BST_UNCHECKED);
}
}  // namespace

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, style | WS_CHILD, CRect(0, 0, 100, kHeight), parent, id)) return FALSE;
    Impl().background = GetSysColor(COLOR_BTNFACE);
    // Buttons and the program's controls in the bar speak to the frame: clicks are its commands and
    // notifications keep their codes.
    MapMessage(WM_COMMAND, [this](WPARAM w, LPARAM l) {
        CWnd* frame = GetParent();
        return frame ? frame->SendMessage(WM_COMMAND, w, l) : 0;
    });
    return TRUE;
}

int CToolBar::NextX() const
{
    int x = 2;
    // Every child counts, the program's controls too: nothing placed later may cover them.
    for (QObject* child : static_cast<QWidget*>(GetWidget())->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow()) x = std::max(x, widget->geometry().right() + 2);
    }
    return x;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count, const std::vector<CString>& texts)
{
    int x = NextX();
    for (int i = 0; i < count; ++i) {
        if (ids[i] == ID_SEPARATOR) {
            x += kToolGap;
            continue;
        }
        const CString text = static_cast<size_t>(i) < texts.size() ? texts[static_cast<size_t>(i)] : CString();
        CDC measure;
        measure.CreateCompatibleDC(nullptr);
        const int width = std::max(kToolButton, static_cast<int>(measure.GetTextExtent(text).cx) + 10);
        auto button = std::make_unique<CButton>();
        button->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, 2, x + width, 2 + kToolButton), this, ids[i]);
        x += width + 1;
        m_items.push_back(std::move(button));
    }
    return TRUE;
}

void CToolBar::AddControl(CWnd& control, int width)
{
    const int x = NextX() + kToolGap;
    if (control.m_hWnd) {
        control.SetParent(this);
        control.MoveWindow(x, 2, width, kToolButton);
        control.ShowWindow(SW_SHOW);
    }
}

void CToolBar::AddLabel(LPCTSTR text, int width)
{
    const int x = NextX() + kToolGap;
    auto label = std::make_unique<CStatic>();
    label->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, 6, x + width, 6 + kToolButton - 4), this);
    m_items.push_back(std::move(label));
}

void CToolBar::UpdateCommandUI(CCmdTarget* target, BOOL disableIfNoHandler)
{
    for (const auto& item : m_items) {
        auto* button = dynamic_cast<CButton*>(item.get());
        if (!button || !button->m_hWnd) continue;
        CCmdUI ui;
        ui.m_nID = static_cast<UINT>(button->GetDlgCtrlID());
        ui.m_pOther = button;
        ui.DoUpdate(target, disableIfNoHandler);
        ShowCheckState(*button, ui.m_check);
    }
}

// ---- frames -----------------------------------------------------------------------------------
CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd()
{
    if (m_hWnd) DestroyWindow();
}

void* CFrameWnd::CreateWidget(DWORD style, DWORD exStyle, void* parentWidget)
{
    if (style & WS_CHILD) return CWnd::CreateWidget(style, exStyle, parentWidget);
    return CWnd::CreateWidget(style | WS_CAPTION, exStyle, parentWidget);
}

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT menuId)
{
    if (!CWnd::CreateEx(0, className, title, style, rect, parent, 0)) return FALSE;
    Impl().background = GetSysColor(COLOR_BTNFACE);
    if (menuId) {
        CMenu menu;
        if (menu.LoadMenu(menuId, GetResourceModule() ? GetResourceModule() : AfxGetResourceHandle())) SetMenu(&menu);
    }
    return TRUE;
}

void CFrameWnd::SetTitle(LPCTSTR title) { SetWindowText(title); }

BOOL CFrameWnd::SetMenu(CMenu* menu)
{
    QWidget* w = WidgetOf(this);
    if (!w) return FALSE;
    delete static_cast<QMenuBar*>(m_menuBar);
    m_menuBar = nullptr;
    m_menu.reset();
    if (!menu) {
        RecalcLayout();
        return TRUE;
    }
    m_menu = std::make_unique<CMenu>();
    m_menu->CreateMenu();
    for (const CMenu::Item& item : menu->Items()) {
        if (item.popup)
            m_menu->AppendMenu(item.flags | MF_POPUP, reinterpret_cast<UINT_PTR>(item.popup.get()), item.text);
        else
            m_menu->AppendMenu(item.flags, item.id, item.text);
    }
    auto* bar = new QMenuBar(w);
    m_menuBar = bar;
    const HWND hwnd = m_hWnd;
    for (int i = 0; i < m_menu->GetMenuItemCount(); ++i) {
        CMenu* sub = m_menu->GetSubMenu(i);
        CString text;
        m_menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        if (!sub) continue;
        QMenu* qmenu = bar->addMenu(ToQString(text));
        QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, sub, hwnd, i] {
            CWnd* frame = CWnd::FromHandle(hwnd);
            if (!frame) return;
            frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), static_cast<LPARAM>(i));
            FillQMenu(qmenu, *sub, frame);
        });
        QObject::connect(qmenu, &QMenu::triggered, qmenu, [hwnd](QAction* action) {
            if (action->data().isValid()) ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(action->data().toUInt(), 0), 0);
        });
    }
    bar->show();
    RecalcLayout();
    return TRUE;
}

CStatusBar* CFrameWnd::CreateStatusBar(const UINT* ids, int count)
{
    m_statusBar = std::make_unique<CStatusBar>();
    if (!m_statusBar->Create(this)) return nullptr;
    m_statusBar->SetIndicators(ids, count);
    RecalcLayout();
    return m_statusBar.get();
}

CToolBar* CFrameWnd::CreateToolBar(const UINT* ids, int count, const std::vector<CString>& texts)
{
    m_toolBar = std::make_unique<CToolBar>();
    if (!m_toolBar->Create(this)) return nullptr;
    m_toolBar->SetButtons(ids, count, texts);
    RecalcLayout();
    return m_toolBar.get();
}

void CFrameWnd::SetAccelerators(const ACCEL* table, int count) { m_accelerators.assign(table, table + count); }

CView* CFrameWnd::GetActiveView() const { return m_activeView; }

void CFrameWnd::SetActiveView(CView* view)
{
    CView* old = m_activeView;
    m_activeView = view;
    if (old && old != view) old->OnActivateView(FALSE, view, old);
    if (view && old != view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() const { return m_activeView ? m_activeView->GetDocument() : nullptr; }

void CFrameWnd::SetClient(CWnd* client)
{
    m_client = client;
    RecalcLayout();
}

int CFrameWnd::TopBarsHeight() const
{
    int top = 0;
    if (auto* bar = static_cast<QMenuBar*>(m_menuBar)) top += bar->sizeHint().height();
    if (m_toolBar && m_toolBar->m_hWnd && (m_toolBar->GetStyle() & WS_VISIBLE)) top += CToolBar::kHeight;
    return top;
}

void CFrameWnd::RecalcLayout()
{
    CRect client;
    GetClientRect(&client);
    int top = 0;
    if (auto* bar = static_cast<QMenuBar*>(m_menuBar)) {
        const int h = bar->sizeHint().height();
        bar->setGeometry(0, 0, client.Width(), h);
        top += h;
    }
    if (m_toolBar && m_toolBar->m_hWnd && (m_toolBar->GetStyle() & WS_VISIBLE)) {
        m_toolBar->MoveWindow(0, top, client.Width(), CToolBar::kHeight);
        top += CToolBar::kHeight;
    }
    int bottom = client.bottom;
    if (m_statusBar && m_statusBar->m_hWnd && m_statusBar->IsWindowVisible()) {
        bottom -= CStatusBar::kHeight;
        m_statusBar->MoveWindow(0, bottom, client.Width(), CStatusBar::kHeight);
    }
    CRect area(0, top, client.Width(), std::max(bottom, top));
    if (m_layoutHook) m_layoutHook(area);
    if (m_client && m_client->m_hWnd) m_client->MoveWindow(area);
}

void CFrameWnd::OnUpdateFrameUI()
{
    if (m_toolBar && m_toolBar->m_hWnd) m_toolBar->UpdateCommandUI(this, TRUE);
    if (m_statusBar && m_statusBar->m_hWnd) {
        for (int i = 0; i < m_statusBar->GetCount(); ++i) {
            UINT id = 0, style = 0;
            int width = 0;
            m_statusBar->GetPaneInfo(i, id, style, width);
            if (id == ID_SEPARATOR) continue;
            CCmdUI ui;
            ui.m_nID = id;
            ui.m_nIndex = static_cast<UINT>(i);
            if (ui.DoUpdate(this, FALSE) && ui.m_textSet) m_statusBar->SetPaneText(i, ui.m_text, FALSE);
        }
    }
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0, alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : m_accelerators) {
        if (a.key != msg->wParam || !(a.fVirt & FVIRTKEY)) continue;
        if (((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FALT) != 0) != alt)
            continue;
        // Accelerators of disabled commands do nothing, as a grayed menu item would not.
        CCmdUI ui;
        ui.m_nID = a.cmd;
        ui.DoUpdate(this, TRUE);
        if (ui.m_enabled) SendMessage(WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return TRUE;
    }
    return FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    // The active view (and through it the document) first, then the frame, then the application.
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(id, code, extra, info)) return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
    return g_app && g_app->OnCmdMsg(id, code, extra, info);
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

void CFrameWnd::OnClose()
{
    // The main frame closing ends the program once every document agreed.
    if (g_app && g_app->m_pMainWnd == this) {
        if (!g_app->SaveAllModified()) return;
        g_app->CloseAllDocuments(FALSE);
        DestroyWindow();
        QuitEventLoop(0);
        return;
    }
    if (CDocument* doc = GetActiveDocument(); doc && !doc->CanCloseFrame(this)) return;
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    delete static_cast<QMenuBar*>(m_menuBar);  // usually gone with the window already
    m_menuBar = nullptr;
    CWnd::OnDestroy();
}

// ---- multi-document frames --------------------------------------------------------------------
CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd()
{
    if (m_hWnd) DestroyWindow();
}

BOOL CMDIFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT menuId)
{
    if (!CFrameWnd::Create(className, title, style, rect, parent, menuId)) return FALSE;
    m_mdiClient = std::make_unique<CWnd>();
    m_mdiClient->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, AFX_IDW_PANE_FIRST);
    m_mdiClient->Impl().background = GetSysColor(COLOR_3DSHADOW);
    m_tabs = std::make_unique<CTabCtrl>();
    m_tabs->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, kTabsHeight), m_mdiClient.get(), kTabsId);
    m_mdiClient->MapNotify(TCN_SELCHANGING, kTabsId, [this](NMHDR*, LRESULT* result) {
        *result = m_canSwitchChildren && !m_canSwitchChildren() ? TRUE : FALSE;
    });
    m_mdiClient->MapNotify(TCN_SELCHANGE, kTabsId, [this](NMHDR*, LRESULT*) {
        const int index = m_tabs->GetCurSel();
        if (index >= 0 && index < static_cast<int>(m_children.size()))
            MDIActivate(m_children[static_cast<size_t>(index)]);
    });
    for (UINT code : {NM_RCLICK, NM_DBLCLK}) {
        m_mdiClient->MapNotify(code, kTabsId, [this](NMHDR* header, LRESULT*) {
            const auto* click = reinterpret_cast<const NMTABCLICK*>(header);
            if (click->item >= 0 && click->item < static_cast<int>(m_children.size()))
                OnTabClick(m_children[static_cast<size_t>(click->item)], click->message, CPoint(click->pt));
        });
    }
    SetClient(m_mdiClient.get());
    return TRUE;
}

void CMDIFrameWnd::OnTabClick(CMDIChildWnd*, UINT, CPoint) {}

void CMDIFrameWnd::RecalcLayout()
{
    CFrameWnd::RecalcLayout();
    if (!m_mdiClient || !m_mdiClient->m_hWnd) return;
    CRect area;
    m_mdiClient->GetClientRect(&area);
    m_tabs->MoveWindow(0, 0, area.Width(), kTabsHeight);
    for (CMDIChildWnd* child : m_children) {
        if (child->m_hWnd) child->MoveWindow(0, kTabsHeight, area.Width(), std::max(area.Height() - kTabsHeight, 0));
    }
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const { return m_active; }

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child)
{
    if (!child || std::find(m_children.begin(), m_children.end(), child) == m_children.end()) return;
    CMDIChildWnd* old = m_active;
    m_active = child;
    for (CMDIChildWnd* c : m_children) {
        if (c != child && c->m_hWnd) c->ShowWindow(SW_HIDE);
    }
    child->ShowWindow(SW_SHOW);
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    m_tabs->SetCurSel(static_cast<int>(it - m_children.begin()));
    if (old != child) {
        if (old && old->GetActiveView())
            old->GetActiveView()->OnActivateView(FALSE, child->GetActiveView(), old->GetActiveView());
        if (child->GetActiveView())
            child->GetActiveView()->OnActivateView(TRUE, child->GetActiveView(), old ? old->GetActiveView() : nullptr);
    }
}

CView* CMDIFrameWnd::GetActiveView() const { return m_active ? m_active->GetActiveView() : nullptr; }
CDocument* CMDIFrameWnd::GetActiveDocument() const { return m_active ? m_active->GetActiveDocument() : nullptr; }

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    // The active child frame routes through its view and document; then this frame, the application.
    if (m_active && m_active->OnCmdMsg(id, code, extra, info)) return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
    return g_app && g_app->OnCmdMsg(id, code, extra, info);
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child)
{
    m_children.push_back(child);
    CString title;
    child->GetWindowText(title);
    m_tabs->InsertItem(static_cast<int>(m_children.size()) - 1, title);
    RecalcLayout();
}

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    const int index = static_cast<int>(it - m_children.begin());
    m_children.erase(it);
    if (m_tabs && m_tabs->m_hWnd) m_tabs->DeleteItem(index);
    if (m_active == child) {
        m_active = nullptr;
        if (!m_children.empty())
            MDIActivate(m_children[static_cast<size_t>(std::min(index, static_cast<int>(m_children.size()) - 1))]);
    }
}

void CMDIFrameWnd::UpdateChildTab(CMDIChildWnd* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end() || !m_tabs || !m_tabs->m_hWnd) return;
    const int index = static_cast<int>(it - m_children.begin());
    CString title;
    child->GetWindowText(title);
    auto* bar = qobject_cast<QTabBar*>(WidgetOf(m_tabs.get()));
    if (bar) bar->setTabText(index, ToQString(title));
}

CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd()
{
    if (m_frame) m_frame->RemoveChild(this);
    if (m_hWnd) DestroyWindow();
}

BOOL CMDIChildWnd::CreateChild(LPCTSTR title, CMDIFrameWnd* frame)
{
    if (!frame || !frame->GetMDIClient()) return FALSE;
    m_frame = frame;
    if (!CWnd::Create(nullptr, title, WS_CHILD, CRect(0, kTabsHeight, 100, 100), frame->GetMDIClient(), 0))
        return FALSE;
    Impl().background = GetSysColor(COLOR_WINDOW);
    frame->AddChild(this);
    return TRUE;
}

void CMDIChildWnd::MDIActivate()
{
    if (m_frame) m_frame->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(id, code, extra, info)) return TRUE;
    return CWnd::OnCmdMsg(id, code, extra, info);
}

void CMDIChildWnd::OnUpdateFrameTitle()
{
    if (CDocument* doc = GetActiveDocument()) SetWindowText(doc->GetTitle());
    if (m_frame) m_frame->UpdateChildTab(this);
}

void CMDIChildWnd::OnClose()
{
    CDocument* doc = GetActiveDocument();
    if (doc && !doc->CanCloseFrame(this)) return;
    if (doc)
        doc->OnCloseDocument();
    else
        DestroyWindow();
}

void CMDIChildWnd::OnDestroy()
{
    if (m_frame) m_frame->RemoveChild(this);
    m_frame = nullptr;
    CFrameWnd::OnDestroy();
}

// ---- document templates -----------------------------------------------------------------------
CDocTemplate::CDocTemplate(LPCTSTR strings, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : m_makeDocument(std::move(document)),
      m_makeFrame(std::move(frame)),
      m_makeView(std::move(view))
{
    CString all = strings ? strings : "";
    int start = 0;
    for (CString& s : m_strings) {
        const int end = all.Find('\n', start);
        s = end < 0 ? all.Mid(start) : all.Mid(start, end - start);
        if (end < 0) {
            start = all.GetLength();
            continue;
        }
        start = end + 1;
    }
}

CDocTemplate::~CDocTemplate() { CloseAllDocuments(); }

CString CDocTemplate::GetDocName() const { return m_strings[1].IsEmpty() ? CString("Untitled") : m_strings[1]; }
CString CDocTemplate::GetDefaultExt() const { return m_strings[4].Left(1) == "." ? m_strings[4].Mid(1) : m_strings[4]; }

CString CDocTemplate::GetFilter() const
{
    if (m_strings[3].IsEmpty() || m_strings[4].IsEmpty()) return CString();
    return m_strings[3] + "|*." + GetDefaultExt() + "||";
}

CDocument* CDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible)
{
    CMDIFrameWnd* main = m_pMainFrame ? m_pMainFrame : dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    std::unique_ptr<CDocument> doc = m_makeDocument();
    if (!doc) return nullptr;
    doc->m_template = this;
    if (path) {
        if (!doc->OnOpenDocument(path)) return nullptr;
        doc->SetPathName(path);
    } else {
        if (!doc->OnNewDocument()) return nullptr;
        CString title;
        title.Format("%s%d", GetDocName().GetString(), ++m_untitled);
        doc->SetTitle(title);
    }
    Parts parts;
    if (main && m_makeFrame && m_makeView) {
        parts.frame = m_makeFrame();
        parts.view = m_makeView();
        if (!parts.frame->CreateChild(doc->GetTitle(), main)) return nullptr;
        CRect area;
        parts.frame->GetClientRect(&area);
        if (!parts.view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, area, parts.frame.get(), AFX_IDW_PANE_FIRST))
            return nullptr;
        doc->AddView(parts.view.get());
        parts.frame->SetClient(parts.view.get());
        parts.frame->SetActiveView(parts.view.get());
        parts.view->OnInitialUpdate();
        if (makeVisible) parts.frame->MDIActivate();
    }
    CDocument* raw = doc.get();
    m_documents.push_back(std::move(doc));
    m_parts.emplace_back(raw, std::move(parts));
    return raw;
}

void CDocTemplate::CloseDocument(CDocument* document)
{
    auto parts = std::find_if(m_parts.begin(), m_parts.end(), [&](const auto& p) { return p.first == document; });
    if (parts != m_parts.end()) {
        Parts taken = std::move(parts->second);
        m_parts.erase(parts);
        if (taken.view) document->RemoveView(taken.view.get());
        taken.view.reset();
        taken.frame.reset();
    }
    const auto it =
        std::find_if(m_documents.begin(), m_documents.end(), [&](const auto& d) { return d.get() == document; });
    if (it != m_documents.end()) {
        std::unique_ptr<CDocument> gone = std::move(*it);
        m_documents.erase(it);
        gone->DeleteContents();
    }
}

void CDocTemplate::CloseAllDocuments()
{
    while (!m_documents.empty())
        CloseDocument(m_documents.back().get());
}

void CFrameWnd::ShowControlBar(CWnd* bar, BOOL show)
{
    if (!bar || !bar->m_hWnd) return;
    bar->ModifyStyle(show ? 0 : WS_VISIBLE, show ? WS_VISIBLE : 0);
    bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCTSTR section) const
{
    if (m_toolBar && m_toolBar->m_hWnd)
        vyn::WriteProfileInt(section, "ToolBar", (m_toolBar->GetStyle() & WS_VISIBLE) ? 1 : 0);
    if (m_statusBar && m_statusBar->m_hWnd)
        vyn::WriteProfileInt(section, "StatusBar", (m_statusBar->GetStyle() & WS_VISIBLE) ? 1 : 0);
}

void CFrameWnd::LoadBarState(LPCTSTR section)
{
    if (m_toolBar && m_toolBar->m_hWnd) ShowControlBar(m_toolBar.get(), vyn::GetProfileInt(section, "ToolBar", 1) != 0);
    if (m_statusBar && m_statusBar->m_hWnd)
        ShowControlBar(m_statusBar.get(), vyn::GetProfileInt(section, "StatusBar", 1) != 0);
}

// ---- docking panes ----------------------------------------------------------------------------
namespace {
constexpr int kPaneCaption = 18;

// A pane: a caption strip over the program's window.
class PaneWnd : public CWnd {
public:
    CString title;
    HWND content = nullptr;  // by handle: the program's window may go before the pane
    void Arrange()
    {
        CRect r;
        GetClientRect(&r);
        if (CWnd* c = CWnd::FromHandle(content))
            c->MoveWindow(0, kPaneCaption, r.Width(), std::max(r.Height() - kPaneCaption, 0));
    }

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        const CRect caption(0, 0, r.Width(), kPaneCaption);
        dc.FillSolidRect(&caption, GetSysColor(COLOR_3DLIGHT));
        dc.SetBkMode(TRANSPARENT);
        CRect text = caption;
        text.DeflateRect(4, 0);
        dc.DrawText(title, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    void OnSize(UINT, int, int) override { Arrange(); }
};
}  // namespace

struct CDockingPaneManager::Pane {
    UINT id = 0;
    DockPosition position = DockPosition::Left;
    int size = 150;
    bool closed = false;
    bool floating = false;
    CRect floatRect;
    PaneWnd window;
};

CDockingPaneManager::CDockingPaneManager() = default;
CDockingPaneManager::~CDockingPaneManager()
{
    if (m_frame && m_frame->m_hWnd) m_frame->SetLayoutHook(nullptr);
    // The program's windows leave the panes before the panes' windows go.
    for (auto& p : m_panes) {
        if (CWnd* c = CWnd::FromHandle(p->window.content)) c->SetParent(nullptr);
    }
}

BOOL CDockingPaneManager::InstallDockingPanes(CFrameWnd* frame)
{
    if (!frame || !frame->m_hWnd) return FALSE;
    m_frame = frame;
    frame->SetLayoutHook([this](CRect& area) { Layout(area); });
    return TRUE;
}

CDockingPaneManager::Pane* CDockingPaneManager::Find(UINT id) const
{
    for (const auto& p : m_panes) {
        if (p->id == id) return p.get();
    }
    return nullptr;
}

CWnd* CDockingPaneManager::CreatePane(UINT id, LPCTSTR title, DockPosition position, int size)
{
    if (!m_frame || Find(id)) return nullptr;
    auto pane = std::make_unique<Pane>();
    pane->id = id;
    pane->position = position;
    pane->size = size;
    pane->window.title = title ? title : "";
    if (!pane->window.Create(nullptr, title, WS_CHILD | WS_VISIBLE, CRect(0, 0, size, size), m_frame, id))
        return nullptr;
    pane->window.Impl().background = GetSysColor(COLOR_BTNFACE);
    CWnd* raw = &pane->window;
    m_panes.push_back(std::move(pane));
    m_frame->RecalcLayout();
    return raw;
}

BOOL CDockingPaneManager::AttachWindow(UINT id, CWnd* content)
{
    Pane* p = Find(id);
    if (!p || !content || !content->m_hWnd) return FALSE;
    p->window.content = content->m_hWnd;
    content->SetParent(&p->window);
    content->ShowWindow(SW_SHOW);
    p->window.Arrange();
    return TRUE;
}

CWnd* CDockingPaneManager::GetPane(UINT id) const
{
    Pane* p = Find(id);
    return p ? &p->window : nullptr;
}

void CDockingPaneManager::Layout(CRect& area)
{
    for (const auto& p : m_panes) {
        if (p->closed || p->floating || !p->window.m_hWnd) continue;
        CRect r = area;
        switch (p->position) {
        case DockPosition::Left:
            r.right = std::min<LONG>(area.left + p->size, area.right);
            area.left = r.right;
            break;
        case DockPosition::Right:
            r.left = std::max<LONG>(area.right - p->size, area.left);
            area.right = r.left;
            break;
        case DockPosition::Top:
            r.bottom = std::min<LONG>(area.top + p->size, area.bottom);
            area.top = r.bottom;
            break;
        case DockPosition::Bottom:
            r.top = std::max<LONG>(area.bottom - p->size, area.top);
            area.bottom = r.top;
            break;
        }
        p->window.MoveWindow(r);
    }
}

void CDockingPaneManager::ShowPane(UINT id)
{
    if (Pane* p = Find(id)) {
        p->closed = false;
        p->window.ShowWindow(SW_SHOW);
        if (m_frame) m_frame->RecalcLayout();
    }
}

void CDockingPaneManager::ClosePane(UINT id)
{
    if (Pane* p = Find(id)) {
        p->closed = true;
        p->window.ShowWindow(SW_HIDE);
        if (m_frame) m_frame->RecalcLayout();
    }
}

void CDockingPaneManager::TogglePane(UINT id)
{
    if (IsPaneClosed(id))
        ShowPane(id);
    else
        ClosePane(id);
}

void CDockingPaneManager::FloatPane(UINT id, const CRect& screenRect)
{
    Pane* p = Find(id);
    if (!p) return;
    p->floating = true;
    p->floatRect = screenRect;
    p->window.SetParent(nullptr);
    p->window.MoveWindow(screenRect);
    if (!p->closed) p->window.ShowWindow(SW_SHOW);
    if (m_frame) m_frame->RecalcLayout();
}

void CDockingPaneManager::DockPane(UINT id, DockPosition position)
{
    Pane* p = Find(id);
    if (!p || !m_frame) return;
    p->position = position;
    if (p->floating) {
        p->floating = false;
        p->window.SetParent(m_frame);
    }
    if (!p->closed) p->window.ShowWindow(SW_SHOW);
    m_frame->RecalcLayout();
}

BOOL CDockingPaneManager::IsPaneClosed(UINT id) const
{
    Pane* p = Find(id);
    return !p || p->closed;
}

BOOL CDockingPaneManager::IsPaneFloating(UINT id) const
{
    Pane* p = Find(id);
    return p && p->floating;
}

void CDockingPaneManager::SaveState(LPCTSTR section) const
{
    for (const auto& p : m_panes) {
        CString key;
        key.Format("Pane%u", p->id);
        CString value;
        value.Format("%d,%d,%d,%d,%d,%d,%d,%d", static_cast<int>(p->position), p->size, p->closed ? 1 : 0,
                     p->floating ? 1 : 0, p->floatRect.left, p->floatRect.top, p->floatRect.right, p->floatRect.bottom);
        vyn::WriteProfileString(section, key, value);
    }
}

void CDockingPaneManager::LoadState(LPCTSTR section)
{
    constexpr int kFields = 8;
    constexpr int kMaxPosition = static_cast<int>(DockPosition::Bottom);
    for (const auto& p : m_panes) {
        CString key;
        key.Format("Pane%u", p->id);
        const CString value = vyn::GetProfileString(section, key, "");
        int position = 0, size = 0, closed = 0, floating = 0;
        long l = 0, t = 0, r = 0, b = 0;
        // A damaged entry leaves the pane as the program made it.
        if (std::sscanf(value, "%d,%d,%d,%d,%ld,%ld,%ld,%ld", &position, &size, &closed, &floating, &l, &t, &r, &b) !=
            kFields)
            continue;
        if (position < 0 || position > kMaxPosition || size <= 0) continue;
        p->size = size;
        const CRect floatRect(static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(b));
        if (floating && !floatRect.IsRectEmpty())
            FloatPane(p->id, floatRect);
        else
            DockPane(p->id, static_cast<DockPosition>(position));
        if (closed)
            ClosePane(p->id);
        else
            ShowPane(p->id);
    }
}
