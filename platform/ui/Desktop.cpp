// Dropped files and the single-instance rule.
#include "platform/ui/Desktop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstring>
#include <vector>

#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

struct HDROP__ {
    std::vector<CString> files;
    POINT point;
};

namespace vyn::ui {
// Called by the event router for a drop on a window that accepts files.
bool DeliverDrop(CWnd* wnd, const QDropEvent* e)
{
    if (!e->mimeData()->hasUrls()) return false;
    auto* drop = new HDROP__;
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile()) drop->files.push_back(FromQString(url.toLocalFile()));
    }
    const QPoint p = e->position().toPoint();
    drop->point = POINT{p.x(), p.y()};
    if (drop->files.empty()) {
        delete drop;
        return false;
    }
    wnd->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    return true;
}
}  // namespace vyn::ui

void DragAcceptFiles(CWnd* wnd, BOOL accept)
{
    if (QWidget* w = WidgetOf(wnd)) w->setAcceptDrops(accept != FALSE);
}

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
    if (!drop) return 0;
    if (index == 0xFFFFFFFF) return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size()) return 0;
    const CString& name = drop->files[index];
    if (buffer && size > 0) {
        const size_t n = std::min<size_t>(static_cast<size_t>(name.GetLength()), size - 1);
        std::memcpy(buffer, name.GetString(), n);
        buffer[n] = '\0';
        return static_cast<UINT>(n);
    }
    return static_cast<UINT>(name.GetLength());
}

BOOL DragQueryPoint(HDROP drop, POINT* point)
{
    if (!drop || !point) return FALSE;
    *point = drop->point;
    return TRUE;
}

// The drop record is the receiver's to free (the class library's rule); a handler that forgets
// leaks it, as there it would.
void DragFinish(HDROP drop) { delete drop; }
