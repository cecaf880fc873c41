// The resource registry by (module, id, language) and the language files that replace texts.
#include "platform/ui/Resources.h"

#include <dlfcn.h>

#include <QImage>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/internal/GdiImpl.h"

namespace vyn::ui {
namespace {

struct Key {
    HINSTANCE module;
    UINT id;
    auto operator<=>(const Key&) const = default;
};

struct BitmapData {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};

// Overrides of one module: strings by id, dialog texts by (dialog, control; 0 = caption),
// menu texts by (menu, item).
struct Overrides {
    std::map<UINT, std::string> strings;
    std::map<std::pair<UINT, UINT>, std::string> dialogs;
    std::map<std::pair<UINT, UINT>, std::string> menus;
};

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

Registry& Reg()
{
    static Registry* registry = new Registry;  // lives to the end: libraries unregister nothing
    return *registry;
}

thread_local HINSTANCE t_resourceModule = nullptr;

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
    for (const auto& [key, variants] : table) {
        if (key.id != id) continue;
        if (found) return module ? nullptr : found;  // two modules have it: keep to the first only when asked for none
        found = &variants;
    }
    return found;
}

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
    auto it = (r.*table).find(Key{module, id});
    if (it == (r.*table).end()) return false;
    out = *PickVariant(it->second, r.language);
    if (auto o = r.overrides.find(module); o != r.overrides.end()) applyOverrides(out, o->second);
    return true;
}

void ApplyMenuOverrides(std::vector<MenuTemplateItem>& items, const Overrides& o, UINT menuId)
{
    for (MenuTemplateItem& item : items) {
        if (item.id) {
            if (auto it = o.menus.find({menuId, item.id}); it != o.menus.end()) item.text = it->second;
        }
        ApplyMenuOverrides(item.children, o, menuId);
    }
}

std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char next = s[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Installer {
    Installer() { CString::SetStringLoader(&StringLoader); }
} g_installer;

}  // namespace

HINSTANCE ModuleFromAddress(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info)) return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

HINSTANCE CurrentResourceModule() { return t_resourceModule; }
void SetCurrentResourceModule(HINSTANCE module) { t_resourceModule = module; }

void SetResourceLanguage(WORD language)
{
    std::lock_guard guard(Reg().lock);
    Reg().language = language;
}

WORD GetResourceLanguage()
{
    std::lock_guard guard(Reg().lock);
    return Reg().language;
}

void RegisterString(HINSTANCE module, UINT id, LPCTSTR text, WORD language)
{
    std::lock_guard guard(Reg().lock);
    Reg().strings[Key{module, id}][language] = text ? text : "";
}

void RegisterStrings(HINSTANCE module, WORD language, std::initializer_list<std::pair<UINT, const char*>> table)
{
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
    if (width <= 0 || height <= 0 || !pixels) return;
    std::lock_guard guard(Reg().lock);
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
    const auto* variants = FindEntry(r.strings, module, id);
    if (!variants) return false;
    const HINSTANCE owner = module && r.strings.count(Key{module, id}) ? module : nullptr;
    if (owner) {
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
        if (auto c = o.dialogs.find({id, 0}); c != o.dialogs.end()) t.caption = c->second;
        for (DialogControl& control : t.controls) {
            if (auto text = o.dialogs.find({id, control.id}); text != o.dialogs.end() && control.id != IDC_STATIC)
                control.text = text->second;
        }
    });
}

bool FindMenu(HINSTANCE module, UINT id, MenuTemplate& menu)
{
    return FindTranslated(&Registry::menus, module, id, menu,
                          [id](MenuTemplate& t, const Overrides& o) { ApplyMenuOverrides(t.items, o, id); });
}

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

bool LoadLanguageFile(HINSTANCE module, LPCTSTR path, CString* error)
{
    auto fail = [error](const CString& why) {
        if (error) *error = why;
        return false;
    };
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) return fail(CString("cannot open the language file ") + (path ? path : ""));
    Overrides parsed;
    enum class Section { None, Strings, Dialog, Menu } section = Section::None;
    UINT sectionId = 0;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // UTF-8 mark
        if (line.empty() || line[0] == '#') continue;
        CString where;
        where.Format("line %d: ", lineNumber);
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos) return fail(where + "unclosed section");
            std::istringstream head(line.substr(1, close - 1));
            std::string kind;
            head >> kind;
            if (kind == "strings") {
                section = Section::Strings;
            } else if (kind == "dialog" || kind == "menu") {
                long long id = -1;
                if (!(head >> id) || id < 0 || id > 0xFFFF) return fail(where + "section needs an id from 0 to 65535");
                section = kind == "dialog" ? Section::Dialog : Section::Menu;
                sectionId = static_cast<UINT>(id);
            } else {
                return fail(where + "unknown section");
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || section == Section::None)
            return fail(where + "expected <id>=<text> inside a section");
        const std::string name = line.substr(0, eq);
        const std::string text = Unescape(line.substr(eq + 1));
        UINT id = 0;
        if (section == Section::Dialog && name == "caption") {
            id = 0;
        } else {
            char* end = nullptr;
            const unsigned long v = std::strtoul(name.c_str(), &end, 10);
            if (name.empty() || *end != '\0' || v > 0xFFFF) return fail(where + "bad id");
            id = static_cast<UINT>(v);
        }
        switch (section) {
        case Section::Strings: parsed.strings[id] = text; break;
        case Section::Dialog: parsed.dialogs[{sectionId, id}] = text; break;
        case Section::Menu: parsed.menus[{sectionId, id}] = text; break;
        case Section::None: break;
        }
    }
    std::lock_guard guard(Reg().lock);
    Reg().overrides[module] = std::move(parsed);
    return true;
}

void ClearLanguageOverrides(HINSTANCE module)
{
    std::lock_guard guard(Reg().lock);
    Reg().overrides.erase(module);
}

}  // namespace vyn::ui

CResourceException::~CResourceException() = default;
void AfxThrowResourceException() { throw CResourceException(); }

BOOL CBitmap::LoadBitmap(UINT id, HINSTANCE module)
{
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
    if (!vyn::ui::FindBitmap(module, id, width, height, pixels)) return FALSE;
    return CreateBitmap(width, height, 1, 32, pixels.data());
}
