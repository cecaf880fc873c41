#pragma once
// FormatScaledValue: a time in seconds, or a plain count, as a short text with an SI prefix. The
// exports, the measurements and the display's ruler and tooltips all write their times with it.
#include <string>

#include "platform/core/CString.h"

// numberFlag 0: value is in seconds ("1.5us"); 1: value is a count ("  1.500K"). A value that would
// need more than four prefix steps gives an empty text.
CString FormatScaledValue(double value, int numberFlag);

// The longest time text: sign, 12 digits, point, exponent and unit.
inline constexpr size_t kSecondsTextMax = 32;
// Appends FormatScaledValue(seconds, 0) to `text` without building a CString.
void AppendScaledSeconds(std::string& text, double seconds);
