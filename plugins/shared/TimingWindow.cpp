#include "TimingWindow.h"

#include "SampleCountText.h"

LONGLONG ParseTimeToSamples(const CString& text, double sampleRate)
{
    // Only times: a text that does not end in "s" (a frequency among them) sets no limit.
    const int length = text.GetLength();
    if (length < 2 || (text[length - 1] != 's' && text[length - 1] != 'S')) return 0;
    LONGLONG samples = 0;
    return TextToSampleCount(text, sampleRate, &samples) ? samples : 0;
}
