/*
 * Decodes I2C traffic from a clock channel and a data channel into text items, and can spread them
 * over rows by address, direction or both. Analyze resolves the buses first and then has the base
 * class run DecodeAll, where the bus core's items pass through an ItemRows into m_results. The
 * same pass fills m_addresses, from which ReportRows makes the row names, so the order of that
 * table and of the result rows has to agree. ItemHint searches the finished rows.
 * SerializeSettings stores the choices that steer all this and replaces them on loading.
 */
#include "IICAnalyzer.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "IICBusCore.h"
#include "IICIds.h"

#include "framework/PlugRows.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"

namespace {

constexpr int kMaxResultRows = kPlugMaxRows;
constexpr int kWriteValue = 1, kReadValue = 2;

// ItemHint picks from this list by item kind, so the order of the texts is tied to the kIicText
// values.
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
// Three ranges share one number space: 0 to 5 for the names, 6 to 133 for the addresses, 134 to
// 389 for the byte values. The address byte 0xA0 is number 6 + 0x50 = 86, the data byte 0x3C is
// 134 + 60 = 194.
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

// One DecodeAll: the shared core's items as text items in the result rows.
struct CIICAnalyzer::ItemRows {
    CIICAnalyzer& a;
    // Stays as it is between addresses: acknowledge, data and STOP follow the last address into
    // its row. The next START lands there too, until Classify moves it.
    size_t current = 0;  // the result row that receives items
    // Each result row's number of each text (kUnknownText until it is first written there): a
    // long capture writes the same few hundred texts millions of times.
    std::vector<std::vector<std::uint32_t>> textNumbers = {};
    // The current row and its numbers, looked up at its first item (rows are added as items come).
    StoredRow* row = nullptr;
    std::uint32_t* numbers = nullptr;
    TextItem pushed = {};  // the item pushed with a text number (its text, never read, made once)

    // Inlined where the items come: each of millions is a few stores, which a call would double.
    [[gnu::always_inline]] void Add(const ResultItem& item, int text, int kind)
    {
        if (row == nullptr) UseCurrentRow();
        std::uint32_t& number = numbers[text];
        // The text is built at its first use in a row and referred to by number from then on.
        if (number == kUnknownText) number = row->TextNumber(TextOf(text));
        pushed.Start = item.start;
        pushed.End = item.end;
        pushed.Kind = static_cast<BYTE>(kind);
        row->PushNumbered(pushed, number);
    }
    void UseCurrentRow()
    {
        // Text numbers belong to a single row, so each result row gets a table of its own, filled
        // with kUnknownText at the row's first use.
        row = &a.m_results[current];
        if (textNumbers.size() <= current) textNumbers.resize(current + 1);
        std::vector<std::uint32_t>& rowNumbers = textNumbers[current];
        if (rowNumbers.empty()) rowNumbers.assign(kTextIds, kUnknownText);
        numbers = rowNumbers.data();
    }

    // With classification on: the START before an address moves to the row of its address
    // (and/or direction).
    void Classify(const CString& address, int direction)
    {
        auto& rows = a.m_results;
        // A copy, since the original is popped and the rows may move in memory when one is added.
        // The last item of the current row has to be the START of this address.
        const TextItem start = rows[current].back();
        auto moveStart = [&](size_t to) {
            rows[current].pop_back();
            current = to;
            rows[current].push_back(start);
        };
        row = nullptr;  // another row, and rows may be added
        const int value = direction == 1 ? kReadValue : kWriteValue;
        if (!a.m_byAddress) {
            // DecodeAll made both rows beforehand: 0 takes the writes and 1 the reads.
            moveStart(direction == 1 ? 1 : 0);
            return;
        }
        auto& table = a.m_addresses;
        // Without classification by direction the address alone is the key, and the direction kept
        // in the entry is the one seen first.
        const auto found = std::find_if(table.begin(), table.end(), [&](const NamedValue& entry) {
            return entry.Name == address && (!a.m_byDirection || entry.Value == value);
        });
        const size_t k = static_cast<size_t>(found - table.begin());
        if (found == table.end()) {
            // Entry k owns result row k. Row 0 exists already from DecodeAll, so a new row is
            // added from the second key on.
            table.push_back({address, value});
            // Keys after the 32nd share the last row the host has room for.
            if (k > 0 && k < kMaxResultRows) rows.emplace_back();
        }
        // When there are more keys than rows, the index is held at the last row, which ReportRows
        // then names "(others)".
        moveStart(std::min<size_t>(k, kMaxResultRows - 1));
    }

    // A byte's text ("%d", "0x%02X" or "'%c'").
    CString ValueText(int value) const
    {
        // The byte 0x41 gives "65", "0x41" or "'A'"; a format that is none of the three gives an
        // empty text.
        if (a.m_format == kIicOldDecimal) return CString(std::to_string(value));
        if (a.m_format == kIicOldHex) return HexByte("0x", value);
        if (a.m_format == kIicOldCharacter) return CString(std::string{'\'', static_cast<char>(value), '\''});
        return CString();
    }
    // The lowest bit is cleared, so 0xA0 and 0xA1 both read "ADDRESS:0xA0" and a device has one
    // key for both directions.
    static CString AddressText(int value) { return HexByte("ADDRESS:0x", value & 0xFE); }
    CString TextOf(int text) const
    {
        static const char* const kNamed[] = {"START", "STOP", "ACK", "NACK", "READ", "WRITE"};
        if (text < kTextAddresses) return kNamed[text];
        // Undoes the shift made in Take: number 86 is 0x50, and shifted back it is the byte 0xA0.
        if (text < kTextValues) return AddressText((text - kTextAddresses) << 1);
        return ValueText(text - kTextValues);
    }

    // The core gives an address with its direction item right after it: the address waits for it
    // (its row and text come with the direction).
    ResultItem address = {};
    bool addressWaits = false;

    // Takes the items in bus order. An address is held back until the next item arrives; the other
    // kinds are written at once.
    void Take(const ResultItem& item)
    {
        // The flag is dropped first, then the address is written before the item that released it.
        // A row therefore reads START, address, direction, and ItemHint depends on these being
        // neighbours.
        if (addressWaits) {
            addressWaits = false;
            // The row has to be chosen before the address is added. If the next item is no
            // direction, the address counts as a write.
            if (a.m_byAddress || a.m_byDirection)
                Classify(AddressText(address.value), item.type == kIicReadWrite ? item.value : 0);
            Add(address, kTextAddresses + (address.value >> 1), kIicTextValue);
        }
        switch (item.type) {
        case kIicStart: Add(item, kTextStart, kIicTextStart); break;
        case kIicAddress:
            address = item;
            addressWaits = true;
            break;
        case kIicReadWrite: Add(item, item.value != 0 ? kTextRead : kTextWrite, kIicTextValue); break;
        case kIicData: Add(item, kTextValues + item.value, kIicTextValue); break;
        case kIicAck: Add(item, item.value == 0 ? kTextAck : kTextNack, kIicTextAck); break;
        case kIicStop: Add(item, kTextStop, kIicTextStop); break;
        default: break;
        }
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
    // The clock bus is found by its name, and the stored mask is replaced by the capture's own. A
    // bus that now lies on another channel is still found; the first match is taken.
    for (int i = 0; i < GetSignalCount(); ++i) {
        if (GetSignalName(i) != m_sclName) continue;
        m_sclMask = GetSignalMask(i);
        return TRUE;
    }
    VYN_TRACE("iic",
              "the SCL bus \"%s\" is not a one-channel bus of the capture: choose the SCL and SDA buses in the "
              "settings dialog (its lists %u and %u)",
              m_sclName.GetString(), i2c_ids::kScl, i2c_ids::kSda);
    return FALSE;
}

BOOL CIICAnalyzer::DecodeAll(const PlugCaptureInfo* info)
{
    // Without capture info the rate from before stays in use.
    if (info != nullptr) m_sampleRate = info->SampleRate;
    if (RowMask().none() || m_sclMask.none()) return FALSE;
    m_addresses.clear();
    // One row exists before any item comes, because ItemRows starts at index 0. Sorting by
    // direction alone needs its second row at once, while address rows are added as keys turn up.
    m_results.emplace_back();
    if (m_byDirection && !m_byAddress) m_results.emplace_back();
    if (Source() == nullptr) return TRUE;  // nothing to read: the row stays empty
    // Both masks must have exactly one bit set: the core reads one clock line and one data line.
    if (m_sclMask.count() != 1 || RowMask().count() != 1) {
        VYN_TRACE("iic", "SCL and SDA must be one channel each");
        return FALSE;
    }
    CIICBusCore core;
    ItemRows rows{*this};
    // The items come in batches, and `rows` lives across them. An address at the end of one batch
    // can so wait for its direction in the next.
    core.DecodeByClockVote(Source(), m_sclMask, RowMask(), CaptureEnd(), [&rows](std::span<const ResultItem> items) {
        for (const ResultItem& item : items)
            rows.Take(item);
    });
    return TRUE;
}

BOOL CIICAnalyzer::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    if (!BeginAnalysis(info, out, source)) return FALSE;
    // Needed before the decoding, which takes the clock mask that is looked up here.
    if (!ResolveOutputRows()) return FALSE;
    // The base runs DecodeAll for the declared row; the rows it reports are the classification's.
    CBusAnalyzer::Analyze(info, out, source);
    // Drops what the base class reported, so the list holds just the rows that ReportRows adds.
    out->Count = 0;
    ReportRows(out);
    m_reportedRows = out->Count;
    return out->Count > 0;
}

// The names have to come in the order of m_results: write before read, or the addresses in the
// order in which they first appeared. They share the position of the one declared row.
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
            // Mid(8) cuts off "ADDRESS:", so a read from "ADDRESS:0xA0" on a row named SDA becomes
            // "SDA(0xA0 Read)".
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

// Gives the hint for the first item that covers the whole span from a to b, or an empty text when
// the row does not exist or no item covers it.
CString CIICAnalyzer::ItemHint(int row, LONGLONG a, LONGLONG b) const
{
    if (row < 0 || row >= GetResultRowCount()) return "";
    const StoredRow& items = m_results[static_cast<size_t>(row)];
    for (size_t i = 0; i < items.size(); ++i) {
        const TextItem& item = items[i];
        // An item from 100 to 180 answers for 120 to 150, but not for 170 to 190.
        if (item.Start > a || item.End < b) continue;
        const CString& text = item.Text;
        switch (item.Kind) {
        case kIicTextAck: return m_hints[kIicTextAck] + "现在的响应位是:" + text;
        case kIicTextStart:
        case kIicTextStop: return m_hints[item.Kind];
        default: break;
        }
        const CString& hint = m_hints[kIicTextAddressHint];
        // Address and direction are told apart from data by their text, as the three share one
        // kind. The address takes its direction from the item after it, and the direction takes
        // its address from the item before. At the edge of a row, where that neighbour is missing,
        // the data hint is used.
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

// One loop for both directions keeps the word order the same in saving and loading. It needs a
// mask it may write to, which is why the storing code hands it copies.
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

// The counts are not written here, so loading has to be given the numbers of marks and rows that
// were really stored. Otherwise the fields after them are read from the wrong place.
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
    // Everything is read into locals first. If the archive throws halfway, the analyzer still has
    // its old settings.
    ChannelMask scl;
    SerializeMask(ar, scl);
    int format = 0, byAddress = 0, byDirection = 0;
    CString sclName;
    ar >> format >> sclName >> byAddress >> byDirection;
    // The check above comes before this cast, which would turn a negative count into a huge size.
    std::vector<KindColour> marks(static_cast<size_t>(markCount));
    for (KindColour& mark : marks) {
        // The kind is stored as a single byte, so it has to be read into a BYTE and not straight
        // into the field.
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
    // The old colours and rows go first, since the calls below add to the lists.
    ClearAll();
    SetSelectedBus(scl, format, sclName, byAddress, byDirection);
    for (const KindColour& mark : marks)
        AddKindColour(mark.Kind, mark.Colour);
    for (const OutputRowInfo& row : rows)
        AddOutputRow(row);
}
