#pragma once
// Printing to a printer, a PDF file or page images (print preview): a DC whose pages are drawn
// like any other drawing, at the target's resolution; the print dialogs and the printer behind a
// service that tests replace; the view's print flow works through CPrintInfo.
#include <memory>
#include <vector>

#include "platform/ui/CDC.h"

struct DOCINFO {
    int cbSize = sizeof(DOCINFO);
    LPCTSTR lpszDocName = nullptr;
    LPCTSTR lpszOutput = nullptr;
};

namespace vyn::ui {
struct PrintImpl;

inline constexpr double kMmPerInch = 25.4;

// What the print dialog chose: a printer (or a PDF file), its paper and resolution, the pages.
struct PrinterChoice {
    CString printerName;
    CString pdfPath;  // printing to a file
    int dpi = 300;
    double widthMm = 210.0, heightMm = 297.0;
    int fromPage = 1, toPage = 0xFFFF;
    int copies = 1;
};

// The desktop's print dialogs and printers; tests install a fake.
class PLATFORM_API IPrintService {
public:
    virtual ~IPrintService();
    // The print dialog for pages [minPage, maxPage]; false when the user cancelled.
    virtual bool ChoosePrinter(HWND owner, int minPage, int maxPage, PrinterChoice& choice) = 0;
    // The print set-up dialog (printer and paper kept for the next prints); false when cancelled.
    virtual bool PrintSetup(HWND owner) = 0;
    // The printer and paper prints use without a dialog.
    virtual PrinterChoice DefaultPrinter() = 0;
    // Prints finished pages (drawn at the choice's resolution) on the chosen printer.
    virtual bool SendToPrinter(const PrinterChoice& printer, const CString& title,
                               const std::vector<const CBitmap*>& pages) = 0;
    // Shows finished pages in the preview window until the user closes it.
    virtual void ShowPreview(HWND owner, const CString& title, const std::vector<const CBitmap*>& pages) = 0;
};
PLATFORM_API IPrintService* SetPrintService(IPrintService* service);  // nullptr: the desktop's
PLATFORM_API IPrintService& PrintService();
// The print set-up command's default handling (the desktop's dialog); FALSE for other ids.
PLATFORM_API BOOL HandleDefaultPrintSetup(HWND caller, UINT id);
}  // namespace vyn::ui

// What the view's print flow tells the view and the view tells it: the pages, the current page
// and the area to draw it in.
class PLATFORM_API CPrintInfo {
public:
    void SetMinPage(UINT page) { m_minPage = page; }
    void SetMaxPage(UINT page) { m_maxPage = page; }
    UINT GetMinPage() const { return m_minPage; }
    UINT GetMaxPage() const { return m_maxPage; }
    UINT GetFromPage() const { return m_choice.fromPage > static_cast<int>(m_minPage) ? m_choice.fromPage : m_minPage; }
    UINT GetToPage() const { return m_choice.toPage < static_cast<int>(m_maxPage) ? m_choice.toPage : m_maxPage; }

    BOOL m_bPreview = FALSE;
    BOOL m_bDirect = FALSE;  // no print dialog
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    CRect m_rectDraw;  // the printable area of the current page, in the DC's units
    vyn::ui::PrinterChoice m_choice;

private:
    UINT m_minPage = 1;
    UINT m_maxPage = 0xFFFF;
};

constexpr UINT ID_FILE_PRINT_SETUP = 0xE106, ID_FILE_PRINT_DIRECT = 0xE108, ID_FILE_PRINT_PREVIEW = 0xE109;

class PLATFORM_API CPrintDC : public CDC {
public:
    CPrintDC();
    ~CPrintDC() override;
    // A4 portrait unless told otherwise; sizes in millimetres.
    BOOL CreateForPdf(LPCTSTR path, int dpi = 300, double widthMm = 210.0, double heightMm = 297.0);
    // Pages kept as images (print preview); sizes in pixels.
    BOOL CreateForImages(int width, int height, int dpi = 96);
    // The printer chosen in the print dialog: pages go to the print service at EndDoc.
    BOOL CreateForPrinter(const vyn::ui::PrinterChoice& printer);
    int StartDoc(const DOCINFO* info);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    int GetDeviceCaps(int index) const override;
    int GetPageCount() const;
    // A finished page of an image target, as a bitmap's pixels.
    BOOL GetPage(int index, CBitmap& bitmap) const;

private:
    bool SendPagesToPrinter() const;
    std::unique_ptr<vyn::ui::PrintImpl> m_print;
};
