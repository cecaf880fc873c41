#pragma once
// The time texts of the mark dialog: seconds with a unit of s, ms, us, ns or ps.
#include "platform/core/CString.h"
#include "wavepane/WavePaneExport.h"

// Positive values below a second are scaled by 1000 per step (at most 4: picoseconds) and written
// "%.12gs", "%.9gms", "%.6gus", "%.5gns" or "%gps"; zero and negative values "%.12gs" unscaled.
// Returns 1 when a text was made, 0 (text unchanged) when the value lies below a picosecond.
WAVEPANE_API int FormatTimeText(double seconds, CString& text);
// Reads "<number><unit>s" (unit n, u, m, p or none; any case; leading white space allowed).
// Returns 1 only when the number ends exactly where the unit begins. The value read is stored in
// `seconds` also when the text fails afterwards; a text not ending in "s" stores nothing.
WAVEPANE_API int ParseTimeText(const CString& text, double& seconds);
