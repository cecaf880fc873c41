#pragma once
// Inside the UI layer only: the menu tree behind HMENU and how it becomes a toolkit menu.
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Menu.h"

namespace vyn::ui {

struct MenuNode;

struct MenuItem {
    UINT id = 0;
    CString text;
    UINT flags = MF_STRING;  // MF_SEPARATOR, MF_POPUP, MF_GRAYED, MF_DISABLED, MF_CHECKED, MFT_RADIOCHECK
    int check = 0;           // 0, 1, 2 (indeterminate)
    std::unique_ptr<MenuNode> subMenu;
};

struct MenuNode {
    std::vector<MenuItem> items;
    bool popup = true;
    MenuNode* parent = nullptr;
    std::unique_ptr<CMenu> wrapper;  // what FromHandle returns; never owns the node
};

MenuNode* NodeOf(HMENU menu);
HMENU HandleOf(MenuNode* node);
// The menu tree of a resource template.
std::unique_ptr<MenuNode> NodeFromTemplate(const MenuTemplate& menu);
// The item at a position (MF_BYPOSITION) or the first with the id in the tree (MF_BYCOMMAND),
// with the node that holds it; null when there is none.
MenuItem* FindItem(MenuNode* node, UINT idOrPosition, UINT flags, MenuNode** holder = nullptr);
void SetItemCheck(MenuItem& item, int check);

// Fills a toolkit menu from `node`; before any sub-menu opens, `aboutToShow` runs with it (the
// update-UI pass) and the sub-menu is filled anew. A chosen item calls `chosen` with its id.
void FillQMenu(QMenu* menu, MenuNode* node, const std::function<void(CMenu&)>& aboutToShow,
               const std::function<void(UINT)>& chosen);
void FillQMenuBar(QMenuBar* bar, MenuNode* node, const std::function<void(CMenu&)>& aboutToShow,
                  const std::function<void(UINT)>& chosen);
// The text of an item as the toolkit writes it: '&' stays the mnemonic marker, "\t" parts
// (accelerator names) go to the action's shortcut text.
QString MenuText(const CString& text);

}  // namespace vyn::ui
