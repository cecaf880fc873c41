/*
 * Checks closed frames against the transaction shape and writes the CSV text shared by the
 * exports. ScanIicFrame pulls items through a CFrameCursor, which copies them into the parsed
 * list, so relabelling with LabelItem leaves the frame untouched. CIicCsvWalk::Write drives the
 * full export and calls the derived layout item by item, while IicDataOnlyCsv makes the short form
 * by itself.
 */
#include "IICTransaction.h"

#include "IICBusCore.h"
#include "IICCsv.h"
#include "IICPlug.h"
#include "framework/ItemDrawing.h"

// The cursor only moves forward, and `type` is left unchanged when no item remains.
bool CFrameCursor::Next(int* type)
{
    while (m_index < m_frame.Size() && m_frame[m_index].type == kIdleItemType)
        ++m_index;
    if (m_index >= m_frame.Size()) return false;
    m_parsed.push_back(m_frame[m_index++]);
    *type = m_parsed.back().type;
    return true;
}

bool CFrameCursor::SkipToStart()
{
    int type = 0;
    while (Next(&type))
        if (type == kIicStart) return true;
    return false;
}

CString WholeValue(int value, int bits, int format)
{
    CString text = FormatItemValueAs(value, bits, format);
    text.Trim();  // the decimal form is drawn with a blank either side
    return text;
}

// Follows the shape with three nested loops: restart at a new START, read an address part, read
// ACK and data. An unexpected item ends the attempt, and the search goes on after it without
// stepping back. For START, ADDRESS, R/W, ACK, DATA, ACK, START, ADDRESS, R/W, ACK, DATA, ACK,
// DATA, ACK, STOP the result is w = 1 and r = 2. After false, the outputs hold only a partial
// attempt.
bool ScanIicFrame(const ResultTimeline& frame, std::vector<ResultItem>& parsed, int* w, int* r)
{
    CFrameCursor cursor(frame, parsed);
    int type = 0;
    for (;;) {
        // A new frame start: everything read so far is dropped.
        parsed.clear();
        *w = *r = 0;
        bool repeated = false;
        if (!cursor.SkipToStart()) return false;
        for (;;) {
            // The address part: ADDRESS, R/W, ACK.
            if (!cursor.Next(&type)) return false;
            if (type != kIicAddress) break;
            if (!cursor.Next(&type)) return false;
            if (type != kIicReadWrite) break;
            bool restart = false;
            for (;;) {
                if (!cursor.Next(&type)) return false;
                if (type != kIicAck) break;
                if (!cursor.Next(&type)) return false;
                if (type == kIicData) {
                    // Position decides, not the R/W bit: without a repeated START even bytes that
                    // were read count in w.
                    ++(repeated ? *r : *w);
                    continue;
                }
                if (type == kIicStop) return true;
                if (type == kIicStart) {
                    // One repeated START, after at least one data byte.
                    if (repeated || parsed.size() < 6) return false;
                    repeated = restart = true;
                }
                break;
            }
            if (!restart) break;  // anything else starts the scan over
        }
    }
}

void LabelItem(std::vector<ResultItem>& parsed, int index, int type)
{
    if (index >= 0 && static_cast<size_t>(index) < parsed.size()) parsed[static_cast<size_t>(index)].type = type;
}

CString IicCsvValue(int value, int bits, int format)
{
    const CString text = WholeValue(value, bits, format);
    // Drops the two prefix characters, so "0x5A" becomes "5A"; decimal and character texts pass
    // unchanged.
    return format == kFormatHex && text.GetLength() > 2 ? text.Mid(2) : text;
}

void WriteIicCsvBegin(CString& out, double seconds)
{
    // Rows begin with their line break, so the column line before them needs none at its end.
    out += "\r\nBegin,";
    WriteCsvSeconds(out, seconds);
    out += ",Capture started,,,,,";
    WriteCsvClock(out);
}

void WriteIicCsvEnd(CString& out, double seconds)
{
    out += "\r\nEnd,";
    WriteCsvSeconds(out, seconds);
    out += ",Capture stopped,,,,,";
    WriteCsvClock(out);
}

// Text collects in m_out and is not cleared, so an object serves for one call. The empty test must
// come first because the first and last items supply the times of the outer rows.
CString CIicCsvWalk::Write(const char* columns)
{
    if (m_items.IsEmpty()) return "";
    WriteCsvMakerLines(m_out);
    WriteCsvHeader(m_out);
    m_out += columns;
    WriteIicCsvBegin(m_out, Seconds(m_items[0].start));
    for (size_t i = 0; i < m_items.Size(); ++i)
        Item(i);
    Finish();
    WriteIicCsvEnd(m_out, Seconds(m_items[m_items.Size() - 1].end));
    return m_out;
}

void CIicCsvWalk::OpenRowAt(const ResultItem& start)
{
    m_rowStart = start.start;
    CString index;
    // Counts up before writing, so the first row is number 1.
    index.Format("\r\n%d,", ++m_row);
    m_out += index;
    WriteCsvSeconds(m_out, Seconds(start.start));
}

CString IicDataOnlyCsv(const ResultTimeline& timeline, double sampleRate, int format)
{
    CString out;
    WriteCsvMakerLines(out);
    WriteCsvHeader(out);
    out += "Time(ms),Address,Data";
    for (const ResultItem& item : timeline) {
        CString cell;
        // A repeated START opens a line too. The time is the end of the START item in
        // milliseconds: position 5000 at 1,000,000 samples per second gives 5.000000. A rate of
        // zero or less writes 0.
        if (item.type == kIicStart) cell.Format("\r\n%5f,", sampleRate > 0 ? item.end * 1000.0 / sampleRate : 0.0);
        if (item.type == kIicAddress) cell = WholeValue(item.value, 0, format) + ",";
        if (item.type == kIicData) cell = WholeValue(item.value, 8, format) + "; ";
        out += cell;
    }
    return out;
}

CString NextIicExportBase(IICCommonSettings& settings)
{
    // Uses the counter before advancing it: path "log" gives "log_0", then "log_1". After
    // kIicLastFileCounter it returns to 0, so names repeat from there.
    CString base;
    base.Format("%s_%d", settings.exportPath.GetString(), settings.fileCounter);
    settings.fileCounter = settings.fileCounter >= kIicLastFileCounter ? 0 : settings.fileCounter + 1;
    return base;
}
