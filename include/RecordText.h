#pragma once
// The fixed-size, zero-terminated name fields of the records that cross libraries (driver buses,
// probe groups, plug-in output rows). Writers truncate to fit; readers never trust the terminator.
#include <cstddef>
#include <cstring>

#include "platform/core/CString.h"

// Copies text into a name field, cut to fit with its terminating zero (never inside a UTF-8
// character), and zero-fills the rest of the field.
template <std::size_t N>
void CopyRecordText(char (&field)[N], const char* text)
{
    static_assert(N > 0);
    std::size_t length = text != nullptr ? strnlen(text, N) : 0;
    if (length == N) {
        length = N - 1;
        // Step back over UTF-8 continuation bytes so that no character is cut in half.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, text != nullptr ? text : "", length);
    std::memset(field + length, 0, N - length);
}

// The text of a name field, up to its first zero or the end of the field, whichever comes first:
// a record filled by another library may lack the terminator.
template <std::size_t N>
CString RecordText(const char (&field)[N])
{
    return CString(field, static_cast<int>(strnlen(field, N)));
}
