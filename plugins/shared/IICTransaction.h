#pragma once
// Pieces the SMBus and PMBus plug-ins build their transactions and exports from: the scan of a
// closed frame into its parts (bytes written before a repeated START, bytes read after it), and
// the columns both CSV exports share.
#include <vector>

#include "framework/ResultTimeline.h"
#include "platform/core/CString.h"

// Reads a frame's items in order, fillers passed over, copying each item read to a parsed list.
class CFrameCursor {
public:
    CFrameCursor(const ResultTimeline& frame, std::vector<ResultItem>& parsed) : m_frame(frame), m_parsed(parsed) {}
    // The next item's type; false at the end of the frame.
    bool Next(int* type);
    // Reads up to and including the next START; false when there is none.
    bool SkipToStart();

private:
    const ResultTimeline& m_frame;
    std::vector<ResultItem>& m_parsed;
    size_t m_index = 0;
};

// The scan of a frame: START, ADDRESS, R/W, ACK, then DATA/ACK pairs, at most one repeated START
// (after at least one data byte) with its ADDRESS, R/W and ACK, then STOP. The items read (no
// fillers) go to `parsed`; w counts the data bytes before the repeated START, r those after it.
// False when the frame does not have that shape.
bool ScanIicFrame(const ResultTimeline& frame, std::vector<ResultItem>& parsed, int* w, int* r);

// Relabels parsed item `index` (counted from 0; a negative or too large index is left alone).
void LabelItem(std::vector<ResultItem>& parsed, int index, int type);

// A value in the display format without the blanks drawing puts around decimals.
CString WholeValue(int value, int bits, int format);
// A value as the CSV columns write it: the display format's text, hexadecimal without its "0x".
CString IicCsvValue(int value, int bits, int format);

// "\r\nBegin," with the first item's time, and the matching "\r\nEnd," line.
void WriteIicCsvBegin(CString& out, double seconds);
void WriteIicCsvEnd(CString& out, double seconds);

// The walk of the full CSV forms: the head lines and the column line, the "Begin" row, one call a
// timeline item, the "End" row. A plug-in's layout says what each item writes.
class CIicCsvWalk {
public:
    CIicCsvWalk(const ResultTimeline& timeline, double sampleRate, int format)
        : m_items(timeline),
          m_format(format),
          m_rate(sampleRate)
    {}
    virtual ~CIicCsvWalk() = default;
    // The whole text; empty for an empty timeline.
    CString Write(const char* columns);

protected:
    virtual void Item(size_t index) = 0;
    // After the last item, before the "End" row.
    virtual void Finish() {}
    double Seconds(LONGLONG position) const { return m_rate > 0 ? position / m_rate : 0; }
    bool IsType(size_t index, int type) const { return index < m_items.Size() && m_items[index].type == type; }
    // A new row's index and start time; the row's start is kept for its duration.
    void OpenRowAt(const ResultItem& start);

    const ResultTimeline& m_items;
    int m_format;
    CString m_out;
    LONGLONG m_rowStart = 0;
    LONGLONG m_lastEnd = 0;

private:
    double m_rate;
    int m_row = 0;
};

// The short form: "Time(ms),Address,Data" and a line per START with its address and data bytes.
CString IicDataOnlyCsv(const ResultTimeline& timeline, double sampleRate, int format);
