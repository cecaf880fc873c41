/*
 * Turns typed text or a number into two parallel bit vectors, one for the value and one for the
 * bits that must match. ParsePattern strips blanks, picks the notation from prefix, suffix or
 * quote, then sets the radix and appends digit by digit. The radix has to come first, because it
 * prepares the mask that decimal digits rely on. Building from a number also has a fixed order:
 * clear, bit order, value, width.
 */
#include "framework/BitPattern.h"

#include <cctype>

// A CBitVector starts out LSB-first; both are turned round here so that the first digit typed is
// the most significant.
CBitPattern::CBitPattern(unsigned capacityBits) : value(capacityBits), mask(capacityBits)
{
    value.lsbFirst = false;
    mask.lsbFirst = false;
}

// Radix and bit order survive. The decimal accumulator must go to 0, or the next decimal text
// would continue the old number.
void CBitPattern::Clear()
{
    value.Clear();
    mask.Clear();
    m_decimal = 0;
}

void CBitPattern::SetRadix(int newRadix)
{
    radix = newRadix;
    if (newRadix == 10) {
        mask.Clear();
        mask.PushBits(true, 32);
    } else if (newRadix == 8) {
        mask.Clear();
        mask.PushBits(true, 8);
    }
}

void CBitPattern::AppendBits(DWORD bits, unsigned count, bool care)
{
    // Counts down so the highest bit is pushed first: the digit A pushes 1, 0, 1, 0.
    for (unsigned i = count; i-- > 0;) {
        value.PushBit((bits >> i) & 1u);
        mask.PushBit(care);
    }
}

void CBitPattern::AppendDigit(char c, int digitRadix)
{
    // The character functions are undefined for negative values, which a plain char can hold.
    const unsigned char u = static_cast<unsigned char>(c);
    switch (digitRadix) {
    case 16:
        if (c == '?')
            AppendBits(0, 4, false);
        else if (std::isxdigit(u))
            AppendBits(static_cast<DWORD>(std::isdigit(u) ? c - '0' : std::tolower(u) - 'a' + 10), 4, true);
        break;
    case 10:
        if (std::isdigit(u)) {
            // The value is the whole 32-bit number; the mask stays as SetRadix(10) made it.
            m_decimal = m_decimal * 10 + static_cast<DWORD>(c - '0');
            // Each digit rewrites all 32 bits: "12" holds 1 and then 12. The sum wraps at 32 bits,
            // so 4294967296 ends as 0.
            value.Clear();
            for (unsigned i = 32; i-- > 0;)
                value.PushBit((m_decimal >> i) & 1u);
        }
        break;
    case 2:
        if (c == '0' || c == '1')
            AppendBits(static_cast<DWORD>(c - '0'), 1, true);
        else if (c == '?')
            AppendBits(0, 1, false);
        break;
    case 0:
        // A character pattern is one character long, so a new one replaces the last.
        value.Clear();
        mask.Clear();
        AppendBits(u, 8, true);
        break;
    default: break;
    }
}

void CBitPattern::SetMsbFirst() { value.lsbFirst = mask.lsbFirst = false; }

void CBitPattern::SetLsbFirst() { value.lsbFirst = mask.lsbFirst = true; }

// Returns a copy, so later changes to the result do not reach this pattern. The value gets just
// its significant bits, three for 5, while the mask gets 32; SetWidth brings both to one length.
CBitPattern CBitPattern::SetValue(DWORD number)
{
    value.AssignInt(number);
    mask.Clear();
    mask.PushBits(true, 32);
    return *this;
}

void CBitPattern::SetWidth(unsigned n)
{
    value.Resize(n);
    CBitVector all(n);
    // The assignment below copies the order flag too, so it has to match the mask's.
    all.lsbFirst = mask.lsbFirst;
    all.PushBits(true, n);
    if (radix != 2 && radix != 16) {
        mask = all;
        return;
    }
    // Resize adds zeros at the top, and a zero in the mask means don't care: binary "1?" widened
    // to 4 bits gets the mask 0010.
    mask.Resize(n);
    mask &= all;
}

namespace {
// The bit order is set before the value, because the value's bits are placed by it. The number 1
// in 4 bits is stored as 0, 0, 0, 1 MSB-first and as 1, 0, 0, 0 LSB-first.
bool BuildPattern(DWORD number, unsigned width, bool lsbFirst, CBitPattern* pattern)
{
    pattern->Clear();
    if (lsbFirst)
        pattern->SetLsbFirst();
    else
        pattern->SetMsbFirst();
    pattern->SetValue(number);
    pattern->SetWidth(width);
    return true;
}
}  // namespace

bool BuildPatternMsb(DWORD number, unsigned width, CBitPattern* pattern)
{
    return BuildPattern(number, width, false, pattern);
}

bool BuildPatternLsb(DWORD number, unsigned width, CBitPattern* pattern)
{
    return BuildPattern(number, width, true, pattern);
}

namespace {

// The text without blanks; a quote toggles the quoted state, and a blank dropped inside quotes
// is remembered (it is the character of a "' '" form).
CString DropBlanks(const CString& text, bool* quotedBlank)
{
    CString kept;
    bool quoted = false;
    *quotedBlank = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if (c == '\'') quoted = !quoted;
        if (c == ' ') {
            if (quoted) *quotedBlank = true;
            continue;
        }
        kept += CString(c);
    }
    return kept;
}

// Works on text already stripped of blanks: "'A'" and the unclosed "'A" both give A, while a
// quoted blank arrives as two quotes and is told apart by quotedBlank. A lone quote fails.
bool ParseCharacter(const CString& t, bool quotedBlank, CBitPattern* out)
{
    out->SetRadix(0);
    char c;
    if (t.GetLength() == 3)
        c = t[1];
    else if (t.GetLength() >= 2 && t[1] == '\'')
        c = quotedBlank ? ' ' : '\'';
    else if (t.GetLength() == 2)
        c = t[1];
    else
        return false;
    out->AppendDigit(c, 0);
    return true;
}

void AppendAll(const CString& digits, int radix, CBitPattern* out)
{
    out->SetRadix(radix);
    for (int i = 0; i < digits.GetLength(); ++i)
        out->AppendDigit(digits[i], radix);
}

}  // namespace

bool ParsePattern(const CString& text, CBitPattern* out)
{
    out->Clear();
    bool quotedBlank = false;
    const CString t = DropBlanks(text, &quotedBlank);
    // The pattern has already been cleared here, so a text of nothing but blanks leaves it empty.
    if (t.IsEmpty()) return false;
    const int n = t.GetLength();
    const char last = t[n - 1];
    // The prefix is tested before the b suffix, so "0x1b" is read as hexadecimal 27 and not as a
    // binary number.
    if (n >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        AppendAll(t.Mid(2), 16, out);
    else if (last == 'H' || last == 'h')
        AppendAll(t.Left(n - 1), 16, out);
    else if (t[0] == '\'')
        return ParseCharacter(t, quotedBlank, out);
    else if (last == 'b' || last == 'B')
        AppendAll(t.Left(n - 1), 2, out);
    else
        AppendAll(t, 10, out);
    return true;
}

// Don't-care bits count as 0, so "0x1?" gives 16. On failure *out keeps its old value.
bool ParsePatternValue(const CString& text, int* out)
{
    CBitPattern pattern(32);
    if (!ParsePattern(text, &pattern)) return false;
    *out = static_cast<int>(pattern.MaskedValue());
    return true;
}
