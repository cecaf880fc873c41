#include "ExportWriters.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "ISampleSource.h"
#include "ScaledValue.h"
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
    void Append(const std::string& text) { Append(text.data(), text.size()); }

    // count copies of one record, filling the buffer by doubling what is already there.
    void AppendRepeated(const BYTE* record, size_t recordBytes, LONGLONG count)
    {
        while (count > 0) {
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
    for (int k = 0; k < bytes; ++k)
        record[k] = static_cast<BYTE>(sample.Words[k / 4] >> (8 * (k % 4)));
}

bool Continue(IExportProgress* progress, LONGLONG position, LONGLONG end)
{
    return !progress || progress->Step(position, end);
}

LONGLONG ClippedEnd(ISampleSource& source, LONGLONG end) { return std::min(end, source.GetEnd()); }

std::string ValuesText(const ExportCapture& capture, const ChannelMask& sample)
{
    std::string text;
    for (size_t b = 0; b < capture.buses.size(); ++b) {
        if (b) text += ',';
        AppendBusValue(text, sample, capture.buses[b].Mask);
    }
    return text;
}

CString HeaderLine(const ExportCapture& capture, bool withTime, bool autoSave)
{
    CString line = autoSave ? "Time" : (withTime ? "Time," : "");
    for (size_t b = 0; b < capture.buses.size(); ++b) {
        if (autoSave || b) line += ',';
        line += CsvField(capture.buses[b].Name);
    }
    return line + "\r\n";
}

class CsvLines {
public:
    CsvLines(const ExportCapture& capture, CFile& file, bool withTime)
        : m_rate(capture.sampleRate),
          m_withTime(withTime),
          m_out(file, kCsvBufferBytes)
    {}
    void Line(LONGLONG position, const std::string& values)
    {
        m_line.clear();
        if (m_withTime) {
            AppendCsvTime(m_line, position, m_rate);
            m_line += ',';
        }
        m_line += values;
        m_line += "\r\n";
        m_out.Append(m_line);
    }
    void Flush() { m_out.Flush(); }

private:
    float m_rate;
    bool m_withTime;
    BufferedOutput m_out;
    std::string m_line;
};

void PerSampleLines(const ExportCapture& capture, LONGLONG start, LONGLONG end, CsvLines& lines,
                    IExportProgress* progress)
{
    const ChannelMask all = ChannelsBelow(capture.channelCount);
    LONGLONG cur = start;
    ChannelMask value = capture.source.GetSample(start);
    for (;;) {
        const std::string values = ValuesText(capture, value);
        const LONGLONG runStart = cur;
        value = capture.source.NextChange(&cur, all);
        const LONGLONG runEnd = cur == runStart ? end : std::min(cur, end);
        for (LONGLONG p = runStart; p < runEnd; ++p) {
            if ((p - runStart) % 1000 == 0 && !Continue(progress, p, end)) return;
            lines.Line(p, values);
        }
        if (cur == runStart || cur >= end) return;
    }
}

void PerChangeLines(const ExportCapture& capture, LONGLONG start, LONGLONG end, CsvLines& lines,
                    IExportProgress* progress)
{
    const ChannelMask all = ChannelsBelow(capture.channelCount);
    LONGLONG cur = start;
    ChannelMask value = capture.source.GetSample(start);
    for (;;) {
        if (!Continue(progress, cur, end)) return;
        const std::string values = ValuesText(capture, value);
        lines.Line(cur, values);
        const LONGLONG before = cur;
        value = capture.source.NextChange(&cur, all);
        if (cur == before || cur >= end) {
            lines.Line(end, values);  // the closing line: the range's end with the last values
            return;
        }
    }
}

}  // namespace

int BinaryRecordBytes(int channelCount) { return std::clamp(channelCount, 0, 256) + 7 >> 3; }

void ExportBinary(const ExportCapture& capture, LONGLONG start, LONGLONG end, CFile& file, IExportProgress* progress)
{
    ISampleSource& source = capture.source;
    end = ClippedEnd(source, end);
    const int recordBytes = BinaryRecordBytes(capture.channelCount);
    if (start >= end || recordBytes == 0) return;
    const ChannelMask all = ChannelsBelow(capture.channelCount);
    BufferedOutput out(file, kBinaryBufferBytes);
    BYTE record[ChannelMask::kChannels / 8];
    LONGLONG cur = start;
    ChannelMask value = source.GetSample(cur);
    for (;;) {
        LONGLONG next = cur;
        const ChannelMask nextValue = source.NextChange(&next, all);  // the whole sample at next
        const bool moved = next != cur;
        const LONGLONG stop = std::min(moved ? next : source.GetEnd(), end);
        RecordOf(value, record, recordBytes);
        // Progress at the run's first record and every 100th after it.
        const LONGLONG step = progress ? 100 : stop - cur;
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
    file.Write(header.GetString(), static_cast<UINT>(header.GetLength()));
    end = ClippedEnd(capture.source, end);
    if (start >= end) return;  // no sample in the range: the header alone
    CsvLines lines(capture, file, withTime);
    if (format == kCsvPerChange)
        PerChangeLines(capture, start, end, lines, progress);
    else
        PerSampleLines(capture, start, end, lines, progress);
    lines.Flush();
}

namespace {
// A rate of (about) zero: the capture has no time base, so the sample count stands in.
bool HasNoTimeBase(float sampleRate) { return sampleRate > -0.01f && sampleRate < 0.01f; }
}  // namespace

CString CsvTimeText(LONGLONG position, float sampleRate)
{
    if (HasNoTimeBase(sampleRate)) return FormatScaledValue(static_cast<double>(position), 1);
    return FormatScaledValue(static_cast<double>(position) / sampleRate, 0);
}

void AppendCsvTime(std::string& line, LONGLONG position, float sampleRate)
{
    if (HasNoTimeBase(sampleRate)) {
        const CString count = CsvTimeText(position, sampleRate);
        line.append(count.GetString(), static_cast<size_t>(count.GetLength()));
        return;
    }
    AppendScaledSeconds(line, static_cast<double>(position) / sampleRate);
}

void AppendBusValue(std::string& text, const ChannelMask& sample, const ChannelMask& bus)
{
    const ChannelMask value = PackMaskedBits(sample, bus, static_cast<int>(ChannelMask::kChannels));
    const int width = static_cast<int>(bus.count());
    if (width <= ChannelMask::kChannelsPerWord) {
        char digits[16];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value.Words[0]);
        text.append(digits, end.ptr);
        return;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += "0x";
    for (int digit = (width + 3) / 4 - 1; digit >= 0; --digit)
        text += kDigits[(value.Words[digit / 8] >> (4 * (digit % 8))) & 0xF];
}

CString CsvBusValue(const ChannelMask& sample, const ChannelMask& bus)
{
    std::string text;
    AppendBusValue(text, sample, bus);
    return CString(text.c_str());
}

CString CsvField(const CString& text)
{
    CString field = text;
    if (!field.IsEmpty() && std::strchr("=+-@\t\r", field[0])) field = "'" + field;
    if (field.FindOneOf(",\"\r\n") < 0) return field;
    field.Replace("\"", "\"\"");
    return "\"" + field + "\"";
}
