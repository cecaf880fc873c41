#include "ProfiDecoder.h"

#include <algorithm>
#include <cmath>

#include "CheckResultItem.h"
#include "platform/core/Trace.h"

namespace {
constexpr double kSyncBitSeconds = 0.000032;  // 31.25 kbit/s
constexpr int kMaxStartRun = 10;              // a longer low run is no start bit
constexpr int kFixedDataBytes = 8;            // SD3
constexpr int kLengthOverhead = 3;            // DA, SA and FC count in SD2's length
constexpr int kPreambleRounds = 4;            // two preamble edges a round
constexpr double kTabledBits = 12;            // runs measured from the table (RunBits)
constexpr double kMostTabledSamples = 4096;

LONGLONG Round(double value) { return static_cast<LONGLONG>(value + 0.5); }
}  // namespace

bool ProfiParityOk(int data, int parityBit)
{
    // The data bits folded into one by exclusive or: a bit count is a library call on the
    // baseline build, and every character asks this.
    unsigned folded = static_cast<unsigned>(data & 0xFF) ^ static_cast<unsigned>(parityBit & 1);
    folded ^= folded >> 4;
    folded ^= folded >> 2;
    folded ^= folded >> 1;
    return (folded & 1u) == 0;
}

LONGLONG CProfiDecoder::RunBits(LONGLONG samples) const
{
    if (samples >= 0 && static_cast<size_t>(samples) < m_runBits.size()) return m_runBits[static_cast<size_t>(samples)];
    return Round(static_cast<double>(samples) / m_bit);
}

void CProfiDecoder::MeasureRuns()
{
    // Up to a dozen bits (a start bit's run, or a character's longest run), at most a few
    // thousand samples: one division each, done once.
    const double samples = std::min(m_bit * kTabledBits, static_cast<double>(kMostTabledSamples));
    m_runBits.resize(static_cast<size_t>(samples) + 1);
    for (size_t run = 0; run < m_runBits.size(); ++run)
        m_runBits[run] = Round(static_cast<double>(run) / m_bit);
}

BOOL CProfiDecoder::Decode(const CProfiSettings& s, const DecodeContext& context)
{
    m_end = context.end;
    m_cursor = 0;
    m_pending.clear();
    if (s.transmission == kProfiSynchronous) {
        m_bit = context.sampleRate * kSyncBitSeconds;
        m_bitRounded = Round(m_bit);
        m_half = Round(m_bit * 0.5);
        DecodeSyncTelegrams();
    } else {
        m_bit = s.baudRate > 0 ? context.sampleRate / s.baudRate : 0;
        m_bitRounded = Round(m_bit);
        DecodeTelegrams();
    }
    return TRUE;
}

// ---- Asynchronous characters ----------------------------------------------------------------

void CProfiDecoder::DecodeCharacters()
{
    phl.Clear();
    m_stopEnd = 0;
    if (m_bit <= 0) {
        phl.Append(kIdleItemType, 0, 0, m_end);
        return;
    }
    MeasureRuns();
    enum class State { kLookForStart, kMeasureStart, kCollect, kStopBit, kResync, kFinish };
    State state = State::kLookForStart;
    LONGLONG pos = 0;
    line.SeekHigh(&pos);
    int bits = 0;  // bit times counted after the start bit
    bool lastHigh = false;
    while (state != State::kFinish) {
        if (pos > m_end) break;
        switch (state) {
        case State::kLookForStart:
            line.SeekLow(&pos);  // from a high line to the next falling edge
            state = State::kMeasureStart;
            break;
        case State::kMeasureStart: {
            if (!line.SeekLow(&pos)) {
                state = State::kFinish;
                break;
            }
            const LONGLONG start = pos;
            if (!line.Next(&pos)) {
                state = State::kFinish;
                break;
            }
            const LONGLONG run = RunBits(pos - start);
            // Longer than start, data and parity bits: a break. Shorter than half a bit: a glitch.
            if (run > kMaxStartRun || run == 0) {
                state = State::kLookForStart;
                break;
            }
            m_startStart = start;
            m_startEnd = run == 1 ? pos : start + m_bitRounded;
            bits = static_cast<int>(run) - 1;  // zero data bits inside the low run
            m_data = 0;
            lastHigh = false;
            state = State::kCollect;
            break;
        }
        case State::kCollect: {
            if (bits < 9) {
                const LONGLONG from = pos;
                if (!StepToChange(&pos)) {
                    state = State::kFinish;
                    break;
                }
                const int run = static_cast<int>(RunBits(pos - from));
                lastHigh = !lastHigh;
                if (lastHigh)
                    for (int k = bits; k < std::min(bits + run, 8); ++k)
                        m_data |= 1 << k;  // bit 0 is the first after the start bit
                bits += run;
                break;
            }
            // The stop-bit position must be high: the ninth bit ended a low run, or a high run
            // reaches past it.
            if (!((bits == 9 && !lastHigh) || (bits >= 10 && lastHigh))) {
                state = State::kResync;
                break;
            }
            m_parityStart = static_cast<LONGLONG>(static_cast<double>(pos) - (bits - 8) * m_bit);
            m_parityEnd = m_parityStart + m_bitRounded;
            m_parityResult = ProfiParityOk(m_data, lastHigh ? 1 : 0) ? kCheckPassed : kCheckFailed;
            bits -= 9;
            state = State::kStopBit;
            break;
        }
        case State::kStopBit:
            // The parity bit ended where the stop bit rises: on to the next falling edge.
            if (bits == 0 && !StepToChange(&pos)) {
                state = State::kFinish;
                break;
            }
            m_stopEnd = m_parityEnd + m_bitRounded;
            EmitCharacter();
            state = State::kMeasureStart;
            break;
        case State::kResync:
            line.SeekHigh(&pos);
            state = State::kLookForStart;
            break;
        case State::kFinish: break;
        }
    }
    if (phl.IsEmpty() || phl.Last().end < m_end) phl.Append(kIdleItemType, 0, m_stopEnd, m_end);
}

bool CProfiDecoder::StepToChange(LONGLONG* pos) const
{
    const LONGLONG from = *pos;
    if (line.Next(pos)) return true;
    *pos = m_end;
    return from != m_end;
}

void CProfiDecoder::EmitCharacter()
{
    phl.Append(kProfiStart, 0, m_startStart, m_startEnd);
    phl.Append(kProfiData, m_data, m_startEnd, m_parityStart);
    phl.Append(kProfiParity, m_parityResult, m_parityStart, m_parityEnd);
    phl.Append(kProfiStop, 1, m_parityEnd, m_stopEnd);
}

// ---- Asynchronous data link ----------------------------------------------------------------

void CProfiDecoder::DecodeTelegrams()
{
    DecodeCharacters();
    dll.Clear();
    int sd = 0;
    while (NextDataChar(&sd)) {
        if (!DecodeAsyncTelegram(sd)) break;  // out of characters
    }
    dll.Push({kIdleItemType, 0, dll.LastEnd(), m_end});
}

bool CProfiDecoder::DecodeAsyncTelegram(int sd)
{
    if (sd != kProfiSd1 && sd != kProfiSd2 && sd != kProfiSd3 && sd != kProfiSd4 && sd != kProfiSc) {
        SkipToGap();
        return true;
    }
    BeginTelegram(sd, CharacterStart(), CharacterEnd());
    if (!ReadTelegramFields(sd, false)) return false;
    if (sd == kProfiSd4 || sd == kProfiSc) {
        CommitPending();  // no end delimiter
        return true;
    }
    int ed = 0;
    if (!NextDataChar(&ed)) return false;
    if (ed != kProfiEndDelimiter) {
        SkipToGap();  // drops the telegram; the walk goes on after the next gap
        return true;
    }
    PushField(kProfiFieldEd, ed, CharacterEnd());
    CommitPending();
    return true;
}

LONGLONG CProfiDecoder::CharacterStart() const
{
    const bool hasStart = m_cursor > 0 && phl[m_cursor - 1].type == kProfiStart;
    return hasStart ? phl[m_cursor - 1].start : phl[m_cursor].start;
}

LONGLONG CProfiDecoder::CharacterEnd() const
{
    const bool hasStop = m_cursor + 2 < phl.Size() && phl[m_cursor + 2].type == kProfiStop;
    return hasStop ? phl[m_cursor + 2].end : phl[m_cursor].end;
}

bool CProfiDecoder::NextDataChar(int* value)
{
    if (m_cursor >= phl.Size() || phl[m_cursor].end >= m_end) return false;
    for (size_t i = m_cursor + 1; i < phl.Size(); ++i) {
        if (phl[i].end >= m_end) return false;
        if (phl[i].type == kProfiData) {
            m_cursor = i;
            *value = phl[i].value;
            return true;
        }
    }
    return false;
}

void CProfiDecoder::SkipToGap()
{
    m_pending.clear();
    if (m_cursor >= phl.Size() || phl[m_cursor].end >= m_end) return;
    // Characters sent back to back belong to one telegram; a gap ends it.
    while (m_cursor + 1 < phl.Size()) {
        ++m_cursor;
        if (phl[m_cursor].type == kIdleItemType || phl[m_cursor].end >= m_end) return;
    }
}

// ---- Both walks ----------------------------------------------------------------------------

void CProfiDecoder::BeginTelegram(int sd, LONGLONG start, LONGLONG end)
{
    const LONGLONG lastEnd = !m_pending.empty() ? m_pending.back().end : dll.LastEnd();
    if (start > lastEnd + 1) m_pending.push_back({kIdleItemType, 0, lastEnd, start});
    m_pending.push_back({kProfiFieldSd, sd, start, end});
}

void CProfiDecoder::PushField(int type, int value, LONGLONG end)
{
    m_pending.push_back({type, value, m_pending.back().end, end});
}

void CProfiDecoder::CommitPending()
{
    dll.Push(m_pending.data(), m_pending.size());
    m_pending.clear();
}

bool CProfiDecoder::TakeField(int type, bool synchronous)
{
    int value = 0;
    if (synchronous) {
        if (!NextFrameByte(&value)) return false;
        m_pending.push_back({type, value, phl[m_cursor].start, phl[m_cursor].end});
    } else {
        if (!NextDataChar(&value)) return false;
        PushField(type, value, CharacterEnd());
    }
    m_fieldValue = value;
    return true;
}

bool CProfiDecoder::ReadTelegramFields(int sd, bool synchronous)
{
    std::vector<int> head;
    switch (sd) {
    case kProfiSd1: head = {kProfiFieldDa, kProfiFieldSa, kProfiFieldFc}; break;
    case kProfiSd2:
        head = {kProfiFieldLe, kProfiFieldLer, kProfiFieldSd, kProfiFieldDa, kProfiFieldSa, kProfiFieldFc};
        break;
    case kProfiSd3: head = {kProfiFieldDa, kProfiFieldSa, kProfiFieldFc}; break;
    case kProfiSd4: head = {kProfiFieldDa, kProfiFieldSa}; break;
    default: break;  // the short acknowledgement
    }
    int length = 0;
    for (int type : head) {
        if (!TakeField(type, synchronous)) return false;
        if (type == kProfiFieldLe) length = m_fieldValue;
    }
    // SD2's length counts DA, SA, FC and the data; SD3 carries 8 data bytes.
    const int dataBytes = sd == kProfiSd2   ? std::max(length - kLengthOverhead, 0)
                          : sd == kProfiSd3 ? kFixedDataBytes
                                            : 0;
    for (int i = 0; i < dataBytes; ++i)
        if (!TakeField(kProfiFieldData, synchronous)) return false;
    const bool checked = sd == kProfiSd1 || sd == kProfiSd2 || sd == kProfiSd3;
    if (checked && !TakeField(kProfiFieldFcs, synchronous)) return false;
    // The synchronous frame ends every telegram with two octets shown as FCS.
    for (int i = synchronous ? (checked ? 1 : 2) : 0; i > 0; --i)
        if (!TakeField(kProfiFieldFcs, synchronous)) return false;
    return true;
}

// ---- Synchronous frames ----------------------------------------------------------------------

CProfiDecoder::Symbol CProfiDecoder::ReadSymbol(LONGLONG* pos) const
{
    if (*pos + m_bitRounded >= m_end) return kSymbolEnd;
    const bool high = line.IsHighAt(*pos) != 0;
    const bool highAtMiddle = line.IsHighAt(*pos + m_half) != 0;
    if (high && !highAtMiddle) {
        line.NextFall(pos);  // re-timed on the mid-cell edge
        *pos += m_half;
        return kSymbol1;
    }
    if (!high && highAtMiddle) {
        line.NextRise(pos);
        *pos += m_half;
        return kSymbol0;
    }
    *pos += m_bitRounded;
    return high ? kNonDataHigh : kNonDataLow;
}

bool CProfiDecoder::FindFrameStart(LONGLONG* pos)
{
    const LONGLONG b = m_bitRounded, h = m_half;
    LONGLONG& p = *pos;
    auto highAt = [this](LONGLONG at) { return line.IsHighAt(at) != 0; };
    for (;;) {
        if (!line.SeekHigh(&p) || !line.NextFall(&p)) return false;
        if (p >= m_end) return true;  // the octet reader then fails at once
        m_preambleStart = p - h;
        LONGLONG last = p;
        p += h;
        // The preamble 10101010 and the delimiter's first 1: nine alternating edges, each at most
        // a bit after the one before.
        bool preamble = true;
        for (int round = 0; round < kPreambleRounds && preamble; ++round) {
            if (!line.NextRise(&p)) return false;
            if (p > last + b) {
                preamble = false;
                break;
            }
            last = p;
            p += h;
            if (!line.NextFall(&p)) return false;
            if (p > last + b) {
                preamble = false;
                break;
            }
            last = p;
            p += h;
        }
        m_sdStart = p - b;
        if (!preamble) continue;
        // The rest of the start delimiter: N+ N- 1 0 N- N+ 0.
        if (!highAt(p) || !highAt(p + h)) continue;  // N+
        last = p;
        if (!line.NextFall(&p)) return false;
        if (p > last + b) continue;
        last = p;
        if (highAt(p) || highAt(p + h)) continue;  // N-
        if (!line.NextRise(&p)) return false;
        if (p > last + b) continue;
        last = p;
        if (!line.NextFall(&p)) return false;  // 1
        if (p > last + h) continue;
        last = p;
        p += h;
        if (!line.NextRise(&p)) return false;  // 0
        if (p > last + b) continue;
        last = p;
        if (!line.NextFall(&p)) return false;
        if (p > last + h) continue;
        last = p;
        if (highAt(p) || highAt(p + h)) continue;  // N-
        if (!line.NextRise(&p)) return false;      // N+
        if (p > last + b) continue;
        last = p;
        if (!line.NextFall(&p)) return false;
        if (p > last + b) continue;
        last = p;
        if (!line.NextRise(&p)) return false;  // 0
        if (p > last + h) continue;
        p += h;
        m_sdEnd = p;
        return true;
    }
}

bool CProfiDecoder::ReadFrameBytes(LONGLONG* pos)
{
    m_pending.clear();
    m_lastOctetEnd = m_sdEnd;
    for (;;) {
        int octet = 0;
        int bit = 7;
        const Symbol first = ReadSymbol(pos);
        if (first != kSymbol0 && first != kSymbol1) return false;
        if (first == kSymbol1) {
            octet = 0x80;
            const Symbol second = ReadSymbol(pos);
            if (second >= kNonDataHigh) {
                // The end delimiter: 1 N+ N- N+ N- 1 0 1.
                if (second != kNonDataHigh) return false;
                for (Symbol expected : {kNonDataLow, kNonDataHigh, kNonDataLow, kSymbol1, kSymbol0, kSymbol1})
                    if (ReadSymbol(pos) != expected) return false;
                m_edEnd = *pos;
                EmitFrame();
                return true;
            }
            if (second == kSymbol1) octet |= 0x40;
            bit = 6;
        }
        for (--bit; bit >= 0; --bit) {
            const Symbol symbol = ReadSymbol(pos);
            if (symbol != kSymbol0 && symbol != kSymbol1) return false;
            if (symbol == kSymbol1) octet |= 1 << bit;
        }
        const LONGLONG start = m_pending.empty() ? m_sdEnd : m_pending.back().end;
        m_pending.push_back({kProfiOctet, octet, start, *pos});
        m_lastOctetEnd = *pos;
    }
}

void CProfiDecoder::EmitFrame()
{
    phl.Append(kProfiSyn, 0, m_preambleStart, m_sdStart);
    phl.Append(kProfiSd, 0, m_sdStart, m_sdEnd);
    for (const ResultItem& octet : m_pending)
        phl.Append(octet.type, octet.value, octet.start, octet.end);
    m_pending.clear();
    phl.Append(kProfiEd, 0, m_lastOctetEnd, m_edEnd);
}

void CProfiDecoder::DecodeFrames()
{
    phl.Clear();
    m_edEnd = 0;
    LONGLONG pos = 0;
    LONGLONG lastEdEnd = 0;
    while (pos < m_end && m_bitRounded > 0 && FindFrameStart(&pos)) {
        if (ReadFrameBytes(&pos)) lastEdEnd = m_edEnd;
    }
    if (phl.IsEmpty() || lastEdEnd < m_end) phl.Append(kIdleItemType, 0, lastEdEnd, m_end);
}

// ---- Synchronous data link -----------------------------------------------------------------

void CProfiDecoder::DecodeSyncTelegrams()
{
    dll.Clear();
    DecodeFrames();
    m_cursor = 0;
    for (;;) {
        // One telegram a frame: on to the next start delimiter.
        size_t next = m_cursor + 1;
        while (next < phl.Size() && phl[next].type != kProfiSd)
            ++next;
        if (next >= phl.Size()) break;
        m_cursor = next;
        int sd = 0;
        if (!NextFrameByte(&sd)) continue;  // a frame without octets
        DecodeSyncTelegram(sd);
        m_pending.clear();
    }
    dll.Push({kIdleItemType, 0, dll.LastEnd(), m_end});
}

bool CProfiDecoder::NextFrameByte(int* value)
{
    // Only the octets of this frame: a length beyond its end drops the telegram.
    if (m_cursor + 1 >= phl.Size() || phl[m_cursor + 1].type != kProfiOctet) return false;
    ++m_cursor;
    *value = phl[m_cursor].value;
    return true;
}

bool CProfiDecoder::DecodeSyncTelegram(int sd)
{
    if (sd != kProfiSd1 && sd != kProfiSd2 && sd != kProfiSd3 && sd != kProfiSd4 && sd != kProfiSc) return false;
    BeginTelegram(sd, phl[m_cursor].start, phl[m_cursor].end);
    if (!ReadTelegramFields(sd, true)) return false;
    // The telegram must end with the frame.
    if (m_cursor + 1 >= phl.Size() || phl[m_cursor + 1].type != kProfiEd) return false;
    ++m_cursor;
    CommitPending();
    return true;
}
