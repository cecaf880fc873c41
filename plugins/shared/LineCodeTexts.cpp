/*
 * Turns typed timing texts into numbers, refuses unusable ones with a reason, and computes the
 * sample bounds for a half bit. The check parses with the same two helpers offered to the
 * decoders, so both read a text alike.
 */
#include "LineCodeTexts.h"

#include <cmath>
#include <cstdlib>

#include "ILogicPlug.h"

double LineCodeNumber(const CString& text) { return std::atof(text.GetString()); }

int LineCodeInteger(const CString& text) { return std::atoi(text.GetString()); }

HalfBitBounds LineCodeHalfBitBounds(double halfBitSamples, double tol)
{
    // With 10 samples and 0.1, the upper product lands just above 11; the margin pulls it just
    // below, so ceil gives 11 and not 12. For 8 samples, 7.2 and 8.8 become 7 and 9.
    constexpr double kMargin = 1e-9;  // far below a sample, far above the error of one product
    const double lower = (1 - tol) * halfBitSamples;
    const double upper = (1 + tol) * halfBitSamples;
    return {static_cast<LONGLONG>(std::floor(lower * (1 + kMargin))),
            static_cast<LONGLONG>(std::ceil(upper * (1 - kMargin)))};
}

BOOL CheckLineCodeTexts(double bitPeriodSeconds, const CString& tolerance, const CString& wordLength, int language,
                        CString* why)
{
    const bool chinese = language == kPlugLanguageChinese;
    const double tol = LineCodeNumber(tolerance);
    const int bits = LineCodeInteger(wordLength);
    // The first failing check sets the reason. Negated comparisons also refuse NaN, which atof can
    // return for the tolerance.
    if (!(bitPeriodSeconds > 0)) {
        *why = chinese ? "比特时钟必须大于0。" : "The bit period must be above 0.";
        return FALSE;
    }
    if (!(bitPeriodSeconds <= kLineCodeMaxBitPeriod)) {
        why->Format(chinese ? "比特时钟%g秒超过一小时。" : "The bit period of %g s is longer than an hour.",
                    bitPeriodSeconds);
        return FALSE;
    }
    if (!(tol >= 0 && tol < 1)) {
        why->Format(chinese ? "误差范围“%s”必须在0到1之间（不含1）。"
                            : "The error range \"%s\" must lie from 0 up to (not including) 1.",
                    tolerance.GetString());
        return FALSE;
    }
    if (bits < 1 || bits > kLineCodeMaxWordBits) {
        why->Format(chinese ? "帧长“%s”必须是1到32位。" : "The word length \"%s\" must be 1 to 32 bits.",
                    wordLength.GetString());
        return FALSE;
    }
    return TRUE;
}
