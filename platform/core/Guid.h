#pragma once
// GUID: the 16-byte identifier record, a generator and its two text forms.
#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

#include <cstddef>

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data1) == 0 && offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 &&
              offsetof(GUID, Data4) == 8);

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

namespace vyn {

// A new random GUID (version 4, variant 1) from the kernel's random source.
PLATFORM_API GUID NewGuid();

// "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}": upper-case hexadecimal digits in braces.
PLATFORM_API CString GuidToString(const GUID& guid);
// Reads that form (either case, braces required); FALSE on anything else.
PLATFORM_API BOOL GuidFromString(const char* text, GUID& guid);

// The name of a temporary file: "%x-%x-%x-%x" of Data1, Data2, Data3 and the first four bytes of
// Data4 read as one little-endian 32-bit number.
PLATFORM_API CString GuidTempFileName(const GUID& guid);

}  // namespace vyn
