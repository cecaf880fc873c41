#include "commands/StatusTexts.h"

#include <cmath>

CString FormatRateValue(double rate)
{
    static const char* const kFormats[] = {"=%5.2fHz", "=%5.2fKHz", "=%5.2fMHz", "=%5.2fGHz"};
    const double magnitude = std::fabs(rate);
    if (!(magnitude > 0.0) || !std::isfinite(magnitude)) return {};
    // The logarithm's integer part, divided by 3, both truncated toward zero: 1 mHz to 999 Hz
    // are shown in Hz, and below 1 mHz no unit fits.
    const int unit = static_cast<int>(std::log10(magnitude)) / 3;
    if (unit < 0 || unit > 3) return {};
    CString text;
    text.Format(kFormats[unit], rate / std::pow(1000.0, unit));
    return text;
}

CString FormatRatePane(const CString& deviceName, double rate, const CString& rateLabel, const CString& externalClock)
{
    const CString value = std::fabs(rate) < 1e-10 ? externalClock : rateLabel + FormatRateValue(rate);
    return deviceName + " : " + value;
}

CString FormatTriggerPane(int triggerCount, const CString& triggeredFormat, const CString& notTriggered)
{
    if (triggerCount == 0) return notTriggered;
    // The text comes from the language file: its "%d" is replaced, never used as a printf format.
    CString count;
    count.Format("%d", triggerCount);
    CString text = triggeredFormat;
    text.Replace("%d", count);
    return text;
}

CString FormatFrequencyCount(DWORD count)
{
    CString text;
    if (count <= 99)
        text.Format("%u Hz", count * 10);
    else if (count <= 99999)
        text.Format("%6.3f KHz", count * 0.01);
    else if (count <= 99999999)
        text.Format("%6.3f MHz", count * 1e-5);
    else
        text.Format("%6.3f GHz", count * 1e-8);
    return text;
}

CString MakeVersionText(const CString& fileVersion)
{
    CString text = fileVersion;
    text.Remove(' ');
    text.Replace(',', '.');
    return text;
}
