#pragma once
// CChildFrame: the frame of one capture document: its view, and a pane docked at the bottom with
// the document's automatic measurements, shown and closed by the measurement-pane command.
#include <memory>

#include "platform/ui/Frame.h"

class CMeasureWnd;
class CVynTraceDoc;

class CChildFrame : public CMDIChildWnd {
public:
    static constexpr int kMeasurePaneHeight = 60;

    CChildFrame();
    ~CChildFrame() override;

    // The measurement pane's window reads this document (the view gives it once it has one).
    void SetMeasureDocument(CVynTraceDoc* document);
    void ToggleMeasurePane();
    bool IsMeasurePaneShown() const;
    CMeasureWnd* MeasureWindow() const { return m_measure.get(); }
    // Names the measurement pane in the language in force.
    void ApplyLanguage();

    // Keys typed into an edit control of the document stay with it (but Tab, Enter and Escape).
    BOOL KeepsKeyFromAccelerators(const MSG& msg) const override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;

private:
    void CreateMeasureWindow();
    CDockingPaneManager m_panes;
    std::unique_ptr<CMeasureWnd> m_measure;
    CVynTraceDoc* m_document = nullptr;
};
