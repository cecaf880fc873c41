// The resource registry by (module, id, language) and the language files that replace texts.
#include "platform/ui/Resources.h"

#include <dlfcn.h>

#include <QImage>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

#include "platform/core/ErrorText.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/LanguageFile.h"
#include "platform/ui/internal/GdiImpl.h"

namespace vyn::ui {
namespace {

// Ordering goes by module and then by id, the order of the fields, so the entries of one module
// lie side by side in the maps that use this key.
struct Key {
    HINSTANCE module;
    UINT id;
    auto operator<=>(const Key&) const = default;
};

// RegisterBitmap is what fills this: both sizes are above zero and pixels holds exactly width *
// height values.
struct BitmapData {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};

// The texts (and places) of one module's language file.
using Overrides = LanguageFile;

// The one lock guards every other field, and the lookups copy their results out while holding it.
// Overrides are kept apart from the registered resources, which are never rewritten, so dropping a
// module's overrides brings its built-in texts back.
struct Registry {
    std::mutex lock;
    WORD language = kLangChinese;
    std::map<Key, std::map<WORD, std::string>> strings;
    std::map<Key, std::map<WORD, DialogTemplate>> dialogs;
    std::map<Key, std::map<WORD, MenuTemplate>> menus;
    std::map<Key, BitmapData> bitmaps;
    std::map<Key, HCURSOR> cursors;
    std::map<HINSTANCE, Overrides> overrides;
};

// Built on the first call, so code that registers resources while statics are still being
// constructed finds it ready.
Registry& Reg()
{
    static Registry* registry = new Registry;  // lives to the end: libraries unregister nothing
    return *registry;
}

// Each thread starts with null here and sees only the value it set itself.
thread_local HINSTANCE t_resourceModule = nullptr;

// The last resort is the variant with the lowest language id: with only 0x0409 and 0x0804 stored,
// a request for 0x0407 gets 0x0409. Null comes back only for an empty map. The callers dereference
// without a test because registering creates the inner map together with its first variant. The
// pointer leads into the registry, so it is good only while the lock is held.
template <typename T>
const T* PickVariant(const std::map<WORD, T>& variants, WORD preferred)
{
    if (variants.empty()) return nullptr;
    if (auto it = variants.find(preferred); it != variants.end()) return &it->second;
    if (auto it = variants.find(kLangNeutral); it != variants.end()) return &it->second;
    return &variants.begin()->second;
}

// Finds by module; without a module (or when the module has none), the only module that has the id.
template <typename T>
const std::map<WORD, T>* FindEntry(const std::map<Key, std::map<WORD, T>>& table, HINSTANCE module, UINT id)
{
    if (module) {
        if (auto it = table.find(Key{module, id}); it != table.end()) return &it->second;
    }
    const std::map<WORD, T>* found = nullptr;
    // Keys sort by module first, so an id alone means a walk over the whole table. Of several
    // modules with the same id, the first met is the one with the lowest handle.
    for (const auto& [key, variants] : table) {
        if (key.id != id) continue;
        if (found) return module ? nullptr : found;  // two modules have it: keep to the first only when asked for none
        found = &variants;
    }
    return found;
}

// Works from the calling thread's resource module; when that is null, FindEntry looks for the id
// across all modules. On failure `out` keeps its old value.
bool StringLoader(UINT id, std::string& out)
{
    CString text;
    if (!LoadStringFrom(CurrentResourceModule(), id, text)) return false;
    out = text.str();
    return true;
}

// A template of `module` in the current language, with the texts of the module's language file.
template <typename Template, typename ApplyOverrides>
bool FindTranslated(std::map<Key, std::map<WORD, Template>> Registry::*table, HINSTANCE module, UINT id, Template& out,
                    ApplyOverrides applyOverrides)
{
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    // The key must match exactly: unlike strings, dialogs and menus are not searched for in other
    // modules.
    auto it = (r.*table).find(Key{module, id});
    if (it == (r.*table).end()) return false;
    // The overrides are applied to this copy, not to the registered template. They run under the
    // lock, which is not recursive, so `applyOverrides` must not call back into functions that
    // take it.
    out = *PickVariant(it->second, r.language);
    if (auto o = r.overrides.find(module); o != r.overrides.end()) applyOverrides(out, o->second);
    return true;
}

// Sub-menus have no command id: they are counted from 1 in the order they appear.
void ApplyMenuOverrides(std::vector<MenuTemplateItem>& items, const Overrides& o, UINT menuId, UINT& popup)
{
    // `popup` is shared through the whole recursion, and a sub-menu is counted before its
    // children. With File holding Recent, followed by Edit, File is 1, Recent 2 and Edit 3. The
    // count goes up whether or not a replacement exists, and CollectMenuTexts has to count in the
    // same way or texts land on the wrong sub-menu.
    for (MenuTemplateItem& item : items) {
        if (item.flags & MF_POPUP) {
            if (auto it = o.menuPopups.find({menuId, ++popup}); it != o.menuPopups.end()) item.text = it->second;
        } else if (item.id) {
            if (auto it = o.menus.find({menuId, item.id}); it != o.menus.end()) item.text = it->second;
        }
        ApplyMenuOverrides(item.children, o, menuId, popup);
    }
}

// The constructor of the global object hands the loader to CString, so no start-up call is needed
// for it.
struct Installer {
    Installer() { CString::SetStringLoader(&StringLoader); }
} g_installer;

}  // namespace

HINSTANCE ModuleFromAddress(const void* address)
{
    // Not dladdr: it waits for the loader's lock, which a library being opened or closed on
    // another thread (the drivers opened ahead at start-up) holds until it is done. This lookup
    // takes no lock and gives the same start of the object's first mapped page.
    dl_find_object object{};
    // Zero means found. An address outside every loaded object gives null, while any two addresses
    // within one object give the same handle, which is what lets it serve as a registry key.
    if (_dl_find_object(const_cast<void*>(address), &object) != 0) return nullptr;
    return static_cast<HINSTANCE>(object.dlfo_map_start);
}

HINSTANCE CurrentResourceModule() { return t_resourceModule; }
void SetCurrentResourceModule(HINSTANCE module) { t_resourceModule = module; }

// Only kLangChinese selects Chinese error texts; every other value, kLangNeutral included, selects
// English. Templates already copied out by FindDialog or FindMenu keep the texts they have.
void SetResourceLanguage(WORD language)
{
    std::lock_guard guard(Reg().lock);
    Reg().language = language;
    // The system's error texts follow the interface.
    vyn::SetErrorTextLanguage(language == kLangChinese ? vyn::ErrorTextLanguage::Chinese
                                                       : vyn::ErrorTextLanguage::English);
}

WORD GetResourceLanguage()
{
    std::lock_guard guard(Reg().lock);
    return Reg().language;
}

// A second registration under the same module, id and language replaces the first. A null text is
// stored as an empty one, so a later lookup still succeeds.
void RegisterString(HINSTANCE module, UINT id, LPCTSTR text, WORD language)
{
    std::lock_guard guard(Reg().lock);
    Reg().strings[Key{module, id}][language] = text ? text : "";
}

void RegisterStrings(HINSTANCE module, WORD language, std::initializer_list<std::pair<UINT, const char*>> table)
{
    // The lock is taken anew for each entry inside RegisterString. Holding it here as well would
    // deadlock, and another thread may see the table partly registered.
    for (const auto& [id, text] : table)
        RegisterString(module, id, text, language);
}

void RegisterDialog(HINSTANCE module, UINT id, DialogTemplate dialog, WORD language)
{
    std::lock_guard guard(Reg().lock);
    Reg().dialogs[Key{module, id}][language] = std::move(dialog);
}

void RegisterMenu(HINSTANCE module, UINT id, MenuTemplate menu, WORD language)
{
    std::lock_guard guard(Reg().lock);
    Reg().menus[Key{module, id}][language] = std::move(menu);
}

void RegisterBitmap(HINSTANCE module, UINT id, int width, int height, const DWORD* pixels)
{
    // A bad size or null pixels leaves an earlier bitmap under this id in place.
    if (width <= 0 || height <= 0 || !pixels) return;
    std::lock_guard guard(Reg().lock);
    // The pixels are copied, so the caller's buffer may go afterwards; it must hold width * height
    // values. Both factors are widened first because 50000 * 50000 does not fit an int.
    Reg().bitmaps[Key{module, id}] = BitmapData{
        width, height, std::vector<DWORD>(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height))};
}

void RegisterCursor(HINSTANCE module, UINT id, HCURSOR cursor)
{
    std::lock_guard guard(Reg().lock);
    Reg().cursors[Key{module, id}] = cursor;
}

bool LoadStringFrom(HINSTANCE module, UINT id, CString& text)
{
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    // An id that was never registered fails here, before the language file is consulted, so a
    // language file can replace strings but not add new ones.
    const auto* variants = FindEntry(r.strings, module, id);
    if (!variants) return false;
    // The module the text came from, whose language file replaces it (also when none was named).
    HINSTANCE owner = module && r.strings.count(Key{module, id}) ? module : nullptr;
    // `variants` points into this same table, so comparing addresses finds the entry, and with it
    // the key, that FindEntry chose on its own.
    for (auto it = r.strings.begin(); !owner && it != r.strings.end(); ++it) {
        if (&it->second == variants) owner = it->first.module;
    }
    if (owner) {
        // A replacement wins over all the registered variants, whatever language is currently set.
        if (auto o = r.overrides.find(owner); o != r.overrides.end()) {
            if (auto s = o->second.strings.find(id); s != o->second.strings.end()) {
                text = s->second;
                return true;
            }
        }
    }
    text = *PickVariant(*variants, r.language);
    return true;
}

bool FindDialog(HINSTANCE module, UINT id, DialogTemplate& dialog)
{
    return FindTranslated(&Registry::dialogs, module, id, dialog, [id](DialogTemplate& t, const Overrides& o) {
        if (auto c = o.dialogCaptions.find(id); c != o.dialogCaptions.end()) t.caption = c->second;
        if (auto size = o.dialogSizes.find(id); size != o.dialogSizes.end()) {
            t.width = static_cast<int>(size->second.cx);
            t.height = static_cast<int>(size->second.cy);
        }
        // Controls with IDC_STATIC share one id, so they are told apart by position, counted from
        // 1, including those without a replacement. Inserting or reordering one in a template
        // shifts the numbers that existing language files refer to. They take only a text: the
        // `continue` passes over the rectangles.
        UINT label = 0;
        for (DialogControl& control : t.controls) {
            if (control.id == IDC_STATIC) {
                if (auto text = o.dialogLabels.find({id, ++label}); text != o.dialogLabels.end())
                    control.text = text->second;
                continue;
            }
            if (auto text = o.dialogTexts.find({id, control.id}); text != o.dialogTexts.end())
                control.text = text->second;
            if (auto rect = o.controlRects.find({id, control.id}); rect != o.controlRects.end())
                control.rect = rect->second;
        }
    });
}

bool FindMenu(HINSTANCE module, UINT id, MenuTemplate& menu)
{
    return FindTranslated(&Registry::menus, module, id, menu, [id](MenuTemplate& t, const Overrides& o) {
        // Counting starts afresh for each menu; the increment comes before the lookup, so the
        // first sub-menu is number 1.
        UINT popup = 0;
        ApplyMenuOverrides(t.items, o, id, popup);
    });
}

// Bitmaps have neither language variants nor overrides, and the module must match exactly. The
// outputs are left alone when nothing is found.
bool FindBitmap(HINSTANCE module, UINT id, int& width, int& height, std::vector<DWORD>& pixels)
{
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    auto it = r.bitmaps.find(Key{module, id});
    if (it == r.bitmaps.end()) return false;
    width = it->second.width;
    height = it->second.height;
    pixels = it->second.pixels;
    return true;
}

HCURSOR ModuleCursor(HINSTANCE module, UINT id)
{
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    auto it = r.cursors.find(Key{module, id});
    return it == r.cursors.end() ? nullptr : it->second;
}

// "libWavePane.so" and "WavePane" name the same module; so do "vynTrace" and its executable.
static CString ModuleName(HINSTANCE module)
{
    Dl_info info{};
    if (!module || !dladdr(module, &info) || !info.dli_fname) return {};
    std::string name = info.dli_fname;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    name = name.substr(name.rfind('/') + 1);
    if (name.rfind("lib", 0) == 0) name.erase(0, 3);
    // The cut is at the first ".so", so "libWavePane.so.1" also becomes "WavePane".
    if (const size_t so = name.find(".so"); so != std::string::npos) name.resize(so);
    return name.c_str();
}

bool LoadLanguageFile(HINSTANCE module, LPCTSTR path, CString* error, LanguageFile* header)
{
    LanguageFile file;
    // Reading and checking happen before the lock is taken, so lookups on other threads do not
    // wait for the disk, and a failure leaves the module's earlier overrides in force.
    if (!ReadLanguageFile(path, &file, error)) return false;
    const CString name = ModuleName(module);
    // Letter case is ignored, and the check is passed over when either name is empty.
    if (!file.module.IsEmpty() && !name.IsEmpty() && file.module.CompareNoCase(name) != 0) {
        if (error)
            error->Format("the language file %s is for %s, not for %s", path, file.module.GetString(),
                          name.GetString());
        return false;
    }
    // Copied before the move below empties `file` into the registry.
    if (header) *header = file;
    std::lock_guard guard(Reg().lock);
    // Replaces the module's whole earlier set; nothing is merged.
    Reg().overrides[module] = std::move(file);
    return true;
}

void ClearLanguageOverrides(HINSTANCE module)
{
    std::lock_guard guard(Reg().lock);
    Reg().overrides.erase(module);
}

static void CollectMenuTexts(const std::vector<MenuTemplateItem>& items, UINT menuId, UINT& popup, LanguageFile& out)
{
    // Mirrors the numbering of ApplyMenuOverrides: a sub-menu with an empty text is not written
    // but still takes its number.
    for (const MenuTemplateItem& item : items) {
        if (item.flags & MF_POPUP) {
            ++popup;
            if (!item.text.IsEmpty()) out.menuPopups[{menuId, popup}] = item.text.str();
        } else if (item.id && !item.text.IsEmpty()) {
            out.menus[{menuId, item.id}] = item.text.str();
        }
        CollectMenuTexts(item.children, menuId, popup, out);
    }
}

LanguageFile RegisteredTexts(HINSTANCE module)
{
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    LanguageFile out;
    for (const auto& [key, variants] : r.strings) {
        // These are the registered texts themselves: neither the current language nor a loaded
        // language file has a say.
        const std::string& text = *PickVariant(variants, kLangChinese);
        if (key.module == module && !text.empty()) out.strings[key.id] = text;
    }
    for (const auto& [key, variants] : r.dialogs) {
        if (key.module != module) continue;
        const DialogTemplate& t = *PickVariant(variants, kLangChinese);
        if (!t.caption.IsEmpty()) out.dialogCaptions[key.id] = t.caption.str();
        UINT label = 0;
        for (const DialogControl& control : t.controls) {
            const bool unnamed = control.id == IDC_STATIC;
            // Counted before the empty texts and pictures are skipped, to agree with FindDialog:
            // if a picture comes first and a label second, both IDC_STATIC, the label is written
            // as number 2.
            if (unnamed) ++label;
            if (control.text.IsEmpty() || control.kind == ControlKind::Picture) continue;
            if (unnamed)
                out.dialogLabels[{key.id, label}] = control.text.str();
            else
                out.dialogTexts[{key.id, control.id}] = control.text.str();
        }
    }
    for (const auto& [key, variants] : r.menus) {
        if (key.module != module) continue;
        UINT popup = 0;
        CollectMenuTexts(PickVariant(variants, kLangChinese)->items, key.id, popup, out);
    }
    return out;
}

}  // namespace vyn::ui

CResourceException::~CResourceException() = default;
void AfxThrowResourceException() { throw CResourceException(); }

BOOL CBitmap::LoadBitmap(UINT id, HINSTANCE module)
{
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
    // The module is matched as given, so null finds only a bitmap registered under null.
    if (!vyn::ui::FindBitmap(module, id, width, height, pixels)) return FALSE;
    return CreateBitmap(width, height, 1, 32, pixels.data());
}
