/*
 * Decides whether a two-wire frame is one PMBus transaction, relabels its bytes by their role, and
 * writes labelled timelines as CSV. ParsePmbusTransaction scans the frame into a flat item list
 * with counts of written and read bytes, and hands both to the check for the chosen protocol. The
 * checks find bytes by fixed positions in that list, so they rely on its order: START, address,
 * read/write, acknowledge, then data and acknowledge in turn. The CSV writer works later, from the
 * labels alone.
 */
#include "PMBusTransaction.h"

#include "IICBusCore.h"
#include "IICCsv.h"
#include "IICTransaction.h"

namespace {

using Items = std::vector<ResultItem>;

// Data bytes before (w) and after (r) the repeated START, and the number of items. Written byte k,
// from 0, is item 4 + 2k. A repeated START, address, read/write and acknowledge follow, so read
// byte k is item 2w + 8 + 2k: item 10 for the first one when w is 1.
struct Scan {
    int w = 0, r = 0;
    int n = 0;
};

int ValueAt(const Items& p, int index)
{
    // Beyond the list the answer is -1, which equals no byte count the checks compare it with, as
    // those are at least 1.
    return index >= 0 && static_cast<size_t>(index) < p.size() ? p[static_cast<size_t>(index)].value : -1;
}

void Labels(Items& p, std::initializer_list<std::pair<int, int>> labels)
{
    for (const auto& [index, type] : labels)
        LabelItem(p, index, type);
}

bool CheckBlockWriteRead(Items& p, const Scan& s, bool pec)
{
    const int extra = pec ? 1 : 0;  // the PEC byte counts among the data bytes
    // Written are the command, the count, the data and perhaps the PEC, so the count must be w - 2
    // - extra. Three data bytes with PEC give w = 6, and item 6 must hold 3. The upper limit
    // matches a count of 255.
    if (s.r == 0 && s.w >= 3 + extra && s.w <= 257 + extra && ValueAt(p, 6) == s.w - 2 - extra) {
        Labels(p, {{4, kIicCommand}, {6, kIicDataLength}});
        return true;
    }
    // The command alone is written; the count, the data and the PEC are read, so the count is r -
    // 1 - extra.
    if (s.w == 1 && s.r >= 2 + extra && s.r <= 256 + extra && ValueAt(p, 10) == s.r - 1 - extra) {
        Labels(p, {{4, kIicCommand}, {10, kIicDataLength}});
        return true;
    }
    return false;
}

bool CheckBlockProcessCall(Items& p, const Scan& s, bool pec)
{
    const int extra = pec ? 1 : 0;
    // The second count is the first byte read, whose place moves with the length written: for w =
    // 4 it is item 16.
    const int readCount = 2 * s.w + 8;
    // The PEC comes once, at the end of the read part, so the first count is w - 2 with or without
    // it. The limit on the sum allows 255 data bytes for both directions together.
    if (s.w < 3 || s.r < 2 + extra || s.w + s.r > 258 + extra || ValueAt(p, 6) != s.w - 2 ||
        ValueAt(p, readCount) != s.r - 1 - extra)
        return false;
    Labels(p, {{4, kIicCommand}, {6, kIicDataLength}, {readCount, kIicDataLength}});
    return true;
}

bool CheckExtendedByte(Items& p, const Scan& s, bool pec)
{
    // The extended command and the command take two written bytes in both forms; a write adds its
    // data byte there, a read takes it after the repeated START.
    const bool write = s.w == (pec ? 4 : 3) && s.r == 0;
    const bool read = s.w == 2 && s.r == (pec ? 2 : 1);
    if (!write && !read) return false;
    Labels(p, {{4, kIicExtendCommand}, {6, kIicCommand}});
    return true;
}

bool CheckProcessCall(Items& p, const Scan& s, bool pec)
{
    // The PEC adds to the read bytes only. With three bytes written, the word read back starts at
    // item 14, low byte first.
    if (s.w != 3 || s.r != (pec ? 3 : 2)) return false;
    Labels(p, {{4, kIicCommand}, {6, kIicWordLow}, {8, kIicWordHigh}, {14, kIicWordLow}, {16, kIicWordHigh}});
    return true;
}

bool CheckWordWriteRead(Items& p, const Scan& s, bool pec)
{
    const int extra = pec ? 1 : 0;
    if (s.w == 3 + extra && s.r == 0) {
        Labels(p, {{4, kIicCommand}, {6, kIicWordLow}, {8, kIicWordHigh}});
        return true;
    }
    if (s.w == 1 && s.r == 2 + extra) {
        Labels(p, {{4, kIicCommand}, {10, kIicWordLow}, {12, kIicWordHigh}});
        return true;
    }
    return false;
}

// The simple SMBus forms under "Others": quick command, send/receive, read/write byte, extended
// read/write word.
bool MarkSimpleForms(Items& p, const Scan& s, bool pec)
{
    const int extra = pec ? 1 : 0;
    // The PEC closes the frame, so it is taken from the read count if anything was read, otherwise
    // from the written one.
    const int w = s.w - (s.r == 0 ? extra : 0);  // the counts without the PEC byte
    const int r = s.r - (s.r > 0 ? extra : 0);
    // This has to come before the test for negative counts: with PEC on, a frame without data has
    // w = -1 and would be refused.
    if (s.w == 0 && s.r == 0) return true;  // quick command: no PEC either
    if (w < 0 || r < 0) return false;
    if (s.r == 0) {
        // One byte besides the PEC is accepted but keeps its plain data label. With PEC on, a lone
        // byte leaves w = 0 and is refused.
        if (w == 1 && pec) return true;  // send or receive byte
        if (w <= 1 && !pec) return true;
        if (w == 2) return LabelItem(p, 4, kIicCommand), true;
        if (w == 4)
            return Labels(p, {{4, kIicExtendCommand}, {6, kIicCommand}, {8, kIicWordLow}, {10, kIicWordHigh}}), true;
        return false;
    }
    if (s.w == 1 && r == 1) return LabelItem(p, 4, kIicCommand), true;
    if (s.w == 2 && r == 2)
        return Labels(p, {{4, kIicExtendCommand}, {6, kIicCommand}, {12, kIicWordLow}, {14, kIicWordHigh}}), true;
    return false;
}

// A chain of at least three sub-frames, one per device, joined by repeated STARTs: each its
// address, a command and at least one data byte (and the PEC).
bool CheckGroupCommand(const ResultTimeline& frame, Items& p, bool pec)
{
    // The earlier scan has already filled the list; the cursor fills it again from the first START
    // as it moves.
    p.clear();
    CFrameCursor cursor(frame, p);
    int count = 0;
    if (!cursor.SkipToStart()) return false;
    int type = 0;
    // Each call moves the cursor on, even when the type does not match, so the order of the calls
    // below is the order required in the frame.
    auto expect = [&](int wanted) { return cursor.Next(&type) && type == wanted; };
    for (;;) {
        ++count;
        if (!expect(kIicAddress) || !expect(kIicReadWrite) || !expect(kIicAck) || !expect(kIicData)) return false;
        LabelItem(p, static_cast<int>(p.size()) - 1, kIicCommand);
        if (!expect(kIicAck) || !expect(kIicData) || !expect(kIicAck)) return false;
        // The smallest sub-frame is command, data and, if wanted, PEC. Demanding them before the
        // loop keeps the PEC label below off the command and the first data byte.
        if (pec && (!expect(kIicData) || !expect(kIicAck))) return false;
        for (;;) {
            if (!cursor.Next(&type)) return false;
            if (type == kIicData) {
                if (!expect(kIicAck)) return false;
                continue;
            }
            if (type != kIicStart && type != kIicStop) return false;
            // The last three items are now the PEC, its acknowledge and the START or STOP just
            // read.
            if (pec) LabelItem(p, static_cast<int>(p.size()) - 3, kIicPec);
            if (type == kIicStop) return count >= 3;
            break;  // the next sub-frame
        }
    }
}

bool CheckOthers(const ResultTimeline& frame, Items& p, const Scan& s, bool scanned, bool pec)
{
    // A frame the scan refuses, or one that fits no simple form, can still be a group command,
    // which reads the frame afresh.
    if (scanned && MarkSimpleForms(p, s, pec)) {
        if (pec && !(s.w == 0 && s.r == 0)) LabelItem(p, s.n - 3, kIicPec);
        return true;
    }
    return CheckGroupCommand(frame, p, pec);
}

// The walk over a timeline's items, one CSV row per transaction part.
class CPmbusCsvWriter : public CIicCsvWalk {
public:
    using CIicCsvWalk::CIicCsvWalk;

private:
    bool IsStart(size_t i) const { return IsType(i, kIicStart); }
    CString Value(const ResultItem& item) const { return WholeValue(item.value, 8, m_format); }

    void Item(size_t i) override
    {
        const ResultItem& item = m_items[i];
        switch (item.type) {
        case kIicStart:
            // A repeated START ends the running row, which keeps the mark "S"; a row ended by a
            // STOP gets "SP".
            if (m_open) CloseRow();
            OpenRow(item);
            return;
        case kIicAddress: m_out += IicCsvValue(item.value, 8, m_format) + "* ,"; break;
        case kIicReadWrite: m_out += item.value == 1 ? "Read Transaction," : "Write Transaction,"; break;
        case kIicData:
            ++m_count;
            m_data += Value(item) + "* ";
            break;
        case kIicCommand: m_command = Value(item); break;
        case kIicExtendCommand: m_extended = Value(item); break;
        case kIicPec: m_pec = Value(item); break;
        case kIicWordHigh:
            ++m_count;
            m_wordHigh = Value(item);
            break;
        case kIicWordLow:
            ++m_count;
            m_wordLow = IicCsvValue(item.value, 8, m_format);
            break;
        case kIicStop: {
            const bool open = m_open;
            m_open = false;
            // A START just before it, or a STOP among the first items, leaves the row as it is.
            if (!open || (i >= 1 && IsStart(i - 1)) || (i >= 2 && IsStart(i - 2)) || i < 3) return;
            m_sp = "SP";
            WriteRow();
            return;
        }
        default: return;  // data length, acknowledge, fillers
        }
        // Not reached for START, STOP, data length or acknowledge, so the duration runs from the
        // START to the end of the last address, direction or byte item.
        m_lastEnd = item.end;
    }

    void OpenRow(const ResultItem& start)
    {
        m_open = true;
        m_sp = "S";
        m_count = 0;
        OpenRowAt(start);
    }

    void CloseRow()
    {
        m_open = false;
        WriteRow();
    }

    void WriteRow()
    {
        m_out += m_sp + ",";
        WriteCsvSeconds(m_out, Seconds(m_lastEnd - m_rowStart));
        CString count;
        count.Format("%d,", m_count);
        // The count covers plain data and word bytes, not the command, the length byte or the PEC.
        // The cells are emptied afterwards, so a row without a command, say, does not repeat the
        // last one.
        m_out += m_command + "," + m_extended + "," + count + m_data + "," + m_wordHigh + m_wordLow + "," + m_pec;
        m_command.Empty();
        m_extended.Empty();
        m_data.Empty();
        m_wordHigh.Empty();
        m_wordLow.Empty();
        m_pec.Empty();
    }

    bool m_open = false;
    int m_count = 0;
    CString m_sp, m_command, m_extended, m_data, m_wordHigh, m_wordLow, m_pec;
};

}  // namespace

bool ParsePmbusTransaction(const ResultTimeline& frame, std::vector<ResultItem>& parsed, int protocol, bool withPec)
{
    Scan s;
    const bool scanned = ScanIicFrame(frame, parsed, &s.w, &s.r);
    s.n = static_cast<int>(parsed.size());
    // Comes before the test of the scan result, because a group command need not pass the scan.
    if (protocol == kPmbusOthers) return CheckOthers(frame, parsed, s, scanned, withPec);
    if (!scanned) return false;
    bool accepted = false;
    switch (protocol) {
    case kPmbusBlockWriteRead: accepted = CheckBlockWriteRead(parsed, s, withPec); break;
    case kPmbusBlockProcessCall: accepted = CheckBlockProcessCall(parsed, s, withPec); break;
    case kPmbusExtendedByte: accepted = CheckExtendedByte(parsed, s, withPec); break;
    case kPmbusProcessCall: accepted = CheckProcessCall(parsed, s, withPec); break;
    case kPmbusWordWriteRead: accepted = CheckWordWriteRead(parsed, s, withPec); break;
    default: return false;  // a type outside the list refuses every frame
    }
    // The PEC is followed by its acknowledge and the STOP, hence n - 3. A block write with w = 6
    // has 17 items, and the PEC is item 14.
    if (accepted && withPec) LabelItem(parsed, s.n - 3, kIicPec);
    return accepted;
}

CString PmbusCsv(const ResultTimeline& timeline, double sampleRate, int format)
{
    return CPmbusCsvWriter(timeline, sampleRate, format)
        .Write("Index,Time:[s.ms.us],Addr,Record,S/P,Dur:[s.ms.us],CMD,ExtenedCMD,DataLen,Data,WORD,PEC");
}
