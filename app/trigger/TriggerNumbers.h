#pragma once
// Numbers as the trigger forms hold them: bus values, times, counts and value lists typed by the
// user. Read in the "C" locale whatever the environment says.
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

// A number of the trigger forms: hexadecimal when the text begins "0x" or "0X", else decimal;
// leading blanks are skipped, a decimal may begin with "+", and reading stops at the first
// character that is not a digit. FALSE when no digit is read, or when the number is negative or
// does not fit in 32 bits (such a number would otherwise wrap into a different bus value).
BOOL ParseNumber(const char* text, DWORD& value);

// A decimal fraction such as "1.5"; 0 when the text holds none.
double ParseDouble(const char* text);

// Splits the text at blanks, semicolons and commas and reads every token with ParseNumber.
// FALSE, with badToken naming the first token that is not a number, when one is not.
BOOL ParseValueList(const char* text, std::vector<DWORD>& values, CString* badToken = nullptr);
