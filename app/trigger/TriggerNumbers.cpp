/*
 * Turns form text into 32-bit numbers, lists of them, or doubles. ParseValueList cuts its text
 * into tokens and hands each to ParseNumber, which picks the base and leaves the digits to
 * ReadDigits. ParseDouble goes through strtod_l with one shared C locale instead.
 */
#include "trigger/TriggerNumbers.h"

#include <locale.h>
#include <stdlib.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kValueSeparators[] = " ;,";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int DigitValue(char c, int base)
{
    int digit = -1;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    // In base 10 a letter gives -1 and ends the reading, so "12ab" reads as 12.
    return digit < base ? digit : -1;
}

// Reads the digits at text in the base; FALSE when there is none or the number passes 32 bits.
BOOL ReadDigits(const char* text, int base, DWORD& value)
{
    ULONGLONG number = 0;
    const char* p = text;
    for (int digit; (digit = DigitValue(*p, base)) >= 0; ++p) {
        number = number * static_cast<ULONGLONG>(base) + static_cast<ULONGLONG>(digit);
        // Checked after each digit, so number enters every round below 2^32 and the 64-bit product
        // cannot overflow.
        if (number > 0xFFFFFFFFull) return FALSE;
    }
    // A bare "0x" ends here, with value untouched.
    if (p == text) return FALSE;
    value = static_cast<DWORD>(number);
    return TRUE;
}

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

}  // namespace

BOOL ParseNumber(const char* text, DWORD& value)
{
    if (!text) return FALSE;
    while (IsBlank(*text))
        ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ReadDigits(text + 2, 16, value);
    // A decimal may carry a plus sign; a minus sign is refused, as it would wrap the value.
    if (text[0] == '+') ++text;
    return ReadDigits(text, 10, value);
}

double ParseDouble(const char* text)
{
    if (!text) return 0.0;
    char* end = nullptr;
    const double value = strtod_l(text, &end, CLocale());
    return end == text ? 0.0 : value;
}

BOOL ParseValueList(const char* text, std::vector<DWORD>& values, CString* badToken)
{
    const CString list(text ? text : "");
    int position = 0;
    // Tokenize makes position negative once no token is left, so empty text succeeds and adds
    // nothing.
    for (CString token = list.Tokenize(kValueSeparators, position); position >= 0;
         token = list.Tokenize(kValueSeparators, position)) {
        DWORD value = 0;
        if (!ParseNumber(token, value)) {
            if (badToken) *badToken = token;
            return FALSE;
        }
        // Appended without clearing: values read before a bad token stay in the vector.
        values.push_back(value);
    }
    return TRUE;
}
