#include "platform/core/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

#include <map>
#include <mutex>

#include "platform/core/Exceptions.h"
#include "platform/core/LastError.h"
#include "platform/core/Paths.h"

namespace {

struct LoadedLibrary {
    void* handle;
    int loads;
};

// Libraries opened here, by load address.
struct LibraryTable {
    std::mutex lock;
    std::map<HMODULE, LoadedLibrary> byModule;
    // The loader takes its loads and unloads one at a time under a lock of its own, which the
    // thread sanitizer cannot see: a second load of a library another thread loaded would read the
    // loader's record of it (LoadAddress) as if nothing had ordered the two. The loads here take
    // their turns under this lock too, which costs nothing the loader's lock does not already cost.
    // Recursive: a library's constructor or destructor may load or free another.
    std::recursive_mutex turns;
};

LibraryTable& Libraries()
{
    static LibraryTable* table = new LibraryTable;
    return *table;
}

thread_local CString t_loaderError;

void FailWith(DWORD error, const char* message)
{
    t_loaderError = message ? message : "unknown loader error";
    SetLastError(error);
}

// The load address of an opened library, as dladdr reports it for any address inside it.
HMODULE LoadAddress(void* handle)
{
    link_map* map = nullptr;
    Dl_info info{};
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info)) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

}  // namespace

HMODULE LoadLibrary(LPCSTR path)
{
    if (!path || !*path) {
        FailWith(ERROR_INVALID_PARAMETER, "no library named");
        return nullptr;
    }
    LibraryTable& table = Libraries();
    const std::lock_guard turn(table.turns);
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        FailWith(ERROR_MOD_NOT_FOUND, dlerror());
        return nullptr;
    }
    HMODULE module = LoadAddress(handle);
    if (!module) {
        dlclose(handle);
        FailWith(ERROR_MOD_NOT_FOUND, "the loader gave no address for the library");
        return nullptr;
    }
    std::lock_guard guard(table.lock);
    LoadedLibrary& entry = table.byModule.try_emplace(module, LoadedLibrary{handle, 0}).first->second;
    ++entry.loads;
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    void* handle = nullptr;
    {
        LibraryTable& table = Libraries();
        std::lock_guard guard(table.lock);
        auto found = table.byModule.find(module);
        if (found != table.byModule.end()) handle = found->second.handle;
    }
    if (!handle) {
        FailWith(ERROR_INVALID_HANDLE, "the module was not loaded by LoadLibrary");
        return nullptr;
    }
    dlerror();  // clear an older message
    void* symbol = name ? dlsym(handle, name) : nullptr;
    if (!symbol) {
        FailWith(ERROR_PROC_NOT_FOUND, name ? dlerror() : "no symbol named");
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    LibraryTable& table = Libraries();
    const std::lock_guard turn(table.turns);
    void* handle = nullptr;
    {
        std::lock_guard guard(table.lock);
        auto found = table.byModule.find(module);
        if (found == table.byModule.end()) {
            FailWith(ERROR_INVALID_HANDLE, "the module was not loaded by LoadLibrary");
            return FALSE;
        }
        handle = found->second.handle;
        if (--found->second.loads == 0) table.byModule.erase(found);
    }
    // Each dlopen above is matched by one dlclose; the loader unloads at the last.
    if (dlclose(handle) != 0) {
        FailWith(ERROR_GEN_FAILURE, dlerror());
        return FALSE;
    }
    return TRUE;
}

CString GetLoaderErrorText() { return t_loaderError; }

CDynamicLibrary& CDynamicLibrary::operator=(CDynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Close();
        m_module = std::exchange(other.m_module, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool CDynamicLibrary::Open(LPCSTR path)
{
    Close();
    m_module = LoadLibrary(path);
    if (!m_module) m_error = GetLoaderErrorText();
    return m_module != nullptr;
}

void CDynamicLibrary::Close()
{
    if (m_module) FreeLibrary(m_module);
    m_module = nullptr;
}

FARPROC CDynamicLibrary::Symbol(LPCSTR name)
{
    FARPROC symbol = m_module ? GetProcAddress(m_module, name) : nullptr;
    if (!symbol) m_error = m_module ? GetLoaderErrorText() : CString("the library is not open");
    return symbol;
}

CString vyn::GetModuleFolder(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    // The loader names the executable as it was started (possibly relative to a folder left
    // since); every library it names with its full path.
    if (path.empty() || path[0] != '/') {
        try {
            path = vyn::GetExecutablePath().GetString();
        } catch (const CException&) {
            return ".";
        }
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? CString("/") : CString(path.substr(0, slash).c_str());
}
