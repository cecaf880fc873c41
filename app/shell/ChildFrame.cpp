/*
 * Builds a document's frame around a docked measurement window and keeps that window pointed at
 * the frame's document. The window may be made in OnCreate or by a later toggle, and the document
 * may arrive before or after it, so m_document holds the pointer for whichever comes second.
 * Without the pane or its window the frame still works, just with no measurements.
 */
#include "shell/ChildFrame.h"

#include "measure/MeasureWnd.h"
#include "platform/core/Trace.h"
#include "platform/ui/Controls.h"
#include "shell/ShellIds.h"
#include "shell/ShellResources.h"

CChildFrame::CChildFrame()
{
    MapCommand(ID_MEASURE_PANE_TOGGLE, [this] { ToggleMeasurePane(); });
    MapUpdateCommandUI(ID_MEASURE_PANE_TOGGLE, [this](CCmdUI* ui) { ui->SetCheck(IsMeasurePaneShown() ? 1 : 0); });
}

CChildFrame::~CChildFrame() = default;

int CChildFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
    if (!m_panes.InstallDockingPanes(this) ||
        !m_panes.CreatePane(kMeasurePaneId, ShellString(IDS_MEASURE_PANE), DockPosition::Bottom, kMeasurePaneHeight)) {
        VYN_TRACE("shell", "the child frame cannot make its measurement pane");
        return 0;  // the document still opens, without the pane
    }
    CreateMeasureWindow();
    return 0;
}

// Delete, Ctrl+C or a letter typed into a field of the document edit the field; they must not
// run the commands of the same keys. Tab, Enter and Escape still move on, confirm and cancel.
BOOL CChildFrame::KeepsKeyFromAccelerators(const MSG& msg) const
{
    if (msg.wParam == VK_TAB || msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) return FALSE;
    return IsEditControl(CWnd::FromHandle(msg.hwnd));
}

void CChildFrame::ApplyLanguage() { m_panes.SetPaneTitle(kMeasurePaneId, ShellString(IDS_MEASURE_PANE)); }

void CChildFrame::CreateMeasureWindow()
{
    CWnd* pane = m_panes.GetPane(kMeasurePaneId);
    // An existing window is kept, so showing the pane again never makes a second one.
    if (!pane || m_measure) return;
    m_measure = std::make_unique<CMeasureWnd>();
    CRect area;
    pane->GetClientRect(&area);
    if (!m_measure->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, area, pane, kMeasureWindowId) ||
        !m_panes.AttachWindow(kMeasurePaneId, m_measure.get())) {
        VYN_TRACE("shell", "the measurement pane's window cannot be made");
        // Leaves m_measure null after a failure, so the next toggle that shows the pane tries
        // again.
        m_measure.reset();
        return;
    }
    // Hands over a document set before the window existed; it is null if none has come yet.
    m_measure->SetDocument(m_document);
}

void CChildFrame::SetMeasureDocument(CVynTraceDoc* document)
{
    m_document = document;
    if (m_measure) m_measure->SetDocument(document);
}

bool CChildFrame::IsMeasurePaneShown() const
{
    // The pane is looked up first, so one that was never made counts as not shown.
    return m_panes.GetPane(kMeasurePaneId) && !m_panes.IsPaneClosed(kMeasurePaneId);
}

void CChildFrame::ToggleMeasurePane()
{
    if (!m_panes.GetPane(kMeasurePaneId)) return;
    if (IsMeasurePaneShown()) {
        m_panes.ClosePane(kMeasurePaneId);
    } else {
        m_panes.ShowPane(kMeasurePaneId);
        CreateMeasureWindow();
    }
}
