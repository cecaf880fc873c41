#pragma once
// Menus in the class library's shape: a menu is a tree of items kept by the layer (ids, texts,
// check/radio/enable/gray state, sub-menus), loaded from the module's menu resources or built by
// code, shown as a menu bar of a frame or as a context menu. Accelerator tables live here too.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"

class CWnd;

// The menu flags are the resources' (their templates use them); code names them unqualified.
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

struct HMENU__;
using HMENU = HMENU__*;

// TrackPopupMenu flags
constexpr UINT TPM_LEFTALIGN = 0x0000, TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002,
               TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008, TPM_NONOTIFY = 0x0080,
               TPM_RETURNCMD = 0x0100;
constexpr UINT MF_UNHILITE = 0x0000, MF_HILITE = 0x0080, MF_MENUBARBREAK = 0x0020, MF_OWNERDRAW = 0x0100;
// GetMenuState's answer for an item that does not exist.
constexpr UINT kNoSuchMenuItem = 0xFFFFFFFF;

class PLATFORM_API CMenu {
public:
    CMenu();
    virtual ~CMenu();  // destroys a menu this object created or loaded and still holds
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // From the menu resources of the calling library (its resource module).
    BOOL LoadMenu(UINT resourceId) { return LoadMenuFrom(AfxGetResourceHandle(), resourceId); }
    BOOL LoadMenuFrom(HINSTANCE module, UINT resourceId);
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);  // takes ownership
    HMENU Detach();
    // The layer's object of a menu handle (owned by the menu itself; never delete it).
    static CMenu* FromHandle(HMENU menu);

    // Items. `position` is an id with MF_BYCOMMAND (searched in sub-menus too) or an index with
    // MF_BYPOSITION. With MF_POPUP, `idOrSubMenu` is the sub-menu's HMENU, which this menu then owns.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrSubMenu = 0, LPCTSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrSubMenu = 0, LPCTSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrSubMenu = 0, LPCTSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);  // destroys a sub-menu
    BOOL RemoveMenu(UINT position, UINT flags);  // hands a sub-menu back to the caller
    // Return the previous state (MF_CHECKED / MF_GRAYED|MF_DISABLED), kNoSuchMenuItem when absent.
    UINT CheckMenuItem(UINT idOrPosition, UINT check);
    UINT EnableMenuItem(UINT idOrPosition, UINT enable);
    // Radio mark on `item`, cleared on the others of first..last.
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
    UINT GetMenuState(UINT idOrPosition, UINT flags) const;
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;  // 0 for a separator, -1 for a sub-menu
    CMenu* GetSubMenu(int position) const;
    int GetMenuString(UINT idOrPosition, CString& text, UINT flags) const;
    CString GetMenuString(UINT idOrPosition, UINT flags) const;

    // Shows the menu as a context menu at a screen point. Update-UI runs first through the
    // owner's command routing. With TPM_RETURNCMD the chosen id comes back (0: none); otherwise
    // the choice is posted to the owner as WM_COMMAND and the result tells whether one was made.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT excludeRect = nullptr);

private:
    bool m_owns = false;
};

// The check state of a menu item beyond checked/unchecked: 2 is the indeterminate state that
// update-UI may set (shown as checked in a menu, as partly checked on a button).
PLATFORM_API int GetMenuItemCheckState(HMENU menu, UINT id);
PLATFORM_API BOOL IsMenuRadioItem(HMENU menu, UINT id);
PLATFORM_API BOOL IsMenu(HMENU menu);

namespace vyn::ui {
// The bit of the toolkit that shows context menus. Tests install one that picks an item
// (0: dismissed); without one the toolkit's popup runs modally.
using PopupMenuChooser = std::function<UINT(CMenu& menu, CPoint screenPoint)>;
PLATFORM_API void SetPopupMenuChooser(PopupMenuChooser chooser);
// Runs the update-UI handlers of every command item of `menu` (not of its sub-menus) through
// the command routing that starts at `owner` (a frame, a view or any window inside a frame).
PLATFORM_API void UpdateMenuCommandUI(CMenu& menu, CWnd* owner);
}  // namespace vyn::ui

// ---- accelerators -----------------------------------------------------------------------------
struct HACCEL__;
using HACCEL = HACCEL__*;

constexpr BYTE FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct ACCEL {
    BYTE fVirt = FVIRTKEY;  // FSHIFT/FCONTROL/FALT on top of FVIRTKEY
    WORD key = 0;           // a virtual key
    WORD cmd = 0;           // the command it sends
};

namespace vyn::ui {
PLATFORM_API void RegisterAccelerators(HINSTANCE module, UINT id, std::vector<ACCEL> table);
}
PLATFORM_API HACCEL LoadAccelerators(HINSTANCE module, UINT id);
PLATFORM_API HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
PLATFORM_API BOOL DestroyAcceleratorTable(HACCEL table);
// A key-down message matching an entry (modifiers as they are now) sends WM_COMMAND with code 1
// to `hwnd`; returns whether it did.
PLATFORM_API int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);
