#pragma once
// Resources by module: each library registers its dialog templates, strings, menus, bitmaps and
// cursors under its own module handle, (module, id, language) keys them, so the same id in two
// libraries never clashes. A language file of ours replaces texts per module.
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"
#include "platform/ui/Messages.h"

namespace vyn::ui {

// Language variants of a resource (the system's language ids).
constexpr WORD kLangNeutral = 0x0000;
constexpr WORD kLangChinese = 0x0804;
constexpr WORD kLangEnglish = 0x0409;

// The module (library or program) that holds `address`.
PLATFORM_API HINSTANCE ModuleFromAddress(const void* address);
// The module set with AfxSetResourceHandle on this thread (or by the window being dispatched).
PLATFORM_API HINSTANCE CurrentResourceModule();
PLATFORM_API void SetCurrentResourceModule(HINSTANCE module);

// Which variant lookups prefer; the other variants remain as fallbacks.
PLATFORM_API void SetResourceLanguage(WORD language);
PLATFORM_API WORD GetResourceLanguage();

enum class ControlKind {
    Static,
    Picture,  // static control showing a bitmap (text holds the bitmap id as "#<id>")
    GroupBox,
    PushButton,
    DefPushButton,
    OwnerDrawButton,
    CheckBox,
    ThreeState,
    RadioButton,  // WS_GROUP on the first button of each group
    Edit,         // ES_ styles: multi-line, read-only, number, password
    ComboDropList,
    ComboEditable,
    ListBox,
    ListCtrl,  // report style
    TreeCtrl,
    Progress,
    Slider,
    Spin,
    Tab,
    HyperLink,
    Custom,  // a place for a window the code creates (its rect is what counts)
};

struct DialogControl {
    UINT id = IDC_STATIC;
    ControlKind kind = ControlKind::Static;
    CString text;
    DWORD style = 0;
    RECT rect{};  // empty: the layer lays the control out
};

struct DialogTemplate {
    CString caption;
    DWORD style = 0;
    int width = 0;  // pixels; 0: as wide as the layout needs
    int height = 0;
    std::vector<DialogControl> controls;
};

constexpr UINT MF_STRING = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_CHECKED = 0x0008, MF_POPUP = 0x0010,
               MF_SEPARATOR = 0x0800, MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_ENABLED = 0x0000,
               MF_UNCHECKED = 0x0000, MFT_RADIOCHECK = 0x0200;

struct MenuTemplateItem {
    UINT id = 0;
    CString text;
    UINT flags = MF_STRING;
    std::vector<MenuTemplateItem> children = {};  // for MF_POPUP
};
struct MenuTemplate {
    std::vector<MenuTemplateItem> items;
};

PLATFORM_API void RegisterString(HINSTANCE module, UINT id, LPCTSTR text, WORD language = kLangNeutral);
PLATFORM_API void RegisterStrings(HINSTANCE module, WORD language,
                                  std::initializer_list<std::pair<UINT, const char*>> table);
PLATFORM_API void RegisterDialog(HINSTANCE module, UINT id, DialogTemplate dialog, WORD language = kLangNeutral);
PLATFORM_API void RegisterMenu(HINSTANCE module, UINT id, MenuTemplate menu, WORD language = kLangNeutral);
// Pixels are 0x00RRGGBB rows from the top.
PLATFORM_API void RegisterBitmap(HINSTANCE module, UINT id, int width, int height, const DWORD* pixels);
PLATFORM_API void RegisterCursor(HINSTANCE module, UINT id, HCURSOR cursor);

// Lookups: the preferred language first, then the neutral variant, then any. Texts replaced by a
// language file come back replaced.
PLATFORM_API bool LoadStringFrom(HINSTANCE module, UINT id, CString& text);
PLATFORM_API bool FindDialog(HINSTANCE module, UINT id, DialogTemplate& dialog);
PLATFORM_API bool FindMenu(HINSTANCE module, UINT id, MenuTemplate& menu);
PLATFORM_API bool FindBitmap(HINSTANCE module, UINT id, int& width, int& height, std::vector<DWORD>& pixels);

// A language file (its format: LanguageFile.h) replaces the texts, and where it says so the
// places, of `module`'s strings, menus and dialogs. Returns false with a message on a malformed
// file or one made for another module; `header` receives the file's module, code page and layout.
struct LanguageFile;
PLATFORM_API bool LoadLanguageFile(HINSTANCE module, LPCTSTR path, CString* error = nullptr,
                                   LanguageFile* header = nullptr);
PLATFORM_API void ClearLanguageOverrides(HINSTANCE module);
// The built-in texts `module` registered (their Chinese or neutral variants) under the keys of a
// language file: what a complete language file for the module gives. Empty texts and pictures
// are left out.
PLATFORM_API LanguageFile RegisteredTexts(HINSTANCE module);

}  // namespace vyn::ui

// The module of the code calling this: each library's inline copy has its own anchor.
inline HINSTANCE AfxGetInstanceHandle()
{
    static const char anchor = 0;
    return vyn::ui::ModuleFromAddress(&anchor);
}
inline HINSTANCE AfxGetResourceHandle()
{
    HINSTANCE current = vyn::ui::CurrentResourceModule();
    return current ? current : AfxGetInstanceHandle();
}
inline void AfxSetResourceHandle(HINSTANCE module) { vyn::ui::SetCurrentResourceModule(module); }
// The calling module's text of string `id` (as its language file replaced it); empty when the module
// has no such string.
inline CString LoadModuleString(UINT id)
{
    CString text;
    vyn::ui::LoadStringFrom(AfxGetInstanceHandle(), id, text);
    return text;
}

// Makes `module` the resource module of this thread for a scope (a library's entry points).
class CResourceScope {
public:
    explicit CResourceScope(HINSTANCE module) : m_previous(vyn::ui::CurrentResourceModule())
    {
        vyn::ui::SetCurrentResourceModule(module);
    }
    ~CResourceScope() { vyn::ui::SetCurrentResourceModule(m_previous); }
    CResourceScope(const CResourceScope&) = delete;
    CResourceScope& operator=(const CResourceScope&) = delete;

private:
    HINSTANCE m_previous;
};

// The framework's "resource not found / cannot be made" error.
class PLATFORM_API CResourceException : public CException {
public:
    CResourceException() : CException("resource failure") {}
    ~CResourceException() override;
};
PLATFORM_API void AfxThrowResourceException();
