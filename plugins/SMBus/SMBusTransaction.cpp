/*
 * Labels the bytes of a scanned two-wire frame by position alone and writes decoded timelines as
 * CSV. ParseSmbusTransaction lets ScanIicFrame fill the item list and count the written (w) and
 * read (r) data bytes; a refused frame ends there, otherwise one of two labelling functions is
 * chosen by whether a PEC byte is expected. The CSV walk later meets the labels as item types and
 * puts their names before the values in the data column.
 */
#include "SMBusTransaction.h"

#include "IICBusCore.h"
#include "IICCsv.h"
#include "IICTransaction.h"

namespace {

// Labels of the bytes written before a repeated START (w of them).
void MarkWritePart(std::vector<ResultItem>& p, int w)
{
    // Items 0 to 3 are START, address, direction and ACK, and each data byte is followed by its
    // ACK, so bytes stand at 4, 6, 8 and so on. Two written bytes before a repeated START get no
    // label.
    if (w == 2) return;
    LabelItem(p, 4, kSmbusCommand);
    if (w == 3) {
        LabelItem(p, 6, kSmbusWordLow);
        LabelItem(p, 8, kSmbusWordHigh);
    } else if (w >= 4) {
        LabelItem(p, 6, kSmbusDataLength);
    }
}

// A long read after a repeated START is a block read: its first byte is the byte count.
void MarkBlockRead(std::vector<ResultItem>& p, int w) { LabelItem(p, 2 * w + 8, kSmbusDataLength); }

// Counts back from the end, where STOP is item n - 1 and the last byte's ACK n - 2, so n - 3 is
// the last byte, the PEC. With w = 4 and r = 0, n is 13: command 4, low 6, high 8, PEC 10.
void MarkWithPec(std::vector<ResultItem>& p, int w, int r)
{
    const int n = static_cast<int>(p.size());
    if (r == 0) {
        if (w == 2) LabelItem(p, n - 3, kSmbusPec);
        if (w == 3) {
            LabelItem(p, n - 7, kSmbusCommand);
            LabelItem(p, n - 3, kSmbusPec);
        }
        if (w == 4) {
            LabelItem(p, n - 9, kSmbusCommand);
            LabelItem(p, n - 7, kSmbusWordLow);
            LabelItem(p, n - 5, kSmbusWordHigh);
            LabelItem(p, n - 3, kSmbusPec);
        }
        if (w >= 5) {
            LabelItem(p, 4, kSmbusCommand);
            LabelItem(p, 6, kSmbusDataLength);
            LabelItem(p, n - 3, kSmbusPec);
        }
        return;
    }
    if (w == 0) return;
    MarkWritePart(p, w);
    // A single read byte stays plain data; from two on, the last is the PEC.
    if (r == 1) return;
    if (r == 3) {
        LabelItem(p, n - 7, kSmbusWordLow);
        LabelItem(p, n - 5, kSmbusWordHigh);
    }
    // After the w written bytes come START, address, direction and ACK, so with w = 1 the byte
    // count is item 10.
    if (r >= 4) MarkBlockRead(p, w);
    LabelItem(p, n - 3, kSmbusPec);
}

// Without a PEC each shape is one byte shorter: three written bytes are a word write here, four
// with a PEC.
void MarkWithoutPec(std::vector<ResultItem>& p, int w, int r)
{
    const int n = static_cast<int>(p.size());
    if (r == 0) {
        if (w >= 2) LabelItem(p, 4, kSmbusCommand);
        if (w == 3) {
            LabelItem(p, 6, kSmbusWordLow);
            LabelItem(p, 8, kSmbusWordHigh);
        }
        if (w >= 4) LabelItem(p, 6, kSmbusDataLength);
        return;
    }
    if (w == 0) return;
    MarkWritePart(p, w);
    if (r == 2) {
        LabelItem(p, n - 5, kSmbusWordLow);
        LabelItem(p, n - 3, kSmbusWordHigh);
    }
    if (r >= 3) MarkBlockRead(p, w);
}

const char* LabelName(int type)
{
    switch (type) {
    case kSmbusCommand: return "CMD";
    case kSmbusDataLength: return "Data length";
    case kSmbusPec: return "PEC";
    case kSmbusWordHigh: return "WORDH";
    case kSmbusWordLow: return "WORDL";
    default: return nullptr;
    }
}

// The walk over a timeline's items, one CSV row per transaction part.
class CSmbusCsvWriter : public CIicCsvWalk {
public:
    using CIicCsvWalk::CIicCsvWalk;

private:
    void Finish() override
    {
        const size_t n = m_items.Size();
        // A row ended by STOP is already closed; looking at two items allows for a filler after
        // it.
        if (!IsType(n - 1, kIicStop) && !IsType(n - 2, kIicStop)) CloseRow();
    }
    // One of the two items before i has the type.
    bool JustAfter(size_t i, int type) const
    {
        return (i >= 1 && IsType(i - 1, type)) || (i >= 2 && IsType(i - 2, type));
    }

    void Item(size_t i) override
    {
        const ResultItem& item = m_items[i];
        if (item.type == kIicStart) {
            // A repeated START closes the row before it, which keeps its S.
            if (!JustAfter(i, kIicStart) && !JustAfter(i, kIicStop) && i >= 3) CloseRow();
            OpenRow(item);
        } else if (item.type == kIicAddress) {
            m_out += IicCsvValue(item.value, 8, m_format) + "* ,";
            m_lastEnd = item.end;
        } else if (item.type == kIicReadWrite) {
            m_out += item.value == 1 ? "Read Transaction," : "Write Transaction,";
            m_lastEnd = item.end;
        } else if (item.type == kIicData) {
            AddData(item, "");
        } else if (const char* label = LabelName(item.type)) {
            AddData(item, CString(label) + ":");
        } else if (item.type == kIicStop) {
            m_lastEnd = item.end;
            if (!JustAfter(i, kIicStart) && i >= 3) {
                m_sp = "SP";
                CloseRow();
            }
        }
    }

    void AddData(const ResultItem& item, const CString& label)
    {
        ++m_count;
        m_data += label + IicCsvValue(item.value, 8, m_format) + "* ";
        m_lastEnd = item.end;
    }

    void OpenRow(const ResultItem& start)
    {
        m_open = true;
        m_sp = "S";
        m_data.Empty();
        m_count = 0;
        OpenRowAt(start);
    }

    void CloseRow()
    {
        if (!m_open) return;
        m_open = false;
        m_out += m_sp + ",";
        // The duration ends at the last address, direction, data or STOP item; ACKs and the next
        // START do not move m_lastEnd.
        WriteCsvSeconds(m_out, Seconds(m_lastEnd - m_rowStart));
        CString count;
        count.Format("%d,", m_count);
        m_out += count + m_data;
    }

    bool m_open = false;
    CString m_sp;
    CString m_data;
    int m_count = 0;
};

}  // namespace

void MarkSmbusTransaction(std::vector<ResultItem>& parsed, int w, int r, bool withPec)
{
    if (withPec)
        MarkWithPec(parsed, w, r);
    else
        MarkWithoutPec(parsed, w, r);
}

bool ParseSmbusTransaction(const ResultTimeline& frame, std::vector<ResultItem>& parsed, bool withPec)
{
    int w = 0, r = 0;
    if (!ScanIicFrame(frame, parsed, &w, &r)) return false;
    MarkSmbusTransaction(parsed, w, r, withPec);
    return true;
}

CString SmbusCsv(const ResultTimeline& timeline, double sampleRate, int format)
{
    return CSmbusCsvWriter(timeline, sampleRate, format)
        .Write("Index,Time:[s.ms.us],Addr,Record,S/P,Dur:[s.ms.us],Len,Data");
}
