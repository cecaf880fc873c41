#pragma once
// The fields of a CSV line: the time column and the bus values. The writers are set up once per
// export and then write each field in place into the export's buffer, so a line costs a few integer
// steps instead of a floating-point format and a string per field.
#include <cstring>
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
    friend class CsvLineWriter;

public:
    explicit CsvTimeWriter(float sampleRate);
    // Writes the text of position at out, which has room for kCsvTimeTextMax bytes; returns its end.
    char* Write(LONGLONG position, char* out);

private:
    // Write's text. Inline, as the common case, a time within the kept unit, runs every line: the
    // CSV lines written together (CsvLineWriter) take it without a call.
    inline char* WriteTime(LONGLONG position, char* out);

    // The whole units of the last time written that had a fraction, already as text: consecutive
    // lines mostly fall within one unit (a millisecond holds hundreds of changes), so only their
    // fraction's digits are new. Times here count ticks of 10^m_periodZeros picoseconds.
    struct KeptUnit {
        bool Holds(ULONGLONG time) const { return time > start && time - start < span; }

        ULONGLONG start = 0;         // the unit's first time
        ULONGLONG span = 0;          // the ticks in one unit; 0 while no unit is kept
        ULONGLONG toPlaces = 0;      // ticks times this: the fraction in 8 places or in 16
        bool sixteenPlaces = false;  // the unit's fraction has more than 8 places
        int maxDecimals = 0;         // the fraction's digits printf's form prints after the whole digits
        int wholeLength = 0;         // the whole digits and the decimal point
        int unitLength = 0;
        char unit[2] = {};
        char whole[kCsvTimeTextMax] = {};  // the whole digits and the decimal point
    };

    // The integer paths; a time past what a double holds exactly never comes here. A time with a
    // fraction gives nullptr when it has more significant digits than the unit's form prints
    // (printf rounds the scaled double). A whole number of units always fits the form (seconds of
    // 64-bit picoseconds have 8 digits), and at every rate with a whole-picosecond period the
    // scaled double of exactly one unit is 1 or just above, so it keeps its unit as here.
    char* WriteInKeptUnit(ULONGLONG time, char* out) const;
    char* WriteOutsideKeptUnit(LONGLONG position, char* out);
    char* WriteWholeUnits(ULONGLONG position, char* out) const;
    // Keeps the unit of position's time; false when that time is a whole number of units.
    bool KeepUnitOf(ULONGLONG position);
    char* WriteFromFloat(LONGLONG position, char* out);

    float m_rate;
    ULONGLONG m_picosecondsPerSample = 0;  // 0: the period is no whole number of picoseconds
    ULONGLONG m_periodDigits = 0;          // the period is m_periodDigits * 10^m_periodZeros ps
    int m_periodZeros = 0;
    LONGLONG m_lastExactPosition = -1;  // the positions up to this one take the integer path
    KeptUnit m_kept;
    std::string m_scratch;
};

// The channels of a mask of up to 32 channels gathered from a sample into the low bits of a value,
// the lowest channel as bit 0.
class ChannelGather {
public:
    ChannelGather() = default;  // no channels: every value is 0
    explicit ChannelGather(const ChannelMask& mask);
    DWORD Value(const ChannelMask& sample) const
    {
        DWORD value = m_first.Of(sample);
        for (const Run& run : m_more)
            value |= run.Of(sample);
        return value;
    }

private:
    // Channels low to low + length - 1 of one word, landing on bits from `to` of the value.
    struct Run {
        DWORD Of(const ChannelMask& sample) const { return ((sample.Words[word] >> low) & bits) << to; }

        int word = 0;
        int low = 0;
        DWORD bits = 0;  // the run's bits once shifted down to bit 0
        int to = 0;
    };
    // Most masks are one run of channels, which then costs no loop.
    Run m_first;
    std::vector<Run> m_more;
};

// The bus's channels of the sample, the lowest channel as bit 0: up to 32 channels in unsigned
// decimal, wider buses in hexadecimal with all their channels ("0x" and (channels + 3) / 4 digits).
class CsvBusWriter {
public:
    explicit CsvBusWriter(const ChannelMask& bus);
    // The longest field this bus writes.
    size_t MaxBytes() const;
    // Writes the bus's value of sample at out, which has room for MaxBytes(); returns its end.
    char* Write(const ChannelMask& sample, char* out) const
    {
        if (m_texts.empty()) return WriteComputed(sample, out);
        const ValueText& text = m_texts[m_channels.Value(sample)];
        std::memcpy(out, text.digits, sizeof text.digits);  // within MaxBytes; only `length` count
        return out + text.length;
    }

private:
    // The decimal text of one value of a bus of up to kTabledWidth channels.
    struct ValueText {
        char digits[3];
        BYTE length;
    };
    static constexpr int kTabledWidth = 8;

    // The value of a bus too wide for the table, from its digits.
    char* WriteComputed(const ChannelMask& sample, char* out) const;

    ChannelMask m_bus;
    int m_width;
    ChannelGather m_channels;        // for buses of up to 32 channels
    std::vector<ValueText> m_texts;  // every value's text, for buses of up to kTabledWidth channels
};

// The end of a CSV line: the buses' values, comma-separated, and the line break. When the buses
// together take few channels, the text for every value of those channels is formed once and a line
// copies its own whole, one lookup instead of a field per bus; otherwise each bus writes its field.
class CsvValuesWriter {
public:
    explicit CsvValuesWriter(const std::vector<ChannelMask>& buses);
    // The most bytes Write takes at out.
    size_t MaxBytes() const;
    char* Write(const ChannelMask& sample, char* out) const
    {
        if (m_lines.empty()) return WriteEachBus(sample, out);
        const LineText& text = m_lines[m_channels.Value(sample)];
        std::memcpy(out, text.bytes, sizeof text.bytes);  // within MaxBytes; only `length` count
        return out + text.length;
    }

private:
    struct LineText {
        char bytes[31];
        BYTE length;
    };
    static constexpr int kTabledWidth = 10;  // 1024 texts, 32 KB

    char* WriteEachBus(const ChannelMask& sample, char* out) const;
    // Forms every text; leaves the table empty when one is too long for it.
    void FormLines(const ChannelMask& channels);

    std::vector<CsvBusWriter> m_buses;
    ChannelGather m_channels;  // all the buses' channels, when the table is used
    std::vector<LineText> m_lines;
};

// A CSV line: the time (when the form has one) with its comma, the bus values and the line break.
class CsvLineWriter {
public:
    CsvLineWriter(float sampleRate, bool withTime, const std::vector<ChannelMask>& buses);
    // The longest line.
    size_t MaxBytes() const { return (m_withTime ? kCsvTimeTextMax + 1 : 0) + m_values.MaxBytes(); }
    // The lines of positions[0..count) with their samples, written at out, which has room for
    // count times MaxBytes(); returns their end. Many lines in one call keep the writers' state at
    // hand from line to line.
    char* WriteLines(const LONGLONG* positions, const ChannelMask* samples, int count, char* out);

private:
    CsvTimeWriter m_time;
    bool m_withTime;
    CsvValuesWriter m_values;
};

// The field CsvBusWriter writes, for one sample.
CString CsvBusValue(const ChannelMask& sample, const ChannelMask& bus);
