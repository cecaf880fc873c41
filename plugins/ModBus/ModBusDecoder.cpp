#include "ModBusDecoder.h"

#include <algorithm>
#include <cmath>

#include "CheckResultItem.h"
#include "ModbusCrc.h"
#include "SerialWords.h"
#include "platform/core/CountBits.h"
#include "platform/core/Trace.h"

namespace {
constexpr size_t kMinRtuCharacters = 5;     // address, function, CRC (2) and at least one more
constexpr size_t kShortestRtuFrame = 4;     // address, function and CRC: the least that ends with it
constexpr size_t kMinAsciiCharacters = 11;  // ':', address (2), function (2), LRC (2), CR LF, more
// The longest pause inside an RTU frame, in character times, and above 19200 bit/s in a fixed
// time, as the serial line standard sets it (a longer one makes a broken frame); an ASCII frame may
// pause up to a second between its characters.
constexpr double kRtuCharacterGapCharacters = 1.5;
constexpr int kRtuFixedGapAbove = 19200;
constexpr double kRtuFixedCharacterGap = 0.75e-3, kAsciiFrameGap = 1.0;
}  // namespace

int ModBusHexPairValue(int high, int low)
{
    auto digit = [](int c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    const int h = digit(high), l = digit(low);
    return h < 0 || l < 0 ? 0 : h * 16 + l;
}

namespace {
// Whether the data bits and the parity bit agree with the parity mode (even or odd ones).
bool ParityRight(int data, int parityBit, int parityMode)
{
    const int ones = CountBits(static_cast<unsigned>(data)) + parityBit;  // inline: once a character
    if (parityMode == kModBusParityEven) return ones % 2 == 0;
    if (parityMode == kModBusParityOdd) return ones % 2 == 1;
    return false;
}

// A character's fields: the first as EmitWord puts it, the others as ResultTimeline::Append does.
// Mostly each field starts where the one before ended and the first ends at or after the last end:
// appended one by one they would then go in as AppendGroup puts them (nothing dropped, clipped or
// filled before them), and AppendGroup tests the timeline's room once for them all.
template <class... Fields>
void AppendCharacter(ResultTimeline& chars, const ResultItem& begin, const Fields&... fields)
{
    LONGLONG lastEnd = begin.end;
    auto follows = [&lastEnd](const ResultItem& field) {
        if (field.start != lastEnd || field.end < field.start) return false;
        lastEnd = field.end;
        return true;
    };
    if (!chars.IsEmpty() && begin.end >= chars.LastEnd() && (follows(fields) && ...)) {
        chars.AppendGroup(begin, fields...);
        return;
    }
    EmitWord(chars, begin.type, begin.value, begin.start, begin.end);
    (chars.Append(fields.type, fields.value, fields.start, fields.end), ...);
}

// A frame as EmitWord puts it and its fields pushed after it (they lie inside it): after the first
// frame in one group, which tests the timeline's room once for them all.
template <class... Fields>
void AppendFrame(ResultTimeline& frames, const ResultItem& frame, const Fields&... fields)
{
    if (frames.IsEmpty()) {
        frames.Push(frame);
        (frames.Push(fields), ...);
    } else {
        frames.AppendGroup(frame, fields...);
    }
}
}  // namespace

void CModBusDecoder::ApplySettings(const CModBusSettings& s)
{
    if (s.useRequest) lines[0].reader.busIndex = s.requestBus;
    if (s.useResponse) lines[1].reader.busIndex = s.responseBus;
}

BOOL CModBusDecoder::LoadBuses(const CModBusSettings& s, const DecodeContext& context)
{
    return LoadTwoLines(lines[0].reader, s.useRequest != 0, lines[1].reader, s.useResponse != 0, context);
}

BOOL CModBusDecoder::Decode(const CModBusSettings& s, const DecodeContext& context)
{
    for (ModBusLine& line : lines) {
        line.characters.Clear();
        line.frames.Clear();
    }
    m_frame.clear();
    m_starts.clear();
    m_frameCrc = kModbusCrcStart;
    const CString problem = BaudRateProblem(s.baudRate, kPlugLanguageEnglish);
    const double bitSamples = s.baudRate > 0 ? context.sampleRate / s.baudRate : 0;
    if (!problem.IsEmpty() || !m_runs.ResetBitLength(bitSamples, context.end)) {
        VYN_TRACE("modbus", "not decoded: %s",
                  problem.IsEmpty() ? "the sample rate gives no bit time" : problem.GetString());
        return FALSE;
    }
    m_ascii = s.mode != kModBusRtu;
    m_parityMode = s.parity;
    const bool parity = m_parityMode != kModBusParityNone;
    SetSilences(s.baudRate, context.sampleRate, bitSamples);
    const bool used[] = {s.useRequest != 0, s.useResponse != 0};
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!used[i]) continue;
        m_runs.ResetBitLength(bitSamples, context.end);
        m_runs.SetLine(&lines[i].reader, false);
        if (m_ascii)
            parity ? ReadCharacters<true, true>(lines[i]) : ReadCharacters<true, false>(lines[i]);
        else
            parity ? ReadCharacters<false, true>(lines[i]) : ReadCharacters<false, false>(lines[i]);
    }
    return TRUE;
}

void CModBusDecoder::SetSilences(int baudRate, double sampleRate, double bitSamples)
{
    // A character time as this line sends it: start bit, data, parity and one stop bit.
    const int parityBits = m_parityMode != kModBusParityNone ? 1 : 0;
    m_characterTime = (DataBits(m_ascii) + parityBits + 2) * bitSamples;
    if (m_ascii)
        m_frameGap = kAsciiFrameGap * sampleRate;
    else if (baudRate > kRtuFixedGapAbove)
        m_frameGap = kRtuFixedCharacterGap * sampleRate;
    else
        m_frameGap = kRtuCharacterGapCharacters * m_characterTime;
    // The longest silence in samples that EndFrameBefore passes over in silence: under the
    // shortest that may end a frame (in RTU a character, under the longest pause a frame holds).
    const double shortestEnd = m_ascii ? m_frameGap : m_characterTime;
    m_quietSilence = static_cast<LONGLONG>(std::ceil(shortestEnd)) - 1;
}

template <bool ascii, bool parity>
void CModBusDecoder::ReadCharacters(ModBusLine& line)
{
    // A low stretch of a whole character or more is a break, not a start bit.
    constexpr CharacterFraming framing{DataBits(ascii), parity, BitsPerCharacter(ascii) - 1, false};
    // A character whose stop bit reads right (high), emitted.
    ReadEveryCharacter(m_runs, framing, CharacterResume::kNextChange, 0, [&](const CharacterBits& read) {
        const LevelRun& stop = read.stop;
        if (stop.level != 1) return false;
        // One or two bits: the next start bit follows; a longer run is the stop bit and idle line.
        const LONGLONG stopEnd =
            stop.bits <= 2 ? stop.end : FieldEndInRun(stop.start, 1, m_runs.bitSamples, stop.end, false);
        EmitCharacter<ascii, parity>(line, read, stopEnd);
        return true;
    });
    // The frame collected last ends with the line.
    if (!m_frame.empty() && (ascii || !EmitCheckedFrame(line))) EmitFrame(line, m_frame.size());
}

template <bool ascii, bool parity>
void CModBusDecoder::EmitCharacter(ModBusLine& line, const CharacterBits& c, LONGLONG stopEnd)
{
    ResultTimeline& chars = line.characters;
    const int value = static_cast<int>(c.data);
    // Most characters follow the one before after a short silence, which needs no further look.
    const LONGLONG silence = c.start - chars.LastEnd();
    if (silence > m_quietSilence || (ascii && value == ':'))
        EndFrameBefore(line, static_cast<double>(silence), value, c.start);
    const ResultItem begin{kModBusBegin, 0, c.start, c.startEnd};
    const ResultItem data{kModBusData, value, c.dataStart, c.dataEnd};
    const ResultItem end{kModBusEnd, 1, c.stop.start, stopEnd};
    if constexpr (!parity) {
        AppendCharacter(chars, begin, data, end);
    } else {
        const bool right = ParityRight(value, c.parityLevel, m_parityMode);
        const ResultItem parityBit{kModBusParity, right ? kCheckPassed : kCheckFailed, c.parityStart, c.parityEnd};
        AppendCharacter(chars, begin, data, parityBit, end);
    }
    m_frame.push_back({value, c.start, stopEnd});
    if constexpr (!ascii) {
        m_frameCrc = ModbusCrcStep(m_frameCrc, static_cast<uint8_t>(value));
        for (FrameStart& s : m_starts)
            s.crc = ModbusCrcStep(s.crc, static_cast<uint8_t>(value));
    }
    const size_t n = m_frame.size();
    if (ascii && value == '\n' && n >= 2 && m_frame[n - 2].value == '\r')
        EmitFrame(line, n);
    else if (n >= MaxCharacters(ascii))
        EndLongFrame(line);
}

void CModBusDecoder::EndFrameBefore(ModBusLine& line, double silence, int value, LONGLONG start)
{
    if (m_frame.empty()) return;
    if (m_ascii) {
        if (silence >= m_frameGap) {
            VYN_TRACE("modbus", "ASCII frame from sample %lld not closed by CR LF before a silence of %.0f samples",
                      static_cast<long long>(m_frame.front().start), silence);
            EmitFrame(line, m_frame.size());
        } else if (value == ':') {
            VYN_TRACE("modbus", "ASCII frame from sample %lld not closed by CR LF before the ':' at sample %lld",
                      static_cast<long long>(m_frame.front().start), static_cast<long long>(start));
            EmitFrame(line, m_frame.size());
        }
        return;
    }
    // RTU: a pause shorter than a character goes on with the frame; a character's silence ends a
    // frame whose CRC matches.
    if (silence < m_characterTime || EmitCheckedFrame(line)) return;
    if (silence > m_frameGap) {
        // A pause this long makes the frame a broken one whatever follows: its bytes are one frame
        // the capture or a fault cut short, and the next character starts anew.
        VYN_TRACE("modbus",
                  "RTU frame from sample %lld ends without a matching CRC at a silence of %.0f samples (more "
                  "than %.0f) before sample %lld",
                  static_cast<long long>(m_frame.front().start), silence, m_frameGap, static_cast<long long>(start));
        EmitFrame(line, m_frame.size());
        return;
    }
    // Up to there the frame goes on, unless the characters from here on end with their own CRC:
    // the frame before would then be one the capture or a fault cut short.
    m_starts.push_back({m_frame.size(), kModbusCrcStart});
}

bool CModBusDecoder::EmitCheckedFrame(ModBusLine& line)
{
    const size_t n = m_frame.size();
    if (n >= kShortestRtuFrame && m_frameCrc == 0) {
        EmitFrame(line, n);
        return true;
    }
    // The earliest start from which the characters end with their CRC: the longest frame.
    const auto checked = std::find_if(m_starts.begin(), m_starts.end(), [n](const FrameStart& s) {
        return n - s.first >= kShortestRtuFrame && s.crc == 0;
    });
    if (checked == m_starts.end()) return false;
    EmitFrame(line, checked->first);
    EmitFrame(line, m_frame.size());
    return true;
}

void CModBusDecoder::EndLongFrame(ModBusLine& line)
{
    if (!m_ascii && m_frameCrc == 0) {
        EmitFrame(line, m_frame.size());
        return;
    }
    const size_t count = m_starts.empty() ? m_frame.size() : m_starts.front().first;
    VYN_TRACE("modbus", "%zu characters from sample %lld ended as a frame: with them a frame would pass %zu characters",
              count, static_cast<long long>(m_frame.front().start), MaxCharacters(m_ascii));
    EmitFrame(line, count);
}

void CModBusDecoder::EmitFrame(ModBusLine& line, size_t n)
{
    const std::vector<Character>& c = m_frame;
    // The item of a field from character `first` to `last`, and the value of a hexadecimal pair.
    auto field = [&c](int type, int value, size_t first, size_t last) {
        return ResultItem{type, value, c[first].start, c[last].end};
    };
    auto pair = [&c](size_t first) { return ModBusHexPairValue(c[first].value, c[first + 1].value); };
    const ResultItem frame = field(kModBusFrame, 0, 0, n - 1);
    if (m_ascii && n >= kMinAsciiCharacters) {
        AppendFrame(line.frames, frame, field(kModBusStart, 0, 0, 0), field(kModBusAddress, pair(1), 1, 2),
                    field(kModBusFunction, pair(3), 3, 4), field(kModBusPdu, 0, 5, n - 5),
                    field(kModBusLrc, pair(n - 4), n - 4, n - 3), field(kModBusStop, 0, n - 2, n - 1));
    } else if (!m_ascii && n >= kMinRtuCharacters) {
        // The CRC as its two characters arrived, the first the high byte.
        AppendFrame(line.frames, frame, field(kModBusAddress, c[0].value, 0, 0),
                    field(kModBusFunction, c[1].value, 1, 1), field(kModBusPdu, 0, 2, n - 3),
                    field(kModBusCrc, c[n - 2].value * 256 + c[n - 1].value, n - 2, n - 1));
    }
    m_frame.erase(m_frame.begin(), m_frame.begin() + static_cast<std::ptrdiff_t>(n));
    // The frame starts after those characters, counted anew; one right after them is where the
    // frame now begins.
    m_frameCrc = kModbusCrcStart;
    size_t kept = 0;
    for (const FrameStart& s : m_starts) {
        if (s.first == n) m_frameCrc = s.crc;
        if (s.first > n) m_starts[kept++] = {s.first - n, s.crc};
    }
    m_starts.resize(kept);
}
