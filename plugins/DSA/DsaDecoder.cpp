#include "DsaDecoder.h"

namespace {
constexpr int kBitsPerField = 8;
}  // namespace

void CDsaDecoder::ApplySettings(const CDSASettings& s)
{
    data.busIndex = s.dataBus;
    stb.busIndex = s.stbBus;
    ack.busIndex = s.ackBus;
}

BOOL CDsaDecoder::LoadBuses(const DecodeContext& context)
{
    return CheckBusWidth(data, 1, context) && CheckBusWidth(stb, 1, context) && CheckBusWidth(ack, 1, context);
}

LowPulse CDsaDecoder::FindLowPulse(const CBusReader& line, LONGLONG from) const
{
    LowPulse pulse{m_end, m_end, false};
    if (from >= m_end) return pulse;
    LONGLONG at = from;
    if (!line.Next(&at)) return pulse;
    // A low stretch already in progress at `from` is not this pulse: take the next fall.
    if (line.IsHighAt(at) && !line.Next(&at)) return pulse;
    pulse.start = at;
    pulse.end = at;
    if (!line.SeekHigh(&pulse.end) || pulse.end > m_end) pulse.end = m_end;
    pulse.found = true;
    return pulse;
}

bool CDsaDecoder::NextEvent(LONGLONG* position, DSAEvent* event) const
{
    event->kind = kDsaNoEvent;
    if (*position >= m_end) return false;
    const LowPulse s = FindLowPulse(stb, *position);
    const LowPulse k = FindLowPulse(ack, *position);
    // DATA need not fall again: only a start condition needs a DATA pulse, and the last
    // acknowledge of a capture (a NACK with DATA high) is still a handshake.
    const LowPulse d = FindLowPulse(data, *position);
    if (!s.found || !k.found) {
        *position = m_end;
        return false;
    }
    if (k.end <= s.start && d.found && d.start <= k.start && k.start < d.end) {
        // ACK pulses while DATA is low, before the next strobe: a start condition.
        *event = {kDsaStartCondition, d.start, k.end};
        *position = k.end;
    } else if (k.start <= s.start && s.start < k.end && k.end < s.end) {
        // ACK is already low when STB falls and rises first: the receiver's acknowledge, DATA low
        // at the strobe for ACK, high for NACK.
        *event = {data.IsLowAt(s.start) ? kDsaAcknowledge : kDsaNegativeAcknowledge, k.start, s.end};
        *position = s.end;
    } else if (s.start < k.start && k.start < s.end && s.end < k.end) {
        // STB falls, ACK answers, STB rises, ACK rises: a bit, DATA taken as STB rises.
        *event = {data.IsHighAt(s.end) ? kDsaBit1 : kDsaBit0, s.start, k.end};
        *position = s.end;
    } else {
        *event = {kDsaNoEvent, k.start, k.end};
        *position = k.end;
    }
    return true;
}

bool CDsaDecoder::ReadByte(LONGLONG* position, Field* field) const
{
    field->value = 0;
    for (int bit = 0; bit < kBitsPerField; ++bit) {
        DSAEvent event;
        if (!NextEvent(position, &event)) return false;
        if (event.kind != kDsaBit0 && event.kind != kDsaBit1) {
            *position = event.start - 1;  // looked at again as the possible start of a frame
            return false;
        }
        if (bit == 0) field->start = event.start;
        field->end = event.end;
        field->value = (field->value << 1) | event.kind;  // the first bit is the most significant
    }
    return true;
}

bool CDsaDecoder::ReadAck(LONGLONG* position, DSAEvent* ackEvent) const
{
    if (!NextEvent(position, ackEvent)) return false;
    if (ackEvent->kind == kDsaAcknowledge || ackEvent->kind == kDsaNegativeAcknowledge) return true;
    *position = ackEvent->start - 1;
    return false;
}

void CDsaDecoder::EmitFrame(const DSAEvent& start, const Field& command, const Field& dataByte,
                            const DSAEvent& ackEvent)
{
    items.Append(kDsaStart, 0, start.start, start.end);
    items.Append(kDsaCommand, command.value, command.start, command.end);
    items.Append(kDsaData, dataByte.value, dataByte.start, dataByte.end);
    items.Append(kDsaAck, ackEvent.kind - kDsaAcknowledge, ackEvent.start, ackEvent.end);
}

BOOL CDsaDecoder::Decode(const DecodeContext& context)
{
    items.Clear();
    m_end = context.end;
    LONGLONG position = 0;
    while (position < m_end) {
        DSAEvent start;
        bool more = true;
        do
            more = NextEvent(&position, &start);
        while (more && start.kind != kDsaStartCondition);
        if (!more) break;
        // A frame that breaks off gives no items; decoding goes on just before the event that broke it.
        Field command, dataByte;
        DSAEvent ackEvent;
        if (ReadByte(&position, &command) && ReadByte(&position, &dataByte) && ReadAck(&position, &ackEvent))
            EmitFrame(start, command, dataByte, ackEvent);
    }
    return TRUE;
}
