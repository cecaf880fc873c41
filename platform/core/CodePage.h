#pragma once
// Conversions between UTF-8 (text in memory) and the code pages files are written in.
#include <string>
#include <string_view>

#include "platform/core/Export.h"
#include "platform/core/Types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_GB2312 = 936;  // the code page of the built-in language
constexpr UINT kBuiltInCodePage = CP_GB2312;

namespace vyn {

// GB18030 is a superset of GB2312 and GBK with the same bytes for every character they hold.
// Characters that cannot be converted become '?'; ASCII passes unchanged.
PLATFORM_API std::string Utf8ToGb18030(std::string_view utf8);
PLATFORM_API std::string Gb18030ToUtf8(std::string_view gb);
PLATFORM_API std::string Utf16LeToUtf8(std::string_view utf16leBytes);
PLATFORM_API std::u16string Utf8ToUtf16(std::string_view utf8);
PLATFORM_API std::string Utf16ToUtf8(std::u16string_view utf16);
// Any two encodings iconv knows by name ("GB2312", "UTF-8", ...).
PLATFORM_API std::string ConvertEncoding(std::string_view input, const char* from, const char* to);

// The code page of the user's language setting; 936 unless the program chose another.
PLATFORM_API UINT GetACP();
PLATFORM_API void SetACP(UINT codePage);

}  // namespace vyn

using vyn::GetACP;
