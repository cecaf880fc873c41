#include "OpenThermDecoder.h"

#include <algorithm>

#include "SerialWords.h"
#include "platform/core/Trace.h"

namespace {
constexpr int kMsgTypeBits = 3, kSpareBits = 4, kDataIdBits = 8;
}  // namespace

CString MsgTypeName(LONGLONG value)
{
    static const char* const kNames[] = {"READ-DATA", "WRITE-DATA", "INVALID-DATA", "RESERVED",
                                         "READ-ACK",  "WRITE-ACK",  "DATA-INVALID", "UNKNOWN-DATA-ID"};
    return value >= 0 && value < 8 ? kNames[value] : "";
}

void COpenThermDecoder::ApplySettings(const COpenThermSettings& s)
{
    if (s.rxdUsed) lines[0].reader.busIndex = s.rxdBus;
    if (s.txdUsed) lines[1].reader.busIndex = s.txdBus;
}

BOOL COpenThermDecoder::LoadBuses(const COpenThermSettings& s, const DecodeContext& context)
{
    return LoadTwoLines(lines[0].reader, s.rxdUsed != 0, lines[1].reader, s.txdUsed != 0, context);
}

BOOL COpenThermDecoder::Decode(const COpenThermSettings& s, const DecodeContext& context)
{
    for (OpenThermLine& line : lines)
        line.items.Clear();
    const CString problem = OpenThermSettingsProblem(s, context.sampleRate, kPlugLanguageEnglish);
    if (!problem.IsEmpty()) {
        VYN_TRACE("OPEN_THERM", "analysis refused: %s", problem.GetString());
        return FALSE;
    }
    m_captureEnd = context.end;
    m_bitTime = context.sampleRate / s.baudRate;
    m_dataBits = s.dataBits;
    m_parity = s.parity;
    m_detail = s.showInDetail != 0;
    m_data.lsbFirst = s.bitOrder == 0;
    m_msgType.lsbFirst = m_dataId.lsbFirst = false;  // first received most significant
    if (s.rxdUsed) DecodeLine(lines[0]);
    if (s.txdUsed) DecodeLine(lines[1]);
    return TRUE;
}

void COpenThermDecoder::DecodeLine(OpenThermLine& line)
{
    m_reader = &line.reader;
    LONGLONG position = 0;
    m_restart = 0;
    while (position < m_captureEnd) {
        const LONGLONG attempt = position;
        if (ReadFrame(&position))
            EmitFrame(line.items);  // the search goes on after the stop bit
        else if (position < m_captureEnd)
            position = m_restart;
        // Whatever the bit time, the search never stands still.
        position = std::max(position, attempt + 1);
    }
}

BOOL COpenThermDecoder::ReadBit(LONGLONG* position, bool* bit)
{
    const LONGLONG s = *position;
    m_cellStart = s;
    if (s >= m_captureEnd - 1) {
        *position = m_restart = m_captureEnd;
        return FALSE;
    }
    const int level = m_reader->ValueAt(s);
    LONGLONG edge = s;
    int value = 0;
    if (!m_reader->NextValue(&edge, &value)) {
        *position = m_captureEnd;
        return FALSE;
    }
    // The line changes in the middle of every cell: its first edge lies half a bit time after the
    // cell's start (at least 0.5 and below 1.5 bit times, rounded to whole bit times).
    const auto distance = static_cast<LONGLONG>(static_cast<double>(edge - s) / m_bitTime + 0.5);
    if (distance != 1) return FALSE;
    *position = static_cast<LONGLONG>(static_cast<double>(s) + m_bitTime);
    *bit = level != 0;
    return TRUE;
}

BOOL COpenThermDecoder::ReadStartBit(LONGLONG* position)
{
    // A low line waits for its next change; a high one is tried where it stands.
    if (m_reader->ValueAt(*position) == 0) {
        int value = 0;
        if (!m_reader->NextValue(position, &value)) {
            *position = m_captureEnd;
            return FALSE;
        }
    }
    bool bit = false;
    const BOOL read = ReadBit(position, &bit);
    if (!read && *position == m_captureEnd) return FALSE;
    // A rejected start moves the search on by one bit time from its cell.
    m_restart = static_cast<LONGLONG>(static_cast<double>(m_cellStart) + m_bitTime);
    if (!read || !bit) return FALSE;  // the start bit is a 1
    m_start = {m_cellStart, *position, 1};
    return TRUE;
}

BOOL COpenThermDecoder::ReadField(LONGLONG* position, int count, CBitVector& bits, Field& field, int required)
{
    bits.Clear();
    field.start = *position;
    for (int i = 0; i < count; ++i) {
        bool bit = false;
        if (!ReadBit(position, &bit)) return FALSE;
        if (i == 0) field.start = m_cellStart;
        if (required >= 0 && bit != (required != 0)) return FALSE;
        bits.PushBit(bit);
    }
    field.end = *position;
    field.value = bits.Length() <= 32 ? static_cast<int>(bits.ToUInt()) : 0;
    return TRUE;
}

BOOL COpenThermDecoder::ReadFrame(LONGLONG* position)
{
    if (!ReadStartBit(position)) return FALSE;
    bool parityBit = false;
    if (!ReadBit(position, &parityBit)) return FALSE;
    m_parityBit = {m_cellStart, *position, parityBit ? 1 : 0};
    // Message type, spare bits (all 0), data id, the data value, and the stop bit (a 1).
    return ReadField(position, kMsgTypeBits, m_msgType, m_msgTypeField) &&
           ReadField(position, kSpareBits, m_spare, m_spareField, 0) &&
           ReadField(position, kDataIdBits, m_dataId, m_dataIdField) &&
           ReadField(position, m_dataBits, m_data, m_dataField) && ReadField(position, 1, m_one, m_stop, 1);
}

int COpenThermDecoder::ParityValue() const
{
    if (m_parity >= kOpenThermNoCheck) return m_parityBit.value;  // no check: the bit itself
    // The parity bit with the message type, the data id and the data value: start, spare and stop
    // bits do not count.
    const unsigned ones = m_dataId.CountOnes() + m_msgType.CountOnes() + m_data.CountOnes() + m_parityBit.value;
    const bool even = ones % 2 == 0;
    return (m_parity == kOpenThermEvenCheck ? even : !even) ? 1 : 0;
}

void COpenThermDecoder::EmitFrame(ResultTimeline& items) const
{
    if (!m_detail) {
        EmitWord(items, kOtData, m_dataField.value, m_dataField.start, m_dataField.end);
        return;
    }
    EmitWord(items, kOtStart, 1, m_start.start, m_start.end);
    items.Append(kOtParity, ParityValue(), m_parityBit.start, m_parityBit.end);
    items.Append(kOtMsgType, m_msgTypeField.value, m_msgTypeField.start, m_msgTypeField.end);
    items.Append(kOtSpare, 0, m_spareField.start, m_spareField.end);
    items.Append(kOtDataId, m_dataIdField.value, m_dataIdField.start, m_dataIdField.end);
    items.Append(kOtData, m_dataField.value, m_dataField.start, m_dataField.end);
    items.Append(kOtStop, 1, m_stop.start, m_stop.end);
}
