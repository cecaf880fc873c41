#pragma once
// Pulse-width limits in samples: a window of a shortest and a longest duration, and the three
// windows of one pulse kind (its low phase, the high phase after it, and both together), set from
// time texts such as "480us" at the capture's sample rate.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

// The samples of a time text ("480us", "12.5US", "1s"; units s, ms, us, ns, ps in any case) at the
// rate, truncated. 0, which the windows read as "no limit", for anything else: an empty or
// one-character text, a frequency, a blank between number and unit, a rate not above 0.
LONGLONG ParseTimeToSamples(const CString& text, double sampleRate);

struct TimeWindow {
    LONGLONG Min = 0;
    LONGLONG Max = 0;  // 0: no upper limit

    BOOL Contains(LONGLONG duration) const { return duration >= Min && (Max == 0 || duration <= Max); }
    // With openEnd only the lower limit counts: a pulse that ends a transaction may idle on.
    BOOL Contains(LONGLONG duration, bool openEnd) const { return openEnd ? duration >= Min : Contains(duration); }
    void Set(const CString& minText, const CString& maxText, double sampleRate)
    {
        Min = ParseTimeToSamples(minText, sampleRate);
        Max = ParseTimeToSamples(maxText, sampleRate);
    }
};

struct TimingVariable {
    TimeWindow Low;    // falling edge to the next rising edge
    TimeWindow High;   // that rising edge to the next falling edge
    TimeWindow Total;  // low and high together

    void Clear() { *this = TimingVariable{}; }
    void SetLow(const CString& minText, const CString& maxText, double rate) { Low.Set(minText, maxText, rate); }
    void SetHigh(const CString& minText, const CString& maxText, double rate) { High.Set(minText, maxText, rate); }
    void SetTotal(const CString& minText, const CString& maxText, double rate) { Total.Set(minText, maxText, rate); }
    BOOL HighContains(LONGLONG duration, bool openEnd) const { return High.Contains(duration, openEnd); }
    BOOL TotalContains(LONGLONG duration, bool openEnd) const { return Total.Contains(duration, openEnd); }
    // One pulse of this kind: the low phase always fits; the high phase and the total as asked.
    BOOL Accepts(LONGLONG low, LONGLONG high, bool openEnd) const
    {
        return Low.Contains(low) && HighContains(high, openEnd) && TotalContains(low + high, openEnd);
    }
};
