/*
 * Checks a capture's sample rate before decoding: a rate that cannot be used yields a sentence
 * saying why, and an empty sentence means acceptance.
 */
#include "framework/SampleRate.h"

#include <cmath>

#include "platform/core/Trace.h"

CString SampleRateProblem(double rate, PlugTiming timing, int language)
{
    const bool chinese = language == kPlugLanguageChinese;
    CString why;
    // NaN fails both comparisons, so only isfinite catches it. A rate of 0 passes here and is
    // refused below only when time is measured.
    if (!std::isfinite(rate) || rate < 0 || rate > kMaxSampleRate)
        why.Format(
            chinese ? "采样率 %g 次/秒不在 0 到 %g 之间。" : "a sample rate of %g samples a second is outside 0 to %g",
            rate, kMaxSampleRate);
    else if (rate == 0 && timing == PlugTiming::kMeasuresTime)
        why = chinese ? "此采集没有采样率（外部时钟），而本解码器要测量时间。"
                      : "the capture has no sample rate (an external clock), and this decoder measures time";
    return why;
}

BOOL AcceptsSampleRate(double rate, PlugTiming timing)
{
    // No language is passed, so the traced reason is in English.
    const CString why = SampleRateProblem(rate, timing);
    if (why.IsEmpty()) return TRUE;
    VYN_TRACE("plug", "analysis refused: %s", why.GetString());
    return FALSE;
}
