// The view's print and preview flow: the page range and the print dialog, then each page drawn
// on a print DC at the printer's resolution (or the preview's), between the begin and end calls.
#include "platform/core/Trace.h"
#include "platform/ui/Frame.h"
#include "platform/ui/internal/WndImpl.h"

namespace {
// The preview shows pages at the screen's resolution: enough to read, quick to draw.
constexpr int kPreviewDpi = 96;
}  // namespace

// An override can set the page range before it calls DoPreparePrinting, which hands the range to
// the print dialog. Returning FALSE ends the job before a DC is made.
BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

BOOL CView::DoPreparePrinting(CPrintInfo* info)
{
    vyn::ui::IPrintService& printing = vyn::ui::PrintService();
    if (info->m_bPreview || info->m_bDirect) {
        info->m_choice = printing.DefaultPrinter();
        return TRUE;
    }
    return printing.ChoosePrinter(m_hWnd, static_cast<int>(info->GetMinPage()), static_cast<int>(info->GetMaxPage()),
                                  info->m_choice)
               ? TRUE
               : FALSE;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrepareDC(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

// Both print commands arrive here, so the message being handled tells them apart; without such a
// WM_COMMAND the dialog is shown.
void CView::OnFilePrint()
{
    CPrintInfo info;
    const MSG* msg = GetCurrentMessage();
    info.m_bDirect =
        msg && msg->message == WM_COMMAND && LOWORD(static_cast<DWORD>(msg->wParam)) == ID_FILE_PRINT_DIRECT;
    RunPrintJob(info);
}

void CView::OnFilePrintPreview()
{
    CPrintInfo info;
    info.m_bPreview = TRUE;
    RunPrintJob(info);
}

// Once OnBeginPrinting has run, each way out calls OnEndPrinting, so what a view sets up in one it
// can release in the other. A refusal or a missing DC returns before either.
void CView::RunPrintJob(CPrintInfo& info)
{
    if (!OnPreparePrinting(&info)) return;  // the user cancelled, or the view refused
    CPrintDC dc;
    vyn::ui::PrinterChoice& target = info.m_choice;
    // Millimetres become preview pixels, cut to whole numbers: a 210 mm width is 210 / 25.4 * 96 =
    // 793.7, so 793.
    const bool made =
        info.m_bPreview
            ? dc.CreateForImages(static_cast<int>(target.widthMm / vyn::ui::kMmPerInch * kPreviewDpi),
                                 static_cast<int>(target.heightMm / vyn::ui::kMmPerInch * kPreviewDpi), kPreviewDpi)
            : dc.CreateForPrinter(target);
    if (!made) {
        VYN_TRACE("print", "no print DC for '%s' (%d dpi)", target.printerName.GetString(), target.dpi);
        return;
    }
    CString title;
    if (CDocument* doc = GetDocument()) title = doc->GetTitle();
    DOCINFO doc;
    doc.lpszDocName = title;
    OnBeginPrinting(&dc, &info);
    if (dc.StartDoc(&doc) <= 0) {
        VYN_TRACE("print", "the print job '%s' did not start", title.GetString());
        OnEndPrinting(&dc, &info);
        return;
    }
    // The range is first read after OnBeginPrinting, which can therefore still set it from the
    // DC's page size. The last page is read again on each pass, while the first is read once. A
    // range of 2 to 4 draws pages 2, 3 and 4.
    for (UINT page = info.GetFromPage(); page <= info.GetToPage() && info.m_bContinuePrinting; ++page) {
        info.m_nCurPage = page;
        OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting) break;  // OnPrepareDC may end the job (an unknown page count)
        dc.StartPage();
        // Set afresh for each page, so an OnPrint that shrinks the rectangle for a header does not
        // affect the next page.
        info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        OnPrint(&dc, &info);
        dc.EndPage();
    }
    if (info.m_bPreview) {
        dc.EndDoc();
        // Sized in full up front, because `shown` keeps pointers to the elements and growth would
        // move them.
        std::vector<CBitmap> pages(static_cast<size_t>(dc.GetPageCount()));
        std::vector<const CBitmap*> shown;
        for (int i = 0; i < dc.GetPageCount(); ++i) {
            dc.GetPage(i, pages[static_cast<size_t>(i)]);
            shown.push_back(&pages[static_cast<size_t>(i)]);
        }
        vyn::ui::PrintService().ShowPreview(m_hWnd, title, shown);
    } else if (dc.EndDoc() <= 0) {
        VYN_TRACE("print", "printing '%s' to '%s' failed", title.GetString(), target.printerName.GetString());
    }
    OnEndPrinting(&dc, &info);
}

namespace vyn::ui {

BOOL RunDefaultPrintCommand(CView* view, UINT id, int code, AFX_CMDHANDLERINFO* info)
{
    if (id != ID_FILE_PRINT && id != ID_FILE_PRINT_DIRECT && id != ID_FILE_PRINT_PREVIEW) return FALSE;
    if (code != CN_COMMAND) return FALSE;  // enabled: the handler exists
    // With `info` the caller only asks whether a handler exists, so nothing is printed.
    if (info) return TRUE;
    if (id == ID_FILE_PRINT_PREVIEW)
        view->OnFilePrintPreview();
    else
        view->OnFilePrint();
    return TRUE;
}

}  // namespace vyn::ui
