#include "LinDecoder.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace {
constexpr int kMinBreakBits = 12;     // a break is a low stretch of at least 12 bits ...
constexpr int kMaxDelimiterBits = 7;  // ... followed by a delimiter of 1 to 7 high bits
constexpr int kByteBits = 9;          // start bit and eight data bits
constexpr int kIdBits = 6;
// A frame may take 1.4 times its nominal time (header 34 bits, 10 bits a response byte), spread
// as spaces between its bytes and before its response; a frame that takes longer is shown whole
// and traced.
constexpr double kFrameTimeFactor = 1.4;
constexpr int kHeaderBits = 34;
constexpr int kBitsPerByte = 10;
constexpr int kMaxResponseBytes = 9;  // eight data bytes and the checksum

double MaxFrameBits(size_t responseBytes)
{
    return kFrameTimeFactor * (kHeaderBits + kBitsPerByte * static_cast<double>(responseBytes));
}
}  // namespace

BOOL CLinDecoder::Decode(const CLinSettings& settings, const DecodeContext& context)
{
    items.Clear();
    const CString problem = LinSettingsProblem(settings, kPlugLanguageEnglish);
    const double bitSamples = settings.baudRate > 0 ? context.sampleRate / settings.baudRate : 0;
    if (!problem.IsEmpty() || !m_runs.ResetBitLength(bitSamples, context.end)) {
        VYN_TRACE("lin", "not decoded: %s",
                  problem.IsEmpty() ? "the sample rate gives no bit time" : problem.GetString());
        return FALSE;
    }
    m_runs.SetLine(&line, false);
    m_bit = static_cast<LONGLONG>(bitSamples);
    m_silenceEndsFrame = static_cast<LONGLONG>(MaxFrameBits(kMaxResponseBytes) * bitSamples);
    ReadFrames(bitSamples);
    const LONGLONG lastEnd = items.IsEmpty() ? -1 : items.LastEnd();
    if (lastEnd + 1 < context.end) items.Append(kIdleItemType, 0, lastEnd + 1, context.end);
    return TRUE;
}

// Flattened: the frame's steps, its byte reads and the run reads inside them run in one loop, which
// keeps the bit layer's walk in its own variables from the first break to the capture's end.
[[gnu::flatten]] void CLinDecoder::ReadFrames(double bitSamples)
{
    const LONGLONG end = m_runs.captureEnd;
    CCanBitLayer::RunWalk walk = m_runs.TakeWalk();
    LONGLONG pos = 0;
    m_breakRead = false;
    while (pos < end) {
        m_response.clear();
        if (!SeekBreak(&pos, &walk)) continue;
        if (!ReadHeader(&pos, &walk)) continue;
        // Every byte up to the next break, or to a silence that ends the frame, is the frame's, up
        // to eight data bytes and the checksum. A read that ends the frame is taken back: a break
        // there starts the next search (SeekBreak takes it up), else the search goes on from where
        // that read began.
        for (LinByteResult result = kLinByte; result == kLinByte && m_response.size() < kMaxResponseBytes;) {
            const LONGLONG previousEnd = m_response.empty() ? m_id.stopEnd : m_response.back().stopEnd;
            result = ReadFrameByte(&pos, &m_response.emplace_back(), previousEnd, &walk);  // read in place
            if (result != kLinByte) m_response.pop_back();
        }
        if (m_response.empty()) continue;  // a header without response is not shown
        EmitFrameRecords();
        TraceOverlongFrame(bitSamples);
    }
    m_runs.PutWalk(walk);
}

bool CLinDecoder::SeekBreak(LONGLONG* pos, CCanBitLayer::RunWalk* walk)
{
    LevelRun run;
    for (;;) {
        if (m_breakRead) {
            run = m_breakRun;  // *pos is at its end
            m_breakRead = false;
        } else if (!m_runs.SeekLevel(pos, false, walk) || !m_runs.ReadLevelRun(pos, &run, walk)) {
            *pos = m_runs.captureEnd;
            return false;
        }
        if (run.level != 0 || run.bits < kMinBreakBits) continue;
        const LONGLONG start = run.start;
        if (!m_runs.ReadLevelRun(pos, &run, walk)) {
            *pos = m_runs.captureEnd;
            return false;
        }
        const int delimiter = run.bits;
        if (run.level == 1 && delimiter >= 1 && delimiter <= kMaxDelimiterBits) {
            m_break.start = start;
            // The break item takes one bit of a longer delimiter.
            m_break.stopEnd = delimiter > 1 ? run.start + m_bit : run.end;
            return true;
        }
    }
}

bool CLinDecoder::ReadHeader(LONGLONG* pos, CCanBitLayer::RunWalk* walk)
{
    return ReadFrameByte(pos, &m_sync, m_break.stopEnd, walk) == kLinByte &&
           ReadFrameByte(pos, &m_id, m_sync.stopEnd, walk) == kLinByte;
}

LinByteResult CLinDecoder::ReadFrameByte(LONGLONG* pos, LinByteRecord* record, LONGLONG previousEnd,
                                         CCanBitLayer::RunWalk* walk)
{
    const LONGLONG from = *pos;
    const LinByteResult result = ReadByteField(pos, record, walk);
    if (result != kLinByte) return result;
    // A byte after a silence in which a whole frame could have passed is no part of this frame.
    if (record->start - previousEnd > m_silenceEndsFrame) {
        *pos = from;
        return kLinNoByte;
    }
    return kLinByte;
}

void CLinDecoder::TraceOverlongFrame(double bitSamples) const
{
    const LONGLONG end = m_response.empty() ? m_id.stopEnd : m_response.back().stopEnd;
    const double bits = static_cast<double>(end - m_break.start) / bitSamples;
    const double maxBits = MaxFrameBits(m_response.size());
    if (bits > maxBits)
        VYN_TRACE("lin",
                  "the frame at sample %lld takes %.1f bit times, more than the %.1f its %zu response bytes allow",
                  static_cast<long long>(m_break.start), bits, maxBits, m_response.size());
}

LinByteResult CLinDecoder::ReadByteField(LONGLONG* pos, LinByteRecord* record, CCanBitLayer::RunWalk* walk)
{
    const LONGLONG saved = *pos;
    auto noByte = [pos, saved] {
        *pos = saved;
        return kLinNoByte;
    };
    // The start and data bits: from the held runs in one loop where they answer, else run by run.
    LevelRun run;  // the run the stop bit is due in, from that bit on (no bits: it is the next run)
    if (!ReadHeldByteBits(pos, record, &run, walk)) {
        const LinByteResult bits = ReadByteBits(pos, record, &run, walk);
        if (bits != kLinByte) return bits == kLinNoByte ? noByte() : bits;
    }
    // The stop bit and idle bits after it; a short low run where it is due is passed over.
    while (run.bits == 0 || run.level == 0) {
        if (run.bits > kByteBits) return noByte();  // low for a whole byte field
        if (!m_runs.ReadLevelRun(pos, &run, walk)) return noByte();
    }
    if (run.bits == 1) {
        record->stopEnd = run.end;
        return kLinByte;
    }
    // Idle follows the stop bit: a space inside the frame, which the frame's time rule marks but
    // never cuts.
    record->stopEnd = record->dataEnd + m_bit;
    return kLinByte;
}

bool CLinDecoder::ReadHeldByteBits(LONGLONG* pos, LinByteRecord* record, LevelRun* stop, CCanBitLayer::RunWalk* walk)
{
    // A low run longer than a byte field is a break, not a start bit (ReadByteBits tells it); bits
    // inside a run are whole samples long, as ReadByteBits takes them.
    constexpr CharacterFraming kFraming{kByteBits - 1, false, kByteBits, false, true};
    CharacterBits c;
    if (!ReadHeldCharacter(walk, m_runs.bitSamples, kFraming, pos, &c)) return false;
    record->start = c.start;
    record->dataStart = c.dataStart;
    record->dataEnd = c.dataEnd;
    record->value = static_cast<int>(c.data);
    *stop = c.stop;
    return true;
}

LinByteResult CLinDecoder::ReadByteBits(LONGLONG* pos, LinByteRecord* record, LevelRun* stop,
                                        CCanBitLayer::RunWalk* walk)
{
    const LONGLONG bit = m_bit;
    LevelRun run;
    // The start bit: the first low run (a low stretch under half a bit is dropped, leaving a high
    // run: the start bit is then the next low one).
    LONGLONG start = *pos;
    for (;;) {
        if (!m_runs.SeekLevel(&start, false, walk)) return kLinNoByte;
        *pos = start;
        if (!m_runs.ReadLevelRun(pos, &run, walk)) return kLinNoByte;
        if (run.level == 0) break;
        start = *pos;
    }
    record->start = start;
    if (run.bits > kByteBits) {
        m_breakRun = run;
        m_breakRead = true;
        return kLinBreakInstead;
    }
    record->dataStart = run.bits == 1 ? run.end : run.start + bit;
    // The data bits, the first received least significant: those of the start bit's level after
    // it, then run by run. A high run may reach on over the stop bit.
    int taken = run.bits;  // bit positions taken: the start bit is 1, the data bits 2 to 9
    unsigned data = 0;
    int stopBits = 0;  // bits of the last run read after the data bits
    LONGLONG dataEnd = run.end;
    while (taken < kByteBits) {
        // The capture end, or low where the stop bit is due, ends the byte.
        if (!m_runs.ReadLevelRun(pos, &run, walk) || (run.level == 0 && taken + run.bits > kByteBits))
            return kLinNoByte;
        const int bits = std::min(run.bits, kByteBits - taken);
        if (run.level == 1) data |= ((1u << bits) - 1) << (taken - 1);
        taken += bits;
        stopBits = run.bits - bits;
        dataEnd = run.end - stopBits * bit;
    }
    record->value = static_cast<int>(data);
    record->dataEnd = dataEnd;
    *stop = {dataEnd, run.end, stopBits, 1};
    return kLinByte;
}

void CLinDecoder::EmitByteRecord(const LinByteRecord& r, int type)
{
    // The protected identifier: six identifier bits, then two parity bits.
    const LONGLONG parity = r.dataStart + kIdBits * m_bit;
    const bool id = type == kLinIdItem;
    const ResultItem startBit{kLinStartItem, 0, r.start, r.dataStart};
    const ResultItem stopBit{kLinStopItem, 0, r.dataEnd, r.stopEnd};
    // Fields that follow one another from the start bit's end on, reaching past what is already
    // shown, go in as one group: appending them one by one would change nothing after the first.
    const LONGLONG split = id ? parity : r.dataStart;
    if (r.dataStart >= items.LastEnd() && r.dataStart <= split && split <= r.dataEnd && r.dataEnd <= r.stopEnd) {
        if (id) {
            items.AppendGroup(startBit, ResultItem{kLinIdItem, r.value & 0x3F, r.dataStart, parity},
                              ResultItem{kLinCheckItem, (r.value >> kIdBits) & 3, parity, r.dataEnd}, stopBit);
        } else {
            items.AppendGroup(startBit, ResultItem{type, r.value, r.dataStart, r.dataEnd}, stopBit);
        }
        return;
    }
    items.Append(startBit.type, 0, startBit.start, startBit.end);
    if (id) {
        items.Append(kLinIdItem, r.value & 0x3F, r.dataStart, parity);
        items.Append(kLinCheckItem, (r.value >> kIdBits) & 3, parity, r.dataEnd);
    } else {
        items.Append(type, r.value, r.dataStart, r.dataEnd);
    }
    items.Append(kLinStopItem, 0, r.dataEnd, r.stopEnd);
}

void CLinDecoder::EmitFrameRecords()
{
    items.Append(kLinBreakItem, 0, m_break.start, m_break.stopEnd);
    EmitByteRecord(m_sync, kLinSyncItem);
    EmitByteRecord(m_id, kLinIdItem);
    for (size_t i = 0; i < m_response.size(); ++i)
        EmitByteRecord(m_response[i], i + 1 == m_response.size() ? kLinCheckItem : kLinDataItem);
}
