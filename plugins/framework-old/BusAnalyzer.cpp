#include "framework-old/BusAnalyzer.h"

#include "framework/ItemDrawing.h"
#include "framework/PlugRows.h"
#include "platform/core/Trace.h"

void CBusAnalyzer::RebuildSignalList()
{
    m_signalNames.clear();
    m_signalMasks.clear();
    m_signalBusIndices.clear();
    if (m_info == nullptr || m_info->Buses == nullptr) return;
    const PlugBusArray& buses = *m_info->Buses;
    for (size_t i = 0; i < buses.size(); ++i) {
        if (!CanCarryRow(buses[i])) continue;
        m_signalNames.push_back(buses[i].Name);
        m_signalMasks.push_back(buses[i].Mask);
        m_signalBusIndices.push_back(static_cast<int>(i));
    }
}

CString CBusAnalyzer::GetSignalName(int i) const
{
    return i >= 0 && i < GetSignalCount() ? m_signalNames[static_cast<size_t>(i)] : CString();
}

ChannelMask CBusAnalyzer::GetSignalMask(int i) const
{
    return i >= 0 && i < GetSignalCount() ? m_signalMasks[static_cast<size_t>(i)] : ChannelMask();
}

int CBusAnalyzer::GetSignalBusIndex(int i) const
{
    return i >= 0 && i < GetSignalCount() ? m_signalBusIndices[static_cast<size_t>(i)] : -1;
}

void CBusAnalyzer::ClearAll()
{
    m_outputRows.clear();
    m_kindColours.clear();
    m_results.clear();
}

int CBusAnalyzer::AddKindColour(int kind, int colour)
{
    m_kindColours.push_back({kind, colour});
    return colour;
}

void CBusAnalyzer::Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last)
{
    if (row < 0 || row >= GetResultRowCount()) return;
    if (m_outputRows.empty()) {
        VYN_TRACE("plug", "draw of row %d skipped: no output row declares the default colour", row);
        return;
    }
    SetDrawContext(dc, width, height, top, first, last, kFormatHex);
    const ItemBand band{CurrentDrawContext().surface, width, height, top, first, last};
    DrawItemRow(band, m_results[static_cast<size_t>(row)], m_kindColours, GetOutputRowColour(0));
}

BOOL CBusAnalyzer::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    m_source = source;
    m_captureEnd = source ? source->GetEnd() : 0;
    m_info = info;
    if (out == nullptr) return FALSE;
    out->Count = 0;
    if (m_source == nullptr || m_captureEnd <= 0) {
        VYN_TRACE("plug", "analysis refused: no capture to decode");
        return FALSE;
    }
    ClearResults();
    if (!ResolveOutputRows()) {
        VYN_TRACE("plug", "analysis refused: an output row's bus is not a single-channel bus of the capture");
        return FALSE;
    }
    for (int r = 0; r < GetOutputRowCount(); ++r) {
        ClearCurrentRow();
        m_rowMask = GetOutputRowMask(r);
        if (m_rowMask.none()) break;
        DecodeAll(info);
        AddRow(out, GetOutputRowPosition(r), GetOutputRowName(r));
    }
    return out->Count > 0;
}

BOOL CBusAnalyzer::ResolveOutputRows()
{
    if (m_info == nullptr || m_info->Buses == nullptr) return FALSE;
    m_resolvedNames.clear();
    m_resolvedMasks.clear();
    for (const PlugBusEntry& bus : *m_info->Buses) {
        if (!CanCarryRow(bus)) continue;
        m_resolvedNames.push_back(bus.Name);
        m_resolvedMasks.push_back(bus.Mask);
    }
    if (m_resolvedNames.empty()) return FALSE;
    for (OutputRowInfo& row : m_outputRows) {
        size_t i = 0;
        while (i < m_resolvedNames.size() && m_resolvedNames[i] != row.BusName)
            ++i;
        if (i == m_resolvedNames.size()) {
            VYN_TRACE("plug", "output row \"%s\" wants bus \"%s\", which the capture lacks", row.Name.GetString(),
                      row.BusName.GetString());
            return FALSE;
        }
        row.Mask = m_resolvedMasks[i];
    }
    return TRUE;
}

int CBusAnalyzer::MatchStatesAt(const ChannelMask& mask, LONGLONG pos)
{
    if (m_source == nullptr || pos < 0 || pos >= m_captureEnd) return -1;
    return (m_source->GetSample(pos) & mask) == mask ? 1 : 0;
}

BOOL CBusAnalyzer::SeekLevel(const ChannelMask& mask, LONGLONG* pos, bool high)
{
    if (m_source == nullptr || *pos < 0 || *pos >= m_captureEnd) return FALSE;
    const ChannelMask wanted = high ? mask : ChannelMask();
    if ((m_source->GetSample(*pos) & mask) == wanted) return TRUE;
    LONGLONG next = *pos;
    const ChannelMask sample = m_source->NextChange(&next, mask);
    if (next != *pos && (sample & mask) == wanted) {
        *pos = next;
        return TRUE;
    }
    *pos = m_captureEnd;
    return FALSE;
}

bool CBusAnalyzer::CanCarryRow(const PlugBusEntry& bus) const
{
    return m_signalWidth == SignalWidth::kAnyWidth || bus.Mask.count() == 1;
}

ChannelMask CBusAnalyzer::GetMaskedStates(const ChannelMask& mask, LONGLONG pos)
{
    if (m_source == nullptr || pos < 0 || pos >= m_captureEnd) return mask;
    return m_source->GetSample(pos) & mask;
}

DWORD CBusAnalyzer::GetBusValueAt(const ChannelMask& mask, LONGLONG pos)
{
    const ChannelMask states = GetMaskedStates(mask, pos);
    DWORD value = 0;
    int bit = 0;
    for (size_t c = 0; c < ChannelMask::size() && bit < 32; ++c) {
        if (!mask.test(c)) continue;
        if (states.test(c)) value |= DWORD{1} << bit;
        ++bit;
    }
    return value;
}
