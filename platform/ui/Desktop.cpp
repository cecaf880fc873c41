// Dropped files and the single-instance rule.
#include "platform/ui/Desktop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstring>
#include <vector>

#include "platform/core/NamedObjects.h"
#include "platform/core/Sync.h"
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

// ---- single instance --------------------------------------------------------------------------
CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance()
{
    m_stop = true;
    if (m_event) SetEvent(m_event);
    if (m_watcher.joinable()) m_watcher.join();
    if (m_event) CloseHandle(m_event);
    if (m_mutex) CloseHandle(m_mutex);
}

namespace {
std::atomic<UINT> g_showMessage{0};
}

UINT CSingleInstance::ShowMessage() { return g_showMessage.load(); }

BOOL CSingleInstance::Claim(LPCTSTR name)
{
    if (!name || !*name || m_mutex) return FALSE;
    g_showMessage = RegisterWindowMessage(CString(name) + ".ShowInstance");
    bool existed = false;
    m_mutex = CreateNamedMutex(CString(name) + ".Instance", false, &existed);
    bool eventExisted = false;
    m_event = CreateNamedEvent(CString(name) + ".Show", false, false, &eventExisted);
    if (!m_mutex || !m_event) return TRUE;  // without the names the program still runs
    if (existed) {
        SetEvent(m_event);  // the first instance comes forward
        return FALSE;
    }
    m_watcher = std::thread([this] { Watch(); });
    return TRUE;
}

void CSingleInstance::SetWindow(CWnd* wnd) { m_window = wnd ? wnd->m_hWnd : nullptr; }

void CSingleInstance::Watch()
{
    constexpr DWORD kPollMs = 250;
    while (!m_stop) {
        if (WaitForSingleObject(m_event, kPollMs) != WAIT_OBJECT_0 || m_stop) continue;
        if (HWND hwnd = m_window.load()) ::PostMessage(hwnd, ShowMessage(), 0, 0);
    }
}
