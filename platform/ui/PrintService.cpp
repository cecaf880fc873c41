// The desktop's printers behind the print service: the toolkit's print, page set-up and preview
// dialogs over one printer object that keeps the user's choice for the next prints.
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <utility>

#include "platform/core/Trace.h"
#include "platform/ui/FrameStrings.h"
#include "platform/ui/Printing.h"
#include "platform/ui/internal/GdiImpl.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
namespace {

// Made on first use and never deleted, so no printer destructor runs during program exit. The
// dialogs change this object directly, which is how a choice carries over to the next job.
QPrinter& SharedPrinter()
{
    static auto* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

// Copies the printer's present state. The size is the full sheet with its margins, and the output
// file name tells CPrintDC whether to write a PDF itself. The page range is left at its defaults.
PrinterChoice ChoiceOf(QPrinter& printer)
{
    PrinterChoice choice;
    choice.printerName = FromQString(printer.printerName());
    choice.pdfPath = FromQString(printer.outputFileName());
    choice.dpi = printer.resolution();
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter);
    choice.widthMm = paper.width();
    choice.heightMm = paper.height();
    choice.copies = printer.copyCount();
    return choice;
}

// Each page fills the printer's page, as it was drawn for that paper.
bool PaintPages(QPrinter& printer, const std::vector<const CBitmap*>& pages)
{
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // drawImage stretches each bitmap to this rectangle, so a bitmap of another resolution still
    // fills it, but keeps its proportions only if it has the paper's shape.
    const QRect target = printer.pageLayout().fullRectPixels(printer.resolution());
    for (size_t i = 0; i < pages.size(); ++i) {
        // A fresh printer already stands on its first page, so a new one is asked for only from
        // the second bitmap on.
        if (i > 0 && !printer.newPage()) return false;
        painter.drawImage(target, pages[i]->Impl().image);
    }
    return painter.end();
}

class DesktopPrinting final : public IPrintService {
public:
    // On cancel, choice is left untouched. Otherwise it is replaced as a whole, and the page
    // numbers are set only if the user picked a range.
    bool ChoosePrinter(HWND owner, int minPage, int maxPage, PrinterChoice& choice) override
    {
        QPrinter& printer = SharedPrinter();
        QPrintDialog dialog(&printer, WidgetOf(CWnd::FromHandle(owner)));
        dialog.setMinMax(minPage, maxPage);
        dialog.setFromTo(minPage, maxPage);
        if (dialog.exec() != QDialog::Accepted) return false;
        choice = ChoiceOf(printer);
        if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
            choice.fromPage = dialog.fromPage();
            choice.toPage = dialog.toPage();
        }
        return true;
    }

    bool PrintSetup(HWND owner) override
    {
        // The print set-up of the class library chooses the printer and its paper.
        QPrintDialog dialog(&SharedPrinter(), WidgetOf(CWnd::FromHandle(owner)));
        // Set-up prints nothing, so a page range would have no meaning here.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        // The toolkit's catalogue has no such caption: the program gives it in its language.
        dialog.setWindowTitle(ToQString(FrameText(AFX_IDS_PRINT_SETUP, "Print Setup")));
        return dialog.exec() == QDialog::Accepted;
    }

    PrinterChoice DefaultPrinter() override { return ChoiceOf(SharedPrinter()); }

    bool SendToPrinter(const PrinterChoice& choice, const CString& title,
                       const std::vector<const CBitmap*>& pages) override
    {
        QPrinter& printer = SharedPrinter();
        // The name and the number of copies come from the choice; paper and resolution are those
        // the shared printer has now.
        printer.setPrinterName(ToQString(choice.printerName));
        printer.setCopyCount(choice.copies);
        printer.setDocName(ToQString(title));
        if (!PaintPages(printer, pages)) {
            VYN_TRACE("print", "the printer '%s' refused the job '%s'", choice.printerName.GetString(),
                      title.GetString());
            return false;
        }
        return true;
    }

    void ShowPreview(HWND owner, const CString& title, const std::vector<const CBitmap*>& pages) override
    {
        QPrintPreviewDialog dialog(&SharedPrinter(), WidgetOf(CWnd::FromHandle(owner)));
        dialog.setWindowTitle(ToQString(title));
        // The dialog can ask for painting more than once, for instance after a change of paper,
        // and each time all pages are drawn again. Capturing pages by reference works because exec
        // returns only when the dialog closes.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&pages](QPrinter* printer) { PaintPages(*printer, pages); });
        dialog.exec();
    }
};

DesktopPrinting g_desktopPrinting;
// Never null: it starts at the built-in service, and SetPrintService turns null into that one.
IPrintService* g_printing = &g_desktopPrinting;

}  // namespace

IPrintService::~IPrintService() = default;

// Returns the previous service so that the caller can put it back. Ownership is not taken: a
// service must live until it is replaced.
IPrintService* SetPrintService(IPrintService* service)
{
    return std::exchange(g_printing, service ? service : &g_desktopPrinting);
}

IPrintService& PrintService() { return *g_printing; }

BOOL HandleDefaultPrintSetup(HWND caller, UINT id)
{
    if (id != ID_FILE_PRINT_SETUP) return FALSE;
    PrintService().PrintSetup(caller);
    // TRUE means the command was handled, even if the user cancelled the dialog.
    return TRUE;
}

}  // namespace vyn::ui
