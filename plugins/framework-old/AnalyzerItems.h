#pragma once
// The older framework's decoded items, declared output rows and kind colours, and the drawing of a
// row of items as bevelled boxes with centred labels.
#include <vector>

#include "ChannelMask.h"
#include "framework/DrawSurface.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

// One decoded item; Kind selects its colour.
struct TextItem {
    LONGLONG Start = 0;
    LONGLONG End = 0;
    CString Text;
    BYTE Kind = 0;
};
using TextItemRow = std::vector<TextItem>;

// The A/D revision's item: its kind is a full int, and two ints of the plug-in's own follow it.
struct AdTextItem {
    LONGLONG Start = 0;
    LONGLONG End = 0;
    CString Text;
    int Kind = 0;
    int Value1 = 0;
    int Value2 = 0;
};
using AdTextItemRow = std::vector<AdTextItem>;

// One output row the plug-in declares, decoded from the host bus named BusName.
struct OutputRowInfo {
    ChannelMask Mask;
    CString Name;
    int Position = 0;
    int Colour = 0;
    CString BusName;
};

struct KindColour {
    int Kind = 0;
    int Colour = 0;
};

// The band of the display one row is drawn into, and the sample range it shows.
struct ItemBand {
    IDrawSurface* surface = nullptr;
    int width = 0;
    int height = 0;
    int top = 0;
    LONGLONG first = 0;
    LONGLONG last = 0;
};

inline constexpr int kItemLabelCharWidth = 6;  // label width: (characters + 1) * 6 pixels
inline constexpr int kItemMaxBevel = 4;

// The colour of the first entry with `kind`, else `fallback`.
int ColourOfKind(const std::vector<KindColour>& colours, int kind, int fallback);

// Draws the items of `row` that reach into [first, last]: the idle line between items in the
// default colour, each item as a bevelled box in its kind's colour with its label centred when it
// fits. `filled` also fills each box and draws its label in the inverted colour. Nothing is drawn
// past the right edge; a range of one position (last == first) spans the whole width. Item is
// TextItem or AdTextItem.
template <class Item>
void DrawItemRow(const ItemBand& band, const std::vector<Item>& row, const std::vector<KindColour>& colours,
                 int defaultColour, bool filled = false);
