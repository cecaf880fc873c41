// CDC over QPainter on images: a window's surface, a bitmap, or a scratch pixel.
#include "platform/ui/CDC.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/ui/CWnd.h"
#include "platform/ui/internal/GdiImpl.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace vyn::ui {

// CJK text must never come out as boxes: the installed CJK font backs every face.
constexpr const char* kCjkFallbackFamily = "WenQuanYi Micro Hei";
constexpr int kDefaultFontPixels = 12;

// The family the widgets' text resolves to ("DejaVu Sans", not the generic "Sans Serif", which a
// list of families does not resolve); empty before the toolkit has started.
QString DesktopFamily()
{
    // Returning here, before the static below is initialised, keeps an early call from storing an
    // empty family for the rest of the run.
    if (!qGuiApp) return {};
    // Looked up once; a later change of the application font is not followed.
    static const QString family = QFontInfo(QGuiApplication::font()).family();
    return family;
}

// Builds the family list in order of preference: the requested face, the desktop's face, then the
// CJK face. Qt takes a glyph from the first family that has it, so putting the CJK face earlier
// would change how Latin text looks.
QFont QFontFromLogFont(const LOGFONT& lf)
{
    QFont font;
    QStringList families;
    if (lf.lfFaceName[0])
        families << QString::fromUtf8(lf.lfFaceName, static_cast<int>(strnlen(lf.lfFaceName, LF_FACESIZE)));
    // A face this system lacks ("宋体") gives way to the desktop's own face, as the widgets' text
    // uses: the CJK font's Latin letters are drawn too narrow at small sizes (glyphs touch).
    if (const QString desktop = DesktopFamily(); !desktop.isEmpty()) families << desktop;
    families << QString::fromLatin1(kCjkFallbackFamily);
    font.setFamilies(families);
    // Negative heights are character heights, positive ones cell heights; both in pixels.
    const int pixels = lf.lfHeight == 0 ? kDefaultFontPixels : std::abs(static_cast<int>(lf.lfHeight));
    // A height of -16 gives 16 pixels and 0 gives the default 12. Qt does not accept a pixel size
    // of zero or less.
    font.setPixelSize(std::max(pixels, 1));
    // Weight 0 means "don't care" in a LOGFONT and leaves Qt's normal weight. Other values are
    // held to 100..900, so 950 becomes 900.
    if (lf.lfWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(lf.lfWeight), 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == NONANTIALIASED_QUALITY) font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// The font CurrentFont falls back on when no CFont is selected. It goes through the same
// conversion as selected fonts, so it gets the same fallback families.
QFont DefaultGuiFont()
{
    LOGFONT lf;
    lf.lfHeight = -kDefaultFontPixels;
    return QFontFromLogFont(lf);
}

// Converts anew on each call and caches nothing, so a CFont that is created again while selected
// shows in the next text drawn or measured.
QFont QFontOf(const CFont& font) { return QFontFromLogFont(font.m_logFont); }

// Opens a painter of the DC's own on the image, which must stay alive until End. A null or empty
// image leaves the DC without a painter, and the drawing methods then do nothing.
void DCImpl::Begin(QImage* image)
{
    // Must come first: End clears target, and the old painter has to let go of its image before
    // another one starts.
    End();
    target = image;
    if (!image || image->isNull()) return;
    ownPainter = std::make_unique<QPainter>(image);
    painter = ownPainter.get();
    // A new painter starts unclipped, while the clip kept in the state outlives a change of image,
    // so it is applied again.
    ApplyClip();
}

void DCImpl::End()
{
    // Ends just a painter that Begin made. One handed over by AttachPainter belongs to its giver
    // and is merely forgotten below.
    if (ownPainter) ownPainter->end();
    ownPainter.reset();
    painter = nullptr;
    target = nullptr;
}

// The whole image in client coordinates. With the client origin at (2,2), a 200 by 100 surface
// gives a rectangle that starts at (-2,-2).
QRect DCImpl::TargetArea() const { return target ? target->rect().translated(-deviceOrigin) : QRect(); }

// Passes the clip to the painter. setClipRegion replaces what was there, so the base clip (the
// limits of the paint pass or of the window's frame) is intersected again here; without that, a
// caller's clip could open up area outside it. Run it after each change to the state's clip.
void DCImpl::ApplyClip()
{
    if (!painter) return;
    if (state.clipped)
        painter->setClipRegion(baseClipped ? state.clip.intersected(baseClip) : state.clip);
    else if (baseClipped)
        painter->setClipRegion(baseClip);
    else
        painter->setClipping(false);
}

QPen DCImpl::CurrentPen() const
{
    // A DC with no pen selected draws in solid black, one pixel wide.
    if (!state.pen) return QPen(Qt::black, 1);
    const CPen& p = *state.pen;
    if (p.m_style == PS_NULL) return QPen(Qt::NoPen);
    QPen pen(ToQColor(p.m_colour));
    // Width 0 asks for the thinnest line, which is one pixel here.
    pen.setWidth(std::max(p.m_width, 1));
    // Flat caps stop a line at its end point instead of running past it, which DrawSegment relies
    // on.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (p.m_style) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    // Dash lengths count in pen widths, so a pen two wide draws two pixels on and two off.
    case PS_DOT: pen.setDashPattern({1, 1}); break;  // alternate pixels, as the system's dotted pen
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

// No brush selected means white, while a hollow brush gives NoBrush, which makes the shape methods
// leave the interior untouched.
QBrush DCImpl::CurrentBrush() const
{
    if (!state.brush) return QBrush(Qt::white);
    if (state.brush->m_hollow) return QBrush(Qt::NoBrush);
    return QBrush(ToQColor(state.brush->m_colour));
}

QFont DCImpl::CurrentFont() const { return state.font ? QFontOf(*state.font) : DefaultGuiFont(); }

// Maps the drawing mode to the painter's composition mode; modes not listed draw plainly. Call it
// inside a PainterScope, so that the mode ends with the one drawing call.
void DCImpl::SetRop(QPainter& p) const
{
    switch (state.rop2) {
    case R2_NOTXORPEN: p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    case R2_XORPEN: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case R2_NOT: p.setCompositionMode(QPainter::RasterOp_NotDestination); break;
    default: p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
}

}  // namespace vyn::ui

// ---- objects ---------------------------------------------------------------------------------
CGdiObject::~CGdiObject() = default;
// Clears the created flag and leaves the stored attributes alone, so an object that is still
// selected keeps drawing as before. A second call returns FALSE.
BOOL CGdiObject::DeleteObject()
{
    const BOOL was = m_created ? TRUE : FALSE;
    m_created = false;
    return was;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    m_style = style;
    m_width = width;
    m_colour = colour;
    m_created = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    m_colour = colour;
    // Resets the flag so that a brush object that was hollow fills again once it is given a
    // colour.
    m_hollow = false;
    m_created = true;
    return TRUE;
}

// The system colour is read now and stored as a plain colour; a later change of the system colours
// does not reach this brush.
BOOL CBrush::CreateSysColorBrush(int index) { return CreateSolidBrush(GetSysColor(index)); }

// Height, weight, italic, underline, strike-out, quality and face name shape the text through
// QFontFromLogFont. The other arguments are stored and come back from GetLogFont, but do not
// affect drawing.
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCTSTR faceName)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    // strncpy writes no terminator when the name fills the space; CreateFontIndirect sets the last
    // byte to zero.
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont)
{
    if (!logFont) return FALSE;
    m_logFont = *logFont;
    m_logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    m_created = true;
    return TRUE;
}

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCTSTR faceName, CDC*)
{
    constexpr int kPixelsPerInch = 96;
    constexpr int kPointsPerInch = 72;
    LOGFONT lf;
    // Tenths of a point to pixels at 96 per inch, rounded by adding half the divisor (360 of 720).
    // For 90, that is (8640 + 360) / 720 = 12, for 110 it is 15. The result is negative because a
    // point size is a character height.
    lf.lfHeight = -(pointSizeTenths * kPixelsPerInch + kPointsPerInch * 5) / (kPointsPerInch * 10);
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* logFont) const
{
    // A font that was not created, or was deleted, reports 0 and leaves the caller's structure as
    // it was.
    if (!logFont || !m_created) return 0;
    *logFont = m_logFont;
    return sizeof(LOGFONT);
}

CBitmap::CBitmap() : m_impl(std::make_unique<BitmapImpl>()) {}
CBitmap::~CBitmap()
{
    // The DC holds a painter on this image, so it is sent back to its scratch pixel before the
    // image is freed. The cast chooses the bitmap overload of SelectObject for the null pointer.
    if (m_impl->selectedInto) m_impl->selectedInto->SelectObject(static_cast<CBitmap*>(nullptr));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    // A refused size leaves any earlier image in place.
    if (width <= 0 || height <= 0) return FALSE;
    m_impl->image = QImage(width, height, QImage::Format_RGB32);
    m_impl->image.fill(Qt::black);  // a new compatible bitmap's pixels are not defined; black is
    m_created = true;
    return TRUE;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0) return FALSE;
    m_impl->image = QImage(width, height, QImage::Format_RGB32);
    m_impl->image.fill(Qt::black);
    // Only 32-bit pixels are copied; without bits, or at another depth, the bitmap stays black.
    if (bits && bitsPerPixel == 32) {
        const auto* src = static_cast<const std::uint32_t*>(bits);
        for (int y = 0; y < height; ++y) {
            // The source rows are packed without padding, top row first: in a bitmap 10 wide, row
            // 2 starts at pixel 20. The image is addressed through scanLine because its rows may
            // have a stride of their own.
            std::memcpy(m_impl->image.scanLine(y), src + static_cast<size_t>(y) * static_cast<size_t>(width),
                        static_cast<size_t>(width) * 4);
        }
    }
    m_created = true;
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* info) const
{
    if (!info || m_impl->image.isNull()) return 0;
    info->bmWidth = m_impl->image.width();
    info->bmHeight = m_impl->image.height();
    info->bmWidthBytes = static_cast<LONG>(m_impl->image.bytesPerLine());
    info->bmBitsPixel = 32;
    // The pixels are not handed out through this structure; callers get the size and layout alone.
    info->bmBits = nullptr;
    return sizeof(BITMAP);
}

CSize CBitmap::GetSize() const { return {m_impl->image.width(), m_impl->image.height()}; }

COLORREF CBitmap::GetPixel(int x, int y) const
{
    const QImage& img = m_impl->image;
    if (!img.valid(x, y)) return 0xFFFFFFFF;  // CLR_INVALID
    return FromQColor(img.pixelColor(x, y));
}

BOOL CBitmap::SaveBmp(LPCTSTR path) const
{
    return path && !m_impl->image.isNull() && m_impl->image.save(QString::fromUtf8(path), "BMP") ? TRUE : FALSE;
}

BOOL CBitmap::SavePng(LPCTSTR path) const
{
    return path && !m_impl->image.isNull() && m_impl->image.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}

BOOL CBitmap::CopyToClipboard() const
{
    if (m_impl->image.isNull()) return FALSE;
    // The clipboard belongs to the application object, so that has to exist first.
    EnsureApplication();
    QGuiApplication::clipboard()->setImage(m_impl->image);
    return TRUE;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    // Replaces the rectangles the region held before.
    m_rects = {CRect(left, top, right, bottom)};
    m_created = true;
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

BOOL CRgn::PtInRegion(POINT point) const
{
    return std::any_of(m_rects.begin(), m_rects.end(), [point](const RECT& r) { return CRect(r).PtInRect(point); });
}

// ---- CDC -------------------------------------------------------------------------------------
CDC::CDC() : m_impl(std::make_unique<DCImpl>()) {}

CDC::~CDC()
{
    // Without this the bitmap's destructor would later call SelectObject on a DC that no longer
    // exists.
    if (m_impl->bitmap) m_impl->bitmap->Impl().selectedInto = nullptr;
    // The painter must end while the image it draws on, possibly this DC's own scratch pixel, is
    // still there.
    m_impl->End();
}

// Borrows a painter that is already active, as in a window's paint pass. The caller keeps
// ownership, and both painter and image must outlive their use here.
void CDC::AttachPainter(void* painter, void* image)
{
    m_impl->End();
    m_impl->painter = static_cast<QPainter*>(painter);
    m_impl->target = static_cast<QImage*>(image);
    // A clip already on the painter becomes the base clip, so clips set through this DC can narrow
    // it but not widen it.
    if (m_impl->painter && m_impl->painter->hasClipping()) {
        m_impl->baseClipped = true;
        m_impl->baseClip = m_impl->painter->clipRegion();
    }
}

void CDC::BeginOnImage(void* image) { m_impl->Begin(static_cast<QImage*>(image)); }

// Starts the memory DC on a one-pixel image, so it has a valid painter before a bitmap is selected
// and somewhere to return to afterwards. The DC passed in is not used.
BOOL CDC::CreateCompatibleDC(CDC*)
{
    EnsureApplication();
    m_impl->memoryDC = true;
    m_impl->scratch = QImage(1, 1, QImage::Format_RGB32);
    m_impl->scratch.fill(Qt::white);
    m_impl->Begin(&m_impl->scratch);
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    // Frees the bitmap for another DC. With the painter ended below, later drawing calls on this
    // DC have no effect.
    if (m_impl->bitmap) m_impl->bitmap->Impl().selectedInto = nullptr;
    m_impl->bitmap = nullptr;
    m_impl->End();
    return TRUE;
}

// The DC stores the pointer without owning it, so the object must stay alive while selected. The
// attributes are read at each drawing call. The earlier pointer is null when nothing was selected,
// and selecting that null again brings back the default pen; brush and font work alike.
CPen* CDC::SelectObject(CPen* pen) { return std::exchange(m_impl->state.pen, pen); }

CBrush* CDC::SelectObject(CBrush* brush) { return std::exchange(m_impl->state.brush, brush); }

CFont* CDC::SelectObject(CFont* font) { return std::exchange(m_impl->state.font, font); }

// Moves the DC's painter to the bitmap's image and keeps the two-way link: the DC knows its
// bitmap, and the bitmap knows the one DC it is in. Passing null, which is also what the first
// selection returns, goes back to the scratch pixel.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    CBitmap* old = m_impl->bitmap;
    if (old) old->Impl().selectedInto = nullptr;
    m_impl->bitmap = bitmap;
    if (bitmap && !bitmap->Impl().image.isNull()) {
        // An image can have only one active painter, so a bitmap held by another DC is taken out
        // of it first. That call also clears selectedInto, which is why the link to this DC is set
        // afterwards.
        if (CDC* other = bitmap->Impl().selectedInto; other && other != this)
            other->SelectObject(static_cast<CBitmap*>(nullptr));
        bitmap->Impl().selectedInto = this;
        m_impl->Begin(&bitmap->Impl().image);
    } else {
        // A bitmap without pixels is not recorded as selected, so the next call returns null for
        // it.
        m_impl->bitmap = nullptr;
        m_impl->Begin(&m_impl->scratch);
    }
    return old;
}

// Stock objects are made on first use and shared by all DCs, so a caller must not alter one it
// gets back later. The result is the object selected before; null can mean either that there was
// none or that the index is unknown.
CGdiObject* CDC::SelectStockObject(int index)
{
    static CPen whitePen(PS_SOLID, 1, RGB(255, 255, 255)), blackPen(PS_SOLID, 1, 0), nullPen(PS_NULL, 0, 0);
    static CBrush whiteBrush(RGB(255, 255, 255)), ltGray(RGB(192, 192, 192)), gray(RGB(128, 128, 128)),
        dkGray(RGB(64, 64, 64)), blackBrush(RGB(0, 0, 0));
    static CBrush nullBrush = [] {
        CBrush b(0);
        b.m_hollow = true;
        return b;
    }();
    static CFont guiFont = [] {
        CFont f;
        // 90 tenths of a point come out as 12 pixels, the same size as DefaultGuiFont.
        f.CreatePointFont(90, "");
        return f;
    }();
    switch (index) {
    case WHITE_PEN: return SelectObject(&whitePen);
    case BLACK_PEN: return SelectObject(&blackPen);
    case NULL_PEN: return SelectObject(&nullPen);
    case WHITE_BRUSH: return SelectObject(&whiteBrush);
    case LTGRAY_BRUSH: return SelectObject(&ltGray);
    case GRAY_BRUSH: return SelectObject(&gray);
    case DKGRAY_BRUSH: return SelectObject(&dkGray);
    case BLACK_BRUSH: return SelectObject(&blackBrush);
    case NULL_BRUSH: return SelectObject(&nullBrush);
    case DEFAULT_GUI_FONT: return SelectObject(&guiFont);
    default: return nullptr;
    }
}

// Null when no font is selected, even though text is then drawn with the default font.
CFont* CDC::GetCurrentFont() const { return m_impl->state.font; }

// The colour and mode setters change just the stored state and return the old value for restoring.
// The painter gets the values at the next drawing call.
COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(m_impl->state.textColour, colour); }
COLORREF CDC::GetTextColor() const { return m_impl->state.textColour; }
COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(m_impl->state.bkColour, colour); }
COLORREF CDC::GetBkColor() const { return m_impl->state.bkColour; }
int CDC::SetBkMode(int mode) { return std::exchange(m_impl->state.bkMode, mode); }
int CDC::GetBkMode() const { return m_impl->state.bkMode; }
int CDC::SetROP2(int mode) { return std::exchange(m_impl->state.rop2, mode); }
int CDC::GetROP2() const { return m_impl->state.rop2; }
UINT CDC::SetTextAlign(UINT flags) { return std::exchange(m_impl->state.textAlign, flags); }

// ---- text ------------------------------------------------------------------------------------
namespace vyn::ui {

// Removes the markers of keyboard shortcuts: "&File" becomes "File" and "Save && Exit" becomes
// "Save & Exit".
QString StripMnemonics(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // Skips the marker and lets the character after it through unexamined, which is how the
        // second of two ampersands survives. A lone ampersand at the end of the text is dropped by
        // the next branch.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        out += text[i];
    }
    return out;
}

}  // namespace vyn::ui

namespace {

// Saves the painter's state and restores it on leaving, so the translation, pen, clip and
// composition mode of one drawing call do not leak into the next. Create it before changing the
// painter.
class PainterScope {
public:
    explicit PainterScope(QPainter* p) : m_p(p)
    {
        if (m_p) m_p->save();
    }
    ~PainterScope()
    {
        if (m_p) m_p->restore();
    }

private:
    QPainter* m_p;
};

}  // namespace

BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int length)
{
    QPainter* p = m_impl->painter;
    if (!p || !text) return FALSE;
    // The length counts UTF-8 bytes, not characters. A negative one gives empty text here, whereas
    // DrawText takes it as "up to the terminator".
    const QString s = QString::fromUtf8(text, std::max(length, 0));
    const QFont font = m_impl->CurrentFont();
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(s);
    const UINT align = m_impl->state.textAlign;
    int left = x;
    // TA_CENTER contains the TA_RIGHT bit, so the full mask is tested first; otherwise centred
    // text would be set to the right. For text 50 wide at x = 100, centred starts at 75 and
    // right-aligned at 50.
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (align & TA_RIGHT)
        left = x - width;
    int top = y;
    // The same holds vertically: TA_BASELINE contains the TA_BOTTOM bit and has to be tested
    // before it.
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - fm.ascent();
    else if (align & TA_BOTTOM)
        top = y - fm.height();
    const QPoint origin = m_impl->state.viewportOrigin;
    PainterScope scope(p);
    p->translate(origin);
    if (m_impl->state.bkMode == OPAQUE)
        p->fillRect(QRect(left, top, width, fm.height()), ToQColor(m_impl->state.bkColour));
    p->setFont(font);
    p->setPen(ToQColor(m_impl->state.textColour));
    // Qt places text by its baseline, so the ascent is added to the top edge worked out above.
    p->drawText(QPoint(left, top + fm.ascent()), s);
    return TRUE;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format)
{
    return DrawText(text.GetString(), text.GetLength(), rect, format);
}

// Lays text out in a box, either drawing it or, with DT_CALCRECT, only measuring it. Returns the
// height of the text, or 0 when there is nothing to draw with.
int CDC::DrawText(LPCTSTR text, int length, LPRECT rect, UINT format)
{
    if (!text || !rect) return 0;
    QString s = QString::fromUtf8(text, length < 0 ? static_cast<int>(std::strlen(text)) : length);
    // Done before measuring and shortening, so that the markers take up no width.
    if (!(format & DT_NOPREFIX)) s = StripMnemonics(s);
    const QFont font = m_impl->CurrentFont();
    const QFontMetrics fm(font);
    const QRect box = ToQRect(*rect);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical centring and bottom alignment count only for a single line; text of several lines
    // starts at the top.
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    }
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (format & DT_END_ELLIPSIS) s = fm.elidedText(s, Qt::ElideRight, box.width());
    // Measuring needs no painter. The left and top of the caller's rectangle stay, and right and
    // bottom move to fit the text.
    if (format & DT_CALCRECT) {
        // Only text that may wrap is held to the box's width; other text gets 1 << 20 pixels, wide
        // enough to act as no limit.
        const int wrapWidth = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? std::max(box.width(), 1) : 1 << 20;
        const QRect needed =
            fm.boundingRect(QRect(box.left(), box.top(), wrapWidth, 1 << 20),
                            flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), s);
        // One line measures what GetTextExtent gives; the layout box may round a pixel wider.
        rect->right = rect->left + ((format & DT_SINGLELINE) ? fm.horizontalAdvance(s) : needed.width());
        rect->bottom = rect->top + needed.height();
        return needed.height();
    }
    QPainter* p = m_impl->painter;
    if (!p) return 0;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    // Set after the translation, since the box is in the caller's coordinates. It intersects, so
    // the DC's own clip still holds.
    if (!(format & DT_NOCLIP)) p->setClipRect(box, Qt::IntersectClip);
    // Opaque text fills its box first; other text is laid out once, by the drawing that gives its box.
    QRect drawn;
    const bool opaque = m_impl->state.bkMode == OPAQUE;
    if (opaque) {
        drawn = fm.boundingRect(box, flags, s);
        // Kept within the box even with DT_NOCLIP, under which the letters themselves may run past
        // it.
        p->fillRect(drawn.intersected(box), ToQColor(m_impl->state.bkColour));
    }
    p->setFont(font);
    p->setPen(ToQColor(m_impl->state.textColour));
    p->drawText(box, flags, s, opaque ? nullptr : &drawn);
    return drawn.height();
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }

CSize CDC::GetTextExtent(LPCTSTR text, int length) const
{
    // Font metrics need the application object, and text may be measured before a window exists.
    EnsureApplication();
    const QFontMetrics fm(m_impl->CurrentFont());
    // Null text measures as empty: width 0, but still the full line height.
    const QString s = QString::fromUtf8(text ? text : "", text ? std::max(length, 0) : 0);
    return {fm.horizontalAdvance(s), fm.height()};
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const
{
    if (!metrics) return FALSE;
    EnsureApplication();
    const QFontMetrics fm(m_impl->CurrentFont());
    metrics->tmHeight = fm.height();
    metrics->tmAscent = fm.ascent();
    metrics->tmDescent = fm.descent();
    metrics->tmInternalLeading = fm.leading();
    metrics->tmAveCharWidth = fm.averageCharWidth();
    metrics->tmMaxCharWidth = fm.maxWidth();
    // The weight asked for in the LOGFONT, not that of the face Qt found for it.
    metrics->tmWeight = m_impl->state.font ? m_impl->state.font->m_logFont.lfWeight : FW_NORMAL;
    return TRUE;
}

// ---- lines and shapes ------------------------------------------------------------------------
CPoint CDC::MoveTo(int x, int y) { return FromQPoint(std::exchange(m_impl->state.position, QPoint(x, y))); }

CPoint CDC::GetCurrentPosition() const { return FromQPoint(m_impl->state.position); }

namespace {

// The system draws a line without its end point (a polyline's joints and XOR lines depend on
// it); the raster engine's flat-capped cosmetic lines leave it out the same way.
void DrawSegment(QPainter& p, QPoint from, QPoint to)
{
    // A line from a point to itself consists of nothing but its end point, so nothing is drawn.
    if (from != to) p.drawLine(from, to);
}

}  // namespace

BOOL CDC::LineTo(int x, int y)
{
    QPainter* p = m_impl->painter;
    const QPoint from = m_impl->state.position;
    // Moves even when there is no painter, so the current position stays in step with the caller's
    // sequence of LineTo calls.
    m_impl->state.position = QPoint(x, y);
    if (!p) return FALSE;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    p->setPen(m_impl->CurrentPen());
    m_impl->SetRop(*p);
    DrawSegment(*p, from, QPoint(x, y));
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count)
{
    QPainter* p = m_impl->painter;
    if (!p || !points || count < 2) return FALSE;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    p->setPen(m_impl->CurrentPen());
    m_impl->SetRop(*p);
    // Drawn as separate segments, so that a joint belongs to just the segment that starts there;
    // in XOR mode a joint drawn twice would vanish. The current position is neither used nor
    // moved.
    for (int i = 1; i < count; ++i) {
        DrawSegment(*p, QPoint(points[i - 1].x, points[i - 1].y), QPoint(points[i].x, points[i].y));
    }
    return TRUE;
}

BOOL CDC::Polygon(const POINT* points, int count)
{
    QPainter* p = m_impl->painter;
    if (!p || !points || count < 2) return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    p->setPen(m_impl->CurrentPen());
    p->setBrush(m_impl->CurrentBrush());
    m_impl->SetRop(*p);
    // Closes the outline itself, so the first point need not be repeated. Areas that overlap an
    // even number of times stay unfilled, as the default odd-even rule has it.
    p->drawPolygon(poly);
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    QPainter* p = m_impl->painter;
    if (!p) return FALSE;
    // The outline lies inside the rectangle: right and bottom are exclusive.
    const QRect r(left, top, right - left, bottom - top);
    // An empty or reversed rectangle draws nothing and still counts as success.
    if (r.width() <= 0 || r.height() <= 0) return TRUE;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    m_impl->SetRop(*p);
    const QPen pen = m_impl->CurrentPen();
    const QBrush brush = m_impl->CurrentBrush();
    // With an outline the fill stays one pixel inside it, so a raster operation such as XOR does
    // not hit the border pixels twice. Without a pen the fill takes the whole rectangle.
    const int inset = pen.style() == Qt::NoPen ? 0 : 1;
    if (brush.style() != Qt::NoBrush) p->fillRect(r.adjusted(inset, inset, -inset, -inset), brush);
    if (inset) {
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one pixel more than the given size, hence the -1.
        // For (0, 0, 10, 10) the outline lies on pixels 0 and 9 and the fill covers 1 to 8.
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    QPainter* p = m_impl->painter;
    if (!p) return FALSE;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    m_impl->SetRop(*p);
    p->setPen(m_impl->CurrentPen());
    p->setBrush(m_impl->CurrentBrush());
    // One less in each direction for the same reason as in Rectangle: the outline adds a pixel,
    // and right and bottom are exclusive.
    p->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    return TRUE;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height)
{
    QPainter* p = m_impl->painter;
    if (!p) return FALSE;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    m_impl->SetRop(*p);
    p->setPen(m_impl->CurrentPen());
    p->setBrush(m_impl->CurrentBrush());
    // The caller gives the full width and height of the corner ellipse, Qt wants radii. Dividing
    // by 2.0 keeps the half pixel of an odd size.
    p->drawRoundedRect(QRect(left, top, right - left - 1, bottom - top - 1), width / 2.0, height / 2.0);
    return TRUE;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF colour)
{
    if (rect) FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, colour);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour)
{
    QPainter* p = m_impl->painter;
    // Set before the painter is tested, so the colour changes even when nothing can be drawn.
    m_impl->state.bkColour = colour;  // the system's way of filling leaves this as the background colour
    if (!p) return;
    QRect r(x, y, cx, cy);
    r = r.normalized();
    if (cx < 0) r.translate(1, 0);
    if (cy < 0) r.translate(0, 1);
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // A negative extent reaches to the left or upwards: x = 10 with cx = -4 fills pixels 6 to 9.
    p->fillRect(QRect(std::min(x, x + cx), std::min(y, y + cy), std::abs(cx), std::abs(cy)), ToQColor(colour));
}

// Fills with the brush passed in, not the selected one, and ignores the drawing mode. Unlike
// FillSolidRect it leaves the background colour alone.
void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    QPainter* p = m_impl->painter;
    if (!p || !rect || !brush || brush->m_hollow) return;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    p->fillRect(ToQRect(*rect), ToQColor(brush->m_colour));
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush)
{
    if (!rect || !brush) return;
    const CRect r(*rect);
    const COLORREF c = brush->m_colour;
    // FillSolidRect changes the background colour, which framing must not do, so it is put back at
    // the end.
    const COLORREF keep = m_impl->state.bkColour;
    FillSolidRect(r.left, r.top, r.Width(), 1, c);
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, c);
    FillSolidRect(r.left, r.top, 1, r.Height(), c);
    FillSolidRect(r.right - 1, r.top, 1, r.Height(), c);
    m_impl->state.bkColour = keep;
}

void CDC::InvertRect(LPCRECT rect)
{
    QPainter* p = m_impl->painter;
    if (!p || !rect) return;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    // XOR with white flips all colour bits, so inverting the same rectangle again restores it.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p->fillRect(ToQRect(*rect), Qt::white);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (rect)
        Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    const COLORREF keep = m_impl->state.bkColour;
    // The top and left lines stop one pixel short, which leaves the top right and bottom left
    // corners to the bottomRight colour. With cx = 10 the top line covers nine pixels.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
    m_impl->state.bkColour = keep;
}

void CDC::DrawFocusRect(LPCRECT rect)
{
    QPainter* p = m_impl->painter;
    if (!p || !rect) return;
    // Every other pixel of the outline inverted: drawing it twice removes it.
    const CRect r(*rect);
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p->setPen(QPen(Qt::white, 1));
    for (int x = r.left; x < r.right; x += 2) {
        p->drawPoint(x, r.top);
        p->drawPoint(x, r.bottom - 1);
    }
    // Starts two below the top and ends before the bottom row, because the loop above has already
    // inverted dots in those rows; a corner inverted twice would disappear.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
        p->drawPoint(r.left, y);
        p->drawPoint(r.right - 1, y);
    }
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour)
{
    QPainter* p = m_impl->painter;
    if (!p) return 0xFFFFFFFF;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // A filled one-pixel rectangle depends on neither the selected pen nor the drawing mode.
    p->fillRect(QRect(x, y, 1, 1), ToQColor(colour));
    return colour;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    const QImage* img = m_impl->target;
    // The image is read directly, past the painter's translation, so both origins are added by
    // hand. With the viewport at (10,0) and the client origin at (2,2), the point (5,5) is image
    // pixel (17,7).
    const QPoint o = m_impl->state.viewportOrigin + m_impl->deviceOrigin;
    if (!img || !img->valid(x + o.x(), y + o.y())) return 0xFFFFFFFF;
    return FromQColor(img->pixelColor(x + o.x(), y + o.y()));
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop)
{
    return StretchBlt(x, y, width, height, source, xSrc, ySrc, width, height, rop);
}

// Copies from the image behind another DC, scaling when the sizes differ. BitBlt comes here with
// equal sizes.
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     DWORD rop)
{
    QPainter* p = m_impl->painter;
    if (!p) return FALSE;
    // These operations take no pixels from a source, so they also work when source is null.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY || rop == DSTINVERT)
        return PatBlt(x, y, width, height, rop);
    if (!source || !source->m_impl->target) return FALSE;
    // Source coordinates are turned into image pixels as in GetPixel; the destination is moved by
    // its painter's translation instead.
    const QPoint so = source->m_impl->state.viewportOrigin + source->m_impl->deviceOrigin;
    const QImage& from = *source->m_impl->target;
    const QRect area(xSrc + so.x(), ySrc + so.y(), srcWidth, srcHeight);
    // Pixels are drawn straight from another image. They are copied first when source and
    // destination may be the same pixels, when the area reaches past the source's edge (the copy
    // is black there, where a draw would leave the destination as it was) and when they are scaled.
    const bool samePixels = m_impl->target && from.constBits() == m_impl->target->constBits();
    const bool direct = !samePixels && from.rect().contains(area) && width == srcWidth && height == srcHeight;
    const QImage part = direct ? QImage() : from.copy(area);
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    switch (rop) {
    case SRCAND: p->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: p->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case SRCINVERT: p->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    // Operations not listed are treated as a plain copy.
    default: p->setCompositionMode(QPainter::CompositionMode_Source); break;
    }
    if (direct)
        p->drawImage(QRect(x, y, width, height), from, area);
    else
        p->drawImage(QRect(x, y, width, height), part);
    return TRUE;
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    QPainter* p = m_impl->painter;
    if (!p) return FALSE;
    PainterScope scope(p);
    p->translate(m_impl->state.viewportOrigin);
    const QRect r(x, y, width, height);
    switch (rop) {
    case BLACKNESS: p->fillRect(r, Qt::black); break;
    case WHITENESS: p->fillRect(r, Qt::white); break;
    case DSTINVERT:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->fillRect(r, Qt::white);
        break;
    // PATCOPY and operations not listed fill with the selected brush; a hollow one leaves the
    // pixels as they are.
    default: p->fillRect(r, m_impl->CurrentBrush()); break;
    }
    return TRUE;
}

// ---- clipping and state ----------------------------------------------------------------------
int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    const QPoint o = m_impl->state.viewportOrigin;
    // The viewport origin is added now and the clip is kept in client coordinates, so a later
    // SetViewportOrg does not move it. With the origin at x = 10, a rectangle from 0 to 20 clips
    // from 10 to 30.
    const QRegion r(QRect(left, top, right - left, bottom - top).translated(o));
    DCState& s = m_impl->state;
    s.clip = s.clipped ? s.clip.intersected(r) : r;
    s.clipped = true;
    m_impl->ApplyClip();
    return s.clip.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom)
{
    const QPoint o = m_impl->state.viewportOrigin;
    DCState& s = m_impl->state;
    // With no clip set there is no region to subtract from, so the whole target stands in for it.
    const QRegion all = s.clipped ? s.clip : QRegion(m_impl->TargetArea());
    s.clip = all.subtracted(QRegion(QRect(left, top, right - left, bottom - top).translated(o)));
    s.clipped = true;
    m_impl->ApplyClip();
    return s.clip.isEmpty() ? NULLREGION : COMPLEXREGION;
}

// Replaces the clip whatever the mode argument says. The rectangles are taken without the viewport
// origin, unlike in IntersectClipRect. Null removes the caller's clip, while ApplyClip keeps the
// base clip in force.
int CDC::SelectClipRgn(CRgn* region, int)
{
    DCState& s = m_impl->state;
    if (!region) {
        s.clipped = false;
        s.clip = QRegion();
    } else {
        QRegion r;
        for (const RECT& rc : region->m_rects)
            r += ToQRect(rc);
        s.clip = r;
        s.clipped = true;
    }
    m_impl->ApplyClip();
    return s.clipped && s.clip.isEmpty() ? NULLREGION : SIMPLEREGION;
}

// Gives the bounding box of what can be drawn on: the target narrowed by the base clip and the
// caller's clip, moved back into the caller's coordinates.
int CDC::GetClipBox(LPRECT rect) const
{
    if (!rect) return ERROR_REGION;
    QRect box = m_impl->TargetArea();
    if (m_impl->baseClipped) box = box.intersected(m_impl->baseClip.boundingRect());
    if (m_impl->state.clipped) box = box.intersected(m_impl->state.clip.boundingRect());
    *rect = FromQRect(box.translated(-m_impl->state.viewportOrigin));
    return box.isEmpty() ? NULLREGION : SIMPLEREGION;
}

// Saves the drawing state (selected pen, brush and font, colours, modes, origin and clip). The
// selected bitmap and the base clip lie outside that state and are not saved. The result counts
// from 1 and is what RestoreDC takes.
int CDC::SaveDC()
{
    m_impl->saved.push_back(m_impl->state);
    return static_cast<int>(m_impl->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    auto& stack = m_impl->saved;
    if (stack.empty()) return FALSE;
    // Negative numbers count back from the newest. With three states saved, -1 gives index 2 and 2
    // gives index 1. Both 0 and -4 wrap round to a huge index, which the next line refuses.
    const size_t index = saved < 0 ? stack.size() - static_cast<size_t>(-saved) : static_cast<size_t>(saved - 1);
    if (index >= stack.size()) return FALSE;
    m_impl->state = stack[index];
    // Drops the restored state and those saved after it, so their numbers are no longer valid.
    stack.resize(index);
    // The painter holds the clip between drawing calls, so it has to be told; the rest of the
    // state is read when something is drawn.
    m_impl->ApplyClip();
    return TRUE;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    // Just stored: the drawing methods translate the painter by it for their own duration. Clips
    // set earlier stay where they are.
    return FromQPoint(std::exchange(m_impl->state.viewportOrigin, QPoint(x, y)));
}

CPoint CDC::GetViewportOrg() const { return FromQPoint(m_impl->state.viewportOrigin); }

// ---- window DCs ------------------------------------------------------------------------------
void vyn::ui::BeginWindowDC(CDC& dc, WndImpl& wnd)
{
    DCImpl& impl = dc.Impl();
    // During a paint pass the surface already has an active painter, so the DC borrows that one
    // rather than opening a second.
    if (wnd.paintPainter) {
        dc.AttachPainter(wnd.paintPainter, &wnd.surface);  // already moved into the client area
    } else {
        impl.Begin(&wnd.surface);
        if (impl.painter && wnd.FrameWidth() > 0) {
            // Keep off the frame: drawing starts at the client origin and stops at its edge.
            impl.painter->translate(wnd.ClientOrigin());
            impl.baseClipped = true;
            // Given in client coordinates from (0,0), which is right only because the painter was
            // translated to the client origin first.
            impl.baseClip = QRegion(QRect(QPoint(0, 0), wnd.FramedArea().size()));
            impl.ApplyClip();
        }
    }
    // Needed in both cases: GetPixel, StretchBlt and TargetArea work on the whole surface, frame
    // included, and use this to find the client area in it.
    impl.deviceOrigin = wnd.ClientOrigin();
}

CPaintDC::CPaintDC(CWnd* wnd)
{
    // The handle in the paint structure is this DC object itself.
    m_ps.hdc = this;
    WndImpl* impl = wnd ? &wnd->Impl() : nullptr;
    if (impl && impl->paintPainter) {
        BeginWindowDC(*this, *impl);
        m_ps.rcPaint = impl->paintRect;
    } else if (impl && impl->custom && impl->widget) {
        // Painting outside the paint pass draws on the window's pixels all the same.
        BeginWindowDC(*this, *impl);
        // Outside a paint pass there is no area marked for repainting, so the whole client area is
        // reported.
        wnd->GetClientRect(&m_ps.rcPaint);
    }
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* wnd) : m_wnd(wnd)
{
    WndImpl* impl = wnd ? &wnd->Impl() : nullptr;
    if (!impl || !impl->custom || !impl->widget) {
        // A window without a surface of its own gets the scratch pixel: measuring text works, but
        // drawing does not reach the screen.
        CreateCompatibleDC(nullptr);
        return;
    }
    impl->PaintSurface();
    BeginWindowDC(*this, *impl);
}

CClientDC::~CClientDC()
{
    // The painter ends before the widget is asked to repaint, so the drawing is complete in the
    // surface by then. The window must outlive this DC.
    Impl().End();
    if (m_wnd && m_wnd->Impl().widget) m_wnd->Impl().widget->update();
}

COLORREF GetScreenPixel(POINT screenPoint)
{
    EnsureApplication();
    const QPoint p(screenPoint.x, screenPoint.y);
    // Under X11 the real screen is read, so the pixel may belong to another program's window. If
    // that yields nothing, the search below is used as on other platforms.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (QScreen* screen = QGuiApplication::screenAt(p)) {
            const QImage img = screen->grabWindow(0, p.x(), p.y(), 1, 1).toImage();
            if (!img.isNull()) return FromQColor(img.pixelColor(0, 0));
        }
    }
    // Our own windows, those that stay on top first.
    QWidget* best = TopLevelWidgetAt(p);
    if (!best) return CLR_INVALID;
    const QPoint local = best->mapFromGlobal(p);
    // grab renders the widget into a picture, here a single pixel, so it does not depend on access
    // to the screen.
    const QImage img = best->grab(QRect(local, QSize(1, 1))).toImage();
    return img.isNull() ? CLR_INVALID : FromQColor(img.pixelColor(0, 0));
}
