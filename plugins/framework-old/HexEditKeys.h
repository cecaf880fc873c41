#pragma once
// The key filters of the older dialogs' number edits, apart from the control so they can be
// checked as tables. The current text is the text before the key.
#include "platform/core/CString.h"

inline constexpr unsigned kBackspaceKey = 0x08;

struct NumberKeyDecision {
    bool accept = false;
    bool clearFirst = false;  // the lone "0" is replaced by the typed digit
};

// The restricted number edit: a decimal number of at most 3 digits, or "0x"/"0X" with at most
// two hexadecimal digits.
NumberKeyDecision FilterNumberKey(const CString& text, unsigned key);

// The 8051 entry-address edit: at most four hexadecimal digits.
bool FilterAddressKey(const CString& text, unsigned key);

// The 8051 address edit posts its owner this message with the address-valid flag as its first
// parameter on every change of its text.
inline constexpr unsigned kAddressValidMessage = 0x464;
// 1 when the text read as hexadecimal is at least 1, else 0.
int AddressValidFlag(const CString& text);
