// Pages are drawn on an image at the target's resolution; a PDF target writes each one as a page.
#include "platform/ui/Printing.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QFile>
#include <QPdfWriter>

#include <vector>

#include "platform/ui/UiApp.h"
#include "platform/ui/internal/GdiImpl.h"

using namespace vyn::ui;

namespace vyn::ui {
struct PrintImpl {
    std::unique_ptr<QPdfWriter> pdf;
    std::unique_ptr<QPainter> pdfPainter;
    QString pdfPath;
    int width = 0, height = 0, dpi = 96;
    double widthMm = 0, heightMm = 0;
    QImage page;
    bool inDoc = false, inPage = false;
    std::vector<QImage> pages;
};
}  // namespace vyn::ui

namespace {
constexpr double kMmPerInch = 25.4;
}

CPrintDC::CPrintDC() : m_print(std::make_unique<PrintImpl>()) {}
CPrintDC::~CPrintDC()
{
    if (m_print->inDoc) AbortDoc();
}

BOOL CPrintDC::CreateForPdf(LPCTSTR path, int dpi, double widthMm, double heightMm)
{
    if (!path || dpi <= 0 || widthMm <= 0 || heightMm <= 0) return FALSE;
    EnsureApplication();
    m_print->pdfPath = QString::fromUtf8(path);
    m_print->dpi = dpi;
    m_print->widthMm = widthMm;
    m_print->heightMm = heightMm;
    m_print->width = static_cast<int>(widthMm / kMmPerInch * dpi);
    m_print->height = static_cast<int>(heightMm / kMmPerInch * dpi);
    return TRUE;
}

BOOL CPrintDC::CreateForImages(int width, int height, int dpi)
{
    if (width <= 0 || height <= 0 || dpi <= 0) return FALSE;
    EnsureApplication();
    m_print->width = width;
    m_print->height = height;
    m_print->dpi = dpi;
    return TRUE;
}

int CPrintDC::StartDoc(const DOCINFO* info)
{
    if (m_print->inDoc || m_print->width <= 0) return -1;
    if (!m_print->pdfPath.isEmpty()) {
        m_print->pdf = std::make_unique<QPdfWriter>(m_print->pdfPath);
        m_print->pdf->setResolution(m_print->dpi);
        m_print->pdf->setPageSize(QPageSize(QSizeF(m_print->widthMm, m_print->heightMm), QPageSize::Millimeter));
        m_print->pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (info && info->lpszDocName) m_print->pdf->setTitle(QString::fromUtf8(info->lpszDocName));
        m_print->pdfPainter = std::make_unique<QPainter>();
        if (!m_print->pdfPainter->begin(m_print->pdf.get())) {
            m_print->pdfPainter.reset();
            m_print->pdf.reset();
            return -1;
        }
    }
    m_print->pages.clear();
    m_print->inDoc = true;
    return 1;
}

int CPrintDC::StartPage()
{
    if (!m_print->inDoc || m_print->inPage) return -1;
    m_print->page = QImage(m_print->width, m_print->height, QImage::Format_RGB32);
    m_print->page.fill(Qt::white);
    BeginOnImage(&m_print->page);
    m_print->inPage = true;
    return 1;
}

int CPrintDC::EndPage()
{
    if (!m_print->inPage) return -1;
    Impl().End();
    m_print->inPage = false;
    if (m_print->pdfPainter) {
        if (!m_print->pages.empty() || m_print->pdfPainter->device() == nullptr) m_print->pdf->newPage();
        const QRect target(0, 0, m_print->pdf->width(), m_print->pdf->height());
        m_print->pdfPainter->drawImage(target, m_print->page);
    }
    m_print->pages.push_back(m_print->page);
    return 1;
}

int CPrintDC::EndDoc()
{
    if (!m_print->inDoc) return -1;
    if (m_print->inPage) EndPage();
    if (m_print->pdfPainter) {
        m_print->pdfPainter->end();
        m_print->pdfPainter.reset();
        m_print->pdf.reset();
    }
    m_print->inDoc = false;
    return 1;
}

int CPrintDC::AbortDoc()
{
    Impl().End();
    m_print->inPage = false;
    if (m_print->pdfPainter) {
        m_print->pdfPainter->end();
        m_print->pdfPainter.reset();
        m_print->pdf.reset();
        QFile::remove(m_print->pdfPath);  // an unfinished document is no document
    }
    m_print->inDoc = false;
    return 1;
}

int CPrintDC::GetDeviceCaps(int index) const
{
    switch (index) {
    case HORZRES:
    case PHYSICALWIDTH: return m_print->width;
    case VERTRES:
    case PHYSICALHEIGHT: return m_print->height;
    case LOGPIXELSX:
    case LOGPIXELSY: return m_print->dpi;
    default: return 0;
    }
}

int CPrintDC::GetPageCount() const { return static_cast<int>(m_print->pages.size()); }

BOOL CPrintDC::GetPage(int index, CBitmap& bitmap) const
{
    if (index < 0 || index >= GetPageCount()) return FALSE;
    const QImage& img = m_print->pages[static_cast<size_t>(index)];
    bitmap.CreateCompatibleBitmap(nullptr, img.width(), img.height());
    bitmap.Impl().image = img.copy();
    return TRUE;
}
