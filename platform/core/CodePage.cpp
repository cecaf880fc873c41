/*
 * Converts text between encodings with iconv and holds the process-wide code page number. The
 * UTF-8, GB18030 and UTF-16 functions rely on ConvertEncoding, which puts '?' in place of bad
 * input and goes on instead of failing. UTF-16 travels through it as little-endian bytes, which
 * are joined and split here by arithmetic, whatever the machine's byte order. The stored code page
 * is only a setting: no conversion here reads it.
 */
#include "platform/core/CodePage.h"

#include <iconv.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace vyn {
namespace {

std::atomic<UINT> g_codePage{kBuiltInCodePage};

bool IsAscii(std::string_view text)
{
    for (char c : text) {
        // Without the cast a signed char would be negative and never reach 0x80.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Bytes of the smallest unit of an encoding: after a bad sequence the input goes on at the
// next unit, so that one bad UTF-16 or UTF-32 character does not shift all that follow it.
size_t UnitBytes(std::string_view encoding)
{
    auto startsWith = [&](std::string_view prefix) {
        if (encoding.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            const char c = encoding[i];
            // The name is folded to upper case, so "utf-16le" matches the prefix "UTF-16" and
            // gives 2.
            if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != prefix[i]) return false;
        }
        return true;
    };
    if (startsWith("UTF-32") || startsWith("UTF32") || startsWith("UCS-4") || startsWith("UCS4")) return 4;
    if (startsWith("UTF-16") || startsWith("UTF16") || startsWith("UCS-2") || startsWith("UCS2")) return 2;
    return 1;
}

// '?' written in the target encoding (two bytes in UTF-16, for example).
std::string Replacement(const char* to)
{
    // A separate converter leaves the state of the caller's conversion alone.
    iconv_t cd = iconv_open(to, "ASCII");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
    char question[] = "?";
    char buffer[16];
    char* in = question;
    size_t inLeft = 1;
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && out > buffer;
    iconv_close(cd);
    return ok ? std::string(buffer, static_cast<size_t>(out - buffer)) : std::string("?");
}

}  // namespace

std::string ConvertEncoding(std::string_view input, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    // When iconv does not know the pair, the input comes back unchanged, with no sign of the
    // failure.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    const size_t unit = UnitBytes(from);
    std::string replacement;  // made on the first bad sequence only
    std::string out;
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    auto grow = [&](size_t atLeast) {
        // resize may move the buffer, so dst is kept as an offset and rebuilt afterwards.
        const size_t used = static_cast<size_t>(dst - out.data());
        out.resize(std::max(out.size() * 2, used + atLeast));
        dst = out.data() + used;
        outLeft = out.size() - used;
    };
    while (inLeft > 0) {
        // iconv advances both pointers and both counts even when it stops early, so the next round
        // continues from there.
        const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        // Only output room ran out: enlarge and retry without skipping input.
        if (errno == E2BIG) {
            grow(0);
            continue;
        }
        // An invalid or incomplete sequence: one '?' for the unit where it starts, then go on.
        const size_t skip = std::min(unit, inLeft);
        in += skip;
        inLeft -= skip;
        if (replacement.empty()) replacement = Replacement(to);
        // iconv may have stopped with the output nearly full, so room is checked before the copy.
        if (outLeft < replacement.size()) grow(replacement.size());
        std::memcpy(dst, replacement.data(), replacement.size());
        dst += replacement.size();
        outLeft -= replacement.size();
    }
    // Cuts off the unused part of the buffer.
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

std::string Utf16LeToUtf8(std::string_view utf16leBytes) { return ConvertEncoding(utf16leBytes, "UTF-16LE", "UTF-8"); }

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    // Naming the byte order keeps iconv from writing a byte order mark in front.
    const std::string bytes = ConvertEncoding(utf8, "UTF-8", "UTF-16LE");
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        // Low byte first: 2D 4E becomes 0x4E2D.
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
        // The reverse split: 0x4E2D is stored as 2D, then 4E.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return Utf16LeToUtf8(bytes);
}

UINT GetACP() { return g_codePage.load(); }
void SetACP(UINT codePage) { g_codePage.store(codePage); }

}  // namespace vyn
