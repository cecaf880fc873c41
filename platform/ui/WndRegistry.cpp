// Window handles: small unique numbers that stay valid only while their window exists, so a
// message posted to a destroyed window is dropped instead of reaching freed memory.
#include <QString>
#include <QWidget>

#include <mutex>
#include <unordered_map>

#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
namespace {
// Held for every access to the map and the counter, and released before a found window is used.
std::mutex g_registryLock;
std::unordered_map<HWND, CWnd*> g_windows;
// The counter only grows, so handles run 0x10000, 0x10004, 0x10008 and a released one is not given
// out again: a stale handle finds nothing instead of a newer window.
std::uintptr_t g_nextHandle = 0x10000;
constexpr std::uintptr_t kHandleStep = 4;
constexpr const char* kHandleProperty = "vynHwnd";
}  // namespace

QString ToQString(const char* utf8) { return QString::fromUtf8(utf8 ? utf8 : ""); }
CString FromQString(const QString& text) { return CString(text.toUtf8().toStdString()); }

HWND RegisterHandle(CWnd* wnd)
{
    std::lock_guard guard(g_registryLock);
    auto hwnd = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += kHandleStep;
    g_windows[hwnd] = wnd;
    return hwnd;
}

void UnregisterHandle(HWND hwnd)
{
    std::lock_guard guard(g_registryLock);
    g_windows.erase(hwnd);
}

CWnd* WndFromWidget(const QObject* widget, bool searchAncestors)
{
    for (const QObject* o = widget; o; o = searchAncestors ? o->parent() : nullptr) {
        const QVariant v = o->property(kHandleProperty);
        // The widget carries the handle, not the pointer, so a window already unregistered comes
        // back as nullptr.
        if (v.isValid()) return CWnd::FromHandle(reinterpret_cast<HWND>(v.value<qulonglong>()));
        // A top-level widget ends the search once its own property was read, so a dialog is not
        // taken for the window that owns it.
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) break;
    }
    return nullptr;
}

QWidget* WidgetOf(const CWnd* wnd) { return wnd ? wnd->Impl().widget.data() : nullptr; }

void SetHandleProperty(QWidget* widget, HWND hwnd)
{
    // An invalid QVariant removes the dynamic property, so after a null handle WndFromWidget finds
    // the widget unbound.
    widget->setProperty(kHandleProperty,
                        hwnd ? QVariant(static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hwnd))) : QVariant());
}

}  // namespace vyn::ui

CWnd* CWnd::FromHandle(HWND hwnd)
{
    std::lock_guard guard(vyn::ui::g_registryLock);
    auto it = vyn::ui::g_windows.find(hwnd);
    return it == vyn::ui::g_windows.end() ? nullptr : it->second;
}

BOOL IsWindow(HWND hwnd)
{
    if (!hwnd) return FALSE;
    std::lock_guard guard(vyn::ui::g_registryLock);
    return vyn::ui::g_windows.count(hwnd) ? TRUE : FALSE;
}
