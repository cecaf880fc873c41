#include "IICAnalyzer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "IICLines.h"

#include "framework/PlugRows.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"

namespace {

constexpr LONGLONG kMaxBitVotes = 100;  // samples of a long SCL high time that vote for the bit
constexpr int kMaxResultRows = kPlugMaxRows;
constexpr int kWriteValue = 1, kReadValue = 2;

const char* const kHintTexts[] = {
    "数据:发送到SDA线上的每个字节必须\r\n为8位首先传输的是数据的最高位(MSB)",
    "IIC起始位:当SCL线是高电平时\r\nSDA线从高电平向低电平切换\r\n这个情况表示起始条件.",
    "IIC响应位:数据传输必须带响应.\r\n在响应的时钟脉冲期间(ACK)接收器\r\n必须将SDA线拉低，使它在这个时钟脉冲\r\n"
    "的高电平期间保持稳定的低电平.当从机\r\n不能响应从机地址时,从机必须使SDA线保持高电平\r\n",
    "IIC结束位:当SCL是高电平时\r\nSDA线由低电平向高电平切换\r\n表示停止条件.",
    "从机地址:在起始条件(START)后\r\n发送了一个从机地址,这个地址共有7位.\r\n紧接着的第8位是数据方向位(R/W):\r\n"
    "0表示发送(写)\r\n1表示请求数据(读)\r\n",
};

// The texts of the items, by number: six names, the 128 address texts, the 256 byte values.
enum : int { kTextStart, kTextStop, kTextAck, kTextNack, kTextRead, kTextWrite, kTextAddresses };
constexpr int kTextValues = kTextAddresses + 128;
constexpr int kTextIds = kTextValues + 256;
constexpr std::uint32_t kUnknownText = UINT32_MAX;

void Answer(char* text, const char* value) { CopyText(text, kPlugTextSize, value); }

// The prefix and a byte (0 to 255) as two upper-case hexadecimal digits.
CString HexByte(const char* prefix, int value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(prefix);
    text += kDigits[(value >> 4) & 15];
    text += kDigits[value & 15];
    return CString(std::move(text));
}

}  // namespace

// One DecodeAll: the walk over SCL and SDA and the rows it fills.
struct CIICAnalyzer::Decoder {
    CIICAnalyzer& a;
    CLineChanges& lines;  // SCL first, SDA second
    CLineStretch scl, sda;
    LONGLONG end;
    size_t current = 0;  // the result row that receives items
    bool addressExpected = false;
    // Each result row's number of each text (kUnknownText until it is first written there): a
    // long capture writes the same few hundred texts millions of times.
    std::vector<std::vector<std::uint32_t>> textNumbers = {};

    void Add(LONGLONG start, LONGLONG stop, int text, int kind)
    {
        auto& row = a.m_results[current];
        if (textNumbers.size() <= current) textNumbers.resize(current + 1);
        std::vector<std::uint32_t>& numbers = textNumbers[current];
        if (numbers.empty()) numbers.assign(kTextIds, kUnknownText);
        if (numbers[static_cast<size_t>(text)] == kUnknownText)
            numbers[static_cast<size_t>(text)] = row.TextNumber(TextOf(text));
        row.PushStored({start, stop, numbers[static_cast<size_t>(text)], static_cast<BYTE>(kind)});
    }

    // Samples where the line is high in [from, to), counted change by change.
    static LONGLONG CountHigh(CLineStretch& line, LONGLONG from, LONGLONG to)
    {
        LONGLONG high = 0;
        for (LONGLONG p = from; p < to;) {
            const bool level = line.HighAt(p);
            const LONGLONG next = std::min(line.NextChange(p), to);
            if (level) high += next - p;
            p = next;
        }
        return high;
    }
    LONGLONG NextRise(LONGLONG from)
    {
        LONGLONG p = from;
        return scl.Seek(&p, true) ? p : end;
    }
    LONGLONG FallAfter(LONGLONG from)
    {
        LONGLONG p = from;
        return scl.Seek(&p, false) ? p : end;
    }
    // SDA first at `first` level, then at the other, both inside (from, to) as the rule says.
    bool SdaMoves(bool firstHigh, LONGLONG from, LONGLONG to, LONGLONG* second)
    {
        LONGLONG q = from;
        if (!sda.Seek(&q, firstHigh) || q >= to) return false;
        LONGLONG r = q;
        if (!sda.Seek(&r, !firstHigh) || r <= from || r >= to) return false;
        *second = r;
        return true;
    }

    // One clock from a position where SCL is high (or low: then it falls there): where it falls
    // and what SDA does until then. Read from the kept changes of both lines, so the questions
    // about the clock cost no searches; when SDA moves very often in it, the questions go to the
    // line stretches instead.
    struct Clock {
        LONGLONG at = 0;
        LONGLONG fall = 0;              // FallAfter(at)
        bool walked = false;            // read from the kept changes
        bool sdaHigh = false;           // SDA at `at`
        size_t afterFall = 0;           // the index of the first kept change after the fall
        std::vector<LONGLONG> toggles;  // SDA's changes in (at, fall)
    };
    static constexpr size_t kMaxClockChanges = 64;
    static constexpr int kScl = CLineChanges::kFirstLine, kSda = CLineChanges::kSecondLine;
    Clock clock = {};
    // The last clock rise found on the kept changes and the index of the change after it, while
    // the indices hold (no search through the line stretches, no changes dropped but by index).
    LONGLONG riseAt = -1;
    size_t afterRise = 0;

    // Changes before pos go (when they are a few batches).
    void Forget(LONGLONG pos)
    {
        if (pos == riseAt) {
            lines.ForgetBefore(&afterRise);
        } else {
            lines.ForgetBefore(pos);
            riseAt = -1;
        }
    }

    void ReadClock(LONGLONG at)
    {
        Clock& c = clock;
        c.at = at;
        c.toggles.clear();
        c.walked = true;
        size_t k = afterRise;
        if (at != riseAt) {
            k = lines.FirstAfter(at);
            riseAt = -1;  // the search may have started the kept changes afresh
        }
        const int levels = lines.LevelsBefore(k);
        c.sdaHigh = (levels & kSda) != 0;
        if ((levels & kScl) == 0) {
            c.fall = at;
            c.afterFall = k;
            return;
        }
        for (size_t j = k; j < k + kMaxClockChanges; ++j) {
            if (!lines.Has(j) || lines.Position(j) >= end) {
                c.fall = end;
                c.afterFall = j;
                return;
            }
            if ((lines.LevelsAfter(j) & kScl) == 0) {
                c.fall = lines.Position(j);
                c.afterFall = j + 1;
                return;
            }
            c.toggles.push_back(lines.Position(j));  // SCL stays high: SDA moved
        }
        c.walked = false;
        riseAt = -1;
        c.fall = FallAfter(at);
    }
    // SdaMoves in the clock.
    bool SdaMovesInClock(bool firstHigh, LONGLONG* second)
    {
        const Clock& c = clock;
        if (!c.walked) return SdaMoves(firstHigh, c.at, c.fall, second);
        // SDA is at the first level at `at` or after its first change; the second is the next.
        const size_t move = c.sdaHigh == firstHigh ? 0 : 1;
        if (c.toggles.size() <= move) return false;
        *second = c.toggles[move];
        return true;
    }
    // Samples where SDA is high in [at, to), to inside the clock.
    LONGLONG HighInClock(LONGLONG to)
    {
        const Clock& c = clock;
        if (!c.walked) return CountHigh(sda, c.at, to);
        LONGLONG high = 0, p = c.at;
        bool level = c.sdaHigh;
        for (const LONGLONG toggle : c.toggles) {
            if (toggle >= to) break;
            if (level) high += toggle - p;
            p = toggle;
            level = !level;
        }
        return level ? high + (to - p) : high;
    }
    // NextRise from the clock's fall.
    LONGLONG RiseAfterClock()
    {
        const Clock& c = clock;
        if (!c.walked) return NextRise(c.fall);
        if (c.fall >= end) return end;
        size_t j = c.afterFall;  // SCL is low before it
        if (!lines.NextChangeOf(kScl, &j) || lines.Position(j) >= end) return end;
        riseAt = lines.Position(j);
        afterRise = j + 1;
        return riseAt;
    }

    // With classification on: the START before an address moves to the row of its address
    // (and/or direction).
    void Classify(const CString& address, int direction)
    {
        auto& rows = a.m_results;
        const TextItem start = rows[current].back();
        auto moveStart = [&](size_t row) {
            rows[current].pop_back();
            current = row;
            rows[current].push_back(start);
        };
        const int value = direction == 1 ? kReadValue : kWriteValue;
        if (!a.m_byAddress) {
            moveStart(direction == 1 ? 1 : 0);
            return;
        }
        auto& table = a.m_addresses;
        const auto found = std::find_if(table.begin(), table.end(), [&](const NamedValue& entry) {
            return entry.Name == address && (!a.m_byDirection || entry.Value == value);
        });
        const size_t k = static_cast<size_t>(found - table.begin());
        if (found == table.end()) {
            table.push_back({address, value});
            // Keys after the 32nd share the last row the host has room for.
            if (k > 0 && k < kMaxResultRows) rows.emplace_back();
        }
        moveStart(std::min<size_t>(k, kMaxResultRows - 1));
    }

    // A byte's text ("%d", "0x%02X" or "'%c'").
    CString ValueText(int value) const
    {
        if (a.m_format == kIicOldDecimal) return CString(std::to_string(value));
        if (a.m_format == kIicOldHex) return HexByte("0x", value);
        if (a.m_format == kIicOldCharacter) return CString(std::string{'\'', static_cast<char>(value), '\''});
        return CString();
    }
    static CString AddressText(int value) { return HexByte("ADDRESS:0x", value & 0xFE); }
    CString TextOf(int text) const
    {
        static const char* const kNamed[] = {"START", "STOP", "ACK", "NACK", "READ", "WRITE"};
        if (text < kTextAddresses) return kNamed[text];
        if (text < kTextValues) return AddressText((text - kTextAddresses) << 1);
        return ValueText(text - kTextValues);
    }

    // After a byte (or a STOP): a STOP in this clock, or the next byte's first bit.
    bool StopAfterByte(LONGLONG& pos)
    {
        ReadClock(pos);
        LONGLONG r = 0;
        if (!SdaMovesInClock(false, &r)) return false;
        Add(pos, r, kTextStop, kIicTextStop);
        pos = r;
        return true;
    }

    void Run()
    {
        LONGLONG pos = 0;
        while (pos < end) {
            lines.ForgetBefore(pos);  // every search below starts at pos or later
            // A START: SDA falls while SCL is high.
            const LONGLONG p1 = NextRise(pos);
            const LONGLONG p2 = FallAfter(p1);
            LONGLONG p3 = p1;
            if (p1 >= end || !sda.Seek(&p3, true)) return;
            LONGLONG p4 = p3;
            if (!sda.Seek(&p4, false)) return;
            if (!(p1 <= p3 && p3 < p2 && p1 < p4 && p4 < p2)) {
                pos = p2;
                continue;
            }
            Add(p4, FallAfter(p4), kTextStart, kIicTextStart);
            addressExpected = true;
            pos = NextRise(p2);
            pos = Bytes(pos);
        }
    }

    // The bit loop from the clock at pos; returns where the start search goes on.
    LONGLONG Bytes(LONGLONG pos)
    {
        int counter = 0, bits = 0;
        LONGLONG byteStart = pos, direction = pos;
        riseAt = -1;  // the start search went through the line stretches
        while (pos < end) {
            Forget(pos);
            const LONGLONG rise = pos;
            if (counter == 0) byteStart = rise;
            if (counter == 7 && addressExpected) direction = rise;
            ReadClock(rise);
            const LONGLONG fall = clock.fall;
            LONGLONG r = 0;
            if (SdaMovesInClock(false, &r)) {  // SDA rises while SCL is high: STOP
                Add(rise, r, kTextStop, kIicTextStop);
                addressExpected = false;
                pos = r;
                if (PostByte(pos, counter, bits)) return pos;
                continue;
            }
            const LONGLONG votes = std::min({fall - rise, kMaxBitVotes, end - rise});
            const LONGLONG high = HighInClock(rise + votes);
            bits = (bits << 1) | (high > votes - high ? 1 : 0);  // a tie reads 0
            LONGLONG q2 = 0;
            if (SdaMovesInClock(true, &q2)) {  // SDA falls while SCL is high: repeated START
                Add(q2, fall, kTextStart, kIicTextStart);
                counter = bits = 0;
                addressExpected = true;
                pos = RiseAfterClock();
                continue;
            }
            pos = RiseAfterClock();
            if (++counter < 8) continue;
            Byte(bits, byteStart, direction, pos);
            pos = Acknowledge(pos);
            if (PostByte(pos, counter, bits)) return pos;
        }
        return pos;
    }

    // True when a STOP ends the transfer here (the start search goes on).
    bool PostByte(LONGLONG& pos, int& counter, int& bits)
    {
        counter = bits = 0;
        if (pos >= end) return true;
        return StopAfterByte(pos);
    }

    void Byte(int value, LONGLONG byteStart, LONGLONG direction, LONGLONG ninthRise)
    {
        if (ninthRise >= end) return;  // cut by the capture's end
        if (!addressExpected) {
            Add(byteStart, ninthRise, kTextValues + value, kIicTextValue);
            return;
        }
        if (a.m_byAddress || a.m_byDirection) Classify(AddressText(value), value & 1);
        Add(byteStart, direction, kTextAddresses + (value >> 1), kIicTextValue);
        Add(direction, ninthRise, (value & 1) ? kTextRead : kTextWrite, kIicTextValue);
        addressExpected = false;
    }

    // The ninth clock: every sample of its high time votes.
    LONGLONG Acknowledge(LONGLONG rise)
    {
        if (rise >= end) return end;
        ReadClock(rise);
        const LONGLONG fall = clock.fall;
        if (fall >= end) return end;  // SCL does not fall again
        const LONGLONG high = HighInClock(fall);
        Add(rise, fall, (fall - rise) - high > high ? kTextAck : kTextNack, kIicTextAck);
        return RiseAfterClock();
    }
};

CIICAnalyzer::CIICAnalyzer() : m_hints(std::begin(kHintTexts), std::end(kHintTexts)) {}

void CIICAnalyzer::SetSelectedBus(const ChannelMask& sclMask, int format, const CString& sclName, int byAddress,
                                  int byDirection)
{
    m_sclMask = sclMask;
    m_format = format;
    m_sclName = sclName;
    m_byAddress = byAddress;
    m_byDirection = byDirection;
}

BOOL CIICAnalyzer::ResolveOutputRows()
{
    if (!CBusAnalyzer::ResolveOutputRows()) return FALSE;
    RebuildSignalList();
    for (int i = 0; i < GetSignalCount(); ++i) {
        if (GetSignalName(i) != m_sclName) continue;
        m_sclMask = GetSignalMask(i);
        return TRUE;
    }
    VYN_TRACE("iic", "the SCL bus \"%s\" is not a one-channel bus of the capture", m_sclName.GetString());
    return FALSE;
}

BOOL CIICAnalyzer::DecodeAll(const PlugCaptureInfo* info)
{
    if (info != nullptr) m_sampleRate = info->SampleRate;
    if (RowMask().none() || m_sclMask.none()) return FALSE;
    m_addresses.clear();
    m_results.emplace_back();
    if (m_byDirection && !m_byAddress) m_results.emplace_back();
    if (Source() == nullptr) return TRUE;  // nothing to read: the row stays empty
    if (m_sclMask.count() != 1 || RowMask().count() != 1) {
        VYN_TRACE("iic", "SCL and SDA must be one channel each");
        return FALSE;
    }
    CLineChanges lines;
    lines.StartPair(Source(), m_sclMask, RowMask());
    Decoder decoder{*this,
                    lines,
                    {lines, CLineChanges::kFirstLine, CaptureEnd()},
                    {lines, CLineChanges::kSecondLine, CaptureEnd()},
                    CaptureEnd()};
    decoder.Run();
    return TRUE;
}

BOOL CIICAnalyzer::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    if (!BeginAnalysis(info, out, source)) return FALSE;
    if (!ResolveOutputRows()) return FALSE;
    // The base runs DecodeAll for the declared row; the rows it reports are the classification's.
    CBusAnalyzer::Analyze(info, out, source);
    out->Count = 0;
    ReportRows(out);
    m_reportedRows = out->Count;
    return out->Count > 0;
}

void CIICAnalyzer::ReportRows(PlugRowList* out) const
{
    if (GetOutputRowCount() == 0) return;
    const int position = GetOutputRowPosition(0);
    const CString name = GetOutputRowName(0);
    if (!m_byAddress && !m_byDirection) {
        AddRow(out, position, name);
    } else if (!m_byAddress) {
        AddRow(out, position, name + "(Write)");
        AddRow(out, position, name + "(Read)");
    } else {
        for (size_t i = 0; i < m_addresses.size() && i < kMaxResultRows; ++i) {
            const NamedValue& entry = m_addresses[i];
            CString row = name + "(" + entry.Name.Mid(8);
            if (m_byDirection) row += entry.Value == kWriteValue ? " Write" : " Read";
            row += ")";
            // The last row also holds every key after it.
            if (i == kMaxResultRows - 1 && m_addresses.size() > kMaxResultRows) row = name + "(others)";
            AddRow(out, position, row);
        }
    }
    if (GetResultRowCount() == 0) AddRow(out, position, name);
}

CString CIICAnalyzer::ItemHint(int row, LONGLONG a, LONGLONG b) const
{
    if (row < 0 || row >= GetResultRowCount()) return "";
    const StoredRow& items = m_results[static_cast<size_t>(row)];
    for (size_t i = 0; i < items.size(); ++i) {
        const TextItem& item = items[i];
        if (item.Start > a || item.End < b) continue;
        const CString& text = item.Text;
        switch (item.Kind) {
        case kIicTextAck: return m_hints[kIicTextAck] + "现在的响应位是:" + text;
        case kIicTextStart:
        case kIicTextStop: return m_hints[item.Kind];
        default: break;
        }
        const CString& hint = m_hints[kIicTextAddressHint];
        if (text.Find("ADDRESS") >= 0 && i + 1 < items.size())
            return hint + "从机地址是:" + text + "\r\n数据方向是:" + items[i + 1].Text;
        if ((text.Find("WRITE") >= 0 || text.Find("READ") >= 0) && i > 0)
            return hint + "从机地址是:" + items[i - 1].Text + "\r\n数据方向是:" + text;
        return m_hints[kIicTextValue] + "数据是:" + text;
    }
    return "";
}

void CIICAnalyzer::GetChineseName(char* text) { Answer(text, "IIC总线分析"); }
void CIICAnalyzer::GetEnglishName(char* text) { Answer(text, "IIC Bus Analysis"); }
void CIICAnalyzer::GetChineseDescription(char* text)
{
    Answer(text, "基于IIC串行传输协议。对逻辑分析仪采集回来的数据根据IIC串行协议对数据进行分析解码。");
}
void CIICAnalyzer::GetEnglishDescription(char* text)
{
    Answer(text,
           "The I2C Bus analysis plug-in can decode the acquired data based on I2C Bus specifications;"
           "finding out the start bit,access operations,slave address,"
           "data field (including response),stop bit and other useful information precisely.");
}

namespace {

void SerializeMask(CArchive& ar, ChannelMask& mask)
{
    for (DWORD& word : mask.Words) {
        if (ar.IsStoring())
            ar << word;
        else
            ar >> word;
    }
}

}  // namespace

void CIICAnalyzer::SerializeSettings(CArchive& ar, int markCount, int rowCount)
{
    if (ar.IsStoring()) {
        ChannelMask scl = m_sclMask;
        SerializeMask(ar, scl);
        ar << m_format << m_sclName << m_byAddress << m_byDirection;
        for (int i = 0; i < markCount && i < static_cast<int>(KindColours().size()); ++i)
            ar << KindColours()[static_cast<size_t>(i)].Colour << static_cast<BYTE>(KindColours()[i].Kind);
        for (int i = 0; i < rowCount && i < GetOutputRowCount(); ++i) {
            OutputRowInfo row = OutputRows()[static_cast<size_t>(i)];
            ar << row.Colour;
            SerializeMask(ar, row.Mask);
            ar << row.Position << row.Name << row.BusName;
        }
        return;
    }
    // Read whole before anything changes; counts from a document are bounded.
    if (markCount < 0 || markCount > kIicMaxMarks || rowCount < 0 || rowCount > kPlugMaxRows)
        throw CArchiveException(CArchiveException::badIndex);
    ChannelMask scl;
    SerializeMask(ar, scl);
    int format = 0, byAddress = 0, byDirection = 0;
    CString sclName;
    ar >> format >> sclName >> byAddress >> byDirection;
    std::vector<KindColour> marks(static_cast<size_t>(markCount));
    for (KindColour& mark : marks) {
        BYTE kind = 0;
        ar >> mark.Colour >> kind;
        mark.Kind = kind;
    }
    std::vector<OutputRowInfo> rows(static_cast<size_t>(rowCount));
    for (OutputRowInfo& row : rows) {
        ar >> row.Colour;
        SerializeMask(ar, row.Mask);
        ar >> row.Position >> row.Name >> row.BusName;
    }
    ClearAll();
    SetSelectedBus(scl, format, sclName, byAddress, byDirection);
    for (const KindColour& mark : marks)
        AddKindColour(mark.Kind, mark.Colour);
    for (const OutputRowInfo& row : rows)
        AddOutputRow(row);
}
