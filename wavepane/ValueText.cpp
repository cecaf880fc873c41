/*
 * Formats packed bus values and shortens texts to a pixel width or a byte count. Cuts fall on
 * UTF-8 character starts: a table of them serves the width, stepping back over continuation bytes
 * serves the buffer. CopyTextToBuffer takes its head from HeadThatFits.
 */
#include "wavepane/ValueText.h"

#include <vector>

namespace {

constexpr int kValueBits = 32;
constexpr const char* kEllipsis = "...";
constexpr int kEllipsisReplaces = 4;

CString PadLeft(const CString& text, int width)
{
    if (text.GetLength() >= width) return text;
    return CString('0', width - text.GetLength()) + text;
}

CString Binary(DWORD value)
{
    std::string digits;
    // Runs at least once, so zero gives one digit.
    do {
        digits.insert(digits.begin(), (value & 1) ? '1' : '0');
        value >>= 1;
    } while (value != 0);
    return CString(digits);
}

bool IsContinuationByte(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

// Byte offsets at which each UTF-8 character of text starts, plus the text's length.
std::vector<int> CharacterStarts(const CString& text)
{
    std::vector<int> starts;
    for (int i = 0; i < text.GetLength(); ++i)
        if (!IsContinuationByte(text[i])) starts.push_back(i);
    // The closing entry makes size() - 1 the character count.
    starts.push_back(text.GetLength());
    return starts;
}

}  // namespace

CString FormatHex256(const ChannelMask& value)
{
    CString text;
    for (int w = ChannelMask::kWords - 1; w >= 0; --w) {
        // The text stays empty until the first nonzero word, which is how leading zero words are
        // skipped.
        if (text.IsEmpty() && value.Words[w] == 0) continue;
        text.AppendFormat(text.IsEmpty() ? "%X" : "%08X", value.Words[w]);
    }
    return text.IsEmpty() ? CString("0") : text;
}

CString FormatBusValue(const ChannelMask& packed, int channels, int format)
{
    if (channels > kValueBits) return "0x" + FormatHex256(packed);
    const DWORD w = packed.Words[0];
    CString text;
    switch (format) {
    // The B is added before padding, hence the extra 1: 5 on 4 channels gives "101B", then
    // "0101B".
    case kFormatBinary: return PadLeft(Binary(w) + "B", channels + 1);
    case kFormatDecimal: text.Format("%u", w); return text;
    case kFormatCharacter: text.Format("'%c'", static_cast<char>(w & 0xFF)); return text;
    default: text.Format("%X", w); return "0x" + PadLeft(text, (channels + kBitsPerHexDigit - 1) / kBitsPerHexDigit);
    }
}

CString FitTextToWidth(const CString& text, int width, const std::function<int(const CString&)>& measure)
{
    if (width <= 0 || text.IsEmpty()) return {};
    const int full = measure(text);
    if (full <= width) return text;
    const std::vector<int> starts = CharacterStarts(text);
    const int length = static_cast<int>(starts.size()) - 1;
    // Multiplied in 64 bits against overflow. Width 60 of 100 with 10 characters keeps 6: the
    // first 2 and the dots.
    const int keep = static_cast<int>(static_cast<long long>(width) * length / full);
    if (keep < kEllipsisReplaces) return {};
    CString shortened = text.Left(starts[keep - kEllipsisReplaces]) + kEllipsis;
    // Characters differ in width, so the estimate is measured again.
    return measure(shortened) <= width ? shortened : CString();
}

CString HeadThatFits(const CString& text, int capacity)
{
    if (capacity <= 0) return {};
    if (text.GetLength() < capacity) return text;
    int cut = capacity - 1;
    // For capacity 5, "abc" plus a two-byte character is first cut at 4, inside that character,
    // and goes back to 3.
    while (cut > 0 && IsContinuationByte(text[cut]))
        --cut;
    return text.Left(cut);
}

int CopyTextToBuffer(const CString& text, char* buffer, int capacity)
{
    if (capacity <= 0) return 0;
    const CString head = HeadThatFits(text, capacity);
    for (int i = 0; i < head.GetLength(); ++i)
        buffer[i] = head[i];
    buffer[head.GetLength()] = '\0';
    return head.GetLength();
}
