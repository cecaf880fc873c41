#pragma once
// Draw items: one object per kind of decoded field, binding its name and colour once so that a
// plug-in's Draw only hands over positions and values. The colour is a pointer into the plug-in's
// settings, so a changed colour shows at the next repaint.
#include <vector>

#include "framework/ItemDrawing.h"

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
