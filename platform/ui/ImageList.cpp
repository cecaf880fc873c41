// Image lists and the drag image; the windows under a point.
#include "platform/ui/ImageList.h"

#include <QLabel>
#include <QPixmap>

#include "platform/ui/internal/GdiImpl.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {

// An empty size means there is no usable list: Add refuses bitmaps until Create has set one.
struct ImageListImpl {
    QSize size;
    bool masked = false;
    std::vector<QImage> images;
};

namespace {

// The one drag image of the program: a window of its own above all others that lets the mouse
// through, so the window under the pointer still gets the drag's messages.
struct DragImage {
    QImage image;
    QPoint hotSpot;
    // Null means that no drag is on, which the drag methods test first; a QPointer also turns null
    // when the label is destroyed elsewhere.
    QPointer<QLabel> window;
    QPoint lockOrigin;  // the lock window's top-left on the screen
    // Set between DragEnter and DragLeave; DragMove and DragShowNolock refuse to act outside that
    // span.
    bool entered = false;
};

DragImage& Drag()
{
    static DragImage drag;
    return drag;
}

// Compares colours without their alpha and sets matching pixels to 0, which is fully transparent
// in ARGB32; the conversion comes first so that every pixel is one QRgb.
QImage Masked(const QImage& source, COLORREF transparent)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb clear = ToQColor(transparent).rgb() & 0x00FFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == clear) line[x] = 0;
        }
    }
    return image;
}

// Puts the hot spot, not the corner, at the given point: with the hot spot at (5,8), a point of
// (200,150) moves the window to (195,142).
void PlaceDragWindow(const QPoint& hotSpotOnScreen)
{
    DragImage& drag = Drag();
    if (drag.window) drag.window->move(hotSpotOnScreen - drag.hotSpot);
}

}  // namespace
}  // namespace vyn::ui

using namespace vyn::ui;

CImageList::CImageList() : m_impl(std::make_unique<ImageListImpl>()) {}
CImageList::~CImageList() = default;

// Starts an empty list, dropping earlier images. The initial and grow counts are ignored because
// the vector grows by itself.
BOOL CImageList::Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0) return FALSE;
    m_impl->size = QSize(cx, cy);
    m_impl->masked = (flags & ILC_MASK) != 0;
    m_impl->images.clear();
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    m_impl->images.clear();
    m_impl->size = QSize();
    return TRUE;
}

// Returns the index of the first image added, or -1 when nothing was. With a list width of 16, a
// bitmap 48 wide gives three images; one 40 wide gives two and its last 8 columns are dropped. A
// narrower bitmap still gives one image, since the limit is at least the list's width, and copy
// fills the part outside the source with zero pixels.
int CImageList::Add(CBitmap* bitmap, COLORREF transparent)
{
    if (!bitmap || bitmap->Impl().image.isNull() || m_impl->size.isEmpty()) return -1;
    const QImage& source = bitmap->Impl().image;
    const int first = GetImageCount();
    // A bitmap as wide as several images adds them all, left to right.
    for (int x = 0; x + m_impl->size.width() <= std::max(source.width(), m_impl->size.width());
         x += m_impl->size.width()) {
        QImage piece = source.copy(x, 0, m_impl->size.width(), m_impl->size.height());
        m_impl->images.push_back(m_impl->masked ? Masked(piece, transparent) : piece);
    }
    return first;
}

int CImageList::GetImageCount() const { return static_cast<int>(m_impl->images.size()); }
CSize CImageList::GetImageSize() const { return CSize(m_impl->size.width(), m_impl->size.height()); }

BOOL CImageList::Draw(CDC* dc, int image, POINT point, UINT)
{
    if (!dc || image < 0 || image >= GetImageCount()) return FALSE;
    QPainter* painter = dc->Impl().painter;
    // A device context has no painter unless something is being painted, and then there is nothing
    // to draw on.
    if (!painter) return FALSE;
    painter->drawImage(QPoint(point.x, point.y), m_impl->images[static_cast<size_t>(image)]);
    return TRUE;
}

BOOL CImageList::BeginDrag(int image, CPoint hotSpot)
{
    // The index is checked before EndDrag, so a bad one leaves a running drag alone.
    if (image < 0 || image >= GetImageCount()) return FALSE;
    EndDrag();
    DragImage& drag = Drag();
    // The drag holds its own QImage, so the list may change or go away meanwhile. The label made
    // below stays hidden until DragEnter.
    drag.image = m_impl->images[static_cast<size_t>(image)];
    drag.hotSpot = QPoint(hotSpot.x, hotSpot.y);
    auto* window = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setAttribute(Qt::WA_TranslucentBackground);
    // Showing the label must not take the activation from the window where the drag began.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setPixmap(QPixmap::fromImage(drag.image));
    window->resize(drag.image.size());
    drag.window = window;
    return TRUE;
}

// Remembers the lock window's corner so that DragMove can take points relative to it: a corner at
// (100,50) and a point of (20,30) put the hot spot at (120,80). Without a lock window the origin
// is (0,0) and points are screen coordinates.
BOOL CImageList::DragEnter(CWnd* lockWindow, CPoint point)
{
    DragImage& drag = Drag();
    if (!drag.window) return FALSE;
    CRect frame(0, 0, 0, 0);
    if (lockWindow) lockWindow->GetWindowRect(&frame);
    drag.lockOrigin = QPoint(frame.left, frame.top);
    drag.entered = true;
    // Moved before it is shown, so the image does not flash at its old place.
    PlaceDragWindow(drag.lockOrigin + QPoint(point.x, point.y));
    drag.window->show();
    return TRUE;
}

BOOL CImageList::DragMove(CPoint point)
{
    DragImage& drag = Drag();
    if (!drag.window || !drag.entered) return FALSE;
    PlaceDragWindow(drag.lockOrigin + QPoint(point.x, point.y));
    return TRUE;
}

// Only hides the label; the image and hot spot stay, so DragEnter can show it again.
BOOL CImageList::DragLeave(CWnd*)
{
    DragImage& drag = Drag();
    if (!drag.window) return FALSE;
    drag.entered = false;
    drag.window->hide();
    return TRUE;
}

BOOL CImageList::DragShowNolock(BOOL show)
{
    DragImage& drag = Drag();
    if (!drag.window || !drag.entered) return FALSE;
    drag.window->setVisible(show != FALSE);
    return TRUE;
}

// Also works when no drag is on, as BeginDrag relies on: deleting a null pointer does nothing, and
// the state is reset to its defaults.
void CImageList::EndDrag()
{
    DragImage& drag = Drag();
    delete drag.window.data();
    drag = DragImage{};
}

// The corner already has the hot spot taken off. Either output may be null, and both stay
// untouched when there is no drag.
BOOL CImageList::GetDragImagePlace(CPoint* screenTopLeft, BOOL* shown)
{
    const DragImage& drag = Drag();
    if (!drag.window) return FALSE;
    if (screenTopLeft) *screenTopLeft = CPoint(drag.window->x(), drag.window->y());
    if (shown) *shown = drag.window->isVisible() ? TRUE : FALSE;
    return TRUE;
}

CWnd* WindowFromPoint(POINT screenPoint)
{
    EnsureApplication();
    return WindowFromScreenPoint(QPoint(screenPoint.x, screenPoint.y));
}

// Gives null for a point outside the client area, and this window itself when the point is inside
// but no child qualifies.
CWnd* CWnd::ChildWindowFromPoint(POINT point, UINT flags) const
{
    QWidget* w = m_impl->widget;
    CRect client;
    GetClientRect(&client);
    if (!w || !client.PtInRect(point)) return nullptr;
    // Child geometry is relative to the whole widget, so the client point is shifted by the client
    // area's origin.
    const QPoint at = QPoint(point.x, point.y) + m_impl->ClientOrigin();
    // Only the direct children count, and the topmost of those.
    const QList<QWidget*> children = w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Qt keeps siblings in stacking order with the topmost last, hence the walk from the back.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        QWidget* child = *it;
        CWnd* wnd = WndFromWidget(child);
        // Children that are windows of their own are passed over, because their geometry is in
        // screen coordinates.
        if (!wnd || child->isWindow() || !child->geometry().contains(at)) continue;
        // isVisibleTo asks about the child relative to this window, so children still count as
        // visible while the parent itself is hidden.
        if ((flags & CWP_SKIPINVISIBLE) && !child->isVisibleTo(w)) continue;
        if ((flags & CWP_SKIPDISABLED) && !child->isEnabled()) continue;
        return wnd;
    }
    return const_cast<CWnd*>(this);
}
