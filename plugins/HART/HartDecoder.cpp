#include "HartDecoder.h"

#include <algorithm>
#include <cstdint>

#include "SerialWords.h"
#include "platform/core/Trace.h"

namespace {
constexpr int kIdleBits = 11;  // the line must idle this long before the first character
// HART's own characters: 8 data bits, least significant first, a parity bit and a stop bit.
constexpr int kHartDataBits = 8;
constexpr int kHartStopBits = 1;
constexpr int kMinPreambles = 2;
constexpr int kLongAddressBytes = 5;
constexpr int kMaxDataBytes = 24;
constexpr int kStatusBytes = 2;
constexpr unsigned kPreamble = 0xFF;
constexpr int kMaxValueBits = 32;

bool IsDelimiter(int value)
{
    for (int d : {0x02, 0x06, 0x01, 0x82, 0x86, 0x81})
        if (value == d) return true;
    return false;
}
// The low `count` (up to 32) bits of value in the reverse order.
uint32_t ReversedLowBits(uint32_t value, int count)
{
    value = ((value >> 1) & 0x55555555u) | ((value & 0x55555555u) << 1);
    value = ((value >> 2) & 0x33333333u) | ((value & 0x33333333u) << 2);
    value = ((value >> 4) & 0x0F0F0F0Fu) | ((value & 0x0F0F0F0Fu) << 4);
    value = ((value >> 8) & 0x00FF00FFu) | ((value & 0x00FF00FFu) << 8);
    value = (value >> 16) | (value << 16);
    return count <= 0 ? 0 : value >> (kMaxValueBits - count);
}
int FrameKind(int delimiter)
{
    return (delimiter & 0x0F) == 6 ? kHartAck : (delimiter & 0x0F) == 1 ? kHartBack : kHartStx;
}
}  // namespace

void CHartDecoder::ApplySettings(const CHartSettings& s)
{
    if (s.rxdUsed) lines[0].reader.busIndex = s.rxdBus;
    if (s.txdUsed) lines[1].reader.busIndex = s.txdBus;
}

BOOL CHartDecoder::LoadBuses(const CHartSettings& s, const DecodeContext& context)
{
    return LoadTwoLines(lines[0].reader, s.rxdUsed != 0, lines[1].reader, s.txdUsed != 0, context);
}

BOOL CHartDecoder::Decode(const CHartSettings& s, const DecodeContext& context)
{
    for (HartLine& line : lines) {
        line.characters.clear();
        line.fields.Clear();
        line.frames.Clear();
    }
    const CString problem = HartSettingsProblem(s, kPlugLanguageEnglish);
    const double bitSamples = s.baudRate > 0 ? context.sampleRate / s.baudRate : 0;
    if (!problem.IsEmpty() || !m_runs.ResetBitLength(bitSamples, context.end)) {
        VYN_TRACE("hart", "not decoded: %s",
                  problem.IsEmpty() ? "the sample rate gives no bit time" : problem.GetString());
        return FALSE;
    }
    m_dataBits = s.dataBits;
    m_stopBits = s.stopBits;
    m_parity = s.parity != kHartParityNone;
    m_lsbFirst = s.bitOrder == 0;
    m_invert = s.invert != 0;
    // One character time: a gap longer than this ends a frame.
    m_characterSamples = bitSamples * (1 + m_dataBits + (m_parity ? 1 : 0) + m_stopBits);
    const bool used[] = {s.rxdUsed != 0, s.txdUsed != 0};
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!used[i]) continue;
        m_runs.ResetBitLength(bitSamples, context.end);
        m_runs.SetLine(&lines[i].reader, m_invert);
        m_burst.clear();
        ReadLineCharacters(lines[i]);
        ScanFrames(lines[i]);
    }
    return TRUE;
}

void CHartDecoder::ReadLineCharacters(HartLine& line)
{
    if (m_dataBits == kHartDataBits && m_parity && m_stopBits == kHartStopBits && m_lsbFirst)
        ReadCharacters<true>(line);
    else
        ReadCharacters<false>(line);
}

template <bool hartFraming>
void CHartDecoder::ReadCharacters(HartLine& line)
{
    LONGLONG pos = 0;
    // Characters are read only after the line has idled for a while.
    while (pos < m_runs.captureEnd && !SeekIdle(&pos)) {}
    constexpr CharacterFraming kHartFraming = Framing(kHartDataBits, true);
    const CharacterFraming framing = hartFraming ? kHartFraming : Framing(m_dataBits, m_parity);
    const int stopBits = hartFraming ? kHartStopBits : m_stopBits;
    const bool lsbFirst = hartFraming || m_lsbFirst;
    // A character whose stop bits read right, emitted.
    ReadEveryCharacter(m_runs, framing, CharacterResume::kAfterStartRun, pos, [&](const CharacterBits& read) {
        LONGLONG stopEnd = 0;
        if (!StopBitsEnd(read.stop, stopBits, &stopEnd)) return false;
        EmitCharacter(line, static_cast<int>(CharacterValue(read.data, framing.dataBits, lsbFirst)), read.start,
                      stopEnd);
        return true;
    });
}

void CHartDecoder::EmitCharacter(HartLine& line, int value, LONGLONG start, LONGLONG end)
{
    // After the first, a character ending before the last end is dropped and one starting before
    // it starts there, as a timeline keeps its items: the frames' fields are these characters.
    if (!line.characters.empty()) {
        if (end < m_lastEnd) return;
        start = std::max(start, m_lastEnd);
    }
    line.characters.push_back(value);
    m_lastEnd = end;
    if (!m_burst.empty() && static_cast<double>(start - m_burst.back().end) > m_characterSamples) {
        ScanFrames(line);
        m_burst.clear();
    }
    m_burst.push_back({kHartCharItem, value, start, end});
}

bool CHartDecoder::SeekIdle(LONGLONG* pos)
{
    LevelRun run;
    if (!m_runs.SeekLevel(pos, !m_invert) || !m_runs.ReadLevelRun(pos, &run)) {
        *pos = m_runs.captureEnd;
        return false;
    }
    return run.level == 1 && run.bits >= kIdleBits;
}

unsigned CHartDecoder::CharacterValue(unsigned long long received, int dataBits, bool lsbFirst)
{
    // First received bit least significant, the usual order: only a character sent the other way
    // round is reversed.
    if (dataBits > kMaxValueBits) return 0;
    if (lsbFirst) return static_cast<unsigned>(received);
    return ReversedLowBits(static_cast<uint32_t>(received), dataBits);
}

bool CHartDecoder::StopBitsEnd(const LevelRun& run, int stopBits, LONGLONG* stopEnd) const
{
    if (run.level != 1 || run.bits < stopBits) return false;
    // Exactly the stop bits: the next character follows at once; otherwise idle follows them.
    *stopEnd = run.bits == stopBits
                   ? run.end
                   : static_cast<LONGLONG>(stopBits * m_runs.bitSamples + static_cast<double>(run.start));
    return true;
}

void CHartDecoder::ScanFrames(HartLine& line)
{
    for (size_t index = 0; index < m_burst.size();) {
        if (ParseFrame(&index))
            EmitFrame(line);
        else
            ++index;
    }
}

bool CHartDecoder::Take(size_t* index, size_t* taken) const
{
    if (*index >= m_burst.size()) return false;
    *taken = (*index)++;
    return true;
}

bool CHartDecoder::TakeRun(size_t* index, size_t count, size_t* first, size_t* end) const
{
    *first = *index;
    if (m_burst.size() - *index < count) {
        *index = m_burst.size();
        return false;
    }
    *index += count;
    *end = *index;
    return true;
}

bool CHartDecoder::ParseFrame(size_t* index)
{
    FrameFields& f = m_fields;
    auto value = [this](size_t i) { return m_burst[i].value; };
    // Preambles: at least two 0xFF characters.
    f.preambles = *index;
    while (*index < m_burst.size() && static_cast<unsigned>(value(*index)) == kPreamble)
        ++*index;
    if (*index - f.preambles < kMinPreambles) return false;
    // Delimiter: the frame kind and the address length.
    if (!Take(index, &f.delimiter)) return false;
    const int delimiter = value(f.delimiter);
    if (!IsDelimiter(delimiter)) return false;
    const bool burst = (delimiter & 0x0F) == 1;
    // Address: a burst frame's first address byte has bit 6 set, any other frame's has not.
    if (*index >= m_burst.size() || ((value(*index) & 0x40) != 0) != burst) return false;
    const size_t addressBytes = (delimiter & 0x80) != 0 ? kLongAddressBytes : 1;
    if (!TakeRun(index, addressBytes, &f.address, &f.addressEnd)) return false;
    if (!Take(index, &f.command) || !Take(index, &f.byteCount)) return false;
    int remaining = value(f.byteCount);
    const bool answer = (delimiter & 0x0F) == 6;
    if (answer) {  // an answer carries two status bytes first
        for (size_t& status : f.status)
            if (!Take(index, &status)) return false;
        remaining -= kStatusBytes;
    }
    if (static_cast<unsigned>(remaining) > kMaxDataBytes) return false;
    if (!TakeRun(index, static_cast<size_t>(remaining), &f.data, &f.dataEnd)) return false;
    if (!Take(index, &f.check)) return false;
    // The check byte: the XOR of the delimiter through the data, which follow one another.
    int check = 0;
    for (size_t i = f.delimiter; i < f.check; ++i)
        check ^= value(i);
    return value(f.check) == check;
}

// Flattened: each word goes in with the timeline's common case inline (a call apiece made the
// frames' words a quarter dearer).
[[gnu::flatten]] void CHartDecoder::EmitFrame(HartLine& line)
{
    const FrameFields& f = m_fields;
    ResultTimeline& out = line.fields;
    auto emit = [&](int type, size_t i) {
        const ResultItem& c = m_burst[i];
        EmitWord(out, type, c.value, c.start, c.end);
    };
    const LONGLONG frameStart = m_burst[f.preambles].start;
    EmitWord(out, kHartPrem, 0, frameStart, m_burst[f.delimiter - 1].end);
    emit(kHartDelm, f.delimiter);
    for (size_t i = f.address; i < f.addressEnd; ++i)
        emit(kHartAddr, i);
    emit(kHartCmd, f.command);
    emit(kHartBcnt, f.byteCount);
    const int delimiter = m_burst[f.delimiter].value;
    if ((delimiter & 0x0F) == 6)
        for (size_t status : f.status)
            emit(kHartStatus, status);
    for (size_t i = f.data; i < f.dataEnd; ++i)
        emit(kHartData, i);
    emit(kHartChk, f.check);
    EmitWord(line.frames, FrameKind(delimiter), 0, frameStart, m_burst[f.check].end);
}
