#include "ProfiDecoder.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "CheckResultItem.h"
#include "ProfiTelegram.h"
#include "framework/RunWalk.h"
#include "platform/core/Trace.h"

using namespace profi_telegram;

namespace {
constexpr double kSyncBitSeconds = 0.000032;  // 31.25 kbit/s
constexpr int kMaxStartRun = 10;              // a longer low run is no start bit
constexpr int kPreambleRounds = 4;            // two preamble edges a round

LONGLONG Round(double value) { return static_cast<LONGLONG>(value + 0.5); }
}  // namespace

bool ProfiParityOk(int data, int parityBit)
{
    // The processor's parity flag, inline (a bit count would be a library call on the baseline
    // build, and every character asks this).
    return __builtin_parity(static_cast<unsigned>(data & 0xFF) | static_cast<unsigned>(parityBit & 1) << 8) == 0;
}

inline LONGLONG CProfiDecoder::RunBits(LONGLONG samples) const
{
    // A negative run (none comes) would wrap to past the table's end.
    if (static_cast<uint64_t>(samples) < m_runBits.size()) return m_runBits[static_cast<size_t>(samples)];
    return Round(static_cast<double>(samples) / m_bit);
}

void CProfiDecoder::MeasureRuns()
{
    // One division each, done once.
    for (size_t run = 0; run < m_runBits.size(); ++run)
        m_runBits[run] = static_cast<uint16_t>(Round(static_cast<double>(run) / m_bit));
}

BOOL CProfiDecoder::Decode(const CProfiSettings& s, const DecodeContext& context)
{
    m_end = context.end;
    m_cursor = 0;
    m_pending.clear();
    const bool synchronous = s.transmission == kProfiSynchronous;
    m_bit = synchronous ? context.sampleRate * kSyncBitSeconds : s.baudRate > 0 ? context.sampleRate / s.baudRate : 0;
    if (m_bit > 0 && m_bit < 1) {
        // Whole bits are counted in samples: a bit shorter than a sample has no count.
        VYN_TRACE("PROFIBUS", "not decoded: at %g samples a second a bit is shorter than a sample", context.sampleRate);
        return FALSE;
    }
    if (synchronous) {
        m_bitRounded = Round(m_bit);
        m_half = Round(m_bit * 0.5);
        DecodeSyncTelegrams();
    } else {
        m_bitRounded = Round(m_bit);
        m_bitWhole = m_bit == static_cast<double>(m_bitRounded);
        DecodeTelegrams();
    }
    return TRUE;
}

// ---- Asynchronous characters ----------------------------------------------------------------

void CProfiDecoder::DecodeCharacters()
{
    phl.Clear();
    if (m_bit <= 0) {
        AppendAndTell(kIdleItemType, 0, 0, m_end);
        return;
    }
    MeasureRuns();
    ReadCharacters();
    if (phl.IsEmpty() || phl.Last().end < m_end) AppendAndTell(kIdleItemType, 0, phl.LastEnd(), m_end);
}

void CProfiDecoder::ReadCharacters()
{
    CRunWalk run(line, 0, m_end);
    // The line must be high before a start bit: the walk stands at a high run, the low run after
    // it may open a character.
    if (!run.high && !run.Next()) return;
    CharacterBits read;
    const auto addRun = [&](LONGLONG runStart, LONGLONG runEnd, bool) {
        read.Add(RunBits(runEnd - runStart));
        return !read.Whole();
    };
    size_t untilWalk = kWalkEvery;
    // From one low run to the low run after the next high one.
    const auto nextLowAfterHigh = [&] { return run.high ? run.Next() : run.NextButOne(); };
    for (bool more = run.Next(); more; more = nextLowAfterHigh()) {
        // Longer than start, data and parity bits: a break. Shorter than half a bit: a glitch.
        const LONGLONG startRun = RunBits(run.end - run.start);
        if (static_cast<uint64_t>(startRun - 1) >= kMaxStartRun) continue;
        const LONGLONG start = run.start;
        const LONGLONG startRunEnd = run.end;
        // The zero data bits inside the start bit's run first, then the runs after it.
        read = {startRun - 1, 0};
        if (!read.Whole() && !(run.Next() && run.ForEach(addRun))) return;  // the capture ended
        if (read.StopBitHigh(run.high)) {
            // A parity bit that ends where the capture does leaves no room for the stop bit.
            if (read.bits == 9 && run.end == m_end) return;
            EmitCharacter(FieldsOf(start, static_cast<int>(startRun), startRunEnd, read, run.high, run.end));
            // The telegrams of the characters read so far, but for the last few (a telegram may
            // run on into those still to come), every kWalkEvery characters (when it runs matters
            // not: what it finds hangs on the characters alone).
            if (--untilWalk == 0) {
                WalkTelegrams(kLongestTelegram);
                untilWalk = kWalkEvery;
            }
        } else if (run.high && !run.Next()) {
            return;  // no high stop bit: the line must be high again
        }
    }
}

// Inline in the run walk: kept apart, each character's fields would go through memory.
[[gnu::always_inline]] inline void CProfiDecoder::EmitCharacter(const CharacterFields& read)
{
    const LONGLONG lastEnd = phl.LastEnd();
    // Nearly always the data ends at or after its start and the first item starts at or after
    // the last end: Append keeps them as they are (after an idle item for a gap), and the walk is
    // told them without reading them back. The start, parity and stop items end at or after their
    // starts as FieldsOf lays them out (a start bit's run ends after it starts; a bit is no
    // shorter than 0 samples).
    const bool inOrder = read.startStart >= lastEnd && read.parityStart >= read.startEnd;
    if (!inOrder) {
        AppendAndTell(kProfiStart, 0, read.startStart, read.startEnd);
        AppendAndTell(kProfiData, read.data, read.startEnd, read.parityStart);
        AppendAndTell(kProfiParity, read.parityResult, read.parityStart, read.parityEnd);
        AppendAndTell(kProfiStop, 1, read.parityEnd, read.stopEnd);
        return;
    }
    // Each after the first starts where the one before ends: Append would add it as it is.
    phl.AppendGroup(ResultItem{kProfiStart, 0, read.startStart, read.startEnd},
                    ResultItem{kProfiData, read.data, read.startEnd, read.parityStart},
                    ResultItem{kProfiParity, read.parityResult, read.parityStart, read.parityEnd},
                    ResultItem{kProfiStop, 1, read.parityEnd, read.stopEnd});
    // What TellItem makes of them (an idle item for a gap, then start, data, parity and stop),
    // in one step.
    m_characters.push_back({static_cast<uint8_t>(read.data), m_gapSinceData || read.startStart > lastEnd,
                            read.startStart, read.stopEnd, read.parityStart});
    m_gapSinceData = false;
    m_itemsSinceData = 2;
    m_lastType = kProfiStop;
}

CProfiDecoder::CharacterFields CProfiDecoder::FieldsOf(LONGLONG start, int startRun, LONGLONG startRunEnd,
                                                       const CharacterBits& read, bool lastHigh, LONGLONG end) const
{
    CharacterFields fields;
    fields.startStart = start;
    fields.startEnd = startRun == 1 ? startRunEnd : start + m_bitRounded;
    fields.data = read.Data();
    // Whole samples a bit: the same difference in integers (exact in doubles too, as positions
    // are far below 2^53), without the conversions.
    const LONGLONG bitsAfterParity = read.bits - 8;
    fields.parityStart = m_bitWhole ? end - bitsAfterParity * m_bitRounded
                                    : static_cast<LONGLONG>(static_cast<double>(end) - bitsAfterParity * m_bit);
    fields.parityEnd = fields.parityStart + m_bitRounded;
    fields.parityResult = ProfiParityOk(read.Data(), lastHigh ? 1 : 0) ? kCheckPassed : kCheckFailed;
    fields.stopEnd = fields.parityEnd + m_bitRounded;
    return fields;
}

void CProfiDecoder::AppendAndTell(int type, int value, LONGLONG start, LONGLONG end)
{
    const size_t before = phl.Size();
    phl.Append(type, value, start, end);
    for (size_t k = before; k < phl.Size(); ++k)
        TellItem(phl[k]);
}

void CProfiDecoder::TellItem(const ResultItem& item)
{
    if (item.type == kProfiData) {
        const bool afterStart = m_lastType == kProfiStart;
        m_characters.push_back({static_cast<uint8_t>(item.value), m_gapSinceData, afterStart ? m_lastStart : item.start,
                                item.end, item.end});
        m_gapSinceData = false;
        m_itemsSinceData = 0;
    } else {
        ++m_itemsSinceData;
        if (item.type == kIdleItemType) m_gapSinceData = true;
        if (m_itemsSinceData == 2 && item.type == kProfiStop && !m_characters.empty())
            m_characters.back().end = item.end;
    }
    m_lastType = item.type;
    m_lastStart = item.start;
}

// ---- Both walks ----------------------------------------------------------------------------

size_t CProfiDecoder::OpenTelegram(ResultItem* items, int sd, LONGLONG start, LONGLONG end) const
{
    const LONGLONG lastEnd = dll.LastEnd();
    size_t count = 0;
    if (start > lastEnd + 1) items[count++] = {kIdleItemType, 0, lastEnd, start};
    items[count++] = {kProfiFieldSd, sd, start, end};
    return count;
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
    if (!IsStartDelimiter(sd)) return false;
    ResultItem opening[2];
    m_pending.assign(opening, opening + OpenTelegram(opening, sd, phl[m_cursor].start, phl[m_cursor].end));
    if (!ReadOctetFields(sd)) return false;
    // The telegram must end with the frame.
    if (m_cursor + 1 >= phl.Size() || phl[m_cursor + 1].type != kProfiEd) return false;
    ++m_cursor;
    dll.Push(m_pending.data(), m_pending.size());
    return true;
}

bool CProfiDecoder::TakeOctetField(int type, int* value)
{
    if (!NextFrameByte(value)) return false;
    m_pending.push_back({type, *value, phl[m_cursor].start, phl[m_cursor].end});
    return true;
}

bool CProfiDecoder::ReadOctetFields(int sd)
{
    int length = 0;
    int value = 0;
    for (const int type : TelegramHead(sd)) {
        if (!TakeOctetField(type, &value)) return false;
        if (type == kProfiFieldLe) length = value;
    }
    for (int i = TelegramDataBytes(sd, length); i > 0; --i)
        if (!TakeOctetField(kProfiFieldData, &value)) return false;
    // The frame ends every telegram with two octets shown as FCS, the check octet or not.
    for (int i = 0; i < 2; ++i)
        if (!TakeOctetField(kProfiFieldFcs, &value)) return false;
    return true;
}
