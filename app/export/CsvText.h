#pragma once
// The fields of a CSV line: the time column and the bus values. The writers are set up once per
// export and then write each field in place into the export's buffer, so a line costs a few integer
// steps instead of a floating-point format and a string per field.
#include <string>
#include <vector>

#include "ChannelMask.h"
#include "ScaledValue.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

// The most bytes one time text takes.
inline constexpr size_t kCsvTimeTextMax = kSecondsTextMax;

// A position's time as FormatScaledValue writes it: seconds with a unit ("30ns", printf's
// "%.<n>g" forms), or the position itself in the number form when the capture has no time base.
CString CsvTimeText(LONGLONG position, float sampleRate);

// The time column of one export. When the sample period is a whole number of picoseconds, a time is
// that integer times the position: its digits are placed from the integer, which gives printf's
// text whenever the time has no more significant digits than the form prints. The other times (and
// other rates) take the floating-point path of CsvTimeText.
class CsvTimeWriter {
public:
    explicit CsvTimeWriter(float sampleRate);
    // Writes the text of position at out, which has room for kCsvTimeTextMax bytes; returns its end.
    char* Write(LONGLONG position, char* out);

private:
    // The integer path; nullptr when printf's text could differ from the time's exact digits: when
    // the time has more significant digits than the unit's form prints (printf rounds the scaled
    // double), more integer digits (the exponent form), or is exactly one unit (the scaled double
    // may fall just below 1 and take the next unit).
    char* WriteExact(ULONGLONG position, char* out) const;
    char* WriteFromFloat(LONGLONG position, char* out);

    float m_rate;
    ULONGLONG m_picosecondsPerSample = 0;  // 0: the period is no whole number of picoseconds
    ULONGLONG m_periodDigits = 0;          // the period is m_periodDigits * 10^m_periodZeros ps
    int m_periodZeros = 0;
    LONGLONG m_lastExactPosition = -1;  // the positions up to this one take the integer path
    std::string m_scratch;
};

// The bus's channels of the sample, the lowest channel as bit 0: up to 32 channels in unsigned
// decimal, wider buses in hexadecimal with all their channels ("0x" and (channels + 3) / 4 digits).
class CsvBusWriter {
public:
    explicit CsvBusWriter(const ChannelMask& bus);
    // The longest field this bus writes.
    size_t MaxBytes() const;
    // Writes the bus's value of sample at out, which has room for MaxBytes(); returns its end.
    char* Write(const ChannelMask& sample, char* out) const;

private:
    // Channels low to low + length - 1 of one word, landing on bits from `to` of the value.
    struct Run {
        int word;
        int low;
        DWORD bits;  // the run's bits once shifted down to bit 0
        int to;
    };

    // The decimal text of one value of a bus of up to kTabledWidth channels.
    struct ValueText {
        char digits[3];
        BYTE length;
    };
    static constexpr int kTabledWidth = 8;

    DWORD NarrowValue(const ChannelMask& sample) const;

    ChannelMask m_bus;
    int m_width;
    std::vector<Run> m_runs;         // filled for buses of up to 32 channels
    std::vector<ValueText> m_texts;  // every value's text, for buses of up to kTabledWidth channels
};

// The field CsvBusWriter writes, for one sample.
CString CsvBusValue(const ChannelMask& sample, const ChannelMask& bus);
