#pragma once
// The timing texts of the line-code decoders (bit period, tolerance, word length) as the user
// typed them, and the check that refuses texts the decoders cannot work with.
#include "platform/core/CString.h"

inline constexpr int kLineCodeMaxWordBits = 32;

// The leading decimal number of the text (0 when there is none), as the decoders read it.
double LineCodeNumber(const CString& text);
// The leading whole number of the text (0 when there is none).
int LineCodeInteger(const CString& text);

// A bit period above 0, a tolerance in [0, 1) and a word of 1 to 32 bits; FALSE with the reason in
// the dialog's language (kPlugLanguageChinese or another).
BOOL CheckLineCodeTexts(double bitPeriod, const CString& tolerance, const CString& wordLength, int language,
                        CString* why);
