// Menus as a tree of items kept by the layer; toolkit menus are filled from the tree each time
// they open, so update-UI and code changes always show.
#include "platform/ui/Menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>

#include <map>
#include <set>

#include "platform/ui/CWnd.h"
#include "platform/ui/CommandRouting.h"
#include "platform/ui/internal/FrameImpl.h"
#include "platform/ui/internal/MenuImpl.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
namespace {

std::set<MenuNode*>& LiveNodes()
{
    static std::set<MenuNode*> nodes;
    return nodes;
}

// Menus that are no item of another menu: made by CreateMenu, CreatePopupMenu or LoadMenu.
std::map<MenuNode*, std::unique_ptr<MenuNode>>& RootMenus()
{
    static std::map<MenuNode*, std::unique_ptr<MenuNode>> roots;
    return roots;
}

void Track(MenuNode* node)
{
    LiveNodes().insert(node);
    for (MenuItem& item : node->items) {
        if (item.subMenu) {
            item.subMenu->parent = node;
            Track(item.subMenu.get());
        }
    }
}

void Untrack(MenuNode* node)
{
    LiveNodes().erase(node);
    for (MenuItem& item : node->items)
        if (item.subMenu) Untrack(item.subMenu.get());
}

HMENU AddRoot(std::unique_ptr<MenuNode> node)
{
    MenuNode* raw = node.get();
    Track(raw);
    RootMenus()[raw] = std::move(node);
    return HandleOf(raw);
}

// Takes a menu out of the roots so that an item can own it.
std::unique_ptr<MenuNode> TakeRoot(HMENU menu)
{
    auto it = RootMenus().find(NodeOf(menu));
    if (it == RootMenus().end()) return nullptr;
    std::unique_ptr<MenuNode> node = std::move(it->second);
    RootMenus().erase(it);
    return node;
}

void AddTemplateItems(MenuNode* node, const std::vector<MenuTemplateItem>& items)
{
    for (const MenuTemplateItem& source : items) {
        MenuItem item;
        item.id = source.id;
        item.text = source.text;
        item.flags = source.flags;
        item.check = (source.flags & MF_CHECKED) ? 1 : 0;
        if (source.flags & MF_POPUP) {
            item.subMenu = std::make_unique<MenuNode>();
            item.subMenu->parent = node;
            AddTemplateItems(item.subMenu.get(), source.children);
        }
        node->items.push_back(std::move(item));
    }
}

// Builds an item from the arguments of AppendMenu/InsertMenu/ModifyMenu; false when a sub-menu
// handle is not a menu of its own.
bool MakeItem(UINT flags, UINT_PTR idOrSubMenu, LPCTSTR text, MenuItem& item)
{
    item.flags = flags & ~MF_BYPOSITION;
    item.text = text ? CString(text) : CString();
    item.check = (flags & MF_CHECKED) ? 1 : 0;
    if (flags & MF_POPUP) {
        item.subMenu = TakeRoot(reinterpret_cast<HMENU>(idOrSubMenu));
        if (!item.subMenu) return false;
        item.id = static_cast<UINT>(-1);
        return true;
    }
    item.id = static_cast<UINT>(idOrSubMenu);
    return true;
}

PopupMenuChooser& Chooser()
{
    static PopupMenuChooser chooser;
    return chooser;
}

int IndexOf(MenuNode* holder, const MenuItem* item) { return static_cast<int>(item - holder->items.data()); }

}  // namespace

MenuNode* NodeOf(HMENU menu)
{
    auto* node = reinterpret_cast<MenuNode*>(menu);
    return node && LiveNodes().count(node) ? node : nullptr;
}

HMENU HandleOf(MenuNode* node) { return reinterpret_cast<HMENU>(node); }

std::unique_ptr<MenuNode> NodeFromTemplate(const MenuTemplate& menu)
{
    auto node = std::make_unique<MenuNode>();
    node->popup = false;
    AddTemplateItems(node.get(), menu.items);
    return node;
}

MenuItem* FindItem(MenuNode* node, UINT idOrPosition, UINT flags, MenuNode** holder)
{
    if (!node) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (idOrPosition >= node->items.size()) return nullptr;
        if (holder) *holder = node;
        return &node->items[idOrPosition];
    }
    for (MenuItem& item : node->items) {
        if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == idOrPosition) {
            if (holder) *holder = node;
            return &item;
        }
        if (item.subMenu)
            if (MenuItem* found = FindItem(item.subMenu.get(), idOrPosition, flags, holder)) return found;
    }
    return nullptr;
}

void SetItemCheck(MenuItem& item, int check)
{
    item.check = check;
    if (check != 0) item.flags |= MF_CHECKED;
    else item.flags &= ~MF_CHECKED;
}

QString MenuText(const CString& text)
{
    QString q = ToQString(text.GetString());
    const int tab = q.indexOf(QLatin1Char('\t'));
    return tab >= 0 ? q.left(tab) + QLatin1Char('\t') + q.mid(tab + 1) : q;
}

void FillQMenu(QMenu* menu, MenuNode* node, const std::function<void(CMenu&)>& aboutToShow,
               const std::function<void(UINT)>& chosen)
{
    menu->clear();
    for (MenuItem& item : node->items) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        if (item.subMenu) {
            QMenu* sub = menu->addMenu(MenuText(item.text));
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            MenuNode* subNode = item.subMenu.get();
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subNode, aboutToShow, chosen] {
                if (!LiveNodes().count(subNode)) return;
                if (aboutToShow) aboutToShow(*CMenu::FromHandle(HandleOf(subNode)));
                FillQMenu(sub, subNode, aboutToShow, chosen);
            });
            // Filled now too, so that a closed menu can be inspected and searched.
            FillQMenu(sub, subNode, aboutToShow, chosen);
            continue;
        }
        QAction* action = menu->addAction(MenuText(item.text));
        action->setObjectName(QString::number(item.id));
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        action->setCheckable(item.check != 0);
        action->setChecked(item.check != 0);
        const UINT id = item.id;
        QObject::connect(action, &QAction::triggered, action, [id, chosen] {
            if (chosen) chosen(id);
        });
    }
}

void FillQMenuBar(QMenuBar* bar, MenuNode* node, const std::function<void(CMenu&)>& aboutToShow,
                  const std::function<void(UINT)>& chosen)
{
    bar->clear();
    for (MenuItem& item : node->items) {
        if (!item.subMenu) {
            QAction* action = bar->addAction(MenuText(item.text));
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, action, [id, chosen] {
                if (chosen) chosen(id);
            });
            continue;
        }
        QMenu* sub = bar->addMenu(MenuText(item.text));
        MenuNode* subNode = item.subMenu.get();
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subNode, aboutToShow, chosen] {
            if (!LiveNodes().count(subNode)) return;
            if (aboutToShow) aboutToShow(*CMenu::FromHandle(HandleOf(subNode)));
            FillQMenu(sub, subNode, aboutToShow, chosen);
        });
        FillQMenu(sub, subNode, aboutToShow, chosen);
    }
}

void SetPopupMenuChooser(PopupMenuChooser chooser) { Chooser() = std::move(chooser); }

void UpdateMenuCommandUI(CMenu& menu, CWnd* owner)
{
    CCmdTarget* target = CommandTargetFor(owner);
    if (!target) return;
    const int count = menu.GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        const UINT id = menu.GetMenuItemID(i);
        // Separators and sub-menus have no command of their own.
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        CCmdUI state;
        state.m_pMenu = &menu;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = static_cast<UINT>(count);
        state.m_nID = id;
        state.DoUpdate(target, TRUE);
    }
}

}  // namespace vyn::ui

using namespace vyn::ui;

CMenu::CMenu() = default;

CMenu::~CMenu()
{
    if (m_owns) DestroyMenu();
}

BOOL CMenu::CreateMenu()
{
    if (m_hMenu) return FALSE;
    auto node = std::make_unique<MenuNode>();
    node->popup = false;
    m_hMenu = AddRoot(std::move(node));
    m_owns = true;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    if (m_hMenu) return FALSE;
    m_hMenu = AddRoot(std::make_unique<MenuNode>());
    m_owns = true;
    return TRUE;
}

BOOL CMenu::LoadMenuFrom(HINSTANCE module, UINT resourceId)
{
    if (m_hMenu) return FALSE;
    MenuTemplate menu;
    if (!FindMenu(module, resourceId, menu)) return FALSE;
    m_hMenu = AddRoot(NodeFromTemplate(menu));
    m_owns = true;
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    MenuNode* node = NodeOf(m_hMenu);
    m_hMenu = nullptr;
    m_owns = false;
    if (!node) return FALSE;
    auto it = RootMenus().find(node);
    if (it == RootMenus().end()) return FALSE;  // an item of another menu: that one owns it
    Untrack(node);
    RootMenus().erase(it);
    return TRUE;
}

BOOL CMenu::Attach(HMENU menu)
{
    if (m_hMenu || !NodeOf(menu)) return FALSE;
    m_hMenu = menu;
    m_owns = true;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    m_owns = false;
    return menu;
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    MenuNode* node = NodeOf(menu);
    if (!node) return nullptr;
    if (!node->wrapper) {
        node->wrapper = std::make_unique<CMenu>();
        node->wrapper->m_hMenu = menu;
    }
    return node->wrapper.get();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrSubMenu, LPCTSTR text)
{
    MenuNode* node = NodeOf(m_hMenu);
    if (!node) return FALSE;
    MenuItem item;
    if (!MakeItem(flags, idOrSubMenu, text, item)) return FALSE;
    if (item.subMenu) item.subMenu->parent = node;
    node->items.push_back(std::move(item));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrSubMenu, LPCTSTR text)
{
    MenuNode* node = NodeOf(m_hMenu);
    if (!node) return FALSE;
    MenuNode* holder = node;
    size_t index = node->items.size();  // a position past the end appends
    if (flags & MF_BYPOSITION) {
        if (position < node->items.size()) index = position;
    } else {
        MenuItem* before = FindItem(node, position, MF_BYCOMMAND, &holder);
        if (!before) return FALSE;
        index = static_cast<size_t>(IndexOf(holder, before));
    }
    MenuItem item;
    if (!MakeItem(flags, idOrSubMenu, text, item)) return FALSE;
    if (item.subMenu) item.subMenu->parent = holder;
    holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idOrSubMenu, LPCTSTR text)
{
    MenuNode* holder = nullptr;
    MenuItem* item = FindItem(NodeOf(m_hMenu), position, flags, &holder);
    if (!item) return FALSE;
    MenuItem replacement;
    if (!MakeItem(flags, idOrSubMenu, text, replacement)) return FALSE;
    if (replacement.subMenu) replacement.subMenu->parent = holder;
    if (item->subMenu) Untrack(item->subMenu.get());
    *item = std::move(replacement);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    MenuNode* holder = nullptr;
    MenuItem* item = FindItem(NodeOf(m_hMenu), position, flags, &holder);
    if (!item) return FALSE;
    if (item->subMenu) Untrack(item->subMenu.get());
    holder->items.erase(holder->items.begin() + IndexOf(holder, item));
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags)
{
    MenuNode* holder = nullptr;
    MenuItem* item = FindItem(NodeOf(m_hMenu), position, flags, &holder);
    if (!item) return FALSE;
    if (item->subMenu) {
        // The caller may keep using the sub-menu's handle: it becomes a menu of its own.
        std::unique_ptr<MenuNode> sub = std::move(item->subMenu);
        sub->parent = nullptr;
        MenuNode* raw = sub.get();
        RootMenus()[raw] = std::move(sub);
    }
    holder->items.erase(holder->items.begin() + IndexOf(holder, item));
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT idOrPosition, UINT check)
{
    MenuItem* item = FindItem(NodeOf(m_hMenu), idOrPosition, check);
    if (!item) return kNoSuchMenuItem;
    const UINT previous = item->flags & MF_CHECKED;
    SetItemCheck(*item, (check & MF_CHECKED) ? 1 : 0);
    item->flags &= ~MFT_RADIOCHECK;
    return previous;
}

UINT CMenu::EnableMenuItem(UINT idOrPosition, UINT enable)
{
    MenuItem* item = FindItem(NodeOf(m_hMenu), idOrPosition, enable);
    if (!item) return kNoSuchMenuItem;
    const UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT itemId, UINT flags)
{
    MenuNode* node = NodeOf(m_hMenu);
    if (!node || !FindItem(node, itemId, flags)) return FALSE;
    for (UINT i = first; i <= last; ++i) {
        MenuItem* item = FindItem(node, i, flags);
        if (!item) continue;
        SetItemCheck(*item, i == itemId ? 1 : 0);
        if (i == itemId) item->flags |= MFT_RADIOCHECK;
        else item->flags &= ~MFT_RADIOCHECK;
    }
    return TRUE;
}

UINT CMenu::GetMenuState(UINT idOrPosition, UINT flags) const
{
    const MenuItem* item = FindItem(NodeOf(m_hMenu), idOrPosition, flags);
    if (!item) return kNoSuchMenuItem;
    if (item->subMenu) {
        // A sub-menu's state carries its item count in the high byte.
        return (item->flags & 0xFF) | MF_POPUP | (static_cast<UINT>(item->subMenu->items.size()) << 8);
    }
    return item->flags;
}

int CMenu::GetMenuItemCount() const
{
    const MenuNode* node = NodeOf(m_hMenu);
    return node ? static_cast<int>(node->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const
{
    const MenuNode* node = NodeOf(m_hMenu);
    if (!node || position < 0 || position >= static_cast<int>(node->items.size())) return static_cast<UINT>(-1);
    const MenuItem& item = node->items[static_cast<size_t>(position)];
    if (item.subMenu) return static_cast<UINT>(-1);
    if (item.flags & MF_SEPARATOR) return 0;
    return item.id;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    const MenuNode* node = NodeOf(m_hMenu);
    if (!node || position < 0 || position >= static_cast<int>(node->items.size())) return nullptr;
    const MenuItem& item = node->items[static_cast<size_t>(position)];
    return item.subMenu ? CMenu::FromHandle(HandleOf(item.subMenu.get())) : nullptr;
}

int CMenu::GetMenuString(UINT idOrPosition, CString& text, UINT flags) const
{
    const MenuItem* item = FindItem(NodeOf(m_hMenu), idOrPosition, flags);
    text = item ? item->text : CString();
    return text.GetLength();
}

CString CMenu::GetMenuString(UINT idOrPosition, UINT flags) const
{
    CString text;
    GetMenuString(idOrPosition, text, flags);
    return text;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT)
{
    MenuNode* node = NodeOf(m_hMenu);
    if (!node) return FALSE;
    EnsureApplication();
    const HWND ownerHandle = owner ? owner->m_hWnd : nullptr;
    auto update = [ownerHandle](CMenu& menu) { UpdateMenuCommandUI(menu, CWnd::FromHandle(ownerHandle)); };
    update(*this);
    UINT chosen = 0;
    if (Chooser()) {
        chosen = Chooser()(*this, CPoint(x, y));
    } else {
        QMenu menu(WidgetOf(owner));
        FillQMenu(&menu, node, update, [&chosen](UINT id) { chosen = id; });
        menu.exec(QPoint(x, y));
    }
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen != 0 && ::IsWindow(ownerHandle)) ::PostMessage(ownerHandle, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen != 0;
}

int GetMenuItemCheckState(HMENU menu, UINT id)
{
    const MenuItem* item = FindItem(NodeOf(menu), id, MF_BYCOMMAND);
    return item ? item->check : 0;
}

BOOL IsMenuRadioItem(HMENU menu, UINT id)
{
    const MenuItem* item = FindItem(NodeOf(menu), id, MF_BYCOMMAND);
    return item && (item->flags & MFT_RADIOCHECK) != 0;
}

BOOL IsMenu(HMENU menu) { return NodeOf(menu) != nullptr; }

// ---- accelerators -----------------------------------------------------------------------------
namespace {

struct AcceleratorTable {
    std::vector<ACCEL> entries;
};

std::set<AcceleratorTable*>& LiveTables()
{
    static std::set<AcceleratorTable*> tables;
    return tables;
}

// Registered tables by (module, id); loading hands out the same table each time.
std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<AcceleratorTable>>& RegisteredTables()
{
    static std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<AcceleratorTable>> tables;
    return tables;
}

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

void vyn::ui::RegisterAccelerators(HINSTANCE module, UINT id, std::vector<ACCEL> table)
{
    auto& slot = RegisteredTables()[{module, id}];
    if (slot) LiveTables().erase(slot.get());
    slot = std::make_unique<AcceleratorTable>(AcceleratorTable{std::move(table)});
    LiveTables().insert(slot.get());
}

HACCEL LoadAccelerators(HINSTANCE module, UINT id)
{
    auto it = RegisteredTables().find({module, id});
    return it == RegisteredTables().end() ? nullptr : reinterpret_cast<HACCEL>(it->second.get());
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (!entries || count <= 0) return nullptr;
    auto* table = new AcceleratorTable{std::vector<ACCEL>(entries, entries + count)};
    LiveTables().insert(table);
    return reinterpret_cast<HACCEL>(table);
}

BOOL DestroyAcceleratorTable(HACCEL handle)
{
    auto* table = reinterpret_cast<AcceleratorTable*>(handle);
    if (!LiveTables().count(table)) return FALSE;
    for (auto& [key, registered] : RegisteredTables())
        if (registered.get() == table) return FALSE;  // resources live as long as their module
    LiveTables().erase(table);
    delete table;
    return TRUE;
}

int TranslateAccelerator(HWND hwnd, HACCEL handle, MSG* msg)
{
    auto* table = reinterpret_cast<AcceleratorTable*>(handle);
    if (!msg || !LiveTables().count(table) || !::IsWindow(hwnd)) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    const bool shift = KeyDown(VK_SHIFT), control = KeyDown(VK_CONTROL), alt = KeyDown(VK_MENU);
    for (const ACCEL& entry : table->entries) {
        if (entry.key != msg->wParam) continue;
        if (((entry.fVirt & FSHIFT) != 0) != shift || ((entry.fVirt & FCONTROL) != 0) != control ||
            ((entry.fVirt & FALT) != 0) != alt)
            continue;
        constexpr WORD kFromAccelerator = 1;
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, kFromAccelerator), 0);
        return 1;
    }
    return 0;
}
