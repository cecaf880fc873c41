// Pictures of windows and from files, what the screen can show, and the wait cursor.
#include <QApplication>
#include <QCursor>
#include <QImageReader>
#include <QScreen>

#include "platform/core/Trace.h"
#include "platform/ui/CDC.h"
#include "platform/ui/internal/GdiImpl.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace {
constexpr int kScreenLogicalDpi = 96;  // the class library's screen: 96 pixels per logical inch
}

BOOL CBitmap::LoadFromFile(LPCTSTR path)
{
    if (!path) return FALSE;
    EnsureApplication();
    QImageReader reader(ToQString(path));
    QImage image = reader.read();
    if (image.isNull()) {
        VYN_TRACE("bitmap", "cannot read '%s': %s", path, reader.errorString().toUtf8().constData());
        return FALSE;
    }
    Impl().image = image.convertToFormat(QImage::Format_RGB32);
    return TRUE;
}

BOOL CaptureWindow(CWnd* wnd, CBitmap& bitmap)
{
    QWidget* w = WidgetOf(wnd);
    if (!w) return FALSE;
    // The client area with every child window in it, as drawn now.
    const QRect client = wnd->Impl().ClientQRect();
    const QImage image = w->grab(client).toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return FALSE;
    bitmap.Impl().image = image;
    return TRUE;
}

int CDC::GetDeviceCaps(int index) const
{
    EnsureApplication();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return geometry.width();
    case VERTRES: return geometry.height();
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenLogicalDpi;
    case BITSPIXEL: return screen ? screen->depth() : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;          // more than a palette holds
    case RASTERCAPS: return RC_BITBLT;  // no palette: true colour
    case SIZEPALETTE: return 0;
    default: return 0;
    }
}

CWaitCursor::CWaitCursor() { Restore(); }

CWaitCursor::~CWaitCursor()
{
    if (m_shown && HasApplication()) QApplication::restoreOverrideCursor();
}

void CWaitCursor::Restore()
{
    EnsureApplication();
    if (m_shown) QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shown = true;
}
