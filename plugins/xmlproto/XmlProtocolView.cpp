/*
 * Draws the decoded items of the XML engine and forms their text labels. Both paths look up an
 * item's field style by its type and branch on the style's draw code, so a new code needs a case
 * in DrawItem and in XmlItemLabel. The engine is only read.
 */
#include "XmlProtocolView.h"

#include <algorithm>

namespace {
constexpr LONGLONG kMinDrawnSamples = 10;  // narrower ranges draw nothing
constexpr int kShortItemDivisor = 6;       // items below a sixth of a pixel's samples are skipped over

// Returns the first entry with this value, or null; the pointer refers into the style and must not
// outlive it.
const CString* MeaningOf(const XmlFieldStyle& style, int value)
{
    for (const EnumEntry& entry : style.alternatives)
        if (entry.value == value) return &entry.name;
    return nullptr;
}

void DrawItem(const DrawContext& view, const CXmlProtocolEngine& engine, const ResultItem& item, CIdleItem& idle)
{
    // Fillers, and items whose type has no style, are drawn as idle line.
    const XmlFieldStyle* style = item.type == kIdleItemType ? nullptr : engine.StyleOf(item.type);
    if (style == nullptr) {
        idle.Draw(view, item.start, item.end, 0, 0);
        return;
    }
    switch (style->drawCode) {
    case kXmlDrawNameValue:
        DrawNameValueItem(view, item.start, item.end, style->name, style->colour, item.value, 0);
        break;
    case kXmlDrawName: DrawTextItem(view, item.start, item.end, style->name, style->colour); break;
    case kXmlDrawMeaning:
        DrawEnumValueItem(view, item.start, item.end, style->alternatives, style->colour, item.value, 0);
        break;
    case kXmlDrawBox: DrawBoxItem(view, item.start, item.end, style->colour); break;
    default: DrawValueItem(view, item.start, item.end, style->colour, item.value, 0); break;
    }
}
}  // namespace

void DrawXmlItems(const DrawContext& context, const CXmlProtocolEngine& engine, CIdleItem& idle)
{
    const ResultTimeline& items = engine.items;
    if (items.IsEmpty() || context.last - context.first < kMinDrawnSamples) return;
    // Back to the filler before the first visible item, so its packet is drawn from its start.
    size_t from = items.FindAt(context.first);
    // The bound at 0 matters because the first packet may start the list without a filler before
    // it.
    while (from > 0 && items[from].type != kIdleItemType)
        --from;
    const size_t to = std::min(items.FindAt(context.last) + 1, items.Size());
    // At least one pixel is assumed, which avoids dividing by zero. With 120000 samples on 1000
    // pixels this is 120, so items shorter than 20 samples trigger the jump below; under 6 samples
    // per pixel the threshold is 0 and nothing is skipped.
    const LONGLONG perPixel = (context.last - context.first) / std::max(context.width, 1);
    for (size_t i = from; i < to;) {
        const ResultItem& item = items[i];
        DrawItem(context, engine, item, idle);
        if (item.end - item.start < perPixel / kShortItemDivisor) {
            // Many items share this pixel: jump a pixel ahead.
            i = std::max(items.FindAt(item.start + perPixel) + 1, i + 1);
        } else {
            ++i;
        }
    }
}

CString XmlItemLabel(const CXmlProtocolEngine& engine, const ResultItem& item, int format)
{
    const XmlFieldStyle* style = engine.StyleOf(item.type);
    // An item without a style gets an empty label.
    if (style == nullptr) return CString();
    const CString value = FormatItemValueAs(item.value, 0, format);
    switch (style->drawCode) {
    case kXmlDrawNameValue: return style->name + ":" + value;
    case kXmlDrawName: return style->name;
    case kXmlDrawMeaning: {
        const CString* meaning = MeaningOf(*style, item.value);
        // A value that matches no alternative is shown as the formatted number.
        return meaning ? *meaning : value;
    }
    case kXmlDrawBox: return CString();
    default: return value;
    }
}
