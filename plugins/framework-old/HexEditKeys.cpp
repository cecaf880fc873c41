/*
 * Decides from the text before a key whether the key may be typed, and whether an entry address
 * counts as valid.
 */
#include "framework-old/HexEditKeys.h"

#include "framework-old/TriggerBuilder.h"

namespace {
bool IsDigit(unsigned key) { return key >= '0' && key <= '9'; }
bool IsHexLetter(unsigned key) { return (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f'); }
bool HasHexPrefix(const CString& text) { return text.Find("0x") >= 0 || text.Find("0X") >= 0; }
}  // namespace

NumberKeyDecision FilterNumberKey(const CString& text, unsigned key)
{
    const int length = text.GetLength();
    if (key == kBackspaceKey) return {true, false};
    if (IsDigit(key)) {
        // The limit of 4 counts the prefix: "0x1" takes one more digit, "0x1F" none.
        if (HasHexPrefix(text)) return {length < 4, false};
        if (text == "0") return {true, true};
        return {length < 3, false};
    }
    if (IsHexLetter(key)) return {HasHexPrefix(text) && length < 4, false};
    // Only a lone "0" can become a prefix, so "10" refuses the x.
    if (key == 'x' || key == 'X') return {text == "0", false};
    return {};
}

bool FilterAddressKey(const CString& text, unsigned key)
{
    if (key == kBackspaceKey) return true;
    return (IsDigit(key) || IsHexLetter(key)) && text.GetLength() < 4;
}

int AddressValidFlag(const CString& text) { return ParseHexText(text) >= 1 ? 1 : 0; }
