#include "CsvText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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
// 10^0 to 10^12: a unit holds up to 12 decimal places of picoseconds.
constexpr auto kPowersOfTen = [] {
    std::array<ULONGLONG, 13> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i)
        powers[i] = 10 * powers[i - 1];
    return powers;
}();
// A position converts to a double exactly up to 2^53; past it the floating-point path rounds it.
constexpr LONGLONG kLargestExactDouble = LONGLONG{1} << 53;

// A rate of (about) zero: the capture has no time base, so the sample count stands in.
bool HasNoTimeBase(float sampleRate) { return sampleRate > -0.01f && sampleRate < 0.01f; }

// "00" to "99": digits are written two at a time.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the lowest `count` decimal digits of value, leading zeros included, so that they end
// before `end`.
void WriteLowDigitsBefore(ULONGLONG value, int count, char* end)
{
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, &kDigitPairs[2 * (value % 100)], 2);
        value /= 100;
    }
    if (count > 0) *--end = static_cast<char>('0' + value % 10);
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
    m_kept.step = step;
    m_kept.decimals = decimals;
    m_kept.wholeLength =
        static_cast<int>(std::to_chars(m_kept.whole, std::end(m_kept.whole), whole).ptr - m_kept.whole);
    m_kept.maxDecimals = kSignificantDigits[step] - m_kept.wholeLength;
    return true;
}

char* CsvTimeWriter::WriteInKeptUnit(ULONGLONG time, char* out) const
{
    std::memcpy(out, m_kept.whole, sizeof m_kept.whole);  // the room's size, so a fixed copy; only the text counts
    out += m_kept.wholeLength;
    *out++ = '.';
    char* end = out + m_kept.decimals;
    WriteLowDigitsBefore(time - m_kept.start, m_kept.decimals, end);
    while (end[-1] == '0')  // printf's %g drops the fraction's trailing zeros; the fraction is not 0
        --end;
    if (end - out > m_kept.maxDecimals) return nullptr;
    return WriteUnit(m_kept.step, end);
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

CsvBusWriter::CsvBusWriter(const ChannelMask& bus) : m_bus(bus), m_width(static_cast<int>(bus.count()))
{
    if (m_width > ChannelMask::kChannelsPerWord) return;  // wide buses are packed whole
    int to = 0;
    for (int w = 0; w < ChannelMask::kWords; ++w) {
        ChannelMask::ForEachRun(bus.Words[w], [&](int low, int length) {
            m_runs.push_back({w, low, ChannelMask::LowBits(length), to});
            to += length;
        });
    }
    // Small buses copy their value's text from a table: the length of a digit loop would follow
    // the data, and a mispredicted loop end costs more than the whole copy.
    if (m_width > kTabledWidth) return;
    m_texts.resize(size_t{1} << m_width);
    for (size_t value = 0; value < m_texts.size(); ++value) {
        ValueText& text = m_texts[value];
        text.length = static_cast<BYTE>(std::to_chars(text.digits, std::end(text.digits), value).ptr - text.digits);
    }
}

size_t CsvBusWriter::MaxBytes() const
{
    constexpr size_t kDecimalDigitsOf32Bits = 10;
    if (m_width <= ChannelMask::kChannelsPerWord) return kDecimalDigitsOf32Bits;
    return 2 + static_cast<size_t>(m_width + 3) / 4;
}

char* CsvBusWriter::WriteComputed(const ChannelMask& sample, char* out) const
{
    if (m_width <= ChannelMask::kChannelsPerWord) return std::to_chars(out, out + MaxBytes(), NarrowValue(sample)).ptr;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const ChannelMask value = PackMaskedBits(sample, m_bus, static_cast<int>(ChannelMask::kChannels));
    *out++ = '0';
    *out++ = 'x';
    for (int digit = (m_width + 3) / 4 - 1; digit >= 0; --digit)
        *out++ = kDigits[(value.Words[digit / 8] >> (4 * (digit % 8))) & 0xF];
    return out;
}

CString CsvBusValue(const ChannelMask& sample, const ChannelMask& bus)
{
    const CsvBusWriter writer(bus);
    std::string text(writer.MaxBytes(), '\0');
    text.resize(static_cast<size_t>(writer.Write(sample, text.data()) - text.data()));
    return CString(text.c_str());
}
