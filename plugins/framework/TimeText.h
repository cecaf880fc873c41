#pragma once
// Time texts and the sample-count arithmetic of trigger windows. A sample rate of 0 (or below)
// stands for an external clock: no time is known, and the helpers say so instead of dividing.
#include <list>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

// "%.12gs", "%.9gms", "%.6gus", "%.3gns" or "%gps" by how often a time below 1 s is multiplied
// by 1000 to reach 1. FALSE for negative or non-finite times and for times needing more than
// four steps.
BOOL FormatTime(double seconds, CString* text);

// Nanoseconds of `samples` samples, truncated; 0 when the rate is not above 0.
LONGLONG SamplesToNs(double rate, LONGLONG samples);
// The window centre +- tolerance (both in samples, the tolerance possibly a fraction of one) in
// nanoseconds; false (both 0) when the rate is not above 0.
bool TimeToleranceWindow(double rate, double tolerance, int samples, int* maxNs, int* minNs);
// The parity bit that follows a data value: mode 0 even, 1 odd, 2 mark (1), 3 space (0); others 0.
int UartParityBit(int value, int mode);
// Removes the leading entries equal to value and adds their number to count.
void TakeLeadingRepeats(int value, int* count, std::list<int>* values);
