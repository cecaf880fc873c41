// Print jobs of views onto a PDF printer or preview images.
#include "platform/ui/Print.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "platform/ui/CDC.h"
#include "platform/ui/Document.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
namespace {

// Both targets last for the whole process and stay set after a job, so a later job of the same
// kind gets the same path again.
CString g_printTarget;
CString g_previewTarget;
// A job that never says it is done stops here (a view that keeps m_bContinuePrinting set).
constexpr UINT kMaxPrintPages = 10000;

// Puts the page number before the extension: "out/view.png" with page 3 becomes "out/view-3.png".
// A dot counts only after the last slash, so "out.d/view" with page 2 becomes "out.d/view-2".
CString PreviewPagePath(const CString& path, UINT page)
{
    if (page <= 1) return path;
    const int dot = path.ReverseFind('.');
    const int slash = path.ReverseFind('/');
    CString numbered;
    if (dot > slash) numbered.Format("%s-%u%s", path.Left(dot).GetString(), page, path.Mid(dot).GetString());
    else numbered.Format("%s-%u", path.GetString(), page);
    return numbered;
}

// Pages drawn onto one of the two targets.
class PageTarget {
public:
    // PrintView deletes the target through a pointer to this base, so the destructor must be
    // virtual.
    virtual ~PageTarget() = default;
    // Opens the painter and fills in the page rectangle and resolution, which the view needs
    // before it lays out its pages.
    virtual bool Begin(CPrintInfo& info) = 0;
    virtual QPainter& Painter() = 0;
    virtual QImage* Image() { return nullptr; }
    // Called between two pages and not before the first, with the number of the page about to
    // start.
    virtual bool NextPage(UINT nextPage) = 0;
    virtual bool End(UINT lastPage) = 0;
};

// The painter is declared after the printer so that it is destroyed first; a QPainter must not
// outlive its device.
class PdfTarget : public PageTarget {
public:
    explicit PdfTarget(const CString& path) : m_printer(QPrinter::HighResolution)
    {
        // These settings come before Begin because a QPrinter's resolution has to be fixed before
        // a painter opens on it.
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(ToQString(path.GetString()));
        m_printer.setResolution(kPrintDotsPerInch);
        m_printer.setPageSize(QPageSize(QPageSize::A4));
    }
    bool Begin(CPrintInfo& info) override
    {
        if (!m_painter.begin(&m_printer)) return false;
        // The paint rectangle leaves out the margins. Only its size is passed on, since the
        // painter's origin is already at its corner.
        const QRect page = m_printer.pageLayout().paintRectPixels(m_printer.resolution());
        info.m_rectDraw = CRect(0, 0, page.width(), page.height());
        info.m_nLogPixelsX = info.m_nLogPixelsY = m_printer.resolution();
        return true;
    }
    QPainter& Painter() override { return m_painter; }
    bool NextPage(UINT) override { return m_printer.newPage(); }
    bool End(UINT) override { return m_painter.end(); }

private:
    QPrinter m_printer;
    QPainter m_painter;
};

// Reuses one image for all pages: a page is saved when the next one starts, and the last one in
// End.
class ImageTarget : public PageTarget {
public:
    explicit ImageTarget(const CString& path) : m_path(path) {}
    bool Begin(CPrintInfo& info) override
    {
        const QSize size = QPageSize(QPageSize::A4).sizePixels(kPreviewDotsPerInch);
        m_image = QImage(size, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it must be filled before anything is drawn.
        m_image.fill(Qt::white);
        info.m_rectDraw = CRect(0, 0, size.width(), size.height());
        info.m_nLogPixelsX = info.m_nLogPixelsY = kPreviewDotsPerInch;
        return m_painter.begin(&m_image);
    }
    QPainter& Painter() override { return m_painter; }
    QImage* Image() override { return &m_image; }
    bool NextPage(UINT nextPage) override
    {
        // The image still holds the page before nextPage: a call with 2 saves page 1, which goes
        // to the plain path.
        if (!SavePage(nextPage - 1)) return false;
        m_image.fill(Qt::white);
        return true;
    }
    bool End(UINT lastPage) override
    {
        m_painter.end();
        return SavePage(lastPage);
    }

private:
    // The format is given explicitly, so the file is a PNG whatever extension the path has.
    bool SavePage(UINT page) { return m_image.save(ToQString(PreviewPagePath(m_path, page).GetString()), "PNG"); }
    CString m_path;
    QImage m_image;
    QPainter m_painter;
};

}  // namespace

void SetPrintTarget(LPCTSTR pdfPath) { g_printTarget = pdfPath ? CString(pdfPath) : CString(); }
void SetPrintPreviewTarget(LPCTSTR imagePath) { g_previewTarget = imagePath ? CString(imagePath) : CString(); }
CString GetPrintTarget(BOOL preview) { return preview ? g_previewTarget : g_printTarget; }

// Runs the job in a fixed order: prepare, open the target, begin, the pages, end, close the
// target. Returning before Begin leaves no output.
BOOL PrintView(CView* view, BOOL preview)
{
    if (!view) return FALSE;
    EnsureApplication();
    CPrintInfo info;
    info.m_bPreview = preview;
    if (!view->OnPreparePrinting(&info) || info.m_strOutputPath.IsEmpty()) return FALSE;
    std::unique_ptr<PageTarget> target;
    if (preview) target = std::make_unique<ImageTarget>(info.m_strOutputPath);
    else target = std::make_unique<PdfTarget>(info.m_strOutputPath);
    if (!target->Begin(info)) return FALSE;
    CDC dc;
    dc.AttachPainter(&target->Painter(), target->Image());
    view->OnBeginPrinting(&dc, &info);
    // Read only after OnBeginPrinting, so the view can still set its page range there from the
    // resolution in info.
    UINT page = info.GetMinPage();
    UINT printed = 0;
    bool ok = true;
    for (; page <= info.GetMaxPage() && printed < kMaxPrintPages; ++page) {
        info.m_nCurPage = page;
        view->OnPrepareDC(&dc, &info);
        // OnPrepareDC may clear the flag to end a job of unknown length. Testing it before
        // NextPage avoids a blank page at the end.
        if (!info.m_bContinuePrinting) break;
        if (printed > 0 && !target->NextPage(page)) {
            ok = false;
            break;
        }
        view->OnPrint(&dc, &info);
        ++printed;
    }
    view->OnEndPrinting(&dc, &info);
    // The context lets go of the painter before End closes it.
    dc.AttachPainter(nullptr, nullptr);
    // Starting at page 3 with two pages printed gives 4. End stands first in the return expression
    // so that the target is closed even after a failed page.
    const UINT lastPage = printed > 0 ? info.GetMinPage() + printed - 1 : info.GetMinPage();
    return target->End(lastPage) && ok && printed > 0;
}

}  // namespace vyn::ui

// ---- the view's side of printing --------------------------------------------------------------
BOOL CView::DoPreparePrinting(CPrintInfo* info)
{
    if (!info) return FALSE;
    info->m_strOutputPath = vyn::ui::GetPrintTarget(info->m_bPreview);
    if (!info->m_strOutputPath.IsEmpty()) return TRUE;
    // Nobody chose the file: ask for one as a save dialog would.
    CWinApp* app = AfxGetApp();
    CString name = m_pDocument ? m_pDocument->GetTitle() : CString("print");
    name += info->m_bPreview ? ".png" : ".pdf";
    // The suggested name, such as "Plan.pdf" for a document titled "Plan", is passed in and comes
    // back as the user's choice.
    if (!app || !app->DoPromptFileName(name, 0, 0, FALSE, nullptr)) return FALSE;
    info->m_strOutputPath = name;
    return TRUE;
}

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
// Draws the same content on each page; a view with several pages overrides this and looks at
// m_nCurPage.
void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}
void CView::OnFilePrint() { vyn::ui::PrintView(this, FALSE); }
void CView::OnFilePrintPreview() { vyn::ui::PrintView(this, TRUE); }
