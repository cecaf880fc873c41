/*
 * Appends the pieces of a CSV export to the caller's growing text, so the order of the calls is
 * the order in the file; the date and clock writers take a broken-down local time, so one reading
 * can serve both.
 */
#include "IICCsv.h"

#include <cmath>

namespace {

// Three digits with leading zeros, then the separator.
void AppendThreeDigits(CString& out, int value, char separator)
{
    CString part;
    part.Format("%03d%c", value, separator);
    out += part;
}

}  // namespace

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void WriteCsvHeader(CString& out, const std::tm& local)
{
    CString line;
    // tm counts years from 1900 and months from 0.
    line.Format("# Date:%d-%d-%d\r\n\r\n", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    out += line;
}

void WriteCsvClock(CString& out, const std::tm& local)
{
    CString clock;
    clock.Format("[%d:%d:%d]", local.tm_hour, local.tm_min, local.tm_sec);
    out += clock;
}

void WriteCsvMakerLines(CString& out)
{
    out += "# vynTrace logic analyzer export\r\n";
    out += "# Web: https://www.vyntrace.example\r\n";
}

void WriteCsvSeconds(CString& out, double seconds)
{
    // Each part is floored as computed in double precision, as the column has always been written.
    const double whole = std::floor(seconds);
    const double milli = std::floor((seconds - whole) * 1000);
    const double micro = std::floor(((seconds - whole) * 1000 - milli) * 1000);
    CString part;
    part.Format("%02.0f.", whole);
    out += part;
    AppendThreeDigits(out, static_cast<int>(milli), '.');
    AppendThreeDigits(out, static_cast<int>(micro), ',');
}
