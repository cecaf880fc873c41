#include "LinDecoder.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace {
constexpr int kMinBreakBits = 12;     // a break is a low stretch of at least 12 bits ...
constexpr int kMaxDelimiterBits = 7;  // ... followed by a delimiter of 1 to 7 high bits
constexpr int kByteBits = 9;          // start bit and eight data bits
// A byte field: a low run longer than it is a break, not a start bit; bits inside a run are whole
// samples long; its fields abut.
constexpr CharacterFraming kByteFraming{kByteBits - 1, false, kByteBits, false, true, true};
constexpr int kIdBits = 6;
// A frame may take 1.4 times its nominal time (header 34 bits, 10 bits a response byte), spread
// as spaces between its bytes and before its response; a frame that takes longer is shown whole
// and traced.
constexpr double kFrameTimeFactor = 1.4;
constexpr int kHeaderBits = 34;
constexpr int kBitsPerByte = 10;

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
    m_silenceEndsFrame = static_cast<LONGLONG>(MaxFrameBits(kMaxFrameBytes - kHeaderBytes) * bitSamples);
    ReadFrames(bitSamples);
    const LONGLONG lastEnd = items.IsEmpty() ? -1 : items.LastEnd();
    if (lastEnd + 1 < context.end) items.Append(kIdleItemType, 0, lastEnd + 1, context.end);
    return TRUE;
}

// Flattened: the frame's steps, its byte reads and the run reads inside them run in one loop, which
// keeps the walk of the line's runs in its own variables from the first break to the capture's end.
[[gnu::flatten]] void CLinDecoder::ReadFrames(double bitSamples)
{
    const LONGLONG end = m_runs.captureEnd;
    CLevelRuns::RunWalk walk = m_runs.TakeWalk();
    LONGLONG pos = 0;
    m_breakRead = false;
    while (pos < end) {
        if (!SeekBreak(&pos, &walk)) continue;
        ReadFrameBytes(&pos, &walk);
        if (m_byteCount <= kHeaderBytes) continue;  // a header without response is not shown
        EmitFrameRecords();
        TraceOverlongFrame(bitSamples);
    }
    m_runs.PutWalk(walk);
}

void CLinDecoder::ReadFrameBytes(LONGLONG* pos, CLevelRuns::RunWalk* walk)
{
    // Every byte up to the next break, or to a silence that ends the frame, is the frame's: the
    // sync and identifier fields, then up to eight data bytes and the checksum. A read that ends
    // the frame is taken back: a break there starts the next search (SeekBreak takes it up), else
    // the search goes on from where that byte's start bit was sought.
    LinByteRecord* const bytes = m_bytes.data();  // in a local: the held loop's stores go there
    size_t count = 0;
    // A byte after a silence in which a whole frame could have passed is no part of this frame.
    const auto follows = [&](LONGLONG start) {
        return start - (count == 0 ? m_break.stopEnd : bytes[count - 1].stopEnd) <= m_silenceEndsFrame;
    };
    while (count < kMaxFrameBytes) {
        // Bytes sent one after another, their stop bits high, go to the frame from the held changes
        // in one loop; the byte they end at is read on, c.stop the run its stop bit is due in.
        CharacterBits c;
        LONGLONG next = 0;
        const bool read = ReadNextCharacter(m_runs, walk, kByteFraming, pos, &next, &c, [&](const CharacterBits& held) {
            if (count == kMaxFrameBytes || !follows(held.start)) return false;
            TakeByte(held, held.stop, &bytes[count++]);
            return true;
        });
        if (count == kMaxFrameBytes) break;
        if (!read) {
            // Where the capture ends or a low run reaches over the stop bit, no byte: *pos stays
            // where it was sought.
            if (c.afterStart >= m_runs.captureEnd || c.firstRun.bits == 0) break;
            *pos = c.afterStart;
            if (c.firstRun.level == 0) {  // a break instead, which the next SeekBreak takes up
                m_breakRun = c.firstRun;
                m_breakRead = true;
                break;
            }
            continue;  // high past a dropped glitch: the start bit is the next low run
        }
        if (!ReadStopBit(&next, c, &bytes[count], walk) || !follows(bytes[count].start)) break;
        *pos = next;
        ++count;
    }
    m_byteCount = count;
}

bool CLinDecoder::SeekBreak(LONGLONG* pos, CLevelRuns::RunWalk* walk)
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

void CLinDecoder::TraceOverlongFrame(double bitSamples) const
{
    const size_t responseBytes = m_byteCount - kHeaderBytes;
    const double bits = static_cast<double>(m_bytes[m_byteCount - 1].stopEnd - m_break.start) / bitSamples;
    const double maxBits = MaxFrameBits(responseBytes);
    if (bits > maxBits)
        VYN_TRACE("lin",
                  "the frame at sample %lld takes %.1f bit times, more than the %.1f its %zu response bytes allow",
                  static_cast<long long>(m_break.start), bits, maxBits, responseBytes);
}

bool CLinDecoder::ReadStopBit(LONGLONG* pos, const CharacterBits& c, LinByteRecord* record, CLevelRuns::RunWalk* walk)
{
    // A short low run where the stop bit is due is passed over.
    LevelRun run = c.stop;
    while (run.bits == 0 || run.level == 0) {
        if (run.bits > kByteBits) return false;  // low for a whole byte field
        if (!m_runs.ReadLevelRun(pos, &run, walk)) return false;
    }
    TakeByte(c, run, record);
    return true;
}

void CLinDecoder::TakeByte(const CharacterBits& c, const LevelRun& stop, LinByteRecord* record) const
{
    // Idle after the stop bit is a space inside the frame, which the frame's time rule marks but
    // never cuts.
    *record = {c.start, c.dataStart, c.dataEnd, stop.bits == 1 ? stop.end : c.dataEnd + m_bit,
               static_cast<int>(c.data)};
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
    EmitByteRecord(m_bytes[0], kLinSyncItem);
    EmitByteRecord(m_bytes[1], kLinIdItem);
    for (size_t i = kHeaderBytes; i < m_byteCount; ++i)
        EmitByteRecord(m_bytes[i], i + 1 == m_byteCount ? kLinCheckItem : kLinDataItem);
}
