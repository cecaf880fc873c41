/*
 * Connects one waveform display to its capture document: commands and window messages come in here
 * and become calls on the display, the document or the search. The constructor makes the display,
 * Create puts it into the form and tells the document, and OnInitialUpdate gives it buses, samples
 * and rate, so these steps must run in that order. Later captures arrive through OnNewData. The
 * find dialog, find next and find previous, and the display's own find messages share one request,
 * m_find, which RunSearch carries out. Printing takes a picture of the window first and draws it
 * on the page later.
 */
#include "shell/CaptureView.h"

#include <span>

#include "acquisition/AcquisitionHost.h"
#include "commands/QuickTrigger.h"
#include "measure/MarkToMarkDlg.h"
#include "measure/MeasureWnd.h"
#include "platform/core/Trace.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Services.h"
#include "search/FindDlg.h"
#include "search/GotoMarkDlg.h"
#include "settings/LanguageCommands.h"
#include "shell/CaptureDocument.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/ShellIds.h"
#include "shell/ShellResources.h"

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kHeaderRightMargin = 20;
constexpr int kScreenDpi = 96;
constexpr DWORD kPrintSettleMs = 100;
}  // namespace

CVynTraceView::CVynTraceView() : CFormView(IDD_CAPTURE_VIEW, AfxGetInstanceHandle())
{
    RegisterShellResources();
    // The display is made before any command is mapped, since the handlers use m_display without a
    // null check. A failed creation throws, so no view exists without one.
    m_display = CreateWavePane(this);
    if (!m_display) AfxThrowResourceException();
    MapDisplayCommands();
    MapMarkAndFindCommands();
    MapMessage(WM_NEW_DATA, [this](WPARAM, LPARAM) { return OnNewData(); });
    // The message carries a pointer to the selection in its WPARAM, and the handlers accept null
    // by doing nothing.
    MapMessage(WM_FIND_NEXT, [this](WPARAM w, LPARAM) {
        return OnFindFromSelection(reinterpret_cast<const WaveSelection*>(w), TRUE);
    });
    MapMessage(WM_FIND_PREV, [this](WPARAM w, LPARAM) {
        return OnFindFromSelection(reinterpret_cast<const WaveSelection*>(w), FALSE);
    });
    MapMessage(WM_SET_QUICK_TRIGGER,
               [this](WPARAM w, LPARAM) { return OnQuickTrigger(reinterpret_cast<const WaveSelection*>(w)); });
    MapCommand(ID_FILE_PRINT, [this] { Print(); });
    MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

CVynTraceView::~CVynTraceView()
{
    // The document's pointer is cleared only if it still names this view's display, so a display
    // set since by another view is kept. The find dialog was given the display's marks, so it goes
    // before the display does.
    if (CCaptureDocument* doc = GetCaptureDocument(); doc && doc->Display() == m_display) doc->SetDisplay(nullptr);
    m_findDialog.reset();
    delete m_display;
}

CCaptureDocument* CVynTraceView::GetCaptureDocument() const { return dynamic_cast<CCaptureDocument*>(GetDocument()); }

// The display takes the place of the form's control, and the document knows it before it is
// made or loaded (the capture file holds the display's section).
BOOL CVynTraceView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CFormView::Create(className, windowName, style, rect, parent, id)) return FALSE;
    if (!ReplaceDlgItem(this, IDC_CAPTURE_DISPLAY, *m_display->GetWnd(), "VYNMCU.VIEWCTRL")) {
        VYN_TRACE("shell", "the capture view's form has no place %u for the display", IDC_CAPTURE_DISPLAY);
        return FALSE;
    }
    if (CCaptureDocument* doc = GetCaptureDocument()) doc->SetDisplay(m_display);
    CRect client;
    GetClientRect(&client);
    // OnSize ignores sizes that come before the display has a window, as during the base Create,
    // so the current size is applied once by hand.
    OnSize(0, client.Width(), client.Height());
    return TRUE;
}

void CVynTraceView::MapDisplayCommands()
{
    MapCommand(ID_ZOOM_IN, [this] { m_display->SetZoom(m_display->GetZoom() + 1); });
    // Zoom levels run from the fit zoom up to the maximum, one step per command. With a fit zoom
    // of -3 and a maximum of 5, zooming in is greyed at 5 and zooming out at -3.
    MapUpdateCommandUI(ID_ZOOM_IN, [this](CCmdUI* ui) { ui->Enable(m_display->GetZoom() < m_display->GetMaxZoom()); });
    MapCommand(ID_ZOOM_OUT, [this] { m_display->SetZoom(m_display->GetZoom() - 1); });
    MapUpdateCommandUI(ID_ZOOM_OUT, [this](CCmdUI* ui) { ui->Enable(m_display->GetFitZoom() < m_display->GetZoom()); });
    MapCommand(ID_ZOOM_FIT, [this] { m_display->SetZoom(m_display->GetFitZoom()); });
    MapUpdateCommandUI(ID_ZOOM_FIT,
                       [this](CCmdUI* ui) { ui->Enable(m_display->GetZoom() != m_display->GetFitZoom()); });
    MapCommand(ID_GO_START, [this] { m_display->GotoStart(); });
    MapCommand(ID_GO_END, [this] { m_display->GotoEnd(); });
    MapCommand(ID_GO_TRIGGER, [this] { m_display->GotoTrigger(); });
    MapUpdateCommandUI(ID_GO_TRIGGER, [this](CCmdUI* ui) {
        ui->Enable(!MarkHoldsNoSample(*m_display->GetMarks(), kTriggerMarkIndex));
    });
    MapCommand(ID_PAGE_NEXT, [this] { m_display->PageForward(); });
    MapCommand(ID_PAGE_PREVIOUS, [this] { m_display->PageBack(); });
    MapGridCommand(ID_GRID_HORIZONTAL, kGridHorizontal);
    MapGridCommand(ID_GRID_VERTICAL, kGridVertical);
    MapCommandRange(kLanguageCommandFirst, kLanguageCommandLast, [](UINT id) {
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->ChangeLanguage(id);
    });
}

void CVynTraceView::MapGridCommand(UINT id, int flag)
{
    // The exclusive or flips this grid's bit and leaves the other alone: with a flag of 2, flags
    // of 3 become 1, and the next click makes them 3 again.
    MapCommand(id, [this, flag] { m_display->SetGridFlags(m_display->GetGridFlags() ^ flag); });
    MapUpdateCommandUI(id, [this, flag](CCmdUI* ui) { ui->SetCheck((m_display->GetGridFlags() & flag) ? 1 : 0); });
}

void CVynTraceView::MapMarkAndFindCommands()
{
    MapCommand(ID_ADD_MARK, [this] { m_display->ShowAddMarkDlg(); });
    MapCommand(ID_GOTO_MARK, [this] { GotoChosenMark(*m_display, this); });
    MapCommand(ID_VIEW_ADD_MEASUREMENT, [this] { AddMeasurement(); });
    MapCommand(ID_FIND, [this] { ShowFindDialog(); });
    MapCommand(ID_FIND_NEXT, [this] { FindAgain(TRUE); });
    MapCommand(ID_FIND_PREVIOUS, [this] { FindAgain(FALSE); });
}

// Without a capture document the view stays unfilled. The bus array is set before the bus rows are
// built from it, the plug-in rows follow once samples and rate are in place, and the document is
// told of the rows last, when both kinds exist.
void CVynTraceView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    CCaptureDocument* doc = GetCaptureDocument();
    if (!doc) return;
    m_display->SetBusArray(&doc->Buses());
    m_display->RebuildRows();
    // A document without a capture (a new one) holds no trigger: its trigger mark marks no sample,
    // as an untriggered capture's does. A file's capture keeps the trigger mark it was saved with.
    if (WaveMarkArray& marks = *m_display->GetMarks(); doc->SampleSource().GetEnd() <= 0 && !marks.empty())
        marks[kTriggerMarkIndex].position = kNoTriggerPos;
    m_display->SetSampleSource(&doc->SampleSource());
    // The rate is asked of the driver here, while OnNewData takes it from the run state; it stays
    // 0 if the driver writes nothing.
    float rate = 0;
    doc->Device()->VLI_GetSampleRate(&rate);
    m_display->SetSampleRate(rate);
    doc->InsertPlugRows();
    if (auto* child = dynamic_cast<CChildFrame*>(GetParentFrame())) child->SetMeasureDocument(doc);
    ApplyLanguage();
    doc->NoteRowsMade();
}

// Passes the program's code page to each part that shows text of its own. The find dialog is
// skipped until it has first been opened, and the device while the document has none.
void CVynTraceView::ApplyLanguage()
{
    m_display->SetViewLanguage(ProgramCodePage());
    if (CCaptureDocument* doc = GetCaptureDocument(); doc && doc->Device())
        doc->Device()->VLI_SetLanguage(ProgramCodePage());
    if (m_findDialog) m_findDialog->ApplyLanguage();
}

void CVynTraceView::OnActivateView(BOOL activate, CView* activated, CView* deactivated)
{
    CFormView::OnActivateView(activate, activated, deactivated);
    // Losing activation changes nothing here: the document served before stays served until some
    // view is activated.
    if (!activate) return;
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->ServeDocument(GetCaptureDocument());  // waits a little for the thread's pass first
}

void CVynTraceView::OnSize(UINT type, int cx, int cy)
{
    CFormView::OnSize(type, cx, cy);
    CWnd* display = m_display->GetWnd();
    if (!display->m_hWnd) return;
    // The display may sit in a child form instead of directly in this view. That form is resized
    // too, or it would clip the display at its old size.
    if (CWnd* form = display->GetParent(); form && form != this) form->MoveWindow(0, 0, cx, cy, FALSE);
    display->MoveWindow(0, 0, cx, cy, FALSE);
}

// A new capture was read: the trigger mark, the new length and rate, a zoom within the capture's
// levels, the trigger in view, and the plug-ins' analysis of it.
LRESULT CVynTraceView::OnNewData()
{
    CCaptureDocument* doc = GetCaptureDocument();
    if (!doc) return 1;
    WaveMarkArray& marks = *m_display->GetMarks();
    if (!marks.empty()) marks[kTriggerMarkIndex].position = doc->SampleSource().GetTriggerPos();
    m_display->SetSampleSource(&doc->SampleSource());
    m_display->SetSampleRate(doc->SampleRate());
    // The limits are read after the new samples are set. With limits of -2 and 4, a zoom of -5
    // becomes -2 and one of 7 becomes 4. The upper limit is applied last, so it wins if the two
    // ever cross.
    if (m_display->GetZoom() < m_display->GetFitZoom()) m_display->SetZoom(m_display->GetFitZoom());
    if (m_display->GetMaxZoom() < m_display->GetZoom()) m_display->SetZoom(m_display->GetMaxZoom());
    m_display->GotoTrigger();
    doc->InsertPlugRows();
    return 1;
}

LRESULT CVynTraceView::OnFindFromSelection(const WaveSelection* selection, BOOL forward)
{
    if (!selection) return 0;
    // The count comes with the message, so it is held to the range 0 to kMaxWords before it is
    // used as a length; a negative count gives an empty list.
    const int count = std::clamp(selection->wordCount, 0, WaveSelection::kMaxWords);
    m_find.Values.assign(selection->words, selection->words + count);
    m_find.Mask = selection->mask;
    m_find.Position = selection->start;
    m_find.Kind = kFindTransition;
    m_find.MarkName = kFindMarkName;
    // Marks the request as usable, so that find next and find previous repeat this search instead
    // of opening the dialog.
    m_find.Defined = TRUE;
    m_find.Forward = forward;
    RunSearch();
    return 0;
}

LRESULT CVynTraceView::OnQuickTrigger(const WaveSelection* selection)
{
    CCaptureDocument* doc = GetCaptureDocument();
    if (!selection || !doc) return 0;
    const int count = std::clamp(selection->wordCount, 0, WaveSelection::kMaxWords);
    const QuickTriggerResult result =
        BuildQuickTrigger(selection->mask, std::span<const ChannelMask>(selection->words, static_cast<size_t>(count)),
                          doc->TriggerTable());
    // The trigger count is taken over in every case, but the text only when one was built, so an
    // empty result leaves the document's earlier trigger text standing.
    doc->SetTriggerCount(result.triggerCount);
    if (!result.triggerText.IsEmpty()) doc->SetTriggerText(result.triggerText);
    doc->SetModifiedFlag(TRUE);
    return 0;
}

void CVynTraceView::ShowFindDialog()
{
    CCaptureDocument* doc = GetCaptureDocument();
    if (!doc) return;
    // The dialog is made on first use and kept for later ones, when it is only refilled from the
    // document. If its window cannot be made, the object is dropped so that the next call tries
    // again.
    if (!m_findDialog) {
        m_findDialog = std::make_unique<CFindDlg>(doc->Buses(), *m_display->GetMarks(), doc->SampleSource(), m_find,
                                                  [this](FindRequest&) { RunSearch(); });
        if (!m_findDialog->Create(this)) {
            m_findDialog.reset();
            return;
        }
    } else {
        m_findDialog->FillFromDocument();
    }
    m_findDialog->ShowWindow(SW_SHOW);
}

void CVynTraceView::FindAgain(BOOL forward)
{
    if (!m_find.Defined) {
        ShowFindDialog();
        return;
    }
    m_find.Forward = forward;
    RunSearch();
}

// A match moves the search's mark there (made the first time) and centres the view on it; the
// next search goes on from the match.
void CVynTraceView::RunSearch()
{
    CCaptureDocument* doc = GetCaptureDocument();
    if (!doc) return;
    const LONGLONG found = FindData(doc->SampleSource(), m_find);
    // Only a negative result means no match, since sample 0 is a valid one. The search position is
    // left alone then, so another try starts from the same place.
    if (found < 0) {
        AfxMessageBox(ShellString(IDS_NOTHING_FOUND), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_find.Position = found;
    WaveMarkArray& marks = *m_display->GetMarks();
    int index = doc->MarkIndexByName(m_find.MarkName);
    if (index < 0) {
        // The mark is appended, which keeps the index of every earlier mark, the trigger mark's
        // included. With three marks present, the new one gets index 3.
        marks.push_back({found, kFindMarkColour, m_find.MarkName, 0});
        index = static_cast<int>(marks.size()) - 1;
    }
    marks[static_cast<size_t>(index)].position = found;
    m_display->GotoMark(index);
}

void CVynTraceView::AddMeasurement()
{
    CCaptureDocument* doc = GetCaptureDocument();
    if (!doc) return;
    CMarkToMarkDlg dialog(*m_display->GetMarks(), doc->Buses(), this);
    // The dialog's item is copied into the document only on OK; cancelling leaves both the
    // measurements and the modified flag untouched.
    if (dialog.DoModal() != IDOK) return;
    doc->Measurements().push_back(dialog.m_item);
    doc->SetModifiedFlag(TRUE);
}

// Printing a dark background takes much ink: the user may think again.
void CVynTraceView::Print()
{
    // On a white background the first test fails and no question is asked.
    if (*m_display->GetBackColor() != kWhite &&
        AfxMessageBox(ShellString(IDS_DARK_BACKGROUND_INK), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    Sleep(kPrintSettleMs);  // the question's box leaves the screen before the window is captured
    OnFilePrint();
}

// One page: the waveform as the window shows it now.
BOOL CVynTraceView::OnPreparePrinting(CPrintInfo* info)
{
    info->SetMinPage(1);
    info->SetMaxPage(1);
    // The picture is taken before DoPreparePrinting, which can open the print dialog, so that
    // dialog cannot cover the waveform in it.
    m_printPicture = std::make_unique<CBitmap>();
    if (!CaptureWindow(this, *m_printPicture)) {
        VYN_TRACE("shell", "printing: cannot capture the capture view's window");
        // Printing goes on without a picture: OnPrint tests for null and then prints only the
        // title and the header.
        m_printPicture.reset();
    }
    return DoPreparePrinting(info);
}

void CVynTraceView::OnBeginPrinting(CDC* dc, CPrintInfo* info) { CFormView::OnBeginPrinting(dc, info); }

void CVynTraceView::OnPrint(CDC* dc, CPrintInfo* info)
{
    const CString title = GetDocument() ? GetDocument()->GetTitle() : CString();
    const CString header = ShellString(IDS_PRINT_HEADER);
    const CSize titleSize = dc->GetTextExtent(title);
    const CSize headerSize = dc->GetTextExtent(header);
    const CRect& page = info->m_rectDraw;
    dc->TextOut(page.left, page.top, title);
    dc->TextOut(page.right - kHeaderRightMargin - headerSize.cx, page.top, header);
    if (!m_printPicture) return;
    // The picture at its size on the screen, in the printer's resolution.
    const CSize pixels = m_printPicture->GetSize();
    const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
    // Multiplying before dividing keeps the fraction of the ratio: 960 pixels at 600 dpi give 960
    // * 600 / 96 = 6000 printer dots, while 600 / 96 taken first would round down to 6 and give
    // 5760.
    const int width = pixels.cx * dpi / kScreenDpi, height = pixels.cy * dpi / kScreenDpi;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* previous = memory.SelectObject(m_printPicture.get());
    // The picture starts 100 units below the taller of the two texts: with heights of 90 and 95
    // and a page top of 0, it starts at 195.
    const int top = page.top + std::max(titleSize.cy, headerSize.cy) + 100;
    dc->StretchBlt(page.left, top, width, height, &memory, 0, 0, pixels.cx, pixels.cy, SRCCOPY);
    // The bitmap must leave the memory context before it is deleted, as GDI does not delete a
    // bitmap that is still selected into one.
    memory.SelectObject(previous);
}

void CVynTraceView::OnEndPrinting(CDC* dc, CPrintInfo* info)
{
    // The picture serves one print job only; the next job takes a new one in OnPreparePrinting.
    m_printPicture.reset();
    CFormView::OnEndPrinting(dc, info);
}
