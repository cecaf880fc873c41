#pragma once
// The timing texts of the line-code decoders (bit period, tolerance, word length) as the user
// typed them, and the check that refuses texts the decoders cannot work with.
#include "platform/core/CString.h"

inline constexpr int kLineCodeMaxWordBits = 32;
// The longest bit period in seconds: at any rate a decoder takes, its half bit in samples stays far
// inside a 64-bit count.
inline constexpr double kLineCodeMaxBitPeriod = 3600;

// The leading decimal number of the text (0 when there is none), as the decoders read it.
double LineCodeNumber(const CString& text);
// The leading whole number of the text (0 when there is none).
int LineCodeInteger(const CString& text);

// The bounds of a half bit of `halfBitSamples` samples give or take `tol` (0.1 for 10 %) in whole
// samples: the lower rounded down and the upper rounded up, so that both take in the half bit
// itself however few samples it spans (truncated, 1.1 x 8 samples would bound a half bit of 8 by
// 8). A bound that lies on a whole sample stays there although floating point puts 1.1 x 10 a hair
// above 11.
struct HalfBitBounds {
    LONGLONG tMin = 0;
    LONGLONG tMax = 0;
};
HalfBitBounds LineCodeHalfBitBounds(double halfBitSamples, double tol);

// A bit period (in seconds) above 0 and at most an hour, a tolerance in [0, 1) and a word of 1 to
// 32 bits; FALSE with the reason in the dialog's language (kPlugLanguageChinese or another).
BOOL CheckLineCodeTexts(double bitPeriodSeconds, const CString& tolerance, const CString& wordLength, int language,
                        CString* why);
