#pragma once
// Draw items: one object per kind of decoded field, binding its name and colour once so that a
// plug-in's Draw only hands over positions and values. The colour is a pointer into the plug-in's
// settings, so a changed colour shows at the next repaint.
#include <functional>
#include <vector>

#include "framework/ItemDrawing.h"
#include "framework/ResultTimeline.h"

class CDrawItem {
public:
    virtual ~CDrawItem() = default;
    // "name:value" in the labelled shape; the narrow shape below minWidth pixels.
    virtual BOOL DrawFieldValue(const DrawContext& view, LONGLONG start, LONGLONG end, const COLORREF* colour,
                                const CString& name, int value, int bits);
    virtual BOOL Draw(const DrawContext& view, LONGLONG start, LONGLONG end, int value, int bits) = 0;

protected:
    int m_minWidth = kLabelMinWidth;
};

class CFieldItem : public CDrawItem {
public:
    CFieldItem(const CString& name, const COLORREF* colour) : m_name(name), m_colour(colour) {}
    BOOL Draw(const DrawContext& view, LONGLONG start, LONGLONG end, int value, int bits) override
    {
        return DrawFieldValue(view, start, end, m_colour, m_name, value, bits);
    }
    BOOL DrawName(const DrawContext& view, LONGLONG start, LONGLONG end);

protected:
    CString m_name;
    const COLORREF* m_colour;
};

// A field whose label is drawn down to 2 pixels of width.
class CCompactFieldItem : public CFieldItem {
public:
    CCompactFieldItem(const CString& name, const COLORREF* colour) : CFieldItem(name, colour)
    {
        m_minWidth = kCompactLabelMinWidth;
    }
};

class CValueItem : public CDrawItem {
public:
    explicit CValueItem(const COLORREF* colour) : m_colour(colour) {}
    BOOL Draw(const DrawContext& view, LONGLONG start, LONGLONG end, int value, int bits) override
    {
        return DrawValueItem(view, start, end, *m_colour, value, bits);
    }

private:
    const COLORREF* m_colour;
};

class CEnumItem : public CDrawItem {
public:
    CEnumItem(const COLORREF* colour, std::vector<EnumEntry> list) : m_colour(colour), m_list(std::move(list)) {}
    BOOL Draw(const DrawContext& view, LONGLONG start, LONGLONG end, int value, int bits) override
    {
        return DrawEnumValueItem(view, start, end, m_list, *m_colour, value, bits);
    }

protected:
    const COLORREF* m_colour;
    std::vector<EnumEntry> m_list;
};

class CBoxItem : public CDrawItem {
public:
    explicit CBoxItem(const COLORREF* colour) : m_colour(colour) {}
    BOOL Draw(const DrawContext& view, LONGLONG start, LONGLONG end, int, int) override
    {
        return DrawBoxItem(view, start, end, *m_colour);
    }

private:
    const COLORREF* m_colour;
};

// The idle filler (type-0 items): a green line at mid height.
class CIdleItem : public CDrawItem {
public:
    BOOL Draw(const DrawContext& view, LONGLONG start, LONGLONG end, int, int) override
    {
        if (!IsItemVisible(view, start, end)) return FALSE;
        DrawIdleLine(view, start, end);
        return TRUE;
    }
};

// A row of frames with fields: each frame is an item drawn as a box, followed by the items of its
// fields, which lie inside it and are drawn over it; a frame too narrow to show its fields is
// drawn alone. The plug-in draws each item but the idle fillers; the walk over the view is this.
struct FramedRowLayout {
    // Narrow frames side by side: each drawn after the idle item before it (Each), or one frame a
    // pixel after the idle stretch since the frame drawn last (OnePerPixel).
    enum class NarrowFrames { Each, OnePerPixel };
    // The fields' item types; every other item but the idle filler is a frame. A view that opens
    // inside a frame starts drawing at the frame. Null: no item lies inside another.
    bool (*isField)(int type) = nullptr;
    // Pixels: a narrower frame is drawn alone, without its fields (0: always with them).
    int frameAloneWidth = 0;
    NarrowFrames narrowFrames = NarrowFrames::Each;
    // A field narrower than a pixel after an item other than idle is its pixel's only field drawn:
    // the walk goes on a pixel further.
    bool oneFieldPerPixel = false;
};

// Draws the item at `index` (never an idle filler); the index after the items it drew.
using FramedItemDrawer = std::function<size_t(const DrawContext& view, size_t index)>;

// The items of the view, from the frame the first visible one lies in to the last visible one.
void DrawFramedRow(const DrawContext& view, const ResultTimeline& items, const FramedRowLayout& layout,
                   const FramedItemDrawer& drawItem);
