/*
 * Turns decoded timelines into drawings, texts and tool listings through one table of looks. A
 * plug-in fills CIICItemLooks first; after that drawing, labelling and listing each ask Find for
 * an item's type, and a type without an entry is passed over. DrawIicTimeline puts the frame bands
 * down before the items, so the items lie on top. ListIicItems walks the rows by number through
 * IicRowTimeline until that returns null.
 */
#include "IICDraw.h"

#include "framework/KitRows.h"

namespace {

constexpr size_t kMinDrawnItems = 5;

// The first item of the frame that holds item `from`: just after the STOP before it.
size_t FrameStartBefore(const ResultTimeline& timeline, size_t from)
{
    // Item `from` itself is not tested, so when it is a STOP the walk still goes back to the start
    // of the frame that STOP closes.
    size_t i = from;
    while (i > 0) {
        --i;
        if (timeline[i].type == kIicStop) return i + 1;
    }
    return 0;
}

void DrawBands(const DrawContext& view, const ResultTimeline& timeline, size_t from, LONGLONG last, CDrawItem& band)
{
    LONGLONG bandStart = -1;  // a repeated START inside a frame opens no band of its own
    // The walk begins before the view because a frame's START may lie left of it; without that
    // START bandStart would stay -1 and the visible STOP would draw no band.
    for (size_t i = FrameStartBefore(timeline, from); i < timeline.Size() && timeline[i].start <= last; ++i) {
        const ResultItem& item = timeline[i];
        if (item.type == kIicStart && bandStart < 0) bandStart = item.start;
        if (item.type == kIicStop && bandStart >= 0) {
            band.Draw(view, bandStart, item.end, 0, 0);
            bandStart = -1;
        }
    }
}

BOOL DrawItem(const DrawContext& view, const ResultItem& item, const IICItemLook& look)
{
    // The cast holds because AddName alone sets nameOnly, and it stores a CFieldItem.
    if (look.nameOnly) return static_cast<CFieldItem*>(look.item.get())->DrawName(view, item.start, item.end);
    return look.item->Draw(view, item.start, item.end, item.value, look.bits);
}

}  // namespace

void CIICItemLooks::AddField(int type, const char* name, const int* colour, int bits)
{
    m_looks.push_back({type, std::make_unique<CFieldItem>(name, ColourOf(colour)), name, bits, false});
}

void CIICItemLooks::AddName(int type, const char* name, const int* colour)
{
    m_looks.push_back({type, std::make_unique<CFieldItem>(name, ColourOf(colour)), name, 0, true});
}

void CIICItemLooks::AddAck(const int* colour)
{
    m_looks.push_back({kIicAck, std::make_unique<CAckLabelItem>(ColourOf(colour)), "ACK", 0, false});
}

void CIICItemLooks::AddReadWrite(const int* colour)
{
    m_looks.push_back({kIicReadWrite, std::make_unique<CReadWriteLabelItem>(ColourOf(colour)), "R/W", 0, false});
}

// The first entry of a type wins, so a second one added for it is never used. The pointer goes
// into the vector, and a later Add call may move what it points at.
const IICItemLook* CIICItemLooks::Find(int type) const
{
    for (const IICItemLook& look : m_looks)
        if (look.type == type) return &look;
    return nullptr;
}

int DrawIicTimeline(const DrawContext& context, const ResultTimeline& timeline, const CIICItemLooks& looks,
                    CDrawItem* band)
{
    if (timeline.Size() < kMinDrawnItems) return 0;
    const size_t from = timeline.FindAt(context.first);
    if (band != nullptr) DrawBands(context, timeline, from, context.last, *band);
    const LONGLONG perPixel = context.SamplesPerPixel();
    for (size_t i = from; i < timeline.Size() && timeline[i].start <= context.last; ++i) {
        const ResultItem& item = timeline[i];
        if (const IICItemLook* look = looks.Find(item.type)) DrawItem(context, item, *look);
        // Where many items share a pixel, one is drawn and the walk jumps a pixel ahead.
        if (item.end - item.start < perPixel) {
            const size_t ahead = timeline.FindAt(item.start + perPixel);
            // One less than the target because the loop's ++i follows: ahead 25 sets i to 24. The
            // test lets the index only move forward, never back or in place.
            if (ahead > i + 1) i = ahead - 1;
        }
    }
    return 1;
}

CString IicItemLabel(const ResultItem& item, const CIICItemLooks& looks, int format)
{
    const IICItemLook* look = looks.Find(item.type);
    if (look == nullptr) return "";
    if (look->nameOnly) return look->name;
    // The acknowledge and the direction take their text from the value, so they are handled before
    // the general name:value form.
    if (item.type == kIicAck) return item.value == 0 ? "ACK" : "NACK";
    if (item.type == kIicReadWrite) return item.value == 0 ? "Write" : "Read";
    return look->name + ":" + FormatItemValueAs(item.value, look->bits, format);
}

const ResultTimeline* IicRowTimeline(const CIICBusCore& core, int row)
{
    if (row == 0) return &core.Main();
    // Row 0 is taken above, so with two classification rows, 1 and 2 map to indexes 0 and 1, and
    // row 3 gives null.
    if (row < 0 || static_cast<size_t>(row) > core.ClassRows().size()) return nullptr;
    return &core.ClassRows()[static_cast<size_t>(row - 1)].timeline;
}

CString IicClassRowName(const IICClassRow& row, const IICDecodeOptions& options)
{
    CString name;
    // With both options on the parts join, as in "Address 0x50(R)"; with neither the name stays
    // empty.
    if (options.classifyByAddress) name.Format("Address 0x%X", row.address);
    if (options.classifyByDirection) name += row.rw == 1 ? "(R)" : "(W)";
    return name;
}

LONGLONG ListIicItems(const CIICBusCore& core, const CIICItemLooks& looks, int format, PlugItemSink sink, void* context)
{
    // Labels as IicItemLabel forms them, untrimmed ("DATA: 5 " keeps its space), each formed once.
    CItemLabelCache labels([&](const ResultItem& item) { return IicItemLabel(item, looks, format); });
    LONGLONG count = 0;
    for (int row = 0; const ResultTimeline* timeline = IicRowTimeline(core, row); ++row) {
        for (const ResultItem& item : *timeline) {
            // Idle items and types without a look are neither sent nor counted.
            if (item.type == kIdleItemType || looks.Find(item.type) == nullptr) continue;
            sink(context, row, item.type, item.value, item.start, item.end, labels.Label(item));
            ++count;
        }
    }
    return count;
}
