#include "DigRfDecoder.h"

#include "SerialWords.h"

namespace {
constexpr int kMaxDataBits = 24;
constexpr int kTxBits = 4;
constexpr int kTxStreamEdges = 96;  // "Tx Stream" samples every 24th of 96 sampling edges
constexpr int kTxStreamSpacing = 24;
constexpr int kRxPairQBits = 8;  // an "Rx X1" / "Rx X2" packet ends with its eighth Q bit

bool IsTxKind(int kind) { return kind == kDigRfTxStream || kind == kDigRfTxBlock; }
}  // namespace

void CDigRfDecoder::ApplySettings(const CDigRfSettings& settings)
{
    clock.busIndex = settings.clockBus;
    enable.busIndex = settings.enableBus;
    data.busIndex = settings.dataBus;
}

BOOL CDigRfDecoder::LoadBuses(const DecodeContext& context)
{
    return CheckBusWidth(clock, 1, context) && CheckBusWidth(enable, 1, context) && CheckBusWidth(data, 1, context);
}

BOOL CDigRfDecoder::Decode(const CDigRfSettings& settings, const DecodeContext& context)
{
    mainItems.Clear();
    qItems.Clear();
    m_settings = &settings;
    m_captureEnd = context.end;
    // The clock period: twice the distance between the capture's first two clock changes.
    LONGLONG first = 0, second = 0;
    m_period = clock.Next(&first) && (second = first, clock.Next(&second)) ? 2 * (second - first) : 0;
    // Every step moves the walk on: a step that would leave it where it began, or behind (a frame
    // cut short by a glitch on the enable line), goes on from the framing line's next change, so a
    // glitch costs the frame around it and never the rest of the capture.
    const CBusReader& framing = settings.decodeType == kDigRfRxTx && settings.packetKind == kDigRfRxX2 ? clock : enable;
    LONGLONG position = 0;
    while (position < m_captureEnd) {
        const LONGLONG stepStart = position;
        RunStep(&position);
        if (position > stepStart) continue;
        position = stepStart;
        if (!framing.Next(&position)) position = m_captureEnd;
    }
    m_settings = nullptr;
    return TRUE;
}

void CDigRfDecoder::RunStep(LONGLONG* position)
{
    const bool ctrl = m_settings->decodeType == kDigRfCtrl;
    if (!(ctrl ? CtrlFrame(position) : RxTxFrame(position))) {
        *position = m_frameEnd;
        return;
    }
    if (ctrl) {
        if (CtrlRead(position)) CtrlEmit();
        return;
    }
    const int kind = m_settings->packetKind;
    const bool read = IsTxKind(kind)       ? TxRead(position)
                      : kind == kDigRfRx16 ? Rx16Read(position)
                                           : RxPairRead(position);
    if (read) RxTxEmit();
}

bool CDigRfDecoder::SeekClockLow(LONGLONG* position)
{
    if (clock.SeekLow(position)) return true;
    *position = m_captureEnd;
    return false;
}

// --- Ctrl: the enable line is high over a frame's read/write bit and address ---

bool CDigRfDecoder::CtrlFrame(LONGLONG* position)
{
    if (!enable.SeekHigh(position)) {
        m_frameEnd = *position = m_captureEnd;
        return false;
    }
    // The frame reaches over the enable line's low time (the wait and data of a read) up to two
    // clock periods before the next frame's enable rising edge.
    m_frameEnd = *position;
    if (!enable.SeekLow(&m_frameEnd)) m_frameEnd = m_captureEnd;
    if (!enable.SeekHigh(&m_frameEnd)) m_frameEnd = m_captureEnd;
    m_frameEnd -= 2 * m_period;
    return true;
}

bool CDigRfDecoder::CtrlRead(LONGLONG* position)
{
    m_readWrite = m_address = m_wait = m_data = Field{};
    if (!ReadReadWriteBit(position) || !ReadAddress(position)) return false;
    if (m_readWrite.value == 1 && !ReadWait(position)) return false;
    if (!ReadCtrlData(position)) return false;
    *position += 2 * m_period;
    return true;
}

bool CDigRfDecoder::ReadReadWriteBit(LONGLONG* position)
{
    if (!SeekClockLow(position)) return false;
    m_readWrite.start = *position;
    ChannelMask levels;
    if (!NextEdge(position, &levels)) {  // rising edge: the bit
        *position = m_captureEnd;
        return false;
    }
    m_readWrite.Push(Bit(data, levels));
    if (!clock.Next(position)) {  // falling edge: the bit's end
        *position = m_frameEnd;
        return false;
    }
    m_readWrite.end = *position;
    return true;
}

bool CDigRfDecoder::ReadAddress(LONGLONG* position)
{
    if (!SeekClockLow(position)) return false;
    m_address.start = *position;
    for (int bit = 0; bit < m_settings->addressLength; ++bit) {
        ChannelMask levels;
        if (!NextEdge(position, &levels)) {
            *position = m_captureEnd;
            return false;
        }
        if (!Bit(enable, levels)) {  // the address is sent while enable is high
            *position = m_frameEnd;
            return false;
        }
        m_address.Push(Bit(data, levels));
        if (!clock.Next(position) || *position > m_frameEnd) {
            *position = m_frameEnd;
            return false;
        }
    }
    m_address.end = *position;
    return true;
}

bool CDigRfDecoder::ReadWait(LONGLONG* position)
{
    if (!SeekClockLow(position)) return false;
    m_wait.start = *position;
    // A read waits two clock periods with enable low before the card drives the data.
    for (int period = 0; period < 2; ++period) {
        *position += m_period;
        if (*position > m_frameEnd || !enable.IsLowAt(*position)) {
            *position = m_frameEnd;
            return false;
        }
    }
    m_wait.end = *position;
    return true;
}

bool CDigRfDecoder::ReadCtrlData(LONGLONG* position)
{
    if (!SeekClockLow(position)) return false;
    m_data.start = *position;
    const bool read = m_readWrite.value == 1;
    for (int bit = 0; bit < kMaxDataBits; ++bit) {
        ChannelMask levels;
        if (!NextEdge(position, &levels)) {  // the word ends with the capture
            m_data.end = *position = m_captureEnd;
            return true;
        }
        if (*position > m_frameEnd) {  // ... or with the frame
            m_data.end = *position = m_frameEnd;
            return true;
        }
        // A write's data travel while enable is high, a read's while it is low.
        if (Bit(enable, levels) == read) return false;
        m_data.Push(Bit(data, levels));
        const LONGLONG sample = *position;
        if (!clock.Next(position)) *position = m_frameEnd;
        if (*position > m_frameEnd) {
            m_data.end = *position = sample;
            return true;
        }
    }
    m_data.end = *position;
    return true;
}

void CDigRfDecoder::CtrlEmit()
{
    EmitWord(mainItems, kDigRfReadWriteItem, m_readWrite.value, m_readWrite.start, m_readWrite.end);
    EmitWord(mainItems, kDigRfAddressItem, m_address.value, m_address.start, m_address.end);
    if (m_readWrite.value == 1) EmitWord(mainItems, kDigRfWaitItem, 0, m_wait.start, m_wait.end);
    EmitWord(mainItems, kDigRfDataItem, m_data.value, m_data.start, m_data.end);
}

// --- RxTx: packets inside the enable line's high time ("Rx X2": no framing) ---

bool CDigRfDecoder::RxTxFrame(LONGLONG* position)
{
    if (m_settings->packetKind == kDigRfRxX2) {
        m_frameEnd = m_captureEnd;
        return true;
    }
    if (!enable.SeekHigh(position)) {
        m_frameEnd = *position = m_captureEnd;
        return false;
    }
    m_frameEnd = *position;
    if (!enable.SeekLow(&m_frameEnd)) m_frameEnd = m_captureEnd;
    return true;
}

bool CDigRfDecoder::RxTxStart(LONGLONG* position)
{
    m_data = m_q = Field{};
    // The clock at the level before the sampling edge: the next change is a sampling edge.
    const bool settled = m_settings->triggerEdge == kDigRfFalling ? clock.SeekHigh(position) : clock.SeekLow(position);
    if (!settled) *position = m_captureEnd;
    return settled;
}

bool CDigRfDecoder::TxRead(LONGLONG* position)
{
    if (!RxTxStart(position)) return false;
    const bool stream = m_settings->packetKind == kDigRfTxStream;
    const int edges = stream ? kTxStreamEdges : kTxBits;
    for (int edge = 0; edge < edges; ++edge) {
        ChannelMask levels;
        if (!NextEdge(position, &levels)) {
            *position = m_captureEnd;
            return false;
        }
        if (edge == 0) m_data.start = *position;
        if (*position > m_frameEnd) {
            *position = m_frameEnd;
            return false;
        }
        if (!stream || edge % kTxStreamSpacing == 0) m_data.Push(Bit(data, levels));
        const LONGLONG sample = *position;
        if (!clock.Next(position)) *position = m_frameEnd;
        if (edge == edges - 1) {
            m_data.end = *position <= m_frameEnd ? *position : sample;
            *position = m_data.end;
        } else if (*position > m_frameEnd) {
            *position = m_frameEnd;
            return false;
        }
    }
    return true;
}

bool CDigRfDecoder::RxPairRead(LONGLONG* position)
{
    if (!RxTxStart(position)) return false;
    const bool x2 = m_settings->packetKind == kDigRfRxX2;
    bool read = false;
    for (int edge = 0;; ++edge) {
        ChannelMask levels;
        if (!NextEdge(position, &levels)) break;
        if (edge == 0) m_data.start = m_q.start = *position;
        if (*position > m_frameEnd) break;
        read = true;
        if (x2) {  // I on the data line, Q on the enable line, at every sampling edge
            m_data.Push(Bit(data, levels));
            m_q.Push(Bit(enable, levels));
        } else {  // I and Q bits take turns on the data line
            (edge % 2 == 0 ? m_data : m_q).Push(Bit(data, levels));
        }
        if (m_q.bits == kRxPairQBits) {
            m_frameEnd = *position;
            break;
        }
        if (!clock.Next(position) || *position >= m_frameEnd) break;
    }
    *position = m_frameEnd;
    m_data.end = m_q.end = m_frameEnd;
    return read;
}

bool CDigRfDecoder::Rx16Read(LONGLONG* position)
{
    if (!RxTxStart(position)) return false;
    const int width = kDigRfIqWidth;
    for (int edge = 0; edge < 2 * width; ++edge) {
        ChannelMask levels;
        if (!NextEdge(position, &levels)) {
            *position = m_captureEnd;
            return false;
        }
        if (edge == 0) m_data.start = *position;
        if (*position > m_frameEnd) {
            *position = m_frameEnd;
            return false;
        }
        (edge < width ? m_data : m_q).Push(Bit(data, levels));
        const LONGLONG sample = *position;
        if (!clock.Next(position)) *position = m_frameEnd;
        if (edge == width - 1) m_data.end = m_q.start = *position;
        if (edge == 2 * width - 1) {
            m_q.end = *position <= m_frameEnd ? *position : sample;
            *position = m_q.end;
        } else if (*position > m_frameEnd) {
            *position = m_frameEnd;
            return false;
        }
    }
    return true;
}

void CDigRfDecoder::RxTxEmit()
{
    if (IsTxKind(m_settings->packetKind)) {
        EmitWord(mainItems, kDigRfTxItem, m_data.value, m_data.start, m_data.end);
        return;
    }
    EmitWord(mainItems, kDigRfIItem, m_data.value, m_data.start, m_data.end);
    EmitWord(qItems, kDigRfQItem, m_q.value, m_q.start, m_q.end);
}
