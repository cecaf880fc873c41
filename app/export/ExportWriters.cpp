/*
 * Writes a range of a capture as binary records or as a CSV table. Both exporters clip the end to
 * the source, then walk from one change to the next, so a stretch of equal samples needs one
 * query. Output passes through BufferedOutput, which does not flush itself on destruction; each
 * exporter must flush before it returns. When the progress object asks to stop, the output
 * produced so far is still written.
 */
#include "export/ExportWriters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ISampleSource.h"
#include "platform/core/CFile.h"

namespace {

// Output collected in a large buffer and written in one call each time it fills.
class BufferedOutput {
public:
    BufferedOutput(CFile& file, size_t capacity) : m_file(file), m_buffer(capacity) {}

    void Append(const char* bytes, size_t count)
    {
        if (m_used + count >= m_buffer.size()) Flush();
        if (count >= m_buffer.size()) {
            m_file.Write(bytes, static_cast<UINT>(count));
            return;
        }
        std::memcpy(m_buffer.data() + m_used, bytes, count);
        m_used += count;
    }
    void Append(const CString& text) { Append(text.GetString(), static_cast<size_t>(text.GetLength())); }

    // Room for up to `count` bytes (at most the capacity) written in place; Commit takes their end.
    char* Reserve(size_t count)
    {
        // A flush moves the write position back to the start, so the pointer is taken only after
        // it. The caller must finish with Commit before reserving again.
        if (m_used + count > m_buffer.size()) Flush();
        return m_buffer.data() + m_used;
    }
    void Commit(const char* end) { m_used = static_cast<size_t>(end - m_buffer.data()); }

    // count copies of one record, filling the buffer by doubling what is already there.
    void AppendRepeated(const BYTE* record, size_t recordBytes, LONGLONG count)
    {
        while (count > 0) {
            // Room is counted in whole records, so no record is split between two writes. With
            // 3-byte records the 262144-byte buffer takes 87381 of them and leaves one byte
            // unused. A record must have at least one byte and fit the buffer, or the loop could
            // not advance; ExportBinary passes 1 to 32.
            size_t room = (m_buffer.size() - m_used) / recordBytes;
            if (room == 0) {
                Flush();
                room = m_buffer.size() / recordBytes;
            }
            const size_t records = static_cast<size_t>(std::min<LONGLONG>(count, static_cast<LONGLONG>(room)));
            char* out = m_buffer.data() + m_used;
            const size_t total = records * recordBytes;
            if (recordBytes == 1) {
                std::memset(out, record[0], total);  // up to eight channels: one byte a sample
            } else {
                std::memcpy(out, record, recordBytes);
                // Five 2-byte records make 10 bytes: 2 are copied first, then 2, 4 and a last 2.
                // No copy is longer than the part already filled, so source and target never
                // overlap.
                for (size_t filled = recordBytes; filled < total; filled *= 2)
                    std::memcpy(out + filled, out, std::min(filled, total - filled));
            }
            m_used += total;
            count -= static_cast<LONGLONG>(records);
        }
    }

    void Flush()
    {
        if (m_used) m_file.Write(m_buffer.data(), static_cast<UINT>(m_used));
        m_used = 0;
    }

private:
    CFile& m_file;
    std::vector<char> m_buffer;
    size_t m_used = 0;
};

ChannelMask ChannelsBelow(int count)
{
    ChannelMask mask;
    for (int c = 0; c < std::clamp(count, 0, static_cast<int>(ChannelMask::kChannels)); ++c)
        mask.set(static_cast<size_t>(c));
    return mask;
}

// The record of a sample: its first bytes in memory order, channel 8k+b in bit b of byte k.
void RecordOf(const ChannelMask& sample, BYTE* record, int bytes)
{
    // Shifting the 32-bit words gives the same bytes on any byte order. Channel 10 lands in byte
    // 1, bit 2.
    for (int k = 0; k < bytes; ++k)
        record[k] = static_cast<BYTE>(sample.Words[k / 4] >> (8 * (k % 4)));
}

bool Continue(IExportProgress* progress, LONGLONG position, LONGLONG end)
{
    return !progress || progress->Step(position, end);
}

// Replaces kEndOfCapture with the real end, which the loops and the progress display both need.
LONGLONG ClippedEnd(ISampleSource& source, LONGLONG end) { return std::min(end, source.GetEnd()); }

CString HeaderLine(const ExportCapture& capture, bool withTime, bool autoSave)
{
    CString line = autoSave ? "Time" : (withTime ? "Time," : "");
    // For buses A and B both timed headers read "Time,A,B", and the one without time "A,B". They
    // part when there is no bus: the auto-save header is "Time", the other "Time,".
    for (size_t b = 0; b < capture.buses.size(); ++b) {
        if (autoSave || b) line += ',';
        line += CsvField(capture.buses[b].Name);
    }
    return line + "\r\n";
}

// The lines of one CSV export, written in place into the output buffer.
class CsvLines {
public:
    // The buffer holds at least one line of the greatest length, so m_linesPerBuffer is 1 or more
    // and Lines always advances. With lines of up to 100 bytes it is 10485.
    CsvLines(const ExportCapture& capture, CFile& file, bool withTime)
        : m_writer(capture.sampleRate, withTime, BusMasks(capture.buses)),
          m_lineMax(m_writer.MaxBytes()),
          m_out(file, std::max<size_t>(kCsvBufferBytes, m_lineMax)),
          m_linesPerBuffer(static_cast<int>(std::max<size_t>(kCsvBufferBytes, m_lineMax) / m_lineMax))
    {}

    void Lines(const LONGLONG* positions, const ChannelMask* samples, int count)
    {
        for (int k = 0; k < count;) {
            const int lines = std::min(count - k, m_linesPerBuffer);
            // Space is reserved for the longest possible lines, and Commit then keeps only what
            // was written.
            char* out = m_out.Reserve(static_cast<size_t>(lines) * m_lineMax);
            m_out.Commit(m_writer.WriteLines(positions + k, samples + k, lines, out));
            k += lines;
        }
    }
    void Line(LONGLONG position, const ChannelMask& sample) { Lines(&position, &sample, 1); }
    void Flush() { m_out.Flush(); }

private:
    static std::vector<ChannelMask> BusMasks(const BusArray& buses)
    {
        std::vector<ChannelMask> masks;
        masks.reserve(buses.size());
        for (const BusDef& bus : buses)
            masks.push_back(bus.Mask);
        return masks;
    }

    // The order of these members matters: each is initialised from the ones above it, the line
    // length from the writer and the buffer from the line length.
    CsvLineWriter m_writer;
    size_t m_lineMax;
    BufferedOutput m_out;
    int m_linesPerBuffer;
};

void PerSampleLines(const ExportCapture& capture, LONGLONG start, LONGLONG end, CsvLines& lines,
                    IExportProgress* progress)
{
    const ChannelMask all = ChannelsBelow(capture.channelCount);
    LONGLONG cur = start;
    ChannelMask value = capture.source.GetSample(start);
    for (;;) {
        const LONGLONG runStart = cur;
        const ChannelMask next = capture.source.NextChange(&cur, all);
        const LONGLONG runEnd = cur == runStart ? end : std::min(cur, end);
        for (LONGLONG p = runStart; p < runEnd; ++p) {
            // Progress is asked at the first line of each run and every 1000 lines within it.
            if ((p - runStart) % 1000 == 0 && !Continue(progress, p, end)) return;
            lines.Line(p, value);
        }
        if (cur == runStart || cur >= end) return;
        value = next;
    }
}

// The changes come a batch at a time: a call per change cost as much as writing its line.
void PerChangeLines(const ExportCapture& capture, LONGLONG start, LONGLONG end, CsvLines& lines,
                    IExportProgress* progress)
{
    constexpr int kBatch = 256;
    const ChannelMask all = ChannelsBelow(capture.channelCount);
    LONGLONG positions[kBatch];
    ChannelMask samples[kBatch];
    LONGLONG cur = start;
    ChannelMask value = capture.source.GetSample(start);
    if (!Continue(progress, cur, end)) return;
    // The range opens with a line of its own, whether or not a channel changes at that position.
    lines.Line(cur, value);
    for (;;) {
        const int found = capture.source.NextChanges(&cur, all, positions, samples, kBatch);
        // Changes at or beyond the end are dropped, as the closing line takes that position. For
        // range 0 to 100 with changes at 40 and 100, the lines are 0, 40 and 100, the last with
        // the values from 40.
        const auto inRange = static_cast<int>(std::lower_bound(positions, positions + found, end) - positions);
        // Progress at every line; without it, the batch's lines in one go.
        const int step = progress ? 1 : std::max(inRange, 1);
        for (int k = 0; k < inRange; k += step) {
            if (!Continue(progress, positions[k], end)) return;
            lines.Lines(positions + k, samples + k, std::min(step, inRange - k));
        }
        // Kept across batches, so the closing line has the last values even when the final batch
        // holds no change in range.
        if (inRange > 0) value = samples[inRange - 1];
        // A batch that is not full means the source has no more changes.
        if (found < kBatch || cur >= end) break;
    }
    lines.Line(end, value);  // the closing line: the range's end with the last values
}

}  // namespace

// Rounds up to whole bytes: 9 channels take 2 bytes, 16 also 2, and counts above 256 stay at 32.
int BinaryRecordBytes(int channelCount) { return (std::clamp(channelCount, 0, 256) + 7) >> 3; }

void ExportBinary(const ExportCapture& capture, LONGLONG start, LONGLONG end, CFile& file, IExportProgress* progress)
{
    ISampleSource& source = capture.source;
    end = ClippedEnd(source, end);
    const int recordBytes = BinaryRecordBytes(capture.channelCount);
    // Nothing is written for an empty range or for no channels. Past this point start < end holds,
    // so each run below has at least one sample.
    if (start >= end || recordBytes == 0) return;
    const ChannelMask all = ChannelsBelow(capture.channelCount);
    BufferedOutput out(file, kBinaryBufferBytes);
    BYTE record[ChannelMask::kChannels / 8];
    LONGLONG cur = start;
    ChannelMask value = source.GetSample(cur);
    for (;;) {
        // The search works on a copy, since cur is still needed as the start of the run being
        // written.
        LONGLONG next = cur;
        const ChannelMask nextValue = source.NextChange(&next, all);  // the whole sample at next
        const bool moved = next != cur;
        const LONGLONG stop = std::min(moved ? next : source.GetEnd(), end);
        RecordOf(value, record, recordBytes);
        // Progress at the run's first record and every 100th after it.
        const LONGLONG step = progress ? 100 : stop - cur;
        // With progress, a run of 250 samples goes out as 100, 100 and 50 records; without it, in
        // one step.
        for (LONGLONG p = cur; p < stop; p += step) {
            if (!Continue(progress, p, end)) {
                out.Flush();
                return;
            }
            out.AppendRepeated(record, static_cast<size_t>(recordBytes), std::min(step, stop - p));
        }
        if (!moved || next >= end) break;
        cur = next;
        value = nextValue;
    }
    out.Flush();
}

void ExportCsv(const ExportCapture& capture, LONGLONG start, LONGLONG end, int format, CFile& file,
               IExportProgress* progress, bool autoSaveHeader)
{
    const bool withTime = format != kCsvEverySample;
    const CString header = HeaderLine(capture, withTime, autoSaveHeader);
    // The header goes straight to the file, ahead of anything CsvLines will buffer.
    file.Write(header.GetString(), static_cast<UINT>(header.GetLength()));
    end = ClippedEnd(capture.source, end);
    if (start >= end) return;  // no sample in the range: the header alone
    CsvLines lines(capture, file, withTime);
    // Any form other than per change gets a line for every sample.
    if (format == kCsvPerChange)
        PerChangeLines(capture, start, end, lines, progress);
    else
        PerSampleLines(capture, start, end, lines, progress);
    // Reached after a cancelled export too, so the lines already formed are written.
    lines.Flush();
}

CString CsvField(const CString& text)
{
    CString field = text;
    // The test for empty text matters because strchr also finds the terminating zero. The
    // apostrophe is added before quoting so that it ends up inside the quotes: =A,B becomes
    // "'=A,B".
    if (!field.IsEmpty() && std::strchr("=+-@\t\r", field[0])) field = "'" + field;
    if (field.FindOneOf(",\"\r\n") < 0) return field;
    // Inner quotes are doubled before the outer pair is added, otherwise the outer ones would be
    // doubled as well: a"b becomes "a""b".
    field.Replace("\"", "\"\"");
    return "\"" + field + "\"";
}
