#pragma once
// The small writers of the I2C-family CSV exports (also used by other plug-ins' exports): the
// date line, the time of day, the two maker lines and a time column. Each appends to the text of
// the file being built; the caller writes the file and reports its errors.
#include <ctime>

#include "platform/core/CString.h"

// The local time now, for the date line and the clock.
std::tm LocalNow();

// "# Date:Y-M-D" and an empty line, numbers unpadded.
void WriteCsvHeader(CString& out, const std::tm& local = LocalNow());
// "[h:m:s]", unpadded.
void WriteCsvClock(CString& out, const std::tm& local = LocalNow());
// Two comment lines naming the maker and its web address.
void WriteCsvMakerLines(CString& out);
// Seconds as SS.mmm.uuu and a comma (the seconds at least two digits, never cut).
void WriteCsvSeconds(CString& out, double seconds);
