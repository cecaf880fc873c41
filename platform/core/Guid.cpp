/*
 * Makes random GUIDs and converts them to and from text. A new one is 16 random bytes whose
 * version and variant bits are then overwritten. The parser checks length and punctuation first,
 * then reads the hexadecimal fields at fixed offsets through one digit reader. The file-name form
 * is output only, and no state is kept between calls.
 */
#include "platform/core/Guid.h"

#include <sys/random.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/Exceptions.h"

namespace vyn {
namespace {

// RFC 4122: version 4 (random) in the top nibble of Data3, variant 1 in the top bits of Data4[0].
constexpr WORD kVersionMask = 0x0FFF;
constexpr WORD kVersion4 = 0x4000;
constexpr BYTE kVariantMask = 0x3F;
constexpr BYTE kVariant1 = 0x80;

constexpr size_t kGuidTextLength = 38;  // {8-4-4-4-12}

void FillRandom(void* buffer, size_t size)
{
    auto* out = static_cast<BYTE*>(buffer);
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // advances by what arrived and retries on EINTR; other errors throw.
        const ssize_t n = getrandom(out, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CException("no random source for a new GUID");
        }
        out += n;
        size -= static_cast<size_t>(n);
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at text; false when any is not one.
bool ReadHex(const char* text, int digits, ULONGLONG& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return false;
        value = (value << 4) | static_cast<ULONGLONG>(d);
    }
    return true;
}

}  // namespace

GUID NewGuid()
{
    GUID guid{};
    FillRandom(&guid, sizeof guid);
    // A Data3 of 0xABCD becomes 0x4BCD, and a Data4[0] of 0xFF becomes 0xBF; the other 122 bits
    // stay random.
    guid.Data3 = static_cast<WORD>((guid.Data3 & kVersionMask) | kVersion4);
    guid.Data4[0] = static_cast<BYTE>((guid.Data4[0] & kVariantMask) | kVariant1);
    return guid;
}

CString GuidToString(const GUID& g)
{
    CString text;
    text.Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

BOOL GuidFromString(const char* text, GUID& guid)
{
    // The exact length keeps the fixed offsets below inside the text.
    if (!text || std::strlen(text) != kGuidTextLength) return FALSE;
    if (text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') {
        return FALSE;
    }
    ULONGLONG v1 = 0, v2 = 0, v3 = 0;
    if (!ReadHex(text + 1, 8, v1) || !ReadHex(text + 10, 4, v2) || !ReadHex(text + 15, 4, v3)) return FALSE;
    GUID parsed{static_cast<DWORD>(v1), static_cast<WORD>(v2), static_cast<WORD>(v3), {}};
    // Data4: two bytes before the last dash, six after it.
    const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        ULONGLONG b = 0;
        if (!ReadHex(text + offsets[i], 2, b)) return FALSE;
        parsed.Data4[i] = static_cast<BYTE>(b);
    }
    // Assigned only after every field has parsed, so a refused text leaves the caller's value
    // untouched.
    guid = parsed;
    return TRUE;
}

CString GuidTempFileName(const GUID& g)
{
    // Widened before shifting, since a BYTE would promote to int and a shift by 24 could reach its
    // sign bit. Bytes 9A FF A0 3C give 3ca0ff9a.
    const DWORD fourth = static_cast<DWORD>(g.Data4[0]) | (static_cast<DWORD>(g.Data4[1]) << 8) |
                         (static_cast<DWORD>(g.Data4[2]) << 16) | (static_cast<DWORD>(g.Data4[3]) << 24);
    CString name;
    name.Format("%x-%x-%x-%x", g.Data1, static_cast<UINT>(g.Data2), static_cast<UINT>(g.Data3), fourth);
    return name;
}

}  // namespace vyn
