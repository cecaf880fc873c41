#include "platform/core/CodePage.h"

#include <atomic>
#include <cerrno>
#include <iconv.h>

namespace vyn {
namespace {

std::atomic<UINT> g_codePage{kBuiltInCodePage};

bool IsAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string ConvertEncoding(std::string_view input, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    std::string out;
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // An invalid or incomplete sequence: emit '?' for one input byte and go on.
        ++in;
        --inLeft;
        if (outLeft == 0) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
        }
        *dst++ = '?';
        --outLeft;
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    iconv_close(cd);
    return out;
}

std::string Utf8ToGb18030(std::string_view utf8)
{
    return IsAscii(utf8) ? std::string(utf8) : ConvertEncoding(utf8, "UTF-8", "GB18030");
}

std::string Gb18030ToUtf8(std::string_view gb)
{
    return IsAscii(gb) ? std::string(gb) : ConvertEncoding(gb, "GB18030", "UTF-8");
}

std::string Utf16LeToUtf8(std::string_view utf16leBytes)
{
    return ConvertEncoding(utf16leBytes, "UTF-16LE", "UTF-8");
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    const std::string bytes = ConvertEncoding(utf8, "UTF-8", "UTF-16LE");
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string bytes;
    bytes.reserve(utf16.size() * 2);
    for (char16_t c : utf16) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return Utf16LeToUtf8(bytes);
}

UINT GetACP() { return g_codePage.load(); }
void SetACP(UINT codePage) { g_codePage.store(codePage); }

}  // namespace vyn
