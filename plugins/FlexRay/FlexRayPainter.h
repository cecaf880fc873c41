#pragma once
// CFlexRayPainter: draws the FlexRay rows. It keeps to the framework's drawing context, idle line
// and label box, with shapes of its own: every visible item gets its outline or filled shape (a
// diamond when narrow, also at zero width), and a label that does not fit is left out whole.
#include "FlexRaySettings.h"
#include "framework/ItemDrawing.h"
#include "framework/ResultTimeline.h"
#include "platform/core/CString.h"

class CFlexRayPainter {
public:
    explicit CFlexRayPainter(const CFlexRaySettings* settings) : m_settings(settings) {}

    // Both draw the items of the timeline within the context.
    void DrawBitRow(const DrawContext& c, const ResultTimeline& items) const;
    void DrawFrameRow(const DrawContext& c, const ResultTimeline& items) const;

    // The text an item shows ("TSS", "DATA:0x5A", "ID:0x3F"), empty for a gap or an unknown type.
    static CString BitLabel(const ResultItem& item);
    static CString FrameLabel(const ResultItem& item);

private:
    template <class DrawItem>
    void DrawVisible(const DrawContext& c, const ResultTimeline& items, DrawItem draw) const;
    bool ItemPixels(const DrawContext& c, const ResultItem& item, int* x0, int* x1) const;
    void Outline(const DrawContext& c, int x0, int x1, COLORREF colour, const ResultItem& item,
                 const CString& label) const;
    void Filled(const DrawContext& c, int x0, int x1, COLORREF colour, const ResultItem& item,
                const CString& label) const;
    void Label(const DrawContext& c, int x0, int x1, const ResultItem& item, const CString& label) const;
    COLORREF Colour(int index) const { return static_cast<COLORREF>(m_settings->colours[static_cast<size_t>(index)]); }

    const CFlexRaySettings* m_settings;
};
