/*
 * Turns the export settings into a start and end position, and reads a typed time with its unit
 * into seconds. A range by time arrives already converted to samples, while marks are looked up at
 * the moment of the call. Nothing here knows the capture's length, so kEndOfCapture goes out as it
 * is and the writers clip it.
 */
#include "export/ExportRange.h"

#include <charconv>

namespace {

// Entry n reads the mark at index n-1: with three marks, entry 3 reads index 2 and entry 4 gives
// none. The bounds are tested first so that the array is never indexed outside its size.
LONGLONG MarkPosition(const ExportSettings& settings, int entry, LONGLONG none)
{
    if (entry <= 0 || !settings.Marks || entry > static_cast<int>(settings.Marks->size())) return none;
    const auto index = static_cast<size_t>(entry - 1);
    if (MarkHoldsNoSample(*settings.Marks, index)) return none;
    return (*settings.Marks)[index].position;
}

}  // namespace

std::pair<LONGLONG, LONGLONG> GetExportRange(const ExportSettings& settings)
{
    LONGLONG start = settings.FromPos;
    LONGLONG end = settings.ToPos;
    if (settings.RangeMode != kRangeByTime) {
        start = MarkPosition(settings, settings.FromMark, 0);
        end = MarkPosition(settings, settings.ToMark, kEndOfCapture);
    }
    // This test has to come before the swap. Start 500 with end 0 means 500 to the end of the
    // capture, not 0 to 500, while start 500 with end 200 becomes 200 to 500.
    if (end <= 0 || start == end) end = kEndOfCapture;
    if (end < start) std::swap(start, end);
    return {start, end};
}

BOOL ParseTimeText(const CString& text, double* seconds)
{
    *seconds = 0;
    if (text.GetLength() < 2) return FALSE;
    CString lower = text;
    lower.MakeLower();
    const int length = lower.GetLength();
    if (lower[length - 1] != 's') return FALSE;
    double divisor = 1;
    int numberLength = length - 1;
    switch (lower[length - 2]) {
    case 'n': divisor = 1e9; break;
    case 'u': divisor = 1e6; break;
    case 'm': divisor = 1e3; break;
    case 'p': divisor = 1e12; break;
    default: break;
    }
    // With plain seconds the character before the "s" belongs to the number, so only one character
    // is cut off: "5s" and "5ms" both leave a number of length 1.
    if (divisor != 1) numberLength = length - 2;
    // The number is read in the "C" form whatever the user's locale.
    const char* begin = lower.GetString();
    const char* number = begin;
    while (*number == ' ' || *number == '\t')
        ++number;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    if (*number == '+') ++number;
    double value = 0;
    const std::from_chars_result read = std::from_chars(number, begin + length, value);
    if (read.ec != std::errc()) return FALSE;
    *seconds = value / divisor;
    // "5 ms" returns FALSE because reading stops at the blank, yet seconds already holds 0.005.
    return read.ptr == begin + numberLength;
}
