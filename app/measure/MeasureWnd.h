#pragma once
// CMeasureWnd: the measurement pane of a child frame. Twice a second it recomputes every
// measurement of its document and draws each as a raised box of text, wrapping to a new line at
// the right edge. Its context menu deletes, edits or adds a measurement.
#include <vector>

#include "measure/Measurement.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

inline constexpr UINT_PTR kMeasureRefreshTimer = 200;
inline constexpr UINT ID_MEASURE_DELETE = 32903;
inline constexpr UINT ID_MEASURE_PROPERTIES = 32904;
inline constexpr UINT ID_MEASURE_ADD = 32906;
inline constexpr UINT ID_VIEW_ADD_MEASUREMENT = 32885;  // the view's command

// The boxes of texts of these sizes laid out from the top left: a box that would pass the right
// edge less 10 pixels starts a new line.
std::vector<CRect> LayoutMeasureBoxes(const std::vector<CSize>& textSizes, int clientWidth);

class CMeasureWnd : public CWnd {
public:
    CMeasureWnd();
    void SetDocument(CVynTraceDoc* document) { m_document = document; }
    // The boxes of the last paint, in drawing order.
    const std::vector<CRect>& Boxes() const { return m_boxes; }
    // The measurement whose box holds the point, or -1.
    int MeasurementAt(CPoint point) const;

    // Draws the measurements into dc over a client area of that size.
    void DrawMeasurements(CDC& dc, const CRect& client);

    // The context commands on the box under the last right-click.
    void DeleteMeasurement();
    void EditMeasurement();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnTimer(UINT_PTR id) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

private:
    CVynTraceDoc* m_document = nullptr;
    std::vector<CRect> m_boxes;
    std::vector<int> m_boxItems;  // the measurement of each box
    CPoint m_lastClick{-1, -1};
    CFont m_font;
};
