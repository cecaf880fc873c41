#pragma once
// CTreeWnd: the row-name tree left of the waveform area. One line per row, level with it, with
// the row's name, a box with the live state of its channels and, for a bus, an expand box and tree
// lines. Rows are selected, expanded, resized and reordered here, and the row commands start here.
#include <memory>

#include "ChannelMask.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "wavepane/RowDragDrop.h"
#include "wavepane/WavePaneExport.h"

class CWavePaneCtrl;

// The state an activity box shows for a channel set, from the AND and the OR of the live levels.
enum class Activity { Low = 0, High = 1, Toggling = 2, Mixed = 3 };
WAVEPANE_API Activity ActivityOf(const ChannelMask& channels, const ChannelMask& alwaysHigh,
                                 const ChannelMask& everHigh);

class WAVEPANE_API CTreeWnd : public CWnd {
public:
    static constexpr COLORREF kSelectedBack = 0xC56A31;
    static constexpr int kMinRowHeight = 24;
    static constexpr int kBorderGrip = 2;

    CTreeWnd();
    ~CTreeWnd() override;
    void SetOwnerCtrl(CWavePaneCtrl* ctrl) { m_ctrl = ctrl; }

    void SetActivity(const ChannelMask* samples, int count);
    const ChannelMask& AlwaysHigh() const { return m_alwaysHigh; }
    const ChannelMask& EverHigh() const { return m_everHigh; }
    int DropMarker() const { return m_dropMarker; }
    int ResizedRow() const { return m_resizedRow; }
    // The first selected row, or -1.
    int FirstSelected() const;
    void SelectOnly(int index);

    // Commands (also reached through the context menus).
    void AddBus(bool after);
    void DeleteBusRow();
    void DeleteChannelRow();
    void DisplaySettings();
    void SendProperties();

    // The drag and drop messages (registered names).
    LRESULT OnDragEnter(WPARAM wParam, DragInfo* info);
    LRESULT OnDragOver(DragInfo* info);
    LRESULT OnDragDrop(DragInfo* info);
    void PaintRows(CDC& dc, int width, int height);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    int BorderRowAt(int contentY) const;
    // Mouse input goes through the drag and drop manager first; true when it took the message.
    bool DragDropTakes(UINT message, UINT flags, CPoint point);
    int RowIndexAtPoint(CPoint point) const;
    void KeySelect(int delta);
    void RedrawBoth();
    void PaintActivityBox(CDC& dc, const CRect& box, Activity state);

    CWavePaneCtrl* m_ctrl = nullptr;
    ChannelMask m_alwaysHigh = ChannelMask().set();
    ChannelMask m_everHigh;
    CRowDragDrop m_dragDrop;
    bool m_firstSize = true;
    int m_resizedRow = -1;
    int m_dropMarker = -1;
};
