#pragma once
// A time ("10us", "1.5ms") or a frequency ("1kHz") typed by the user, as a number of samples at
// a sample rate: a time gives time x rate, a frequency rate / frequency. Case-insensitive; the
// number before the unit must be read whole.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

// false (out untouched) for a text shorter than 2 characters, an unknown unit, a number that does
// not parse, or a rate not above 0.
bool TextToSampleCount(const CString& text, double sampleRate, LONGLONG* samples);
// The seconds of a time text read as above (a frequency is no time); false (out untouched) for
// any other text.
bool TextToSeconds(const CString& text, double* seconds);
