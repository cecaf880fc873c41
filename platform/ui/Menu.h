#pragma once
// Menus: a tree of items kept by the layer and shown by the toolkit (menu bars, popups).
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/Resources.h"

class CWnd;

constexpr UINT TPM_LEFTALIGN = 0x0, TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8, TPM_LEFTBUTTON = 0x0,
               TPM_RIGHTBUTTON = 0x2, TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100;
constexpr UINT MF_UNHILITE = 0x0, MF_MENUBREAK = 0x40;
using vyn::ui::MF_BYCOMMAND;
using vyn::ui::MF_BYPOSITION;
using vyn::ui::MF_CHECKED;
using vyn::ui::MF_DISABLED;
using vyn::ui::MF_ENABLED;
using vyn::ui::MF_GRAYED;
using vyn::ui::MF_POPUP;
using vyn::ui::MF_SEPARATOR;
using vyn::ui::MF_STRING;
using vyn::ui::MF_UNCHECKED;
using vyn::ui::MFT_RADIOCHECK;

class PLATFORM_API CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT id, HINSTANCE module = AfxGetResourceHandle());
    BOOL DestroyMenu();
    bool IsCreated() const { return m_created; }

    // `idOrPopup` is a command id, or a CMenu* cast for MF_POPUP (the sub-menu is copied in).
    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR text = nullptr);
    // MF_BYCOMMAND inserts before the item with that id, wherever it is in the tree.
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags) { return DeleteMenu(position, flags); }
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR newId = 0, LPCTSTR text = nullptr);

    UINT CheckMenuItem(UINT item, UINT flags);
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT GetMenuState(UINT item, UINT flags) const;  // 0xFFFFFFFF when there is no such item
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;  // 0xFFFFFFFF for a sub-menu, 0 for a separator
    CMenu* GetSubMenu(int position) const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;

    // Shows the menu at a screen point; the owner gets WM_INITMENUPOPUP first (update-UI).
    // Returns the chosen id with TPM_RETURNCMD, else posts it as WM_COMMAND and returns TRUE.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);

    struct Item {
        UINT id = 0;
        CString text;
        UINT flags = MF_STRING;
        std::unique_ptr<CMenu> popup;
    };
    const std::vector<Item>& Items() const { return m_items; }
    // Every command id in the menu and its sub-menus, in order.
    std::vector<UINT> CommandIds() const;

private:
    Item* Find(UINT position, UINT flags, CMenu** owner = nullptr, int* index = nullptr);
    const Item* Find(UINT position, UINT flags) const;
    void FromTemplate(const std::vector<vyn::ui::MenuTemplateItem>& items);
    std::vector<Item> m_items;
    bool m_created = false;
};

namespace vyn::ui {
// A menu item's text as a command's name: without its mnemonic ("(&R)", "&"), its key ("\tF5")
// and a trailing "...".
PLATFORM_API CString StripMenuText(const CString& text);

// The test seam for popup menus: while set, TrackPopupMenu asks the hook for the chosen id
// (0: dismissed) instead of showing the menu.
using PopupMenuHook = std::function<UINT(CMenu& menu, int x, int y)>;
PLATFORM_API PopupMenuHook SetPopupMenuHook(PopupMenuHook hook);
}  // namespace vyn::ui

// Keyboard accelerators: key (a virtual key with FVIRTKEY) and modifiers to a command id.
constexpr BYTE FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct ACCEL {
    BYTE fVirt = FVIRTKEY;
    WORD key = 0;
    WORD cmd = 0;
};
