#pragma once
// Printing a view. The job goes to a file: print writes a PDF (through the toolkit's printer),
// print preview renders the pages as images (PNG); the view draws each page with OnPrint on a CDC
// whose coordinates are the page's device pixels.
#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class CView;

class PLATFORM_API CPrintInfo {
public:
    static constexpr UINT kUnknownPageCount = 0xFFFF;

    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    CRect m_rectDraw;           // the printable area of the current page, device pixels
    int m_nLogPixelsX = 0;      // the target's resolution (pixels per inch)
    int m_nLogPixelsY = 0;
    void* m_lpUserData = nullptr;
    CString m_strOutputPath;    // the file the job writes; chosen by DoPreparePrinting

    void SetMinPage(UINT page) { m_minPage = page; }
    void SetMaxPage(UINT page) { m_maxPage = page; }
    UINT GetMinPage() const { return m_minPage; }
    UINT GetMaxPage() const { return m_maxPage; }

private:
    UINT m_minPage = 1;
    UINT m_maxPage = kUnknownPageCount;
};

namespace vyn::ui {
// Where print and preview write when the program does not ask: a PDF path for print, a PNG path
// for preview (page n > 1 goes to "<name>-<n>.png"). Empty: the user is asked for a file name.
PLATFORM_API void SetPrintTarget(LPCTSTR pdfPath);
PLATFORM_API void SetPrintPreviewTarget(LPCTSTR imagePath);
PLATFORM_API CString GetPrintTarget(BOOL preview);
// Runs a print job of `view` (OnPreparePrinting .. OnEndPrinting); FALSE when it was cancelled
// or the file could not be written.
PLATFORM_API BOOL PrintView(CView* view, BOOL preview);
// The resolutions of the two targets.
constexpr int kPrintDotsPerInch = 300;
constexpr int kPreviewDotsPerInch = 96;
}  // namespace vyn::ui
