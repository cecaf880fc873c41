/*
 * Binds declared output rows to the capture's buses by name and runs the decoder once for each
 * row. Analyze stores the source and its end, drops old results, resolves the row masks, then
 * decodes and adds row after row. The sampling helpers read the source and end that BeginAnalysis
 * stored, so they give real samples only after it has accepted a capture.
 */
#include "framework-old/BusAnalyzer.h"

#include "framework/ItemDrawing.h"
#include "framework/PlugRows.h"
#include "platform/core/Trace.h"

// The lists run in parallel and skip buses that cannot carry a row, so a list index is not a bus
// index. With buses of 8, 1 and 1 channels and single-channel rows, entry 0 has bus index 1.
void CBusAnalyzerBase::RebuildSignalList()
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

CString CBusAnalyzerBase::GetSignalName(int i) const
{
    return i >= 0 && i < GetSignalCount() ? m_signalNames[static_cast<size_t>(i)] : CString();
}

ChannelMask CBusAnalyzerBase::GetSignalMask(int i) const
{
    return i >= 0 && i < GetSignalCount() ? m_signalMasks[static_cast<size_t>(i)] : ChannelMask();
}

int CBusAnalyzerBase::GetSignalBusIndex(int i) const
{
    return i >= 0 && i < GetSignalCount() ? m_signalBusIndices[static_cast<size_t>(i)] : -1;
}

void CBusAnalyzerBase::ClearAll()
{
    m_outputRows.clear();
    m_kindColours.clear();
    ClearResults();
}

int CBusAnalyzerBase::AddKindColour(int kind, int colour)
{
    m_kindColours.push_back({kind, colour});
    return colour;
}

BOOL CBusAnalyzerBase::BeginDraw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last,
                                 ItemBand* band)
{
    if (row < 0 || row >= GetResultRowCount()) return FALSE;
    if (m_outputRows.empty()) {
        VYN_TRACE("plug", "draw of row %d skipped: no output row declares the default colour", row);
        return FALSE;
    }
    *band = ItemBand{DeviceSurface(dc), width, height, top, first, last};
    return TRUE;
}

BOOL CBusAnalyzerBase::BeginAnalysis(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    // The members are replaced before any check, so a refused call also drops the previous source;
    // with a null one the end is 0 and the sampling helpers refuse every position.
    m_source = source;
    m_captureEnd = source ? source->GetEnd() : 0;
    m_info = info;
    if (out == nullptr) return FALSE;
    out->Count = 0;
    if (m_source == nullptr || m_captureEnd <= 0) {
        VYN_TRACE("plug", "analysis refused: no capture to decode");
        return FALSE;
    }
    return TRUE;
}

BOOL CBusAnalyzerBase::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    if (!BeginAnalysis(info, out, source)) return FALSE;
    // Clearing before the rows are resolved means a failed binding leaves no results of an earlier
    // capture.
    ClearResults();
    if (!ResolveOutputRows()) {
        VYN_TRACE("plug", "analysis refused: an output row's bus is not a bus of the capture that can carry it");
        return FALSE;
    }
    for (int r = 0; r < GetOutputRowCount(); ++r) {
        ClearCurrentRow();
        m_rowMask = GetOutputRowMask(r);
        // A bus without channels ends the loop: rows already added stay, later ones are not
        // decoded.
        if (m_rowMask.none()) break;
        DecodeAll(info);
        AddRow(out, GetOutputRowPosition(r), GetOutputRowName(r));
    }
    return out->Count > 0;
}

BOOL CBusAnalyzerBase::CollectRowBuses()
{
    if (m_info == nullptr || m_info->Buses == nullptr) return FALSE;
    m_resolvedNames.clear();
    m_resolvedMasks.clear();
    for (const PlugBusEntry& bus : *m_info->Buses) {
        if (!CanCarryRow(bus)) continue;
        m_resolvedNames.push_back(bus.Name);
        m_resolvedMasks.push_back(bus.Mask);
    }
    return !m_resolvedNames.empty();
}

BOOL CBusAnalyzerBase::BindRow(OutputRowInfo& row) const
{
    // The first bus of that name wins; without a match the row keeps its earlier mask.
    for (size_t i = 0; i < m_resolvedNames.size(); ++i) {
        if (m_resolvedNames[i] != row.BusName) continue;
        row.Mask = m_resolvedMasks[i];
        return TRUE;
    }
    VYN_TRACE("plug", "output row \"%s\" wants bus \"%s\", which the capture lacks", row.Name.GetString(),
              row.BusName.GetString());
    return FALSE;
}

BOOL CBusAnalyzerBase::ResolveOutputRows()
{
    if (!CollectRowBuses()) return FALSE;
    for (OutputRowInfo& row : m_outputRows)
        if (!BindRow(row)) return FALSE;  // the rows before it keep their new masks
    return TRUE;
}

// Gives 1 only when all channels of the mask are high, 0 for any other mix and -1 outside the
// capture: mask 0b11 with sample 0b01 gives 0.
int CBusAnalyzerBase::MatchStatesAt(const ChannelMask& mask, LONGLONG pos)
{
    if (m_source == nullptr || pos < 0 || pos >= m_captureEnd) return -1;
    return (m_source->GetSample(pos) & mask) == mask ? 1 : 0;
}

BOOL CBusAnalyzerBase::SeekLevel(const ChannelMask& mask, LONGLONG* pos, bool high)
{
    if (m_source == nullptr || *pos < 0 || *pos >= m_captureEnd) return FALSE;
    const ChannelMask wanted = high ? mask : ChannelMask();
    if ((m_source->GetSample(*pos) & mask) == wanted) return TRUE;
    LONGLONG next = *pos;
    // Only the next change is examined. On one channel it must bring the other level; on a wider
    // mask it may bring a mix, which counts as not found and moves the position to the capture's
    // end.
    const ChannelMask sample = m_source->NextChange(&next, mask);
    if (next != *pos && (sample & mask) == wanted) {
        *pos = next;
        return TRUE;
    }
    *pos = m_captureEnd;
    return FALSE;
}

bool CBusAnalyzerBase::CanCarryRow(const PlugBusEntry& bus) const
{
    return m_signalWidth == SignalWidth::kAnyWidth || bus.Mask.count() == 1;
}

ChannelMask CBusAnalyzerBase::GetMaskedStates(const ChannelMask& mask, LONGLONG pos)
{
    // Outside the capture every channel of the mask reads high, so GetBusValueAt gives 0xFF there
    // for an 8-channel bus.
    if (m_source == nullptr || pos < 0 || pos >= m_captureEnd) return mask;
    return m_source->GetSample(pos) & mask;
}

DWORD CBusAnalyzerBase::GetBusValueAt(const ChannelMask& mask, LONGLONG pos)
{
    const ChannelMask states = GetMaskedStates(mask, pos);
    DWORD value = 0;
    int bit = 0;
    // Packs the mask's channels without gaps, lowest channel in bit 0, and ignores those past the
    // 32nd. For channels 2, 5 and 6 with 2 and 6 high, the value is 0b101, or 5.
    for (size_t c = 0; c < ChannelMask::size() && bit < 32; ++c) {
        if (!mask.test(c)) continue;
        if (states.test(c)) value |= DWORD{1} << bit;
        ++bit;
    }
    return value;
}

BOOL CAdBusAnalyzer::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    BeginAnalysis(info, out, source);
    return FALSE;  // the A/D plug-in decodes in its own Analyze
}

BOOL CAdBusAnalyzer::ResolveOutputRows()
{
    if (!CollectRowBuses()) return FALSE;
    bool anyBound = false;
    // One bound row is enough here, unlike in the base class. BindRow stands left of the || so
    // that it still runs for the rows after the first match.
    for (OutputRowInfo& row : OutputRows())
        anyBound = BindRow(row) || anyBound;
    return anyBound;
}
