#pragma once
// Printing to a PDF file or to page images (print preview): a DC whose pages are drawn like any
// other drawing, at the target's resolution.
#include <memory>

#include "platform/ui/CDC.h"

constexpr int HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111;

struct DOCINFO {
    int cbSize = sizeof(DOCINFO);
    LPCTSTR lpszDocName = nullptr;
    LPCTSTR lpszOutput = nullptr;
};

namespace vyn::ui {
struct PrintImpl;
}

class PLATFORM_API CPrintDC : public CDC {
public:
    CPrintDC();
    ~CPrintDC() override;
    // A4 portrait unless told otherwise; sizes in millimetres.
    BOOL CreateForPdf(LPCTSTR path, int dpi = 300, double widthMm = 210.0, double heightMm = 297.0);
    // Pages kept as images (print preview); sizes in pixels.
    BOOL CreateForImages(int width, int height, int dpi = 96);
    int StartDoc(const DOCINFO* info);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    int GetDeviceCaps(int index) const;
    int GetPageCount() const;
    // A finished page of an image target, as a bitmap's pixels.
    BOOL GetPage(int index, CBitmap& bitmap) const;

private:
    std::unique_ptr<vyn::ui::PrintImpl> m_print;
};
