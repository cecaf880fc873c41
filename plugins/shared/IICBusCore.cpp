#include "IICBusCore.h"

#include <algorithm>

namespace {

bool IsBit(const IICSymbol& symbol) { return symbol.kind == kIicBit0 || symbol.kind == kIicBit1; }

}  // namespace

bool PublishFrameAsRead(const ResultTimeline& frame, std::vector<ResultItem>& published)
{
    published.clear();
    for (const ResultItem& item : frame)
        if (item.type != kIdleItemType) published.push_back(item);
    return true;
}

BOOL CIICBusCore::LoadBuses(const DecodeContext& context)
{
    return CheckBusWidth(scl, 1, context) && CheckBusWidth(sda, 1, context);
}

int CIICBusCore::LevelsAtEnd() const
{
    // What the capture answers there (a source may read nothing past its last sample).
    const ChannelMask sample = m_source->GetSample(m_end);
    return (scl.ComposeValue(sample) != 0 ? kSclBit : 0) | (sda.ComposeValue(sample) != 0 ? kSdaBit : 0);
}

bool CIICBusCore::ReadSymbol(LONGLONG& position, IICSymbol& symbol)
{
    symbol.kind = kIicGlitch;
    if (position >= m_end) return false;
    // k: the first change after position (known where the last symbol ended). The walk only
    // moves on: the changes before it go.
    size_t k = position == m_walkAt ? m_walkNext : m_lines.FirstAfter(position);
    m_walkAt = -1;  // known again once the symbol is read
    if (k >= kKeptChanges) {
        m_lines.DropBefore(k);
        k = 0;
    }
    int levels = m_lines.LevelsBefore(k);
    // Symbols are read while SCL is high: one step to its next change when it is low.
    if ((levels & kSclBit) == 0) {
        if (!m_lines.NextChangeOf(kSclBit, &k) || m_lines.Position(k) >= m_end) {
            position = m_end;
            return false;
        }
        position = m_lines.Position(k);
        levels = m_lines.LevelsAfter(k++);
    }
    const bool clock0 = (levels & kSclBit) != 0;
    const bool data0 = (levels & kSdaBit) != 0;
    symbol.start = std::max<LONGLONG>(position - 1, 0);
    // While SCL is high any change of the two lines is an event: SCL can only fall.
    position = symbol.end = EventAt(k++, &levels);
    m_walkAt = position;
    m_walkNext = k;
    if (!clock0) return true;  // only a bus of several channels: a glitch
    const bool clock = (levels & kSclBit) != 0;
    const bool data = (levels & kSdaBit) != 0;
    if (data0) {
        // SDA high: a 1 unless SDA fell while SCL stayed high, which begins a START.
        if (data || !clock) {
            symbol.kind = kIicBit1;
            return true;
        }
        symbol.start = position;
        position = symbol.end = EventAt(k, &levels);
        m_walkAt = position;
        m_walkNext = k + 1;
        // SCL must fall next; SDA rising again first is a glitch. SDA may change in the sample
        // where SCL falls: as the devices sample it, that level is the first address bit's.
        const bool startEnds = (levels & kSclBit) == 0;
        symbol.kind = startEnds ? kIicStartSymbol : kIicGlitch;
        return true;
    }
    // SDA low: a 0, or a STOP when SDA rose while SCL stayed high.
    symbol.kind = data && clock ? kIicStopSymbol : kIicBit0;
    return true;
}

bool CIICBusCore::ReadFieldSymbol(LONGLONG& position, IICSymbol& symbol)
{
    if (!ReadSymbol(position, symbol)) return false;
    if (symbol.kind == kIicStartSymbol) {
        // A repeated START: the frame stays open and goes on with an address.
        m_frame.Append(kIicStart, 0, symbol.start, symbol.end);
        return false;
    }
    if (symbol.kind == kIicStopSymbol) {
        m_frame.Append(kIicStop, 0, symbol.start, symbol.end);
        m_inFrame = false;
        return false;
    }
    return true;
}

bool CIICBusCore::WaitStart(LONGLONG& position)
{
    IICSymbol symbol;
    while (ReadSymbol(position, symbol)) {
        // However soon SCL falls after SDA (a slowly sampled fast bus: the next sample).
        if (symbol.kind == kIicStartSymbol) {
            m_inFrame = true;
            m_frame.Append(kIicStart, 0, symbol.start, symbol.end);
            return true;
        }
    }
    return false;
}

bool CIICBusCore::ReadAddress(LONGLONG& position)
{
    DWORD value = 0;
    IICSymbol symbol;
    LONGLONG first = 0, seventhEnd = 0;
    for (int i = 0; i < 7; ++i) {
        if (!ReadFieldSymbol(position, symbol)) return false;
        if (i == 0) first = symbol.start;
        seventhEnd = symbol.end;
        // A glitch takes its bit position without a bit.
        if (IsBit(symbol)) value = (value << 1) | static_cast<DWORD>(symbol.kind);
    }
    if (!ReadFieldSymbol(position, symbol)) return false;
    if (IsBit(symbol)) m_rw = symbol.kind;  // a glitch keeps the last direction
    if (m_options.addressMode == kIicEightBitZero) value <<= 1;
    if (m_options.addressMode == kIicEightBitWithRw) value = (value << 1) | static_cast<DWORD>(m_rw);
    m_address = static_cast<int>(value);
    m_frame.Append(kIicAddress, m_address, first, seventhEnd);
    m_frame.Append(kIicReadWrite, m_rw, symbol.start, symbol.end);
    return true;
}

bool CIICBusCore::ReadByte(LONGLONG& position)
{
    DWORD value = 0;
    IICSymbol symbol;
    LONGLONG first = 0;
    for (int i = 0; i < 8; ++i) {
        if (!ReadFieldSymbol(position, symbol)) return false;
        if (i == 0) first = symbol.start;
        if (IsBit(symbol)) value = (value << 1) | static_cast<DWORD>(symbol.kind);
    }
    m_frame.Append(kIicData, static_cast<int>(value), first, symbol.end);
    return true;
}

bool CIICBusCore::ReadAck(LONGLONG& position)
{
    IICSymbol symbol;
    if (!ReadFieldSymbol(position, symbol)) return false;
    // A glitch in the acknowledge position leaves no item; the next byte follows.
    if (IsBit(symbol)) m_frame.Append(kIicAck, symbol.kind, symbol.start, symbol.end);
    return true;
}

BOOL CIICBusCore::Decode(const DecodeContext& context, const IICDecodeOptions& options, const IICFrameCheck& check)
{
    m_main.Clear();
    m_classRows.clear();
    m_frame.Clear();
    m_inFrame = false;
    m_end = context.end;
    m_source = context.source;
    m_lines.StartPair(m_source, scl.Mask(), sda.Mask());
    m_walkAt = -1;
    m_options = options;
    m_check = &check;
    LONGLONG position = 0;
    while (position < m_end) {
        if (!m_inFrame) {
            FinishFrame();
            if (!WaitStart(position)) continue;
        }
        // After a repeated START the frame is still open: straight to its address.
        if (ReadAddress(position))
            while (ReadAck(position) && ReadByte(position)) {}
    }
    FinishFrame();  // a frame cut by the capture end is offered too
    m_check = nullptr;
    return TRUE;
}

bool CIICBusCore::FinishFrame()
{
    // START and STOP with the filler between them are the shortest frame offered.
    bool accepted = m_frame.Size() >= 3 && (*m_check)(m_frame, m_published);
    if (accepted) {
        Publish(m_main);
        int row = 0;
        if ((m_options.classifyByAddress || m_options.classifyByDirection) && FindOrAddClassRow(&row))
            Publish(m_classRows[static_cast<size_t>(row)].timeline);
    }
    m_frame.Clear();
    return accepted;
}

void CIICBusCore::Publish(ResultTimeline& target) const
{
    for (const ResultItem& item : m_published)
        if (item.type != kIdleItemType) target.Append(item.type, item.value, item.start, item.end);
}

bool CIICBusCore::FindOrAddClassRow(int* index)
{
    const bool byAddress = m_options.classifyByAddress;
    const bool byDirection = m_options.classifyByDirection;
    for (size_t i = 0; i < m_classRows.size(); ++i) {
        const IICClassRow& row = m_classRows[i];
        if ((!byAddress || row.address == m_address) && (!byDirection || row.rw == m_rw)) {
            *index = static_cast<int>(i);
            return true;
        }
    }
    if (m_classRows.size() >= kIicMaxClassRows) {
        *index = kIicMaxClassRows - 1;
        return false;  // the frame stays in the main row only
    }
    *index = static_cast<int>(m_classRows.size());
    m_classRows.push_back({m_address, m_rw, {}});
    return true;
}
