// Frames over the toolkit's main window: menu bar, accelerators, routing, dropped files, and the
// multi-document main frame whose children are tabs of its client area.
#include "platform/ui/Frame.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <QUrl>

#include <algorithm>
#include <chrono>

#include "platform/core/Profile.h"
#include "platform/ui/ControlBar.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/internal/FrameImpl.h"
#include "platform/ui/internal/MenuImpl.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
namespace {

constexpr int kDefaultFrameWidth = 800;
constexpr int kDefaultFrameHeight = 600;

struct DroppedFiles {
    std::vector<CString> files;
};

// Update-UI of bars runs when the event loop is about to wait (it is idle), at most this often,
// so that a handler that causes a repaint does not keep the loop busy.
constexpr auto kIdleUpdateInterval = std::chrono::milliseconds(100);

void RunIdleUpdate()
{
    static bool running = false;
    static bool pending = false;
    static auto last = std::chrono::steady_clock::time_point();
    if (running) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kIdleUpdateInterval) {
        if (!pending) {
            pending = true;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kIdleUpdateInterval - (now - last));
            QTimer::singleShot(static_cast<int>(wait.count()) + 1, qApp, [] {
                pending = false;
                RunIdleUpdate();
            });
        }
        return;
    }
    running = true;
    last = now;
    RunIdleHandlers();
    running = false;
}

void EnsureIdleUpdates()
{
    static bool installed = false;
    if (installed || !QAbstractEventDispatcher::instance()) return;
    installed = true;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp, &RunIdleUpdate);
}

}  // namespace

FrameWidget::FrameWidget(CWnd*, QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    // Docked bars nest and tab as the command-bar kit's do.
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
}

void FrameWidget::closeEvent(QCloseEvent* event)
{
    // The frame decides (it may refuse while a document must stay open).
    event->ignore();
    if (CWnd* wnd = WndFromWidget(this)) wnd->SendMessage(WM_CLOSE);
}

void FrameWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptFiles && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void FrameWidget::dropEvent(QDropEvent* event)
{
    std::vector<CString> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(FromQString(url.toLocalFile()));
    if (files.empty() || !acceptFiles) return;
    event->acceptProposedAction();
    if (CWnd* wnd = WndFromWidget(this)) DropFiles(wnd->m_hWnd, files);
}

void DropFiles(HWND hwnd, const std::vector<CString>& files)
{
    DroppedFiles dropped{files};
    ::SendMessage(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(&dropped), 0);
}

CCmdTarget* CommandTargetFor(CWnd* wnd)
{
    for (CWnd* w = wnd; w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w)) return frame;
    if (auto* target = dynamic_cast<CCmdTarget*>(wnd)) return target;
    return AfxGetApp();
}

QMdiArea* MdiAreaOf(CFrameWnd* frame)
{
    auto* window = frame ? static_cast<QMainWindow*>(frame->GetMainWindowWidget()) : nullptr;
    return window ? qobject_cast<QMdiArea*>(window->centralWidget()) : nullptr;
}

}  // namespace vyn::ui

using namespace vyn::ui;

UINT DragQueryFile(HDROP drop, UINT index, LPTSTR buffer, UINT size)
{
    auto* dropped = reinterpret_cast<DroppedFiles*>(drop);
    if (!dropped) return 0;
    constexpr UINT kCountQuery = 0xFFFFFFFF;
    if (index == kCountQuery) return static_cast<UINT>(dropped->files.size());
    if (index >= dropped->files.size()) return 0;
    const CString& name = dropped->files[index];
    const UINT length = static_cast<UINT>(name.GetLength());
    if (!buffer || size == 0) return length;
    const UINT copied = std::min(length, size - 1);
    std::copy_n(name.GetString(), copied, buffer);
    buffer[copied] = '\0';
    return copied;
}

void DragFinish(HDROP) {}  // the files belong to the drop, which ends after the message

// ---- CFrameWnd --------------------------------------------------------------------------------
CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    RemoveIdleHandler(this);
}

void* CFrameWnd::CreateWidget(DWORD style, DWORD, void* parentWidget)
{
    const bool child = (style & WS_CHILD) != 0;
    return new FrameWidget(this, static_cast<QWidget*>(parentWidget), child ? Qt::Widget : Qt::Window);
}

void* CFrameWnd::GetMainWindowWidget() const { return qobject_cast<QMainWindow*>(WidgetOf(this)); }

BOOL CFrameWnd::LoadFrameFrom(HINSTANCE module, UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_resourceId = resourceId;
    m_frameStyle = style;
    CString strings;
    if (vyn::ui::LoadStringFrom(module, resourceId, strings)) {
        const int end = strings.Find('\n');
        m_title = end >= 0 ? strings.Left(end) : strings;
    }
    m_menu.DestroyMenu();
    m_menu.LoadMenuFrom(module, resourceId);  // a frame without a menu resource has no menu bar
    m_hAccelTable = LoadAccelerators(module, resourceId);
    SetResourceModule(module);
    m_pendingContext = context;
    const DWORD windowStyle = style & ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    const BOOL made = CreateEx(0, nullptr, m_title, windowStyle, CRect(0, 0, kDefaultFrameWidth, kDefaultFrameHeight),
                               parent, 0);
    m_pendingContext = nullptr;
    return made;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (OnCreateClient(cs, m_pendingContext) == FALSE) return -1;
    RebuildMenuBar();
    EnsureIdleUpdates();
    const HWND self = m_hWnd;
    AddIdleHandler(this, [self] {
        if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(self))) frame->OnIdleUpdateCmdUI();
    });
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context)
{
    if (context && context->m_pNewViewClass) return CreateView(context) != nullptr;
    return TRUE;
}

CView* CFrameWnd::CreateView(CCreateContext* context, UINT id)
{
    if (!context || !context->m_pNewViewClass) return nullptr;
    CView* view = context->m_pNewViewClass();
    if (!view) return nullptr;
    if (context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(view);
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id)) {
        // The view's window was never made: it cannot delete itself.
        if (view->m_pDocument) view->m_pDocument->RemoveView(view);
        delete view;
        return nullptr;
    }
    if (auto* window = static_cast<QMainWindow*>(GetMainWindowWidget())) window->setCentralWidget(WidgetOf(view));
    return view;
}

void CFrameWnd::OnDestroy()
{
    RemoveIdleHandler(this);
    if (m_activeView) m_activeView = nullptr;
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy()
{
    // Frames are made with new by templates and the program; the window's end is the object's.
    delete this;
}

CFrameWnd* CFrameWnd::GetParentFrame() const
{
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w)) return frame;
    return nullptr;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* previous = m_activeView;
    if (previous == view) return;
    m_activeView = view;
    if (!notify) return;
    if (previous) previous->OnActivateView(FALSE, view, previous);
    if (view) view->OnActivateView(TRUE, view, previous);
}

CDocument* CFrameWnd::GetActiveDocument() { return m_activeView ? m_activeView->GetDocument() : nullptr; }

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible)
{
    std::vector<CView*> mine;
    if (document) {
        for (CView* view : document->GetViews())
            if (view->GetParentFrame() == this) mine.push_back(view);
    }
    if (!m_activeView && !mine.empty()) SetActiveView(mine.front(), FALSE);
    for (CView* view : mine) view->OnInitialUpdate();
    if (makeVisible) {
        ActivateFrame();
        if (m_activeView) m_activeView->OnActivateView(TRUE, m_activeView, nullptr);
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int showCommand)
{
    ShowWindow(showCommand == -1 ? SW_SHOW : showCommand);
    BringWindowToTop();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CString title = m_title;
    CDocument* document = GetActiveDocument();
    if (addToTitle && (m_frameStyle & FWS_ADDTOTITLE) && document) {
        if (m_frameStyle & FWS_PREFIXTITLE) title = document->GetTitle() + " - " + m_title;
        else title = m_title + " - " + document->GetTitle();
    }
    SetWindowText(title);
}

void CFrameWnd::SetTitle(LPCTSTR title)
{
    m_title = title ? CString(title) : CString();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (QWidget* w = WidgetOf(this)) w->updateGeometry();
}

BOOL CFrameWnd::SetMenu(HMENU menu)
{
    if (menu && !IsMenu(menu)) return FALSE;
    m_menu.DestroyMenu();
    if (menu) m_menu.Attach(menu);
    RebuildMenuBar();
    return TRUE;
}

void CFrameWnd::DrawMenuBar() { RebuildMenuBar(); }

void CFrameWnd::RebuildMenuBar()
{
    auto* window = static_cast<QMainWindow*>(GetMainWindowWidget());
    if (!window || (GetStyle() & WS_CHILD)) return;
    MenuNode* node = NodeOf(m_menu.m_hMenu);
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(this)) {
        // The active document's menu replaces the main frame's while it is open.
        if (CMDIChildWnd* child = mdi->MDIGetActive(); child && child->GetMenu())
            node = NodeOf(child->GetMenu()->m_hMenu);
    }
    if (!node) {
        window->menuBar()->clear();
        return;
    }
    const HWND self = m_hWnd;
    FillQMenuBar(
        window->menuBar(), node,
        [self](CMenu& popup) { ::SendMessage(self, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), 0); },
        [self](UINT id) { ::SendMessage(self, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
}

BOOL CFrameWnd::LoadAccelTable(UINT resourceId)
{
    m_hAccelTable = LoadAccelerators(GetResourceModule(), resourceId);
    return m_hAccelTable != nullptr;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (CWnd::PreTranslateMessage(msg)) return TRUE;
    return m_hAccelTable && ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg);
}

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_INITMENUPOPUP:
        if (CMenu* popup = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)))
            OnInitMenuPopup(popup, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
        *result = 0;
        return TRUE;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        *result = 0;
        return TRUE;
    default:
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL systemMenu)
{
    if (systemMenu || !popup) return;
    const int count = popup->GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        const UINT id = popup->GetMenuItemID(i);
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        CCmdUI state;
        state.m_pMenu = popup;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = static_cast<UINT>(count);
        state.m_nID = id;
        state.DoUpdate(this, m_bAutoMenuEnable);
    }
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    // Menus and accelerators (no control) and button clicks are commands; other codes are
    // notifications of the frame's own controls.
    const bool isCommand = lParam == 0 || code == 0;
    if (!isCommand) return CWnd::OnCommand(wParam, lParam);
    // A command whose item is disabled now (an accelerator of a grayed item) is not run.
    CCmdUIState state;
    state.m_nID = id;
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    if (!state.enabled) return TRUE;
    if (OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (m_activeView && m_activeView->OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    return RouteToSelfAndApp(id, code, extra, handlerInfo);
}

BOOL CFrameWnd::RouteToSelfAndApp(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (DispatchOwnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    if (CFrameWnd* parent = GetParentFrame()) return parent->RouteToSelfAndApp(id, code, extra, handlerInfo);
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, extra, handlerInfo);
}

void CFrameWnd::OnClose()
{
    CDocument* document = GetActiveDocument();
    if (document && !document->CanCloseFrame(this)) return;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(FALSE);
        app->m_pMainWnd = nullptr;
        DestroyWindow();
        QuitEventLoop(0);
        return;
    }
    if (document) {
        // The document's last frame closes the document (which destroys the frame).
        bool otherFrame = false;
        for (CView* view : document->GetViews())
            if (view->GetParentFrame() != this) otherFrame = true;
        if (!otherFrame) {
            document->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::DragAcceptFiles(BOOL accept)
{
    if (auto* window = dynamic_cast<FrameWidget*>(WidgetOf(this))) {
        window->acceptFiles = accept != FALSE;
        window->setAcceptDrops(accept != FALSE);
    }
}

void CFrameWnd::OnDropFiles(HDROP drop)
{
    constexpr UINT kCountQuery = 0xFFFFFFFF;
    const UINT count = DragQueryFile(drop, kCountQuery, nullptr, 0);
    CWinApp* app = AfxGetApp();
    for (UINT i = 0; i < count && app; ++i) {
        std::vector<char> name(DragQueryFile(drop, i, nullptr, 0) + 1);
        DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size()));
        app->OpenDocumentFile(name.data());
    }
    DragFinish(drop);
}

void CFrameWnd::SetMessageText(LPCTSTR text)
{
    for (CControlBar* bar : m_bars)
        if (auto* status = dynamic_cast<CStatusBar*>(bar)) status->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT stringId)
{
    CString text;
    vyn::ui::LoadStringFrom(GetResourceModule(), stringId, text);
    SetMessageText(text);
}

void CFrameWnd::AddControlBar(CControlBar* bar)
{
    if (std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) m_bars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar)
{
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
}

namespace {
constexpr char kBarStateEntry[] = "Layout";
// The layout's format: bumped when bars change so that an old layout is not applied.
constexpr int kBarStateVersion = 1;
}  // namespace

BOOL CFrameWnd::SaveBarState(LPCTSTR profileName) const
{
    auto* window = static_cast<QMainWindow*>(GetMainWindowWidget());
    if (!window || !profileName) return FALSE;
    const QByteArray state = window->saveState(kBarStateVersion).toBase64();
    return vyn::WriteProfileString(profileName, kBarStateEntry, state.constData());
}

BOOL CFrameWnd::LoadBarState(LPCTSTR profileName)
{
    auto* window = static_cast<QMainWindow*>(GetMainWindowWidget());
    if (!window || !profileName) return FALSE;
    const CString text = vyn::GetProfileString(profileName, kBarStateEntry, "");
    if (text.IsEmpty()) return FALSE;
    // The toolkit checks the saved form itself and refuses what it cannot read.
    return window->restoreState(QByteArray::fromBase64(QByteArray(text.GetString())), kBarStateVersion);
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    const std::vector<CControlBar*> bars = m_bars;  // an update may add or remove a bar
    for (CControlBar* bar : bars) bar->OnUpdateCmdUI(this, m_bAutoMenuEnable);
}

// ---- CMDIFrameWnd -----------------------------------------------------------------------------
CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd() = default;

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*)
{
    auto* window = static_cast<QMainWindow*>(GetMainWindowWidget());
    if (!window) return FALSE;
    auto* area = new QMdiArea(window);
    area->setViewMode(QMdiArea::TabbedView);
    area->setTabsClosable(true);
    area->setTabsMovable(true);
    area->setDocumentMode(true);
    window->setCentralWidget(area);
    const HWND self = m_hWnd;
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [self](QMdiSubWindow* sub) {
        auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandle(self));
        if (!frame || !sub) return;
        if (auto* child = dynamic_cast<CMDIChildWnd*>(WndFromWidget(sub->widget()))) frame->ChildActivated(child);
    });
    return TRUE;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // The active child routes through its view, document, itself, then this frame and the app.
    if (CMDIChildWnd* child = MDIGetActive()) return child->OnCmdMsg(id, code, extra, handlerInfo);
    return CFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(m_activeChild));
    if (maximized) *maximized = child != nullptr;  // tabbed children always fill the client area
    return child;
}

void CMDIFrameWnd::MDIActivate(CWnd* child)
{
    auto* frame = dynamic_cast<CMDIChildWnd*>(child);
    if (!frame) return;
    if (QMdiArea* area = MdiAreaOf(this)) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(WidgetOf(frame)->parentWidget())) area->setActiveSubWindow(sub);
    }
    ChildActivated(frame);
}

void CMDIFrameWnd::MDINext()
{
    if (m_children.size() < 2) return;
    auto it = std::find(m_children.begin(), m_children.end(), m_activeChild);
    const size_t next = it == m_children.end() ? 0 : (static_cast<size_t>(it - m_children.begin()) + 1) % m_children.size();
    MDIActivate(CWnd::FromHandle(m_children[next]));
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const
{
    std::vector<CMDIChildWnd*> frames;
    for (HWND hwnd : m_children)
        if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(hwnd))) frames.push_back(child);
    return frames;
}

namespace {
// The tabs of live child frames (a closed frame's container goes a moment later).
QList<QMdiSubWindow*> LiveTabs(QMdiArea* area)
{
    QList<QMdiSubWindow*> tabs;
    if (!area) return tabs;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        if (sub->widget() && WndFromWidget(sub->widget())) tabs.push_back(sub);
    return tabs;
}
}  // namespace

int CMDIFrameWnd::GetTabCount() const
{
    return static_cast<int>(LiveTabs(MdiAreaOf(const_cast<CMDIFrameWnd*>(this))).size());
}

CString CMDIFrameWnd::GetTabText(int index) const
{
    const QList<QMdiSubWindow*> subs = LiveTabs(MdiAreaOf(const_cast<CMDIFrameWnd*>(this)));
    if (index < 0 || index >= subs.size()) return CString();
    return FromQString(subs[index]->windowTitle());
}

void CMDIFrameWnd::ChildActivated(CMDIChildWnd* child)
{
    const HWND previous = m_activeChild;
    if (previous == child->m_hWnd) return;
    m_activeChild = child->m_hWnd;
    if (auto* old = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(previous)); old && old->GetActiveView())
        old->GetActiveView()->OnActivateView(FALSE, child->GetActiveView(), old->GetActiveView());
    if (CView* view = child->GetActiveView()) view->OnActivateView(TRUE, view, nullptr);
    RebuildMenuBar();
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::ChildGone(CMDIChildWnd* child)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child->m_hWnd), m_children.end());
    if (m_activeChild != child->m_hWnd) return;
    m_activeChild = nullptr;
    if (!m_children.empty()) {
        MDIActivate(CWnd::FromHandle(m_children.back()));
    } else {
        RebuildMenuBar();
        OnUpdateFrameTitle(TRUE);
    }
}

// ---- CMDIChildWnd -----------------------------------------------------------------------------
CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd() = default;

BOOL CMDIChildWnd::LoadFrameFrom(HINSTANCE module, UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    auto* mdi = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    if (!mdi || !MdiAreaOf(mdi)) return FALSE;
    m_mdiFrame = mdi->m_hWnd;
    if (!CFrameWnd::LoadFrameFrom(module, resourceId, (style | WS_CHILD) & ~WS_VISIBLE, mdi, context)) return FALSE;
    mdi->m_children.push_back(m_hWnd);
    return TRUE;
}

void* CMDIChildWnd::CreateWidget(DWORD, DWORD, void* parentWidget)
{
    auto* widget = new FrameWidget(this, static_cast<QWidget*>(parentWidget), Qt::Widget);
    auto* mdi = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandle(m_mdiFrame));
    if (QMdiArea* area = MdiAreaOf(mdi)) {
        QMdiSubWindow* sub = area->addSubWindow(widget);
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->hide();
    }
    return widget;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const { return dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandle(m_mdiFrame)); }

void CMDIChildWnd::MDIActivate()
{
    if (CMDIFrameWnd* mdi = GetMDIFrame()) mdi->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }

void CMDIChildWnd::ActivateFrame(int showCommand)
{
    QWidget* widget = WidgetOf(this);
    if (!widget) return;
    widget->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) {
        if (showCommand == SW_HIDE) sub->hide();
        else sub->showMaximized();
    }
    MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    // A child's title (its tab) is its document's title.
    CDocument* document = GetActiveDocument();
    const CString title = (addToTitle && document) ? document->GetTitle() : m_title;
    SetWindowText(title);
    if (QWidget* widget = WidgetOf(this))
        if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) sub->setWindowTitle(ToQString(title));
    if (CMDIFrameWnd* mdi = GetMDIFrame()) mdi->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnDestroy()
{
    if (CMDIFrameWnd* mdi = GetMDIFrame()) mdi->ChildGone(this);
    if (QWidget* widget = WidgetOf(this)) {
        // The tab's container goes with the frame.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) sub->deleteLater();
    }
    CFrameWnd::OnDestroy();
}
