#include "export/CsvText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

constexpr ULONGLONG kPicosecondsPerSecond = 1'000'000'000'000;
constexpr int kUnitSteps = 5;
// The units FormatScaledValue steps through and the significant digits its "%.<n>g" prints in
// each: s, ms, us, ns, ps. A unit is 1000 times the next.
struct Unit {
    char text[2];
    int length;
};
constexpr Unit kUnits[kUnitSteps] = {{{'s'}, 1}, {{'m', 's'}, 2}, {{'u', 's'}, 2}, {{'n', 's'}, 2}, {{'p', 's'}, 2}};
constexpr int kSignificantDigits[kUnitSteps] = {12, 9, 6, 5, 6};
constexpr ULONGLONG kUnitPicoseconds[kUnitSteps] = {kPicosecondsPerSecond, 1'000'000'000, 1'000'000, 1'000, 1};
// 10^0 to 10^16: a unit holds up to 12 decimal places of picoseconds, a fraction is written in 16.
constexpr auto kPowersOfTen = [] {
    std::array<ULONGLONG, 17> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i)
        powers[i] = 10 * powers[i - 1];
    return powers;
}();
// A position converts to a double exactly up to 2^53; past it the floating-point path rounds it.
constexpr LONGLONG kLargestExactDouble = LONGLONG{1} << 53;

// A rate of (about) zero: the capture has no time base, so the sample count stands in.
bool HasNoTimeBase(float sampleRate) { return sampleRate > -0.01f && sampleRate < 0.01f; }

// The four decimal digits of every value below 10^4 (leading zeros included) as four bytes of 0 to
// 9, the first digit in the lowest byte (the first in memory).
constexpr auto kFourDigits = [] {
    static_assert(std::endian::native == std::endian::little, "the first digit is the lowest byte");
    std::array<uint32_t, 10'000> digits{};
    for (uint32_t value = 0; value < digits.size(); ++value)
        digits[value] = value / 1000 | (value / 100 % 10) << 8 | (value / 10 % 10) << 16 | (value % 10) << 24;
    return digits;
}();

// The eight decimal digits of value (below 10^8, leading zeros included) as eight bytes of 0 to 9,
// the first digit in the lowest byte: two lookups of four digits each, one division (by a
// multiplication) before them, so the texts of a line cost few steps that wait on each other.
uint64_t EightDigits(uint64_t value)
{
    return kFourDigits[value / 10'000] | uint64_t{kFourDigits[value % 10'000]} << 32;
}

constexpr uint64_t kAsciiZeros = 0x30303030'30303030;

// The digits of a fraction of 1 to 16 places (not 0) written at out: times toPlaces it is the
// fraction in 8 places (8 bytes written) or, when sixteen, in 16 (16 bytes). Returns how many
// count, the trailing zeros dropped.
int WriteFraction(ULONGLONG fraction, ULONGLONG toPlaces, bool sixteen, char* out)
{
    const ULONGLONG places = fraction * toPlaces;
    if (!sixteen) {
        const uint64_t digits = EightDigits(places);
        const uint64_t text = digits + kAsciiZeros;
        std::memcpy(out, &text, 8);
        // the last byte that is no zero digit ends the fraction
        return 8 - static_cast<int>(static_cast<unsigned>(std::countl_zero(digits)) / 8);
    }
    const uint64_t high = EightDigits(places / 100'000'000);
    const uint64_t low = EightDigits(places % 100'000'000);
    const uint64_t highText = high + kAsciiZeros;
    const uint64_t lowText = low + kAsciiZeros;
    std::memcpy(out, &highText, 8);
    std::memcpy(out + 8, &lowText, 8);
    return low != 0 ? 16 - std::countl_zero(low) / 8 : 8 - std::countl_zero(high) / 8;
}

// The unit a time is written in: the largest that it holds at least once (picoseconds at least).
int UnitStep(ULONGLONG picoseconds)
{
    int step = 0;
    while (step < kUnitSteps - 1 && picoseconds < kUnitPicoseconds[step])
        ++step;
    return step;
}

char* WriteUnit(int step, char* out)
{
    std::memcpy(out, kUnits[step].text, 2);  // the room holds both; a one-letter unit keeps one
    return out + kUnits[step].length;
}

char* CopyText(const char* text, size_t length, char* out)
{
    length = std::min(length, kCsvTimeTextMax);
    std::memcpy(out, text, length);
    return out + length;
}

}  // namespace

CString CsvTimeText(LONGLONG position, float sampleRate)
{
    if (HasNoTimeBase(sampleRate)) return FormatScaledValue(static_cast<double>(position), 1);
    return FormatScaledValue(static_cast<double>(position) / sampleRate, 0);
}

CsvTimeWriter::CsvTimeWriter(float sampleRate) : m_rate(sampleRate)
{
    const double hertz = sampleRate;
    if (hertz < 1.0 || hertz > static_cast<double>(kPicosecondsPerSecond) || hertz != std::floor(hertz)) return;
    const auto wholeHertz = static_cast<ULONGLONG>(hertz);
    if (kPicosecondsPerSecond % wholeHertz != 0) return;
    m_picosecondsPerSample = kPicosecondsPerSecond / wholeHertz;
    m_periodDigits = m_picosecondsPerSample;
    for (; m_periodDigits % 10 == 0; m_periodDigits /= 10)
        ++m_periodZeros;
    // Past this the picoseconds would overflow, or the floating-point path would round the position.
    const ULONGLONG noOverflow = std::numeric_limits<ULONGLONG>::max() / m_picosecondsPerSample;
    m_lastExactPosition = static_cast<LONGLONG>(std::min<ULONGLONG>(noOverflow, kLargestExactDouble));
}

char* CsvTimeWriter::WriteOutsideKeptUnit(LONGLONG position, char* out)
{
    char* end = nullptr;
    if (position >= 0 && position <= m_lastExactPosition) {
        const auto exact = static_cast<ULONGLONG>(position);
        end = KeepUnitOf(exact) ? WriteInKeptUnit(exact * m_periodDigits, out) : WriteWholeUnits(exact, out);
    }
    return end != nullptr ? end : WriteFromFloat(position, out);
}

bool CsvTimeWriter::KeepUnitOf(ULONGLONG position)
{
    const int step = UnitStep(position * m_picosecondsPerSample);
    const int decimals = 3 * (kUnitSteps - 1 - step) - m_periodZeros;
    if (decimals <= 0) return false;  // the times are whole multiples of this unit
    const ULONGLONG time = position * m_periodDigits;
    const ULONGLONG span = kPowersOfTen[decimals];
    if (time % span == 0) return false;
    const ULONGLONG whole = time / span;
    m_kept.start = whole * span;
    m_kept.span = span;
    m_kept.sixteenPlaces = decimals > 8;
    m_kept.toPlaces = kPowersOfTen[(m_kept.sixteenPlaces ? 16 : 8) - decimals];
    const char* wholeEnd = std::to_chars(m_kept.whole, std::end(m_kept.whole), whole).ptr;
    const auto wholeLength = static_cast<int>(wholeEnd - m_kept.whole);
    m_kept.whole[wholeLength] = '.';
    m_kept.wholeLength = wholeLength + 1;
    m_kept.maxDecimals = kSignificantDigits[step] - wholeLength;
    std::memcpy(m_kept.unit, kUnits[step].text, 2);
    m_kept.unitLength = kUnits[step].length;
    return true;
}

inline char* CsvTimeWriter::WriteInKeptUnit(ULONGLONG time, char* out) const
{
    std::memcpy(out, m_kept.whole, sizeof m_kept.whole);  // the room's size, so a fixed copy; only the text counts
    out += m_kept.wholeLength;
    const int decimals = WriteFraction(time - m_kept.start, m_kept.toPlaces, m_kept.sixteenPlaces, out);
    if (decimals > m_kept.maxDecimals) return nullptr;
    out += decimals;
    std::memcpy(out, m_kept.unit, 2);  // the room holds both; a one-letter unit keeps one
    return out + m_kept.unitLength;
}

char* CsvTimeWriter::Write(LONGLONG position, char* out) { return WriteTime(position, out); }

inline char* CsvTimeWriter::WriteTime(LONGLONG position, char* out)
{
    const ULONGLONG time = static_cast<ULONGLONG>(position) * m_periodDigits;
    if (position >= 0 && position <= m_lastExactPosition && m_kept.Holds(time)) {
        if (char* end = WriteInKeptUnit(time, out)) return end;
        return WriteFromFloat(position, out);
    }
    return WriteOutsideKeptUnit(position, out);
}

char* CsvTimeWriter::WriteWholeUnits(ULONGLONG position, char* out) const
{
    const ULONGLONG picoseconds = position * m_picosecondsPerSample;
    if (picoseconds == 0) {
        *out++ = '0';
        return WriteUnit(0, out);
    }
    const int step = UnitStep(picoseconds);
    const ULONGLONG whole = picoseconds / kUnitPicoseconds[step];
    return WriteUnit(step, std::to_chars(out, out + kCsvTimeTextMax, whole).ptr);
}

char* CsvTimeWriter::WriteFromFloat(LONGLONG position, char* out)
{
    if (HasNoTimeBase(m_rate)) {
        const CString count = CsvTimeText(position, m_rate);
        return CopyText(count.GetString(), static_cast<size_t>(count.GetLength()), out);
    }
    m_scratch.clear();
    AppendScaledSeconds(m_scratch, static_cast<double>(position) / m_rate);
    return CopyText(m_scratch.data(), m_scratch.size(), out);
}

ChannelGather::ChannelGather(const ChannelMask& mask)
{
    int to = 0;
    bool first = true;
    for (int w = 0; w < ChannelMask::kWords; ++w) {
        ChannelMask::ForEachRun(mask.Words[w], [&](int low, int length) {
            const Run run{w, low, ChannelMask::LowBits(length), to};
            if (first)
                m_first = run;
            else
                m_more.push_back(run);
            first = false;
            to += length;
        });
    }
}

CsvBusWriter::CsvBusWriter(const ChannelMask& bus) : m_bus(bus), m_width(static_cast<int>(bus.count()))
{
    if (m_width > ChannelMask::kChannelsPerWord) return;  // wide buses are packed whole
    m_channels = ChannelGather(bus);
    if (m_width <= kTabledWidth)
        m_texts.Form(bus, MaxBytes(),
                     [this](const ChannelMask& sample, char* out) { return WriteComputed(sample, out); });
}

size_t CsvBusWriter::MaxBytes() const
{
    constexpr size_t kDecimalDigitsOf32Bits = 10;
    if (m_width <= ChannelMask::kChannelsPerWord) return kDecimalDigitsOf32Bits;
    return 2 + static_cast<size_t>(m_width + 3) / 4;
}

char* CsvBusWriter::WriteComputed(const ChannelMask& sample, char* out) const
{
    if (m_width <= ChannelMask::kChannelsPerWord)
        return std::to_chars(out, out + MaxBytes(), m_channels.Value(sample)).ptr;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const ChannelMask value = PackMaskedBits(sample, m_bus, static_cast<int>(ChannelMask::kChannels));
    *out++ = '0';
    *out++ = 'x';
    for (int digit = (m_width + 3) / 4 - 1; digit >= 0; --digit)
        *out++ = kDigits[(value.Words[digit / 8] >> (4 * (digit % 8))) & 0xF];
    return out;
}

CsvValuesWriter::CsvValuesWriter(const std::vector<ChannelMask>& buses)
{
    m_buses.reserve(buses.size());
    ChannelMask channels;
    for (const ChannelMask& bus : buses) {
        m_buses.emplace_back(bus);
        channels |= bus;
    }
    if (channels.count() <= kTabledWidth)
        m_lines.Form(channels, MaxBytes(),
                     [this](const ChannelMask& sample, char* out) { return WriteEachBus(sample, out); });
}

size_t CsvValuesWriter::MaxBytes() const
{
    size_t bytes = m_buses.size() + 2;  // the commas between values (at most one per bus) and "\r\n"
    for (const CsvBusWriter& bus : m_buses)
        bytes += bus.MaxBytes();
    return m_lines.IsEmpty() ? bytes : std::max(bytes, kTabledBytes);
}

char* CsvValuesWriter::WriteEachBus(const ChannelMask& sample, char* out) const
{
    // A range over the writers: the bytes written through `out` may alias anything, so an index
    // would reload the vector's size after every field.
    bool first = true;
    for (const CsvBusWriter& bus : m_buses) {
        if (!first) *out++ = ',';
        first = false;
        out = bus.Write(sample, out);
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

CsvLineWriter::CsvLineWriter(float sampleRate, bool withTime, const std::vector<ChannelMask>& buses)
    : m_time(sampleRate),
      m_withTime(withTime),
      m_values(buses)
{}

char* CsvLineWriter::WriteLines(const LONGLONG* positions, const ChannelMask* samples, int count, char* out)
{
    for (int k = 0; k < count; ++k) {
        if (m_withTime) {
            out = m_time.WriteTime(positions[k], out);
            *out++ = ',';
        }
        out = m_values.Write(samples[k], out);
    }
    return out;
}

CString CsvBusValue(const ChannelMask& sample, const ChannelMask& bus)
{
    const CsvBusWriter writer(bus);
    std::string text(writer.MaxBytes(), '\0');
    text.resize(static_cast<size_t>(writer.Write(sample, text.data()) - text.data()));
    return CString(text.c_str());
}
