#pragma once
// Opening shared libraries (drivers, plug-ins, outside libraries) in the class library's
// shapes. Libraries open with RTLD_NOW | RTLD_LOCAL: every symbol resolves at once, and no
// library's symbols leak into another's. A module handle is the library's load address, the
// same value the resource functions use for "this module". On failure the loader's own
// message is kept for the calling thread (GetLoaderErrorText).
#include <utility>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
// Cast to the function's real type; this type converts to any function pointer without warnings.
using FARPROC = void (*)();

// nullptr with ERROR_MOD_NOT_FOUND when the loader refuses the file.
PLATFORM_API HMODULE LoadLibrary(LPCSTR path);
// nullptr with ERROR_PROC_NOT_FOUND (or ERROR_INVALID_HANDLE for a module we did not load).
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Each LoadLibrary is undone by one FreeLibrary; the last one unloads the library.
PLATFORM_API BOOL FreeLibrary(HMODULE module);
// The loader's message for the calling thread's last failed call above.
PLATFORM_API CString GetLoaderErrorText();

namespace vyn {
// The folder (without a trailing '/') of the loaded library or executable that holds `address`,
// e.g. a function of the caller's own library: a driver finds the files installed beside it.
// "." when the address lies in no loaded file.
PLATFORM_API CString GetModuleFolder(const void* address);
}  // namespace vyn

// A library open for the object's lifetime.
class PLATFORM_API CDynamicLibrary {
public:
    CDynamicLibrary() = default;
    explicit CDynamicLibrary(LPCSTR path) { Open(path); }
    ~CDynamicLibrary() { Close(); }
    CDynamicLibrary(CDynamicLibrary&& other) noexcept : m_module(std::exchange(other.m_module, nullptr)) {}
    CDynamicLibrary& operator=(CDynamicLibrary&& other) noexcept;
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // False with the loader's message in ErrorText().
    bool Open(LPCSTR path);
    void Close();
    bool IsOpen() const { return m_module != nullptr; }
    HMODULE Module() const { return m_module; }
    const CString& ErrorText() const { return m_error; }

    // The function `name` as type F (a function pointer type), or nullptr.
    template <class F>
    F Function(LPCSTR name)
    {
        return reinterpret_cast<F>(Symbol(name));
    }
    FARPROC Symbol(LPCSTR name);

private:
    HMODULE m_module = nullptr;
    CString m_error;
};
