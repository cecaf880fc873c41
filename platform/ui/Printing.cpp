// Pages are drawn on an image at the target's resolution; a PDF target writes each one as a page.
#include "platform/ui/Printing.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

#include <vector>

#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/internal/GdiImpl.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace vyn::ui {
// State of one print context. A width of 0 means no Create call has succeeded yet, and StartDoc
// refuses to run. Finished pages collect in pages until the next StartDoc clears them.
struct PrintImpl {
    QString pdfPath;
    QString title;
    int width = 0, height = 0, dpi = 96;
    double widthMm = 0, heightMm = 0;
    QImage page;
    bool inDoc = false, inPage = false;
    std::vector<QImage> pages;
    bool toPrinter = false;
    PrinterChoice printer;
};
}  // namespace vyn::ui

namespace {
// A PDF measures in points, 72 to the inch: 210 mm becomes 595.28.
constexpr double kPointsPerMm = 72.0 / kMmPerInch;
constexpr int kZlibLevel = 6;
constexpr int kQtLengthPrefix = 4;  // qCompress puts the length before the zlib stream

// A PDF text string: UTF-16BE with its byte-order mark, as hex, so any title is safe inside.
QByteArray PdfText(const QString& text)
{
    // Adding 0x10000 forces five hex digits and mid(1) drops the leading 1, which keeps the zeros:
    // "A" gives 10041 and then 0041. Surrogate pairs come out in order, as QString already holds
    // UTF-16 units.
    QByteArray hex = "<FEFF";
    for (QChar c : text)
        hex += QByteArray::number(c.unicode() + 0x10000, 16).mid(1).toUpper();
    return hex + ">";
}

// Writes each page as one full-page RGB image (Flate-compressed), the way the pages were drawn.
bool WritePdf(const QString& path, const QString& title, const std::vector<QImage>& pages, double widthMm,
              double heightMm)
{
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    // An object's number is its position in offsets, so objects must be written in exactly the
    // order of their numbers. The offset is taken before the header, where the cross-reference
    // table has to point.
    auto object = [&](const QByteArray& body) {
        offsets.push_back(out.size());
        out += QByteArray::number(static_cast<qlonglong>(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int pageCount = static_cast<int>(pages.size());
    // Objects: 1 catalog, 2 page tree, 3 info, then per page: page, contents, image.
    QByteArray kids;
    // Three objects per page after the first three: two pages give "4 0 R 7 0 R".
    for (int i = 0; i < pageCount; ++i)
        kids += QByteArray::number(4 + 3 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
    object("<< /Title " + PdfText(title) + " /Producer " + PdfText(QString::fromUtf8(AfxGetAppName().GetString())) +
           " >>");
    const QByteArray width = QByteArray::number(widthMm * kPointsPerMm, 'f', 2);
    const QByteArray height = QByteArray::number(heightMm * kPointsPerMm, 'f', 2);
    for (int i = 0; i < pageCount; ++i) {
        const QImage rgb = pages[static_cast<size_t>(i)].convertToFormat(QImage::Format_RGB888);
        QByteArray raw;
        raw.reserve(static_cast<qsizetype>(rgb.width()) * rgb.height() * 3);
        // Copied row by row because QImage pads rows to four bytes: a row 5 pixels wide has 15
        // bytes of colour but takes up 16.
        for (int y = 0; y < rgb.height(); ++y)
            raw.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        const QByteArray packed = qCompress(raw, kZlibLevel).mid(kQtLengthPrefix);
        const int first = 4 + 3 * i;
        // A PDF image covers a unit square, so the matrix scales it to the page size in points.
        const QByteArray draw = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height +
               "] /Resources << /XObject << /Im0 " + QByteArray::number(first + 2) + " 0 R >> >> /Contents " +
               QByteArray::number(first + 1) + " 0 R >>");
        // Length counts the stream's bytes alone, without the line breaks around them.
        object("<< /Length " + QByteArray::number(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
        object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) + " /Height " +
               QByteArray::number(rgb.height()) +
               " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
               QByteArray::number(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(static_cast<qlonglong>(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, which is why the offset is padded to ten digits and a
    // space stands before the line break.
    for (qsizetype offset : offsets)
        out += QByteArray::number(static_cast<qlonglong>(offset)).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(static_cast<qlonglong>(offsets.size() + 1)) +
           " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + QByteArray::number(static_cast<qlonglong>(xref)) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(out) == out.size() && file.flush();
}
}  // namespace

CPrintDC::CPrintDC() : m_print(std::make_unique<PrintImpl>()) {}
CPrintDC::~CPrintDC()
{
    // A document still open here is dropped, not completed, so leaving early writes no file.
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
    // The cast cuts off fractions: 210 mm at 300 dpi is 2480.3 and gives 2480 pixels.
    m_print->width = static_cast<int>(widthMm / kMmPerInch * dpi);
    m_print->height = static_cast<int>(heightMm / kMmPerInch * dpi);
    return TRUE;
}

// Sets no output path; on a fresh object EndDoc then succeeds without writing, and the pages are
// fetched with GetPage.
BOOL CPrintDC::CreateForImages(int width, int height, int dpi)
{
    if (width <= 0 || height <= 0 || dpi <= 0) return FALSE;
    EnsureApplication();
    m_print->width = width;
    m_print->height = height;
    m_print->dpi = dpi;
    return TRUE;
}

BOOL CPrintDC::CreateForPrinter(const PrinterChoice& printer)
{
    // Printing to a file writes the PDF ourselves; a printer gets the pages through the service.
    if (!printer.pdfPath.IsEmpty())
        return CreateForPdf(printer.pdfPath, printer.dpi, printer.widthMm, printer.heightMm);
    // Used here for its checks and its page size only; toPrinter then makes EndDoc send the pages
    // to the service.
    if (!CreateForPdf("", printer.dpi, printer.widthMm, printer.heightMm)) return FALSE;
    m_print->pdfPath.clear();
    m_print->toPrinter = true;
    m_print->printer = printer;
    return TRUE;
}

int CPrintDC::StartDoc(const DOCINFO* info)
{
    if (m_print->inDoc || m_print->width <= 0) return -1;
    m_print->title = info && info->lpszDocName ? QString::fromUtf8(info->lpszDocName) : QString();
    m_print->pages.clear();
    m_print->inDoc = true;
    return 1;
}

int CPrintDC::StartPage()
{
    if (!m_print->inDoc || m_print->inPage) return -1;
    // Each page gets an image of its own, so drawing on it cannot alter the pages already stored.
    m_print->page = QImage(m_print->width, m_print->height, QImage::Format_RGB32);
    m_print->page.fill(Qt::white);
    BeginOnImage(&m_print->page);
    m_print->inPage = true;
    return 1;
}

int CPrintDC::EndPage()
{
    if (!m_print->inPage) return -1;
    // Drawing must be finished before the image joins the stored pages.
    Impl().End();
    m_print->inPage = false;
    m_print->pages.push_back(m_print->page);
    return 1;
}

int CPrintDC::EndDoc()
{
    if (!m_print->inDoc) return -1;
    // A page left open is closed and counts as part of the document.
    if (m_print->inPage) EndPage();
    m_print->inDoc = false;
    if (m_print->toPrinter) return SendPagesToPrinter() ? 1 : -1;
    if (!m_print->pdfPath.isEmpty() &&
        !WritePdf(m_print->pdfPath, m_print->title, m_print->pages, m_print->widthMm, m_print->heightMm)) {
        QFile::remove(m_print->pdfPath);  // a half-written document is no document
        return -1;
    }
    return 1;
}

int CPrintDC::AbortDoc()
{
    Impl().End();
    m_print->inPage = false;
    m_print->inDoc = false;  // nothing was written yet: an aborted document leaves no file
    return 1;
}

int CPrintDC::GetDeviceCaps(int index) const
{
    switch (index) {
    case HORZRES:
    // The physical size equals the drawable size, as these pages have no margins.
    case PHYSICALWIDTH: return m_print->width;
    case VERTRES:
    case PHYSICALHEIGHT: return m_print->height;
    case LOGPIXELSX:
    case LOGPIXELSY: return m_print->dpi;
    default: return 0;
    }
}

bool CPrintDC::SendPagesToPrinter() const
{
    // Sized in full beforehand, because the service gets pointers to the elements and growing the
    // vector would invalidate them.
    std::vector<CBitmap> bitmaps(m_print->pages.size());
    std::vector<const CBitmap*> pages;
    for (int i = 0; i < GetPageCount(); ++i) {
        GetPage(i, bitmaps[static_cast<size_t>(i)]);
        pages.push_back(&bitmaps[static_cast<size_t>(i)]);
    }
    return PrintService().SendToPrinter(m_print->printer, FromQString(m_print->title), pages);
}

int CPrintDC::GetPageCount() const { return static_cast<int>(m_print->pages.size()); }

BOOL CPrintDC::GetPage(int index, CBitmap& bitmap) const
{
    if (index < 0 || index >= GetPageCount()) return FALSE;
    const QImage& img = m_print->pages[static_cast<size_t>(index)];
    bitmap.CreateCompatibleBitmap(nullptr, img.width(), img.height());
    // A deep copy, so drawing on the bitmap leaves the stored page as it was. With a bad index the
    // bitmap is not touched.
    bitmap.Impl().image = img.copy();
    return TRUE;
}
