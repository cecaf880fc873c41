#include "HartDecoder.h"

#include <algorithm>
#include <cstdint>

#include "SerialWords.h"
#include "platform/core/Trace.h"

namespace {
constexpr int kIdleBits = 11;  // the line must idle this long before the first character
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
        line.characters.Clear();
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
        ReadCharacters(lines[i]);
        ScanFrames(lines[i]);
    }
    return TRUE;
}

// Flattened: the character reads and the run reads inside them run in one loop, which holds the
// bit layer's walk in its own variables from the line's first idle to the capture's end.
[[gnu::flatten]] void CHartDecoder::ReadCharacters(HartLine& line)
{
    const LONGLONG end = m_runs.captureEnd;
    CCanBitLayer::RunWalk walk = m_runs.TakeWalk();
    LONGLONG pos = 0;
    // Characters are read only after the line has idled for a while.
    while (pos < end && !SeekIdle(&pos, &walk)) {}
    const int parityBits = m_parity ? 1 : 0;
    // A low stretch longer than the start bit and the data and parity bits breaks the framing.
    const CharacterFraming framing{m_dataBits, m_parity, 1 + m_dataBits + parityBits, true};
    CharacterBits c;
    while (pos < end) {
        LONGLONG stopEnd = 0;
        if (ReadCharacterBits(m_runs, &walk, framing, &pos, &c) && StopBitsEnd(c.stop, &stopEnd))
            EmitCharacter(line, static_cast<int>(CharacterValue(c.data)), c.start, stopEnd);
        else
            pos = c.afterStart;
    }
    m_runs.PutWalk(walk);
}

void CHartDecoder::EmitCharacter(HartLine& line, int value, LONGLONG start, LONGLONG end)
{
    // The character as the timeline keeps it: after the first, one ending before the last end is
    // dropped and one starting before it starts there.
    ResultTimeline& chars = line.characters;
    if (!chars.IsEmpty()) {
        const LONGLONG lastEnd = chars.LastEnd();
        if (end < lastEnd) return;
        start = std::max(start, lastEnd);
    }
    EmitWord(chars, kHartCharItem, value, start, end);
    if (!m_burst.empty() && static_cast<double>(start - m_burst.back().end) > m_characterSamples) {
        ScanFrames(line);
        m_burst.clear();
    }
    m_burst.push_back({kHartCharItem, value, start, end});
}

bool CHartDecoder::SeekIdle(LONGLONG* pos, CCanBitLayer::RunWalk* walk)
{
    LevelRun run;
    if (!m_runs.SeekLevel(pos, !m_invert, walk) || !m_runs.ReadLevelRun(pos, &run, walk)) {
        *pos = m_runs.captureEnd;
        return false;
    }
    return run.level == 1 && run.bits >= kIdleBits;
}

unsigned CHartDecoder::CharacterValue(unsigned long long received) const
{
    // First received bit least significant, the usual order: only a character sent the other way
    // round is reversed.
    if (m_dataBits > kMaxValueBits) return 0;
    if (m_lsbFirst) return static_cast<unsigned>(received);
    return ReversedLowBits(static_cast<uint32_t>(received), m_dataBits);
}

bool CHartDecoder::StopBitsEnd(const LevelRun& run, LONGLONG* stopEnd) const
{
    if (run.level != 1 || run.bits < m_stopBits) return false;
    // Exactly the stop bits: the next character follows at once; otherwise idle follows them.
    *stopEnd = run.bits == m_stopBits
                   ? run.end
                   : static_cast<LONGLONG>(m_stopBits * m_runs.bitSamples + static_cast<double>(run.start));
    return true;
}

void CHartDecoder::ScanFrames(HartLine& line)
{
    for (size_t index = 0; index < m_burst.size();) {
        m_xor = 0;
        if (ParseFrame(&index))
            EmitFrame(line);
        else
            ++index;
    }
}

bool CHartDecoder::Take(size_t* index, FieldRecord* record)
{
    if (*index >= m_burst.size()) return false;
    const ResultItem& item = m_burst[*index];
    *record = {item.start, item.end, item.value};
    ++*index;
    return true;
}

bool CHartDecoder::ParseFrame(size_t* index)
{
    // Preambles: at least two 0xFF characters.
    m_preambles.clear();
    FieldRecord r;
    while (*index < m_burst.size() && static_cast<unsigned>(m_burst[*index].value) == kPreamble) {
        Take(index, &r);
        m_preambles.push_back(r);
    }
    if (m_preambles.size() < kMinPreambles) return false;
    // Delimiter: the frame kind and the address length.
    if (!Take(index, &m_delimiter)) return false;
    m_xor ^= m_delimiter.value;
    if (!IsDelimiter(m_delimiter.value)) return false;
    const bool burst = (m_delimiter.value & 0x0F) == 1;
    // Address: a burst frame's first address byte has bit 6 set, any other frame's has not.
    if (*index >= m_burst.size() || ((m_burst[*index].value & 0x40) != 0) != burst) return false;
    m_address.clear();
    const size_t addressBytes = (m_delimiter.value & 0x80) != 0 ? kLongAddressBytes : 1;
    while (m_address.size() < addressBytes && Take(index, &r)) {
        m_xor ^= r.value;
        m_address.push_back(r);
    }
    if (m_address.size() != addressBytes) return false;
    if (!Take(index, &m_command)) return false;
    m_xor ^= m_command.value;
    if (!Take(index, &m_byteCount)) return false;
    m_xor ^= m_byteCount.value;
    m_remaining = m_byteCount.value;
    if ((m_delimiter.value & 0x0F) == 6) {  // an answer carries two status bytes first
        for (FieldRecord& status : m_status) {
            if (!Take(index, &status)) return false;
            m_xor ^= status.value;
        }
        m_remaining -= kStatusBytes;
    }
    m_data.clear();
    if (static_cast<unsigned>(m_remaining) > kMaxDataBytes) return false;
    for (int i = 0; i < m_remaining; ++i) {
        if (!Take(index, &r)) return false;
        m_xor ^= r.value;
        m_data.push_back(r);
    }
    if (!Take(index, &m_check)) return false;
    return m_check.value == m_xor;
}

// Flattened: each word goes in with the timeline's common case inline (a call apiece made the
// frames' words a quarter dearer).
[[gnu::flatten]] void CHartDecoder::EmitFrame(HartLine& line)
{
    ResultTimeline& f = line.fields;
    EmitWord(f, kHartPrem, 0, m_preambles.front().start, m_preambles.back().end);
    EmitWord(f, kHartDelm, m_delimiter.value, m_delimiter.start, m_delimiter.end);
    for (const FieldRecord& a : m_address)
        EmitWord(f, kHartAddr, a.value, a.start, a.end);
    EmitWord(f, kHartCmd, m_command.value, m_command.start, m_command.end);
    EmitWord(f, kHartBcnt, m_byteCount.value, m_byteCount.start, m_byteCount.end);
    if ((m_delimiter.value & 0x0F) == 6)
        for (const FieldRecord& status : m_status)
            EmitWord(f, kHartStatus, status.value, status.start, status.end);
    for (const FieldRecord& d : m_data)
        EmitWord(f, kHartData, d.value, d.start, d.end);
    EmitWord(f, kHartChk, m_check.value, m_check.start, m_check.end);
    EmitWord(line.frames, FrameKind(m_delimiter.value), 0, m_preambles.front().start, m_check.end);
}
