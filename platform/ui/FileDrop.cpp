/*
 * Turns files dropped on a widget into a WM_DROPFILES message and lets its handler read their
 * names. DragAcceptFiles puts an event filter on the widget; on a drop the filter collects the
 * local paths and passes them to DropFiles, which sends them behind an HDROP. The handler reads
 * that handle with DragQueryFile or gives it to OpenDroppedFiles.
 */
#include "platform/ui/FileDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include "platform/ui/Frame.h"
#include "platform/ui/internal/WndImpl.h"

namespace {

constexpr UINT kCountQuery = 0xFFFFFFFF;

struct DroppedFiles {
    std::vector<CString> files;
};

// Takes local files dropped on the widget and hands them to its window.
class DropFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter) {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            if (enter->mimeData()->hasUrls()) enter->acceptProposedAction();
            return true;
        }
        if (event->type() != QEvent::Drop) return false;
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<CString> files;
        // URLs that are not local files are skipped; if none remain, no message is sent.
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile()) files.push_back(vyn::ui::FromQString(url.toLocalFile()));
        if (files.empty()) return true;
        drop->acceptProposedAction();
        if (CWnd* wnd = vyn::ui::WndFromWidget(object)) vyn::ui::DropFiles(wnd->m_hWnd, files);
        return true;
    }
};

}  // namespace

UINT DragQueryFile(HDROP drop, UINT index, LPTSTR buffer, UINT size)
{
    auto* dropped = reinterpret_cast<DroppedFiles*>(drop);
    if (!dropped) return 0;
    if (index == kCountQuery) return static_cast<UINT>(dropped->files.size());
    if (index >= dropped->files.size()) return 0;
    const CString& name = dropped->files[index];
    const UINT length = static_cast<UINT>(name.GetLength());
    if (!buffer || size == 0) return length;
    // Leaves room for the terminator: "a.txt" with size 4 copies "a.t" and returns 3. Size 0
    // returned above, so the subtraction cannot wrap.
    const UINT copied = std::min(length, size - 1);
    std::copy_n(name.GetString(), copied, buffer);
    buffer[copied] = '\0';
    return copied;
}

void DragFinish(HDROP) {}  // the files belong to the drop, which ends with the message

void DragAcceptFiles(CWnd* wnd, BOOL accept)
{
    QWidget* widget = vyn::ui::WidgetOf(wnd);
    if (!widget) return;
    constexpr char kFilterName[] = "vynDropFilter";
    // The filter's presence marks a widget already accepting drops, so repeated calls add no
    // second one.
    auto* filter = widget->findChild<DropFilter*>(kFilterName, Qt::FindDirectChildrenOnly);
    widget->setAcceptDrops(accept != FALSE);
    if (accept && !filter) {
        filter = new DropFilter(widget);
        filter->setObjectName(kFilterName);
        widget->installEventFilter(filter);
    } else if (!accept && filter) {
        // Destroying a QObject also removes it as an event filter.
        delete filter;
    }
}

namespace vyn::ui {

void DropFiles(HWND hwnd, const std::vector<CString>& files)
{
    // Lives on the stack: the handle is valid only until SendMessage returns, so a handler must
    // not keep it.
    DroppedFiles dropped{files};
    ::SendMessage(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(&dropped), 0);
}

int OpenDroppedFiles(HDROP drop)
{
    CWinApp* app = AfxGetApp();
    const UINT count = DragQueryFile(drop, kCountQuery, nullptr, 0);
    int opened = 0;
    for (UINT i = 0; i < count && app; ++i) {
        // The length excludes the terminator, hence the extra byte.
        std::vector<char> name(DragQueryFile(drop, i, nullptr, 0) + 1);
        DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size()));
        if (app->OpenDocumentFile(name.data())) ++opened;
    }
    DragFinish(drop);
    return opened;
}

}  // namespace vyn::ui
