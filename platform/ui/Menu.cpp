// Menus as item trees, popups through the toolkit, and update-UI when they open.
#include "platform/ui/Menu.h"

#include <QActionGroup>
#include <QMenu>

#include "platform/ui/CWnd.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace vyn::ui {
namespace {
// While this is empty, TrackPopupMenu shows a real menu.
PopupMenuHook g_popupHook;
}
// Hands back the previous hook, so a caller can put it back when finished.
PopupMenuHook SetPopupMenuHook(PopupMenuHook hook) { return std::exchange(g_popupHook, std::move(hook)); }
}  // namespace vyn::ui

namespace {
constexpr UINT kNoItem = 0xFFFFFFFF;
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MFT_RADIOCHECK;

// Makes a deep copy: AppendMenu with MF_POPUP leads to InsertMenu, which calls CopyOf again for
// each sub-menu. Later changes to the source therefore do not show in the copy.
std::unique_ptr<CMenu> CopyOf(const CMenu& source)
{
    auto copy = std::make_unique<CMenu>();
    copy->CreatePopupMenu();
    for (const CMenu::Item& item : source.Items()) {
        if (item.popup)
            copy->AppendMenu(item.flags | MF_POPUP, reinterpret_cast<UINT_PTR>(item.popup.get()), item.text);
        else
            copy->AppendMenu(item.flags, item.id, item.text);
    }
    return copy;
}
}  // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

BOOL CMenu::CreateMenu()
{
    m_items.clear();
    m_created = true;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() { return CreateMenu(); }

void CMenu::FromTemplate(const std::vector<MenuTemplateItem>& items)
{
    for (const MenuTemplateItem& t : items) {
        if (t.flags & MF_POPUP) {
            CMenu sub;
            sub.CreatePopupMenu();
            sub.FromTemplate(t.children);
            // sub lives only for this pass of the loop. That is enough, because InsertMenu copies
            // the tree behind the pointer before it returns.
            AppendMenu(t.flags, reinterpret_cast<UINT_PTR>(&sub), t.text);
        } else {
            AppendMenu(t.flags, t.id, t.text);
        }
    }
}

BOOL CMenu::LoadMenu(UINT id, HINSTANCE module)
{
    MenuTemplate t;
    // The lookup comes before CreateMenu, so an unknown id leaves the present items untouched.
    if (!FindMenu(module, id, t)) return FALSE;
    CreateMenu();
    FromTemplate(t.items);
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    m_items.clear();
    // Remembered so that a second DestroyMenu, or one on a menu never created, answers FALSE.
    const bool was = m_created;
    m_created = false;
    return was ? TRUE : FALSE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCTSTR text)
{
    return InsertMenu(static_cast<UINT>(m_items.size()), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text)
{
    Item item;
    // MF_BYPOSITION only says how to read the position argument, so it is not stored among the
    // item's own flags.
    item.flags = flags & ~MF_BYPOSITION;
    item.text = text ? text : "";
    if (flags & MF_POPUP) {
        auto* sub = reinterpret_cast<CMenu*>(idOrPopup);
        if (!sub) return FALSE;
        item.popup = CopyOf(*sub);
    } else {
        item.id = static_cast<UINT>(idOrPopup);
    }
    CMenu* owner = this;
    int index = static_cast<int>(m_items.size());
    if (flags & MF_BYPOSITION) {
        index = std::min(static_cast<int>(position), index);
    } else if (!Find(position, MF_BYCOMMAND, &owner, &index)) {
        index = static_cast<int>(m_items.size());  // no such id: appended, as the system does
        owner = this;
    }
    // owner may be a sub-menu: inserting by command puts the item into the level where the id was
    // found, which need not be this menu.
    owner->m_items.insert(owner->m_items.begin() + index, std::move(item));
    return TRUE;
}

// By position, only this level is searched. By command, the tree is walked depth first and the
// first match wins; separators and items that open a sub-menu never match an id. On success owner
// and index name the level and place of the item. The returned pointer holds only until that
// level's items are inserted or erased.
CMenu::Item* CMenu::Find(UINT position, UINT flags, CMenu** owner, int* index)
{
    if (flags & MF_BYPOSITION) {
        if (position >= m_items.size()) return nullptr;
        if (owner) *owner = this;
        if (index) *index = static_cast<int>(position);
        return &m_items[position];
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        if (!item.popup && !(item.flags & MF_SEPARATOR) && item.id == position) {
            if (owner) *owner = this;
            if (index) *index = static_cast<int>(i);
            return &item;
        }
        if (item.popup) {
            if (Item* found = item.popup->Find(position, flags, owner, index)) return found;
        }
    }
    return nullptr;
}

const CMenu::Item* CMenu::Find(UINT position, UINT flags) const
{
    return const_cast<CMenu*>(this)->Find(position, flags);
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    CMenu* owner = nullptr;
    int index = 0;
    if (!Find(position, flags, &owner, &index)) return FALSE;
    // Erasing an item that opens a sub-menu deletes the whole tree below it, so pointers from
    // GetSubMenu to it become invalid.
    owner->m_items.erase(owner->m_items.begin() + index);
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR newId, LPCTSTR text)
{
    Item* item = Find(position, flags);
    if (!item) return FALSE;
    // The old flags are replaced, not merged: a check mark or grey state is lost unless passed
    // again. A sub-menu item keeps its sub-menu and ignores newId; null text keeps the old text.
    item->flags = (flags & ~MF_BYPOSITION) | (item->popup ? MF_POPUP : 0);
    if (!item->popup) item->id = static_cast<UINT>(newId);
    if (text) item->text = text;
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags)
{
    Item* i = Find(item, flags);
    if (!i) return kNoItem;
    const UINT old = i->flags & MF_CHECKED;
    // The radio mark goes as well, so an item last set by CheckMenuRadioItem turns into a plain
    // checked or unchecked one.
    i->flags = (i->flags & ~(MF_CHECKED | MFT_RADIOCHECK)) | (flags & MF_CHECKED);
    return old;
}

BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags)
{
    if (flags & MF_BYPOSITION) {
        for (UINT p = first; p <= last && p < m_items.size(); ++p) {
            m_items[p].flags =
                (m_items[p].flags & ~(MF_CHECKED | MFT_RADIOCHECK)) | (p == item ? MF_CHECKED | MFT_RADIOCHECK : 0);
        }
        return TRUE;
    }
    // For first 100, last 102 and item 101, the ids 100 and 102 lose their marks and 101 gets both
    // bits. Ids missing from the range are skipped, and one existing id is enough for TRUE.
    BOOL found = FALSE;
    for (UINT id = first; id <= last; ++id) {
        if (Item* i = Find(id, MF_BYCOMMAND)) {
            i->flags = (i->flags & ~(MF_CHECKED | MFT_RADIOCHECK)) | (id == item ? MF_CHECKED | MFT_RADIOCHECK : 0);
            found = TRUE;
        }
    }
    return found;
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags)
{
    Item* i = Find(item, flags);
    if (!i) return kNoItem;
    const UINT old = i->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so flags holding neither of them, as with MF_ENABLED, make
    // the item usable again.
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    const Item* i = Find(item, flags);
    if (!i) return kNoItem;
    // A sub-menu's item count sits above the low eight bits: three items add 0x300 to the flags.
    if (i->popup) return MF_POPUP | (static_cast<UINT>(i->popup->GetMenuItemCount()) << 8) | (i->flags & kStateFlags);
    return i->flags & (kStateFlags | MF_SEPARATOR);
}

// Adding items does not mark a menu as created, so the count stays -1 until CreateMenu or
// CreatePopupMenu has run. As those also clear the items, they belong before the first AppendMenu.
int CMenu::GetMenuItemCount() const { return m_created ? static_cast<int>(m_items.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const
{
    if (position < 0 || position >= static_cast<int>(m_items.size())) return kNoItem;
    const Item& i = m_items[static_cast<size_t>(position)];
    if (i.popup) return kNoItem;
    return (i.flags & MF_SEPARATOR) ? 0 : i.id;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    if (position < 0 || position >= static_cast<int>(m_items.size())) return nullptr;
    // The sub-menu stays owned by this menu, and changes made through the pointer alter this tree
    // directly.
    return m_items[static_cast<size_t>(position)].popup.get();
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const
{
    const Item* i = Find(item, flags);
    text = i ? i->text : CString();
    return text.GetLength();
}

std::vector<UINT> CMenu::CommandIds() const
{
    std::vector<UINT> ids;
    for (const Item& i : m_items) {
        if (i.popup) {
            const auto sub = i.popup->CommandIds();
            ids.insert(ids.end(), sub.begin(), sub.end());
        } else if (!(i.flags & MF_SEPARATOR)) {
            ids.push_back(i.id);
        }
    }
    return ids;
}

namespace vyn::ui {

CString StripMenuText(const CString& text)
{
    CString caption = text;
    // The key text goes first so that the dots end up last: "Open(&O)...\tCtrl+O" becomes
    // "Open(&O)...", then "Open...", then "Open".
    if (const int tab = caption.Find('\t'); tab >= 0) caption = caption.Left(tab);
    // "启动(&R)(单次)": a mnemonic in brackets goes whole; a bare "&" goes alone.
    for (int open = caption.Find("(&"); open >= 0 && open + 3 < caption.GetLength() && caption[open + 3] == ')';
         open = caption.Find("(&"))
        caption = caption.Left(open) + caption.Mid(open + 4);
    // Must follow the bracket loop; with "&" removed earlier, "(&R)" would be left behind as
    // "(R)".
    caption.Replace("&", "");
    if (caption.Right(3) == "...") caption = caption.Left(caption.GetLength() - 3);
    return caption;
}

// Builds toolkit actions for a menu; sub-menus update themselves when they open.
void FillQMenu(QMenu* target, CMenu& menu, CWnd* owner)
{
    // The same QMenu is filled again each time a sub-menu opens, so the old entries have to go
    // first.
    target->clear();
    for (const CMenu::Item& item : menu.Items()) {
        if (item.flags & MF_SEPARATOR) {
            target->addSeparator();
            continue;
        }
        QString text = ToQString(item.text);
        text.replace("\t", "\t");  // accelerator texts after a tab show at the right
        if (item.popup) {
            QMenu* sub = target->addMenu(text);
            CMenu* model = item.popup.get();
            const HWND hwnd = owner ? owner->m_hWnd : nullptr;
            // The sub-menu stays empty until it opens. The handle is captured instead of the owner
            // pointer, so an owner destroyed meanwhile is looked up again and not used stale.
            // model is a plain pointer into the item tree, which must outlive this connection.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, model, hwnd] {
                CWnd* o = CWnd::FromHandle(hwnd);
                // Sent before the filling, so that what the owner enables, checks or renames in
                // the model appears in this opening.
                if (o) o->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(model), 0);
                FillQMenu(sub, *model, o);
            });
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            continue;
        }
        QAction* action = target->addAction(text);
        // The id travels with the action; TrackPopupMenu reads it back from the action that exec
        // returns.
        action->setData(item.id);
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        // The check state comes from the model at each filling; a click in the toolkit's menu does
        // not write it back.
        action->setCheckable(item.flags & MF_CHECKED);
        action->setChecked(item.flags & MF_CHECKED);
    }
}

}  // namespace vyn::ui

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT)
{
    EnsureApplication();
    // Kept because the owner may be destroyed while the menu is open; afterwards only the handle
    // is tested and used. TPM_NONOTIFY silences just the message for this top level, as sub-menus
    // still send theirs on opening.
    const HWND hwnd = owner ? owner->m_hWnd : nullptr;
    if (owner && !(flags & TPM_NONOTIFY)) owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(this), 0);
    // The menu takes the mouse: a window that still holds it (a menu opened from a button's
    // release, before its handler let go) would otherwise be given the click meant for an item.
    CWnd::ReleaseCapture();
    UINT chosen = 0;
    if (g_popupHook) {
        // Called through a copy, so the hook may replace or clear g_popupHook while it runs.
        PopupMenuHook hook = g_popupHook;
        chosen = hook(*this, x, y);
    } else {
        QMenu menu(WidgetOf(owner));
        FillQMenu(&menu, *this, owner);
        QAction* action = menu.exec(QPoint(x, y));
        chosen = action ? action->data().toUInt() : 0;
    }
    // Here 0 means that the menu was dismissed, and no command is posted.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted, not sent, so the command runs only after this call has returned to its caller.
    if (chosen && ::IsWindow(hwnd)) ::PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}
