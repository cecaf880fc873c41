// Toolbars over the toolkit's tool bars and docking panes over its dock widgets.
#include "platform/ui/CommandBars.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include <map>
#include <mutex>

#include "platform/ui/CommandRouting.h"
#include "platform/ui/Frame.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace vyn::ui {
namespace {
// Guards the map returned by ToolBars(); RegisterToolBar and FindToolBar hold it for their whole
// access.
std::mutex g_toolBarLock;
// The key pairs the module with the id, so two modules can use the same toolbar id. The map is
// made on first use, which lets registration run during static initialisation.
std::map<std::pair<HINSTANCE, UINT>, std::vector<UINT>>& ToolBars()
{
    static std::map<std::pair<HINSTANCE, UINT>, std::vector<UINT>> bars;
    return bars;
}
}  // namespace

// Registering the same module and id again replaces the earlier list.
void RegisterToolBar(HINSTANCE module, UINT id, std::vector<UINT> buttons)
{
    std::lock_guard guard(g_toolBarLock);
    ToolBars()[{module, id}] = std::move(buttons);
}

// The list is copied out under the lock, so the caller's copy is unaffected by later
// registrations. If nothing is registered, buttons is left as it was.
bool FindToolBar(HINSTANCE module, UINT id, std::vector<UINT>& buttons)
{
    std::lock_guard guard(g_toolBarLock);
    auto it = ToolBars().find({module, id});
    if (it == ToolBars().end()) return false;
    buttons = it->second;
    return true;
}
}  // namespace vyn::ui

// The actions run parallel to m_items: action i shows item i. An entry is null when the item has
// no action or Qt has destroyed it, so it is tested before use.
struct CToolBar::Widgets {
    std::vector<QPointer<QAction>> actions;  // one per item
};

// A toolbar item's update: the state is kept in the item and shown by its action or window.
class ToolItemCmdUI : public CCmdUI {
public:
    ToolItemCmdUI(CToolBar* bar, int index) : m_bar(bar) { m_nIndex = static_cast<UINT>(index); }
    void Enable(BOOL on) override
    {
        // Records that a handler has set the state; in MFC's scheme this is what keeps DoUpdate
        // from graying the item for want of a handler.
        m_bEnableChanged = TRUE;
        m_bar->m_items[m_nIndex].enabled = on;
        m_bar->ShowItem(static_cast<int>(m_nIndex));
    }
    void SetCheck(int check) override
    {
        m_bar->m_items[m_nIndex].check = check;
        m_bar->ShowItem(static_cast<int>(m_nIndex));
    }
    void SetText(LPCTSTR text) override
    {
        m_bar->m_items[m_nIndex].text = text ? CString(text) : CString();
        m_bar->ShowItem(static_cast<int>(m_nIndex));
    }

private:
    CToolBar* m_bar;
};

CToolBar::CToolBar() : m_widgets(std::make_unique<Widgets>()) {}
// Defaulted here rather than in the class, because the unique_ptr can only delete Widgets where
// that type is complete.
CToolBar::~CToolBar() = default;

void* CToolBar::CreateWidget(DWORD, DWORD, void* parentWidget)
{
    auto* bar = new QToolBar(static_cast<QWidget*>(parentWidget));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
}

// Fails before making anything if the frame has no main window. The QToolBar can be fetched and
// docked only after CreateEx, which is what brings the widget into being.
BOOL CToolBar::Create(CFrameWnd* parent, UINT id, LPCTSTR title)
{
    auto* window = parent ? static_cast<QMainWindow*>(parent->GetMainWindowWidget()) : nullptr;
    if (!window) return FALSE;
    if (!CreateEx(0, nullptr, title, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id)) return FALSE;
    auto* bar = static_cast<QToolBar*>(GetWidget());
    bar->setWindowTitle(ToQString(title));
    window->addToolBar(Qt::TopToolBarArea, bar);
    AttachToFrame(parent);
    return TRUE;
}

// An unregistered toolbar returns FALSE and leaves the present buttons alone.
BOOL CToolBar::LoadToolBarFrom(HINSTANCE module, UINT resourceId)
{
    std::vector<UINT> ids;
    if (!FindToolBar(module, resourceId, ids)) return FALSE;
    return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

// Replaces the whole item list, labels and controls included. An id of 0 makes a separator. The
// arguments are checked before the old items are cleared, so a refused call changes nothing.
BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    if (count < 0 || (count > 0 && !ids)) return FALSE;
    m_items.clear();
    for (int i = 0; i < count; ++i) {
        Item item;
        item.id = ids[i];
        item.kind = ids[i] == 0 ? Item::Separator : Item::Button;
        if (item.kind == Item::Button) {
            // The command's string: "prompt\ntip"; the tip names the button.
            CString text;
            if (LoadStringFrom(GetResourceModule(), item.id, text)) {
                // "Save the file\nSave" gives the button text "Save"; a string without a line
                // break is used whole.
                const int tip = text.Find('\n');
                item.text = tip >= 0 ? text.Mid(tip + 1) : text;
            }
            // With no string, or an empty tip, the button shows its number, so it never comes out
            // blank.
            if (item.text.IsEmpty()) item.text.Format("%u", item.id);
        }
        m_items.push_back(item);
    }
    Rebuild();
    return TRUE;
}

void CToolBar::SetTitle(LPCTSTR title)
{
    if (QWidget* bar = static_cast<QWidget*>(GetWidget())) bar->setWindowTitle(ToQString(title));
}

CString CToolBar::GetTitle() const
{
    const QWidget* bar = static_cast<QWidget*>(GetWidget());
    return bar ? FromQString(bar->windowTitle()) : CString();
}

// Returns 0 for an index out of range, which is also the id of a separator.
UINT CToolBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].id : 0;
}

// Finds the first item with this id, or -1. Separators are passed over, so their id of 0 does not
// match.
int CToolBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id && m_items[i].kind != Item::Separator) return static_cast<int>(i);
    return -1;
}

void CToolBar::SetButtonText(int index, LPCTSTR text)
{
    if (index < 0 || index >= GetCount()) return;
    m_items[static_cast<size_t>(index)].text = text ? CString(text) : CString();
    ShowItem(index);
}

CString CToolBar::GetButtonText(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].text : CString();
}

BOOL CToolBar::IsButtonEnabled(UINT id) const
{
    const int index = CommandToIndex(id);
    return index >= 0 && m_items[static_cast<size_t>(index)].enabled;
}

int CToolBar::GetButtonCheck(UINT id) const
{
    const int index = CommandToIndex(id);
    return index >= 0 ? m_items[static_cast<size_t>(index)].check : 0;
}

// Both a click on the bar and a direct call end here. The frame gets WM_COMMAND with a zero
// notification code and no control handle, as from a menu. It is sent, so the command has run when
// this returns; TRUE means it was sent, not that anything handled it.
BOOL CToolBar::PressButton(UINT id)
{
    const int index = CommandToIndex(id);
    if (index < 0 || !m_items[static_cast<size_t>(index)].enabled || !m_frame) return FALSE;
    m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return TRUE;
}

// Turns an existing item into the place for a window, keeping its id and position. The item stores
// the handle, not the pointer, and Rebuild looks the window up from it.
BOOL CToolBar::SetButtonControl(UINT id, CWnd* control)
{
    const int index = CommandToIndex(id);
    QWidget* widget = WidgetOf(control);
    if (index < 0 || !widget) return FALSE;
    Item& item = m_items[static_cast<size_t>(index)];
    item.kind = Item::Control;
    item.control = control->m_hWnd;
    Rebuild();
    return TRUE;
}

BOOL CToolBar::InsertLabel(int index, UINT id, LPCTSTR text)
{
    Item item;
    item.id = id;
    item.kind = Item::Label;
    item.text = text ? CString(text) : CString();
    // An index below 0 or past the end appends. With three items, index 1 puts the label between
    // the first and the second.
    const size_t at = index < 0 || index > GetCount() ? m_items.size() : static_cast<size_t>(index);
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), item);
    Rebuild();
    return TRUE;
}

CString CToolBar::GetLabelText(UINT id) const
{
    const int index = CommandToIndex(id);
    return index >= 0 && m_items[static_cast<size_t>(index)].kind == Item::Label ? m_items[static_cast<size_t>(index)].text
                                                                                 : CString();
}

// Copies one item's state to its action. The items are the master copy: before the bar's widget
// exists there are no actions, the call does nothing, and Rebuild shows the stored state later.
void CToolBar::ShowItem(int index)
{
    if (index < 0 || index >= static_cast<int>(m_widgets->actions.size())) return;
    const Item& item = m_items[static_cast<size_t>(index)];
    QAction* action = m_widgets->actions[static_cast<size_t>(index)];
    if (!action) return;
    action->setEnabled(item.enabled);
    if (item.kind == Item::Button) {
        action->setText(ToQString(item.text.GetString()));
        // Checkable has to be set first, since Qt ignores setChecked on an action that is not
        // checkable. With check at 0 the action is not checkable, so a click does not toggle it by
        // itself.
        action->setCheckable(item.check != 0);
        action->setChecked(item.check != 0);  // the indeterminate state shows as pressed
    } else if (item.kind == Item::Label) {
        if (auto* label = qobject_cast<QLabel*>(static_cast<QToolBar*>(GetWidget())->widgetForAction(action)))
            label->setText(ToQString(item.text.GetString()));
    }
}

// Makes the actions anew from m_items, which is simpler than patching them when an item is added
// or changes kind. Without a widget it does nothing.
void CToolBar::Rebuild()
{
    auto* bar = static_cast<QToolBar*>(GetWidget());
    if (!bar) return;
    // Placed windows belong to their owners: take them out before the bar's actions go.
    for (const Item& item : m_items) {
        if (QWidget* placed = WidgetOf(CWnd::FromHandle(item.control)); placed && placed->parentWidget() == bar) {
            placed->hide();
            placed->setParent(bar->parentWidget());
        }
    }
    bar->clear();
    m_widgets->actions.clear();
    // The click handler captures the handle and the command id, not this object or an index. Each
    // click looks the bar up again, and the cast stops the press if the handle no longer names a
    // CToolBar.
    const HWND self = m_hWnd;
    for (const Item& item : m_items) {
        QAction* action = nullptr;
        switch (item.kind) {
        case Item::Separator: action = bar->addSeparator(); break;
        case Item::Label: action = bar->addWidget(new QLabel(ToQString(item.text.GetString()), bar)); break;
        case Item::Control:
            if (QWidget* placed = WidgetOf(CWnd::FromHandle(item.control))) {
                action = bar->addWidget(placed);
                placed->show();
            }
            break;
        case Item::Button: {
            action = bar->addAction(ToQString(item.text.GetString()));
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, bar, [self, id] {
                if (auto* toolBar = dynamic_cast<CToolBar*>(CWnd::FromHandle(self))) toolBar->PressButton(id);
            });
            break;
        }
        }
        if (action) action->setObjectName(QString::number(item.id));
        // Added even when null, for example for a control whose window is gone, so that the
        // indexes still match m_items.
        m_widgets->actions.emplace_back(action);
    }
    // New actions start enabled and unchecked, so the states held in the items are put back here.
    for (int i = 0; i < GetCount(); ++i) ShowItem(i);
}

// Offers every item with an id to the target's update handlers. Their answers come back through
// ToolItemCmdUI, which stores them in the item and shows them at once.
void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler)
{
    for (int i = 0; i < GetCount(); ++i) {
        const Item& item = m_items[static_cast<size_t>(i)];
        if (item.kind == Item::Separator || item.id == 0) continue;
        ToolItemCmdUI state(this, i);
        state.m_nID = item.id;
        state.m_nIndexMax = static_cast<UINT>(GetCount());
        state.m_pOther = this;
        // Buttons without any handler gray out; labels and controls only take what is set.
        state.DoUpdate(target, item.kind == Item::Button && disableIfNoHandler);
    }
}

// ---- docking panes ----------------------------------------------------------------------------
namespace {

Qt::DockWidgetArea AreaOf(DockDirection direction)
{
    switch (direction) {
    case dockLeftOf: return Qt::LeftDockWidgetArea;
    case dockRightOf: return Qt::RightDockWidgetArea;
    case dockTopOf: return Qt::TopDockWidgetArea;
    default: return Qt::BottomDockWidgetArea;
    }
}

// The reverse of AreaOf. A pane in no area counts as docked at the bottom.
DockDirection DirectionOf(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::LeftDockWidgetArea: return dockLeftOf;
    case Qt::RightDockWidgetArea: return dockRightOf;
    case Qt::TopDockWidgetArea: return dockTopOf;
    default: return dockBottomOf;
    }
}

// Looks the frame up from its handle at each use, and gives null if the handle no longer names a
// frame.
QMainWindow* SiteWindow(HWND site)
{
    auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(site));
    return frame ? static_cast<QMainWindow*>(frame->GetMainWindowWidget()) : nullptr;
}

}  // namespace

// The main window is the parent of the docks and may destroy them first; the QPointer then turns
// null instead of dangling.
struct CDockingPaneManager::Docks {
    std::map<UINT, QPointer<QDockWidget>> byId;
};

// Only notes the handle. The window is put into the dock by the next ShowPane.
void CDockingPane::Attach(CWnd* child)
{
    m_child = child ? child->m_hWnd : nullptr;
}

CWnd* CDockingPane::GetChild() const { return CWnd::FromHandle(m_child); }

CDockingPaneManager::CDockingPaneManager() : m_docks(std::make_unique<Docks>()) {}

CDockingPaneManager::~CDockingPaneManager()
{
    // Docks that went with the main window are null here, and deleting null does nothing.
    for (auto& [id, dock] : m_docks->byId) delete dock.data();
}

// The registered number is the same for the same string throughout the session, so the frame can
// compare incoming messages with it.
UINT CDockingPaneManager::NotifyMessage()
{
    static const UINT message = RegisterWindowMessage("vyn.DockingPaneNotify");
    return message;
}

// Must come before CreatePane, which finds its main window through m_site.
BOOL CDockingPaneManager::InstallDockingPanes(CFrameWnd* site)
{
    if (!site || !site->GetMainWindowWidget()) return FALSE;
    m_site = site->m_hWnd;
    return TRUE;
}

// Null both for an unknown id and for a dock already destroyed, so callers need a single test.
void* CDockingPaneManager::DockOf(UINT id) const
{
    auto it = m_docks->byId.find(id);
    return it == m_docks->byId.end() ? nullptr : it->second.data();
}

// Returns null for an id already in use. The manager owns the pane; the pointer stays good as more
// panes are added, because the vector holds pointers, not the panes themselves.
CDockingPane* CDockingPaneManager::CreatePane(UINT id, CRect rect, DockDirection direction, LPCTSTR title)
{
    QMainWindow* window = SiteWindow(m_site);
    if (!window || FindPane(id)) return nullptr;
    auto pane = std::make_unique<CDockingPane>();
    pane->m_id = id;
    pane->m_title = title ? CString(title) : CString();
    auto* dock = new QDockWidget(ToQString(pane->m_title.GetString()), window);
    // The saved layout knows panes by this name.
    dock->setObjectName(QStringLiteral("DockingPane%1").arg(id));
    window->addDockWidget(AreaOf(direction), dock);
    const bool vertical = direction == dockTopOf || direction == dockBottomOf;
    // Only one side of the rectangle counts while docked: 200 x 150 gives a width of 200 at the
    // left or right, and a height of 150 at the top or bottom.
    window->resizeDocks({dock}, {vertical ? rect.Height() : rect.Width()}, vertical ? Qt::Vertical : Qt::Horizontal);
    // Both the dock and the pane must be registered before ShowPane, which looks them up by id.
    m_docks->byId[id] = dock;
    m_panes.push_back(std::move(pane));
    ShowPane(id);
    return m_panes.back().get();
}

CDockingPane* CDockingPaneManager::FindPane(UINT id) const
{
    for (const auto& pane : m_panes)
        if (pane->m_id == id) return pane.get();
    return nullptr;
}

void CDockingPaneManager::ShowPane(UINT id)
{
    CDockingPane* pane = FindPane(id);
    auto* dock = static_cast<QDockWidget*>(DockOf(id));
    if (!pane || !dock) return;
    // The frame makes the pane's window when it is first needed.
    if (!pane->GetChild() && ::IsWindow(m_site))
        ::SendMessage(m_site, NotifyMessage(), DPN_SHOWWINDOW, reinterpret_cast<LPARAM>(pane));
    // The child is read again because the frame may have attached it while handling the message,
    // which is sent and so finished by now. If there is still none, the dock is shown without
    // content.
    if (QWidget* content = WidgetOf(pane->GetChild()); content && dock->widget() != content) dock->setWidget(content);
    dock->show();
}

void CDockingPaneManager::ClosePane(UINT id)
{
    // Hides the dock but keeps it and its content, so ShowPane can bring the pane back.
    if (auto* dock = static_cast<QDockWidget*>(DockOf(id))) dock->hide();
}

void CDockingPaneManager::TogglePane(UINT id)
{
    if (IsPaneClosed(id)) ShowPane(id);
    else ClosePane(id);
}

BOOL CDockingPaneManager::IsPaneClosed(UINT id) const
{
    auto* dock = static_cast<QDockWidget*>(DockOf(id));
    // isHidden is true only for a dock that was itself hidden, so a pane in a frame not yet shown
    // does not count as closed. An unknown id does.
    return !dock || dock->isHidden();
}

void CDockingPaneManager::FloatPane(UINT id, CRect rect)
{
    auto* dock = static_cast<QDockWidget*>(DockOf(id));
    if (!dock) return;
    // Floating comes first, because the main window's layout decides the geometry of a docked
    // pane. The rectangle is then in screen coordinates.
    dock->setFloating(true);
    dock->setGeometry(ToQRect(rect));
}

void CDockingPaneManager::DockPane(UINT id, DockDirection direction)
{
    auto* dock = static_cast<QDockWidget*>(DockOf(id));
    QMainWindow* window = SiteWindow(m_site);
    if (!dock || !window) return;
    dock->setFloating(false);
    // Ending the floating state puts the pane back where it was last docked; this moves it to the
    // side asked for.
    window->addDockWidget(AreaOf(direction), dock);
}

BOOL CDockingPaneManager::IsPaneFloating(UINT id) const
{
    auto* dock = static_cast<QDockWidget*>(DockOf(id));
    return dock && dock->isFloating();
}

// Without a dock or a main window the answer is dockBottomOf, which cannot be told from a pane
// that really is at the bottom.
DockDirection CDockingPaneManager::GetPaneDirection(UINT id) const
{
    auto* dock = static_cast<QDockWidget*>(DockOf(id));
    QMainWindow* window = SiteWindow(m_site);
    return dock && window ? DirectionOf(window->dockWidgetArea(dock)) : dockBottomOf;
}
