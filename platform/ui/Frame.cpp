// Frame windows: menu, bars, client layout, command routing to the view and the application.
#include "platform/ui/Frame.h"

#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/FrameStrings.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/BarStyle.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/FrameHelpers.h"

using namespace vyn::ui;

namespace vyn::ui {
void FillQMenu(QMenu* target, CMenu& menu, CWnd* owner);
}

namespace {

// What a popup of the menu bar knows between its openings.
struct PopupState {
    bool expandNext = false;           // its expand entry was clicked: it opens again in full
    unsigned openings = 0;             // so a late timer leaves a newer opening alone
    std::unique_ptr<CMenu> shortened;  // what it shows while shortened
};

// An open menu never grows by itself: the commands that come back push the others down, under a
// pointer that may be on its way to one of them (from the bar's title as well), and the click meant
// for a recent file lands on the print preview that took its place. A shortened menu left open for
// a moment opens in full the next time instead, unless a command was chosen from it.
void WholeNextTimeAfterRest(QMenu* qmenu, const std::shared_ptr<PopupState>& state, unsigned opening)
{
    QTimer::singleShot(CMenuUsage::kFullMenuDelayMs, qmenu, [=] {
        if (state->openings == opening && qmenu->isVisible()) state->expandNext = true;
    });
}

// The popup at `position` of the menu bar: updated as it opens and filled shortened, unless the
// frame's menus show in full. A click on its last entry shows it whole; a moment's rest shows it
// whole the next time it opens. A command chosen from it counts as used.
void ConnectMenuBarPopup(QMenuBar* bar, QMenu* qmenu, CMenu* full, HWND hwnd, int position)
{
    auto state = std::make_shared<PopupState>();
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [=] {
        auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd));
        if (!frame) return;
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(full), static_cast<LPARAM>(position));
        const unsigned opening = ++state->openings;
        const CMenuUsage& usage = frame->MenuUsage();
        const bool expand = std::exchange(state->expandNext, false);
        state->shortened = usage.alwaysShowFullMenus || expand ? nullptr : usage.Shorten(*full);
        if (!state->shortened) {
            FillQMenu(qmenu, *full, frame);
            return;
        }
        FillQMenu(qmenu, *state->shortened, frame);
        auto expandInPlace = [=] {
            if (state->openings == opening && qmenu->isVisible()) FillQMenu(qmenu, *full, CWnd::FromHandle(hwnd));
        };
        // The row says what it does: an arrow alone reads as a broken item.
        const CString moreText = vyn::ui::FrameText(AFX_IDS_SHOW_FULL_MENU, "Show all commands");
        QAction* more = qmenu->addAction(qmenu->style()->standardIcon(QStyle::SP_ArrowDown), ToQString(moreText));
        // Only a click on it (not the pointer passing over it) expands the menu: the click closes
        // it, and it opens again in full.
        QObject::connect(more, &QAction::triggered, bar, [=] {
            QTimer::singleShot(0, bar, [=] {
                if (qmenu->isVisible()) return expandInPlace();
                state->expandNext = true;
                bar->setActiveAction(qmenu->menuAction());
            });
        });
        if (usage.showFullMenusAfterDelay) WholeNextTimeAfterRest(qmenu, state, opening);
    });
    QObject::connect(qmenu, &QMenu::triggered, qmenu, [hwnd, state](QAction* action) {
        if (!action->data().isValid()) return;
        state->expandNext = false;  // the user found what was sought: shortened again next time
        const UINT id = action->data().toUInt();
        if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd))) frame->MenuUsage().NoteUsed(id);
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
}

// Takes every popup off the bar. Each is deleted once the event in hand has returned: the command
// chosen from one of them may be what rebuilds the menu, and that popup is still handling the click.
void RetirePopups(QMenuBar* bar)
{
    for (QAction* title : bar->actions()) {
        QMenu* popup = title->menu();
        bar->removeAction(title);
        if (!popup) continue;
        popup->hide();
        popup->deleteLater();
    }
}

}  // namespace

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd()
{
    if (m_hWnd) DestroyWindow();
}

QWidget* CFrameWnd::CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget)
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
    auto* bar = static_cast<QMenuBar*>(m_menuBar);
    if (bar) RetirePopups(bar);
    m_menu.reset();
    if (!menu) {
        if (bar) {
            bar->hide();
            bar->deleteLater();
        }
        m_menuBar = nullptr;
        RemoveThemeListener(this);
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
    if (!bar) bar = new QMenuBar(w);
    m_menuBar = bar;
    const HWND hwnd = m_hWnd;
    for (int i = 0; i < m_menu->GetMenuItemCount(); ++i) {
        CMenu* sub = m_menu->GetSubMenu(i);
        CString text;
        m_menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        if (!sub) continue;
        ConnectMenuBarPopup(bar, bar->addMenu(ToQString(text)), sub, hwnd, i);
    }
    SetStyleSheetIfChanged(bar, MenuBarStyleSheet());
    AddThemeListener(this, [bar = QPointer<QMenuBar>(bar)] {
        if (bar) SetStyleSheetIfChanged(bar, MenuBarStyleSheet());
    });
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

void CFrameWnd::SetAccelerators(const ACCEL* table, int count) { m_accelerators.assign(table, table + count); }

CView* CFrameWnd::GetActiveView() const { return m_activeView; }

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* old = m_activeView;
    m_activeView = view;
    if (!notify) return;
    if (old && old != view) old->OnActivateView(FALSE, view, old);
    if (view && old != view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() const { return m_activeView ? m_activeView->GetDocument() : nullptr; }

void CFrameWnd::SetClient(CWnd* client)
{
    m_client = client;
    RecalcLayout();
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    if (IsKeyKeptFromAccelerators(*msg)) return FALSE;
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

BOOL CFrameWnd::KeepsKeyFromAccelerators(const MSG&) const { return FALSE; }

bool CFrameWnd::IsKeyKeptFromAccelerators(const MSG& msg) const
{
    for (const CWnd* w = CWnd::FromHandle(msg.hwnd); w; w = w->GetParent()) {
        if (const auto* frame = dynamic_cast<const CFrameWnd*>(w); frame && frame->KeepsKeyFromAccelerators(msg))
            return true;
        if (w == this) break;
    }
    return false;
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    // The active view (and through it the document) first, then the frame, then the application.
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(id, code, extra, info)) return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
    return AfxGetApp() && AfxGetApp()->OnCmdMsg(id, code, extra, info);
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

void CFrameWnd::OnClose()
{
    // The main frame closing ends the program once every document agreed.
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) {
        if (!AfxGetApp()->SaveAllModified()) return;
        AfxGetApp()->CloseAllDocuments(FALSE);
        DestroyWindow();
        QuitEventLoop(0);
        return;
    }
    if (CDocument* doc = GetActiveDocument(); doc && !doc->CanCloseFrame(this)) return;
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    RemoveThemeListener(this);
    // The bar is a child of the window and goes with it: at once, or after the event in hand when
    // a command chosen from the bar is closing the window now.
    m_menuBar = nullptr;
    CWnd::OnDestroy();
}
