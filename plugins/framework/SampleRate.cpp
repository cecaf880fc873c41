#include "framework/SampleRate.h"

#include <cmath>

#include "platform/core/Trace.h"

CString SampleRateProblem(double rate, PlugTiming timing)
{
    CString why;
    if (!std::isfinite(rate) || rate < 0 || rate > kMaxSampleRate)
        why.Format("a sample rate of %g samples a second is outside 0 to %g", rate, kMaxSampleRate);
    else if (rate == 0 && timing == PlugTiming::kMeasuresTime)
        why = "the capture has no sample rate (an external clock), and this decoder measures time";
    return why;
}

BOOL AcceptsSampleRate(double rate, PlugTiming timing)
{
    const CString why = SampleRateProblem(rate, timing);
    if (why.IsEmpty()) return TRUE;
    VYN_TRACE("plug", "analysis refused: %s", why.GetString());
    return FALSE;
}
