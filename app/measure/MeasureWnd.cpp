/*
 * Shows the document's measurements as small boxes that flow in rows, and offers a context menu to
 * delete, edit or add one. A one-shot timer requests a repaint and each paint starts the timer
 * again, which keeps the values current. Painting also rebuilds the box rectangles and their
 * measurement indices; the menu commands use these to find the measurement under the last right
 * click.
 */
#include "measure/MeasureWnd.h"

#include "measure/MarkToMarkDlg.h"
#include "platform/ui/Menu.h"

namespace {
constexpr UINT kFirstRefreshMs = 200;
constexpr UINT kRefreshMs = 500;
constexpr int kGap = 10;
}  // namespace

// Places boxes left to right and starts a new row when text and gap no longer fit. With a width of
// 200 and three texts of 80 by 14, the first two boxes are (2,2)-(88,22) and (92,2)-(178,22); the
// third would need 270, so it goes to (2,26)-(88,46).
std::vector<CRect> LayoutMeasureBoxes(const std::vector<CSize>& textSizes, int clientWidth)
{
    std::vector<CRect> boxes;
    int x = 0, y = 0;
    for (const CSize& size : textSizes) {
        if (clientWidth < x + size.cx + kGap) {
            y += size.cy + kGap;
            x = 0;
        }
        boxes.emplace_back(x + 2, y + 2, x + size.cx + 8, y + size.cy + 8);
        x += size.cx + kGap;
    }
    return boxes;
}

CMeasureWnd::CMeasureWnd()
{
    m_font.CreateFont(13, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Verdana");
    MapCommand(ID_MEASURE_DELETE, [this] { DeleteMeasurement(); });
    MapCommand(ID_MEASURE_PROPERTIES, [this] { EditMeasurement(); });
    MapCommand(ID_MEASURE_ADD, [this] {
        // The display's parent is the document's view, which adds the measurement.
        CWnd* display = m_document && m_document->Display() ? m_document->Display()->GetWnd() : nullptr;
        // Without a document, display or parent window the command does nothing.
        if (display && display->GetParent()) display->GetParent()->SendMessage(WM_COMMAND, ID_VIEW_ADD_MEASUREMENT);
    });
}

int CMeasureWnd::OnCreate(LPCREATESTRUCT cs)
{
    const int result = CWnd::OnCreate(cs);
    // The timer belongs to the window, so it is started only once the base class has handled the
    // creation.
    SetTimer(kMeasureRefreshTimer, kFirstRefreshMs);
    return result;
}

void CMeasureWnd::OnTimer(UINT_PTR id)
{
    // Makes the timer one-shot: the next tick is set by OnPaint, so refreshes can't pile up behind
    // a slow paint.
    KillTimer(id);
    if (id == kMeasureRefreshTimer) Invalidate(FALSE);
}

void CMeasureWnd::DrawMeasurements(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    // Cleared even without a document, so a click can't hit boxes from an earlier paint.
    m_boxes.clear();
    m_boxItems.clear();
    if (m_document && m_document->Display()) {
        const WaveMarkArray& marks = *m_document->Display()->GetMarks();
        // Read once, so all boxes of one paint use the same rate.
        const float rate = m_document->RunState().sampleRate.load();
        std::vector<CString> texts;
        std::vector<CSize> sizes;
        const MeasureList& list = m_document->Measurements();
        for (size_t i = 0; i < list.size(); ++i) {
            // A measurement whose mark is gone is left out here; it is removed with the mark. One
            // from the trigger mark of a capture that did not trigger waits for the next trigger.
            const std::optional<CString> text =
                MeasureText(list[i], marks, m_document->Buses(), m_document->SampleSource(), rate);
            if (!text) continue;
            // These three lists grow together, so index b means the same box in each. If the
            // second of three measurements has no text, m_boxItems holds 0 and 2.
            texts.push_back(*text);
            sizes.push_back(dc.GetTextExtent(*text));
            m_boxItems.push_back(static_cast<int>(i));
        }
        m_boxes = LayoutMeasureBoxes(sizes, client.Width());
        for (size_t b = 0; b < m_boxes.size(); ++b) {
            dc.Draw3dRect(&m_boxes[b], GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
            dc.TextOut(m_boxes[b].left + 3, m_boxes[b].top + 3, texts[b]);
        }
    }
    dc.SelectObject(oldFont);
}

void CMeasureWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Drawn straight on the window: the platform keeps its pixels off screen and shows them once
    // the paint is done, so nothing flickers.
    paint.IntersectClipRect(&client);
    DrawMeasurements(paint, client);
    // Setting the same timer again replaces the pending one, so extra paints only postpone the
    // next refresh.
    SetTimer(kMeasureRefreshTimer, kRefreshMs);
}

// Returns an index into the document's list, not the box number, or -1 between the boxes.
int CMeasureWnd::MeasurementAt(CPoint point) const
{
    for (size_t b = 0; b < m_boxes.size(); ++b)
        if (m_boxes[b].PtInRect(point)) return m_boxItems[b];
    return -1;
}

void CMeasureWnd::OnRButtonDown(UINT, CPoint point)
{
    // Stored before the menu opens, because the delete and edit handlers receive no position of
    // their own.
    m_lastClick = point;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_MEASURE_DELETE, MeasureString(IDS_MEASURE_DELETE));
    menu.AppendMenu(MF_STRING, ID_MEASURE_PROPERTIES, MeasureString(IDS_MEASURE_PROPERTIES));
    menu.AppendMenu(MF_STRING, ID_MEASURE_ADD, MeasureString(IDS_MEASURE_ADD));
    CPoint screen = point;
    ClientToScreen(&screen);
    // TPM_RETURNCMD returns the chosen command instead of posting it, or 0 if the menu is
    // dismissed; the command is then sent to this window's own handlers.
    const UINT chosen = menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this);
    if (chosen) SendMessage(WM_COMMAND, chosen);
}

void CMeasureWnd::DeleteMeasurement()
{
    const int item = MeasurementAt(m_lastClick);
    if (!m_document || item < 0) return;
    MeasureList& list = m_document->Measurements();
    list.erase(list.begin() + item);
    m_document->SetModifiedFlag();
    // Later measurements have moved down by one, so the repaint is also needed to renew the
    // indices in m_boxItems.
    Invalidate(FALSE);
}

void CMeasureWnd::EditMeasurement()
{
    const int item = MeasurementAt(m_lastClick);
    if (!m_document || item < 0 || !m_document->Display()) return;
    CMarkToMarkDlg dialog(*m_document->Display()->GetMarks(), m_document->Buses(), this);
    // The dialog edits a copy, so Cancel leaves the document and its modified flag untouched.
    dialog.m_item = m_document->Measurements()[static_cast<size_t>(item)];
    if (dialog.DoModal() != IDOK) return;
    m_document->Measurements()[static_cast<size_t>(item)] = dialog.m_item;
    m_document->SetModifiedFlag();
    Invalidate(FALSE);
}
