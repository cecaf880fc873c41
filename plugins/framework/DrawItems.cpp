#include "framework/DrawItems.h"

#include <algorithm>

BOOL CDrawItem::DrawFieldValue(const DrawContext& view, LONGLONG start, LONGLONG end, const COLORREF* colour,
                               const CString& name, int value, int bits)
{
    if (!IsItemVisible(view, start, end)) return FALSE;
    return DrawLabelledItem(view, start, end, *colour, name + ":" + FormatItemValueAs(value, bits, view.format),
                            m_minWidth);
}

BOOL CFieldItem::DrawName(const DrawContext& view, LONGLONG start, LONGLONG end)
{
    if (!IsItemVisible(view, start, end)) return FALSE;
    return DrawLabelledItem(view, start, end, *m_colour, m_name, m_minWidth);
}

namespace {

void DrawIdle(const DrawContext& view, LONGLONG start, LONGLONG end)
{
    if (IsItemVisible(view, start, end)) DrawIdleLine(view, start, end);
}

// One walk of DrawFramedRow over the view's items.
class CFramedWalk {
public:
    CFramedWalk(const DrawContext& view, const ResultTimeline& items, const FramedRowLayout& layout,
                const FramedItemDrawer& drawItem)
        : m_view(view),
          m_items(items),
          m_layout(layout),
          m_drawItem(drawItem),
          m_perPixel((view.last - view.first) / std::max(view.width, 1))
    {}

    void Run()
    {
        size_t i = m_items.FindAt(m_view.first);
        while (i > 0 && IsField(m_items[i].type))  // back to the frame the first visible field is in
            --i;
        m_idleFrom = m_items[i].start;
        const size_t to = m_items.FindAt(m_view.last);
        for (m_walked = 0; i <= to && i < m_items.Size(); ++m_walked) {
            const ResultItem item = m_items[i];
            const bool frame = item.type != kIdleItemType && !IsField(item.type);
            if (frame && m_layout.frameAloneWidth > 0 && item.end - item.start < m_layout.frameAloneWidth * m_perPixel)
                i = m_layout.narrowFrames == FramedRowLayout::NarrowFrames::Each ? EachNarrowFrame(i)
                                                                                 : NarrowFrameOfPixel(i);
            else
                i = DrawInFull(i);
        }
    }

private:
    bool IsField(int type) const { return m_layout.isField != nullptr && m_layout.isField(type); }

    size_t DrawInFull(size_t i)
    {
        const ResultItem item = m_items[i];
        if (item.type == kIdleItemType) {
            DrawIdle(m_view, item.start, item.end);
            return i + 1;
        }
        const size_t next = m_drawItem(m_view, i);
        // An idle line drawn before a later narrow frame never crosses what was drawn here.
        m_idleFrom = std::max(m_idleFrom, item.end);
        if (m_layout.oneFieldPerPixel && IsField(item.type) && item.end - item.start < m_perPixel && i > 0 &&
            m_items[i - 1].type != kIdleItemType)
            return std::max(next, m_items.FindAt(item.start + m_perPixel) + 1);
        return next;
    }

    // The idle item before the frame, the frame, then on past its fields.
    size_t EachNarrowFrame(size_t i)
    {
        if (i > 0 && m_items[i - 1].type == kIdleItemType) DrawIdle(m_view, m_items[i - 1].start, m_items[i - 1].end);
        m_drawItem(m_view, i);
        for (++i; i < m_items.Size() && IsField(m_items[i].type);)
            ++i;
        return i;
    }

    // The idle stretch since the last frame drawn, the frame, then on to the first frame that
    // starts a pixel further, so that at most one frame a pixel is drawn.
    size_t NarrowFrameOfPixel(size_t i)
    {
        const ResultItem frame = m_items[i];
        if (m_walked >= 2 && m_items[i - 1].type == kIdleItemType) DrawIdle(m_view, m_idleFrom, m_items[i - 1].end);
        m_drawItem(m_view, i);
        m_idleFrom = frame.end;
        size_t next = m_items.FindAt(frame.end) + 1;
        if (next >= m_items.Size()) return next;
        const size_t limit = m_items.FindAt(m_items[next].start + m_perPixel - 1);
        while (limit > next) {
            const size_t after = m_items.FindAt(m_items[next].end) + 1;
            if (after >= limit || after <= next) break;
            next = after;
        }
        return next;
    }

    const DrawContext& m_view;
    const ResultTimeline& m_items;
    const FramedRowLayout& m_layout;
    const FramedItemDrawer& m_drawItem;
    const LONGLONG m_perPixel;
    LONGLONG m_idleFrom = 0;  // where the idle stretch before the next narrow frame starts
    size_t m_walked = 0;      // items and frames walked over so far
};

}  // namespace

void DrawFramedRow(const DrawContext& view, const ResultTimeline& items, const FramedRowLayout& layout,
                   const FramedItemDrawer& drawItem)
{
    if (!items.IsEmpty()) CFramedWalk(view, items, layout, drawItem).Run();
}
