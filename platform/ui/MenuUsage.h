#pragma once
// Shortened menus: the commands a program marks as rarely used stay out of its menus until the
// user expands a menu (a click on its last entry; or, after a moment's rest on the open menu, the
// next time it opens: an open menu never grows under the pointer), or has chosen such a command
// from an expanded menu once; the user can also ask for the full menus always.
#include <memory>
#include <vector>

#include "platform/ui/Menu.h"

class PLATFORM_API CMenuUsage {
public:
    void SetRarelyUsed(std::vector<UINT> ids) { m_rarelyUsed = std::move(ids); }
    const std::vector<UINT>& RarelyUsed() const { return m_rarelyUsed; }
    // A command chosen from a menu: a rarely used one shows in the shortened menus from now on.
    void NoteUsed(UINT id);
    const std::vector<UINT>& Used() const { return m_used; }
    void SetUsed(std::vector<UINT> ids) { m_used = std::move(ids); }
    // Forgets which rarely used commands were chosen.
    void ResetUsage() { m_used.clear(); }
    bool IsHidden(UINT id) const;

    // The menu as a shortened menu shows it: without the hidden commands, without separators that
    // would lead, trail or double up, and without sub-menus left empty; nothing when it loses no item.
    std::unique_ptr<CMenu> Shorten(const CMenu& menu) const;

    BOOL alwaysShowFullMenus = FALSE;
    BOOL showFullMenusAfterDelay = TRUE;
    static constexpr UINT kFullMenuDelayMs = 2000;

private:
    std::vector<UINT> m_rarelyUsed;
    std::vector<UINT> m_used;
};
