/*
 * Builds shortened copies of menus by leaving out rarely used commands that were never chosen.
 * Shorten starts a recursive copy that asks IsHidden about each command, and NoteUsed makes a
 * command show in later copies. The source menu is never changed.
 */
#include "platform/ui/MenuUsage.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Copies the items that show into `target`; true when one was left out.
bool CopyShown(const CMenuUsage& usage, const CMenu& source, CMenu& target)
{
    bool shortened = false;
    bool separatorDue = false;
    for (const CMenu::Item& item : source.Items()) {
        if (item.flags & MF_SEPARATOR) {
            // Held back until another item shows: A, separator, hidden B, separator, C becomes A,
            // separator, C.
            separatorDue = target.GetMenuItemCount() > 0;
            continue;
        }
        CMenu sub;
        if (item.popup) {
            // Needed for the empty test below, as an uncreated menu counts -1 items, not 0.
            sub.CreatePopupMenu();
            // The recursive call stands first because || would otherwise skip it once shortened is
            // true, leaving sub empty.
            shortened = CopyShown(usage, *item.popup, sub) || shortened;
            if (sub.GetMenuItemCount() == 0) continue;
        } else if (usage.IsHidden(item.id)) {
            shortened = true;
            continue;
        }
        if (separatorDue) target.AppendMenu(MF_SEPARATOR);
        separatorDue = false;
        if (item.popup)
            target.AppendMenu(item.flags | MF_POPUP, reinterpret_cast<UINT_PTR>(&sub), item.text);
        else
            target.AppendMenu(item.flags, item.id, item.text);
    }
    return shortened;
}

}  // namespace

void CMenuUsage::NoteUsed(UINT id)
{
    if (Contains(m_rarelyUsed, id) && !Contains(m_used, id)) m_used.push_back(id);
}

bool CMenuUsage::IsHidden(UINT id) const { return Contains(m_rarelyUsed, id) && !Contains(m_used, id); }

std::unique_ptr<CMenu> CMenuUsage::Shorten(const CMenu& menu) const
{
    auto shortened = std::make_unique<CMenu>();
    shortened->CreatePopupMenu();
    if (!CopyShown(*this, menu, *shortened)) return nullptr;
    return shortened;
}
