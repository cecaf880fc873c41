/*
 * Draws the display's waveform rows and moves their state in and out of an archive. A row's Draw
 * takes its channel set, lets PlanChannelWave or PlanBusWave work out lines, boxes and labels for
 * the visible samples, and paints that plan. State travels through plain record structs, filled
 * from the row before the archive runs and taken back when loading. A bus row owns its channel
 * rows, which point back at it and ask it for the mask. The bus row's own m_mask decides how many
 * channel rows there are, while drawing uses the mask in the host's bus array.
 */
#include "wavepane/WaveRow.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"
#include "platform/ui/CDC.h"
#include "wavepane/RowDrawing.h"

namespace {

// The text measure of the font selected into dc. Rows measure the same few texts ("0", "1", the
// values of a bus) over and over; each is measured once per drawing.
TextMeasure MeasureOn(CDC* dc)
{
    // Copies of the returned callable share this one map, which lives as long as the last copy.
    // The widths hold for the font selected now, so the callable must not outlast a font change.
    auto widths = std::make_shared<std::unordered_map<std::string, int>>();
    return [dc, widths](const CString& text) {
        const auto [it, added] = widths->try_emplace(text.str(), 0);
        // A new text enters with 0 as a placeholder, overwritten here; a known one skips the
        // device call.
        if (added) it->second = static_cast<int>(dc->GetTextExtent(text).cx);
        return it->second;
    };
}
int TextHeightOn(CDC* dc) { return static_cast<int>(dc->GetTextExtent("0", 1).cy); }

void DrawLabels(CDC* dc, const std::vector<RowLabel>& labels)
{
    for (const RowLabel& label : labels) {
        RECT box = label.box;
        dc->DrawText(label.text, &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// The channel waveform of one channel set, drawn with the row's pen and text colours.
void DrawChannelWave(CDC* dc, const RowContext& context, const ChannelMask& channel, const RowBand& band,
                     LONGLONG first, LONGLONG last, COLORREF pen, COLORREF text)
{
    const ChannelWavePlan plan =
        PlanChannelWave(*context.source, context.base, channel, band, first, last, MeasureOn(dc), TextHeightOn(dc));
    // Fewer than two points make no line, and then the blocks and labels are left out as well.
    if (plan.line.size() < 2) return;
    for (const RECT& block : plan.blocks)
        dc->FillSolidRect(&block, pen);
    CPen linePen(PS_SOLID, 1, pen);
    CPen* old = dc->SelectObject(&linePen);
    dc->Polyline(plan.line.data(), static_cast<int>(plan.line.size()));
    // The old pen goes back before linePen is destroyed, since GDI does not delete a pen that is
    // still selected.
    dc->SelectObject(old);
    dc->SetTextColor(text);
    DrawLabels(dc, plan.labels);
}

}  // namespace

BusDef* RowContext::Bus(int index) const
{
    if (!buses || index < 0 || index >= static_cast<int>(buses->size())) return nullptr;
    // The pointer leads into the host's array, so it must not be kept across a change of that
    // array.
    return &(*buses)[static_cast<size_t>(index)];
}

CString ChannelRowName(const CString& busName, int k)
{
    CString name;
    name.Format("%s[%d]", busName.GetString(), k);
    return name;
}

// ---- CWaveRow

void CWaveRow::Serialize(CArchive& ar)
{
    RowRecord record = ToRowRecord();
    record.Serialize(ar);
    if (ar.IsLoading()) FromRowRecord(record);
}

RowRecord CWaveRow::ToRowRecord() const
{
    RowRecord record;
    record.format = m_format;
    record.tag = m_tag;
    record.height = m_height;
    record.name = m_name;
    record.kind = m_kind;
    return record;
}

void CWaveRow::FromRowRecord(const RowRecord& record)
{
    m_format = record.format;
    m_tag = record.tag;
    m_height = record.height;
    m_name = record.name;
    // The kind is the class's own; the stored one only says what was written.
}

// Selection replaces the row's colour first and inversion follows, so a selected row under inverse
// display is drawn in ~0x00FF00 & 0xFFFFFF = 0xFF00FF.
COLORREF CWaveRow::PenColour(COLORREF colour) const
{
    const COLORREF pen = m_selected ? kSelectedRowColour : colour;
    return m_context && m_context->inverse ? InvertColour(pen) : pen;
}

COLORREF CWaveRow::TextColour(COLORREF colour) const
{
    return m_context && m_context->inverse ? InvertColour(colour) : colour;
}

// ---- CChannelRow

CChannelRow::CChannelRow(int channel, CBusRow* parent)
    : CWaveRow(parent->Context()),
      m_channel(channel),
      m_parent(parent)
{
    m_kind = kWaveRowChannel;
    m_name = ChannelRowName(parent->GetName(), channel);
}

// m_channel is a position within the bus, not a channel of the capture, so a lone bit at that
// position is mapped through the bus mask.
ChannelMask CChannelRow::ChannelSet() const
{
    const ChannelMask busMask = m_parent->ChannelSet();
    if (m_channel < 0 || m_channel >= static_cast<int>(ChannelMask::kChannels)) return {};
    ChannelMask bit;
    bit.set(static_cast<size_t>(m_channel));
    return UnpackMaskedBits(bit, busMask, ChannelMask::kChannels);
}

int CChannelRow::Draw(CDC* dc, int top, LONGLONG first, LONGLONG last)
{
    if (!m_context || !m_context->source) return 0;
    const ChannelMask channel = ChannelSet();
    if (channel.none()) return 0;
    DrawChannelWave(dc, *m_context, channel, {top, m_height}, first, last, PenColour(m_colour), TextColour(m_colour));
    return 0;
}

void CChannelRow::Serialize(CArchive& ar)
{
    ChannelRowRecord record = ToRecord();
    record.Serialize(ar);
    if (ar.IsLoading()) FromRecord(record);
}

ChannelRowRecord CChannelRow::ToRecord() const
{
    ChannelRowRecord record;
    record.row = ToRowRecord();
    record.colour = m_colour;
    return record;
}

void CChannelRow::FromRecord(const ChannelRowRecord& record)
{
    FromRowRecord(record.row);
    m_colour = record.colour;
}

// ---- CBusRow

CBusRow::CBusRow(const RowContext* context, int busIndex) : CWaveRow(context), m_busIndex(busIndex)
{
    m_kind = kWaveRowBus;
    if (const BusDef* bus = context ? context->Bus(busIndex) : nullptr) {
        m_name = bus->Name;
        m_mask = bus->Mask;
    }
    // Comes last because the channel rows are counted from m_mask and take their names from
    // m_name.
    RecreateChannelRows();
}

CBusRow::~CBusRow() = default;

// Prefers the host's current mask; the row's own copy serves when there is no context or the index
// is outside the array.
ChannelMask CBusRow::ChannelSet() const
{
    const BusDef* bus = m_context ? m_context->Bus(m_busIndex) : nullptr;
    return bus ? bus->Mask : m_mask;
}

void CBusRow::RecreateChannelRows()
{
    m_channels.clear();
    const int n = BusRowRecord::ChannelRecordCount(m_mask);
    for (int k = 0; k < n; ++k)
        m_channels.push_back(std::make_unique<CChannelRow>(k, this));
}

// Works on the rows alone and leaves m_mask as it is. Deleting row 1 of D[0] to D[3] turns D[2]
// into channel 1 named D[1], while a row named CLK moves down a channel and keeps its name.
void CBusRow::DeleteChannelRow(int k)
{
    if (k < 0 || k >= ChannelRowCount()) return;
    m_channels.erase(m_channels.begin() + k);
    for (int later = k; later < ChannelRowCount(); ++later) {
        CChannelRow* row = ChannelRowAt(later);
        const int old = row->GetChannel();
        // Tested before SetChannel, because the generated name is built from the old number.
        if (row->GetName() == ChannelRowName(m_name, old)) row->SetName(ChannelRowName(m_name, old - 1));
        row->SetChannel(old - 1);
    }
}

void CBusRow::RenameChannelRows()
{
    for (int k = 0; k < ChannelRowCount(); ++k)
        ChannelRowAt(k)->SetName(ChannelRowName(m_name, k));
}

int CBusRow::Draw(CDC* dc, int top, LONGLONG first, LONGLONG last)
{
    if (!m_context || !m_context->source) return 0;
    const BusDef* bus = m_context->Bus(m_busIndex);
    if (!bus) {
        VYN_TRACE("wavepane", "bus row \"%s\" names bus %d, outside the bus array: not drawn", m_name.GetString(),
                  m_busIndex);
        return 0;
    }
    const ChannelMask mask = bus->Mask;
    const RowBand band{top, m_height};
    const COLORREF pen = PenColour(m_colour);
    // A bus of one channel is drawn as a waveform line instead of value boxes.
    if (mask.count() == 1) {
        DrawChannelWave(dc, *m_context, mask, band, first, last, pen, TextColour(m_colour));
        return 0;
    }
    if (mask.none()) return 0;
    const std::vector<BusBox> boxes = PlanBusWave(*m_context->source, m_context->base, mask, m_format, band, first,
                                                  last, MeasureOn(dc), TextHeightOn(dc));
    CPen linePen(PS_SOLID, 1, pen);
    CPen* old = dc->SelectObject(&linePen);
    dc->SetTextColor(TextColour(m_colour));
    for (const BusBox& box : boxes) {
        if (box.dense) {
            // Both edges belong to the box, hence the + 1: x0 = 10 and x1 = 12 fill three columns.
            dc->FillSolidRect(box.x0, band.High(), box.x1 - box.x0 + 1, band.Low() - band.High() + 1, pen);
            continue;
        }
        for (const bool upper : {true, false}) {
            if (upper ? !box.upper : !box.lower) continue;
            const std::vector<POINT> outline = BoxOutline(box, band, upper);
            dc->Polyline(outline.data(), static_cast<int>(outline.size()));
        }
        if (!box.label.text.IsEmpty()) {
            RECT textBox = box.label.box;
            dc->DrawText(box.label.text, &textBox, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    dc->SelectObject(old);
    return 0;
}

void CBusRow::Serialize(CArchive& ar)
{
    BusRowRecord record = ToRecord();
    record.Serialize(ar);
    if (ar.IsLoading()) FromRecord(record);
}

BusRowRecord CBusRow::ToRecord() const
{
    BusRowRecord record;
    record.row = ToRowRecord();
    record.mask = m_mask;
    record.expanded = m_expanded;
    record.colour = m_colour;
    record.busIndex = m_busIndex;
    for (const auto& channel : m_channels)
        record.channels.push_back(channel->ToRecord());
    return record;
}

void CBusRow::FromRecord(const BusRowRecord& record)
{
    FromRowRecord(record.row);
    m_mask = record.mask;
    m_expanded = record.expanded;
    m_colour = record.colour;
    m_busIndex = record.busIndex;
    // Needs the mask and the name restored above. The saved rows are then laid over the new ones
    // by position: with 8 rows and 5 records, the last 3 keep their generated names and default
    // colour.
    RecreateChannelRows();
    for (int k = 0; k < ChannelRowCount() && k < static_cast<int>(record.channels.size()); ++k)
        ChannelRowAt(k)->FromRecord(record.channels[static_cast<size_t>(k)]);
}
