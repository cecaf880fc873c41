/*
 * Turns the captured levels of clock, frame sync and a data line into text items for the current
 * output row. The settings supply masks and bus names; ResolveOutputRows then replaces the two
 * masks with those of the capture's buses bearing the same names, so the names are what ties the
 * settings to a capture. DecodeAll moves one position forward from frame to frame while ReadFrame
 * collects the bits and FormatFrame makes the item text. SerializeState reads its fields in
 * exactly the order in which it writes them.
 */
#include "SsiAnalyzer.h"

#include <algorithm>

#include "framework/PlugRows.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

namespace {

constexpr LONGLONG kMaxBitWindow = 100;  // samples of a clock high phase that vote on a bit

const char kHint[] =
    "SSI是一个由4线组成的同步串行总线,数据帧长度从4位到16位可变,支持主从模式\r\n"
    "在空闲期间:CLK和FS强制为低，发送数据线DX为三态.\r\n"
    "发送数据时:只要发送FIFO的底端入口包含数据,FS将在一个CLK周期内保持高电平.\r\n"
    "被发送的数据从发送FIFO传输到发送逻辑的串行移位寄存器\r\n";

// The words go out without a count, so LoadMask has to read the same number of words in the same
// order.
void StoreMask(CArchive& ar, const ChannelMask& mask)
{
    for (DWORD word : mask.Words)
        ar << word;
}

void LoadMask(CArchive& ar, ChannelMask* mask)
{
    for (DWORD& word : mask->Words)
        ar >> word;
}

}  // namespace

CSsiAnalyzer::CSsiAnalyzer() = default;

void CSsiAnalyzer::SetBuses(const ChannelMask& clock, const ChannelMask& sync, int frameLength, int displayFormat,
                            const CString& clockName, const CString& syncName)
{
    m_clockMask = clock;
    m_syncMask = sync;
    m_frameLength = frameLength;
    m_displayFormat = displayFormat;
    m_clockName = clockName;
    m_syncName = syncName;
}

void CSsiAnalyzer::GetChineseName(char* text) { CopyText(text, kPlugTextSize, "SSI总线分析"); }

void CSsiAnalyzer::GetChineseDescription(char* text)
{
    CopyText(text, kPlugTextSize, "SSI协议分析解码,支持数据帧变长解码。");
}

void CSsiAnalyzer::GetEnglishDescription(char* text)
{
    CopyText(text, kPlugTextSize,
             "The SSI Bus analysis plug-in can decode the acquired data based on SSI Bus specifications. It allows "
             "user to decode the DR and DX signal of the SSI Bus together or separately.");
}

void CSsiAnalyzer::GetEnglishName(char* text) { CopyText(text, kPlugTextSize, "SSI Bus Analysis"); }

BOOL CSsiAnalyzer::ItemTextAt(int row, LONGLONG a, LONGLONG b, CString* text) const
{
    if (row < 0 || row >= GetResultRowCount()) return FALSE;
    for (const TextItem& item : Results()[static_cast<size_t>(row)]) {
        // The item has to cover the whole range: one from 100 to 200 answers for 120 to 150 but
        // not for 150 to 250.
        if (item.Start > a || item.End < b) continue;
        *text = CString("数据是:") + item.Text + "\r\n" + kHint;
        return TRUE;
    }
    return FALSE;
}

// A format other than decimal or hexadecimal gives the character form, which keeps the low 8 bits
// only: 0x141 shows as 'A'. Hexadecimal is padded to two digits, so 5 becomes 0x05.
CString CSsiAnalyzer::FormatFrame(DWORD value, int displayFormat)
{
    CString text;
    if (displayFormat == kSsiDecimal)
        text.Format("%u", value);
    else if (displayFormat == kSsiHexadecimal)
        text.Format("0x%02X", value);
    else
        text.Format("'%c'", static_cast<char>(value));
    return text;
}

BOOL CSsiAnalyzer::DecodeAll(const PlugCaptureInfo*)
{
    // Frames of more than 32 bits are read as 32 (a record may hold a longer length as typed).
    LONGLONG p = 1;
    while (p < CaptureEnd()) {
        // A frame starts where FS falls after its pulse.
        if (!SeekHigh(m_syncMask, &p)) break;
        LONGLONG start = p + 1;
        if (!SeekLow(m_syncMask, &start)) break;
        LONGLONG end = 0;
        DWORD value = 0;
        // A partial frame makes no item, but leaving the loop still commits the items found before
        // it.
        if (!ReadFrame(start, &end, &value)) break;  // cut off by the end of the capture
        AddItem(start, end, FormatFrame(value, m_displayFormat), 0);
        // The search goes on from the last clock fall of this frame, so an FS pulse inside the
        // frame does not start another one.
        p = end;
    }
    return CommitCurrentRow();
}

bool CSsiAnalyzer::ReadFrame(LONGLONG start, LONGLONG* end, DWORD* value)
{
    // A length of 0 or less reads no bits and returns false, which ends the loop in DecodeAll;
    // otherwise `end` would stay 0 and the search would begin again from there.
    const int bits = std::clamp(m_frameLength, 0, kSsiMaxFrameBits);
    LONGLONG pos = start + 1;
    *value = 0;
    for (int i = 0; i < bits; ++i) {
        LONGLONG rise = pos;
        if (!SeekHigh(m_clockMask, &rise)) return false;
        LONGLONG fall = rise;
        if (!SeekLow(m_clockMask, &fall)) return false;
        // The majority of the data line's samples over the high phase decides the bit; a tie is 1.
        int high = 0, low = 0;
        // Of a high phase of 250 samples only the first 100 vote.
        for (LONGLONG s = rise; s < rise + std::min(fall - rise, kMaxBitWindow); ++s)
            (IsRowHighAt(s) == 1 ? high : low) += 1;
        *value = (*value << 1) | (low <= high ? 1u : 0u);
        pos = *end = fall;
    }
    return bits > 0;
}

BOOL CSsiAnalyzer::ResolveOutputRows()
{
    if (!CBusAnalyzer::ResolveOutputRows()) return FALSE;
    // The clock and the frame sync are found again by their names in the capture's buses.
    bool clock = false, sync = false;
    RebuildSignalList();
    for (int i = 0; i < GetSignalCount(); ++i) {
        // The first bus with the right name wins and later duplicates are passed over. A mask that
        // is found is replaced even if the other name turns out to be missing and the result is
        // FALSE.
        if (!clock && GetSignalName(i) == m_clockName) m_clockMask = GetSignalMask(i), clock = true;
        if (!sync && GetSignalName(i) == m_syncName) m_syncMask = GetSignalMask(i), sync = true;
    }
    if (!clock || !sync)
        VYN_TRACE("ssi", "the capture has no bus \"%s\" for CLK or \"%s\" for FS", m_clockName.GetString(),
                  m_syncName.GetString());
    return clock && sync;
}

void CSsiAnalyzer::SerializeState(CArchive* ar, int, int rows)
{
    if (ar->IsStoring()) {
        StoreMask(*ar, m_clockMask);
        StoreMask(*ar, m_syncMask);
        *ar << m_frameLength << m_displayFormat << m_clockName << m_syncName;
        for (int r = 0; r < rows && r < GetOutputRowCount(); ++r) {
            *ar << GetOutputRowColour(r);
            StoreMask(*ar, GetOutputRowMask(r));
            *ar << GetOutputRowPosition(r) << GetOutputRowName(r) << OutputRows()[static_cast<size_t>(r)].BusName;
        }
        return;
    }
    // The row count comes from the caller and is checked before anything is read, so a refused
    // record leaves the members as they were.
    if (rows < 0 || rows > kSsiMaxOutputRows) {
        VYN_TRACE("ssi", "settings refused: %d output rows (at most %d)", rows, kSsiMaxOutputRows);
        throw CArchiveException(CArchiveException::badIndex);
    }
    LoadMask(*ar, &m_clockMask);
    LoadMask(*ar, &m_syncMask);
    *ar >> m_frameLength >> m_displayFormat >> m_clockName >> m_syncName;
    // The loaded rows are to replace the declared ones, so clearing comes before the first
    // AddOutputRow.
    ClearAll();
    for (int r = 0; r < rows; ++r) {
        OutputRowInfo row;
        *ar >> row.Colour;
        LoadMask(*ar, &row.Mask);
        *ar >> row.Position >> row.Name >> row.BusName;
        AddOutputRow(row);
    }
}
