// Test seams for windows over the toolkit.
#include "platform/testkit/UiTestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "platform/testkit/ClickReach.h"
#include "platform/testkit/ScreenInput.h"
#include "platform/ui/internal/WndImpl.h"

QT_BEGIN_NAMESPACE
// The toolkit's entry for mouse input from the window system (what its own test library uses).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace vyn::testkit {

// ---- modal windows ----------------------------------------------------------------------------
ModalDriver::ModalDriver()
{
    vyn::ui::EnsureApplication();
    m_previous = vyn::ui::SetModalHook([this](CWnd& window) -> INT_PTR {
        ++m_shown;
        if (m_handlers.empty()) {
            ++m_unexpected;
            return IDCANCEL;
        }
        Handler handler = std::move(m_handlers.front());
        m_handlers.pop_front();
        return handler(window);
    });
}

ModalDriver::~ModalDriver() { vyn::ui::SetModalHook(std::move(m_previous)); }

void ModalDriver::Then(Handler handler) { m_handlers.push_back(std::move(handler)); }

// ---- dialogs service --------------------------------------------------------------------------
FakeDialogs::FakeDialogs() : m_previous(vyn::ui::SetDialogService(this)) {}
FakeDialogs::~FakeDialogs() { vyn::ui::SetDialogService(m_previous); }

void FakeDialogs::AnswerNextBox(int answer)
{
    std::lock_guard guard(m_lock);
    m_boxAnswers.push_back(answer);
}

std::vector<FakeDialogs::Box> FakeDialogs::Boxes() const
{
    std::lock_guard guard(m_lock);
    return m_boxes;
}

void FakeDialogs::AnswerNextFile(const CString& path, ExtraSetter setExtra)
{
    std::lock_guard guard(m_lock);
    m_files.push_back({path, std::move(setExtra)});
}

void FakeDialogs::AnswerNextFolder(const CString& folder)
{
    std::lock_guard guard(m_lock);
    m_folders.push_back(folder);
}

void FakeDialogs::AnswerNextColour(COLORREF colour)
{
    std::lock_guard guard(m_lock);
    m_colours.push_back(colour);
}

std::vector<vyn::ui::FileDialogRequest> FakeDialogs::FileRequests() const
{
    std::lock_guard guard(m_lock);
    return m_fileRequests;
}

int FakeDialogs::MessageBox(const vyn::ui::MessageBoxRequest& request)
{
    std::lock_guard guard(m_lock);
    m_boxes.push_back({request.text, request.caption, request.type});
    if (!m_boxAnswers.empty()) {
        const int answer = m_boxAnswers.front();
        m_boxAnswers.pop_front();
        return answer;
    }
    switch (request.type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

bool FakeDialogs::NextFile(FileAnswer& answer)
{
    std::lock_guard guard(m_lock);
    if (m_files.empty()) return false;
    answer = std::move(m_files.front());
    m_files.pop_front();
    return !answer.path.IsEmpty();
}

bool FakeDialogs::ChooseFile(const vyn::ui::FileDialogRequest& request, std::vector<CString>& paths, int&)
{
    {
        std::lock_guard guard(m_lock);
        m_fileRequests.push_back(request);
    }
    if (request.embedExtra) return ChooseWithExtra(request, paths);
    FileAnswer answer;
    if (!NextFile(answer)) return false;
    paths = {answer.path};
    return true;
}

// The extra controls live in a hidden window while the answers are tried, one by one, until the
// program accepts a name or the answers run out (the user cancels).
bool FakeDialogs::ChooseWithExtra(const vyn::ui::FileDialogRequest& request, std::vector<CString>& paths)
{
    CWnd host;
    if (!host.CreateEx(0, nullptr, "chooser", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0)) return false;
    CWnd* extra = request.embedExtra(host);
    bool accepted = false;
    FileAnswer answer;
    while (!accepted && NextFile(answer)) {
        if (extra && answer.setExtra) answer.setExtra(*extra);
        paths = {answer.path};
        accepted = !request.acceptNames || request.acceptNames(paths);
    }
    if (extra) extra->DestroyWindow();
    host.DestroyWindow();
    return accepted;
}

bool FakeDialogs::ChooseFolder(HWND, const CString&, CString& folder)
{
    std::lock_guard guard(m_lock);
    if (m_folders.empty()) return false;
    folder = m_folders.front();
    m_folders.pop_front();
    return !folder.IsEmpty();
}

bool FakeDialogs::ChooseColour(HWND, COLORREF, DWORD, COLORREF& chosen)
{
    std::lock_guard guard(m_lock);
    if (m_colours.empty()) return false;
    chosen = m_colours.front();
    m_colours.pop_front();
    return true;
}

// ---- images -----------------------------------------------------------------------------------
namespace {
QImage Grab(CWnd& window)
{
    QWidget* w = vyn::ui::WidgetOf(&window);
    if (!w) return {};
    vyn::ui::ProcessPendingEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
}  // namespace

int Image::Count(COLORREF colour, const RECT& area) const
{
    int n = 0;
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, height); ++y) {
        for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, width); ++x)
            n += At(x, y) == colour ? 1 : 0;
    }
    return n;
}

ToolkitDialogWatch::ToolkitDialogWatch(std::string picture)
    : m_picture(std::move(picture)),
      m_timers(std::make_unique<QObject>())
{
    vyn::ui::EnsureApplication();
    // A program an earlier test closed quit the application's loop, and the toolkit's own modal
    // loops then return at once until the application's loop runs again: it runs once, ended at once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QTimer::singleShot(0, m_timers.get(), [this] { Look(); });
}

ToolkitDialogWatch::~ToolkitDialogWatch() = default;

void ToolkitDialogWatch::Look()
{
    constexpr int kLookEveryMs = 10;
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return QTimer::singleShot(kLookEveryMs, m_timers.get(), [this] { Look(); });
    m_seen = true;
    m_caption = dialog->windowTitle().toUtf8().constData();
    if (!m_picture.empty()) dialog->grab().save(QString::fromStdString(m_picture), "PNG");
    dialog->reject();
}

Image Render(CWnd& window)
{
    const QImage img = Grab(window);
    Image out;
    out.width = img.width();
    out.height = img.height();
    out.pixels.reserve(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(vyn::ui::FromQColor(img.pixelColor(x, y)));
    }
    return out;
}

bool RenderToPng(CWnd& window, const char* path)
{
    const QImage img = Grab(window);
    return !img.isNull() && img.save(QString::fromUtf8(path), "PNG");
}

// ---- controls ---------------------------------------------------------------------------------
CWnd* FindControl(CWnd& root, UINT id) { return root.GetDlgItem(static_cast<int>(id)); }

void SetText(CWnd& root, UINT id, const char* text)
{
    if (CWnd* c = FindControl(root, id)) c->SetWindowText(text);
}

CString GetText(CWnd& root, UINT id)
{
    CString text;
    if (CWnd* c = FindControl(root, id)) c->GetWindowText(text);
    return text;
}

std::vector<std::vector<CButton*>> RadioGroups(CWnd& dialog)
{
    std::vector<std::vector<CButton*>> groups;
    QWidget* w = vyn::ui::WidgetOf(&dialog);
    if (!w) return groups;
    bool open = false;
    for (QObject* child : w->children()) {
        CWnd* control = child->isWidgetType() ? vyn::ui::WndFromWidget(child) : nullptr;
        if (!control) continue;
        if (control->GetStyle() & WS_GROUP) open = false;
        auto* radio = qobject_cast<QRadioButton*>(child) ? dynamic_cast<CButton*>(control) : nullptr;
        if (!radio) continue;
        if (!open) groups.emplace_back();
        open = true;
        groups.back().push_back(radio);
    }
    return groups;
}

std::vector<CString> ComboTexts(CWnd& root, UINT id)
{
    CWnd* control = FindControl(root, id);
    auto* combo = control ? qobject_cast<QComboBox*>(vyn::ui::WidgetOf(control)) : nullptr;
    std::vector<CString> texts;
    for (int i = 0; combo && i < combo->count(); ++i)
        texts.emplace_back(combo->itemText(i).toUtf8().constData());
    return texts;
}

CString GetToolTip(CWnd& root, UINT id)
{
    CWnd* control = FindControl(root, id);
    QWidget* widget = control ? vyn::ui::WidgetOf(control) : nullptr;
    return widget ? CString(widget->toolTip().toUtf8().constData()) : CString();
}

void Click(CWnd& root, UINT id)
{
    if (CWnd* c = FindControl(root, id)) c->SendMessage(BM_CLICK);
}

// ---- input ------------------------------------------------------------------------------------
namespace {
// Each input event gets its own time, as the system's events do.
quint64 NextEventTime()
{
    static quint64 time = 0;
    return ++time;
}
}  // namespace

void SendMouse(CWnd& window, UINT message, CPoint clientPoint, UINT keyFlags)
{
    QWidget* w = vyn::ui::WidgetOf(&window);
    if (!w) return;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    switch (message) {
    case WM_LBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        break;
    case WM_LBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        break;
    case WM_LBUTTONDBLCLK:
        type = QEvent::MouseButtonDblClick;
        button = Qt::LeftButton;
        break;
    case WM_RBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        button = Qt::RightButton;
        break;
    case WM_RBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = Qt::RightButton;
        break;
    default: break;
    }
    Qt::MouseButtons buttons;
    if (keyFlags & MK_LBUTTON) buttons |= Qt::LeftButton;
    if (keyFlags & MK_RBUTTON) buttons |= Qt::RightButton;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
    Qt::KeyboardModifiers mods;
    if (keyFlags & MK_SHIFT) mods |= Qt::ShiftModifier;
    if (keyFlags & MK_CONTROL) mods |= Qt::ControlModifier;
    const QPointF local(QPoint(clientPoint.x, clientPoint.y) + window.Impl().ClientOrigin());
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, mods);
    event.setTimestamp(NextEventTime());
    QApplication::sendEvent(w, &event);
}

void SendKey(CWnd& window, UINT virtualKey, bool down, const char* text, UINT keyFlags)
{
    QWidget* w = vyn::ui::WidgetOf(&window);
    if (!w) return;
    Qt::KeyboardModifiers mods;
    if (keyFlags & MK_SHIFT) mods |= Qt::ShiftModifier;
    if (keyFlags & MK_CONTROL) mods |= Qt::ControlModifier;
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, vyn::ui::QtKeyFromVirtualKey(virtualKey), mods,
                    text ? QString::fromUtf8(text) : QString());
    event.setTimestamp(NextEventTime());
    QApplication::sendEvent(w, &event);
}

void SendWheel(CWnd& window, CPoint clientPoint, int delta)
{
    QWidget* w = vyn::ui::WidgetOf(&window);
    if (!w) return;
    const QPointF local(QPoint(clientPoint.x, clientPoint.y) + window.Impl().ClientOrigin());
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(NextEventTime());
    QApplication::sendEvent(w, &event);
}

namespace {
// Press and release of the left button at `local` of a top-level window, delivered as the window
// system's input is, through every filter and grab of the toolkit.
void WindowSystemClick(QWindow* handle, QPoint local)
{
    const QPointF global = handle->mapToGlobal(QPointF(local));
    constexpr int kApart = 1000;  // milliseconds: never taken with an earlier click for a double click
    const int time = static_cast<int>(NextEventTime()) * kApart;
    qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                        time);
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                        time + 1);
}
}  // namespace

bool ClickReaches(CWnd& window, CPoint clientPoint)
{
    QWidget* w = vyn::ui::WidgetOf(&window);
    QWindow* handle = w && w->isVisible() ? w->window()->windowHandle() : nullptr;
    if (!handle) return false;
    // Watches ahead of every other filter of the application (the last installed runs first).
    struct PressWatch : QObject {
        QWidget* target = nullptr;
        bool reached = false;
        bool eventFilter(QObject* receiver, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress && receiver->isWidgetType() &&
                (receiver == target || target->isAncestorOf(static_cast<QWidget*>(receiver))))
                reached = true;
            return false;
        }
    } watch;
    watch.target = w;
    qApp->installEventFilter(&watch);
    WindowSystemClick(handle,
                      w->mapTo(w->window(), QPoint(clientPoint.x, clientPoint.y) + window.Impl().ClientOrigin()));
    QApplication::processEvents();
    qApp->removeEventFilter(&watch);
    return watch.reached;
}

// ---- help -------------------------------------------------------------------------------------
FakeHelp::FakeHelp() : m_previous(vyn::ui::SetHelpService(this)) {}
FakeHelp::~FakeHelp() { vyn::ui::SetHelpService(m_previous); }

bool FakeHelp::ShowTopic(HWND, const CString& file, const CString& topic)
{
    requests.push_back({file, topic});
    return true;
}

// ---- printing ---------------------------------------------------------------------------------
namespace {
Image ImageOf(const CBitmap& bitmap)
{
    Image image;
    const CSize size = bitmap.GetSize();
    image.width = size.cx;
    image.height = size.cy;
    image.pixels.reserve(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            image.pixels.push_back(bitmap.GetPixel(x, y));
    return image;
}
FakePrinting::Job JobOf(const CString& title, const std::vector<const CBitmap*>& pages)
{
    FakePrinting::Job job{title, {}};
    for (const CBitmap* page : pages)
        job.pages.push_back(ImageOf(*page));
    return job;
}
}  // namespace

FakePrinting::FakePrinting() : m_previous(vyn::ui::SetPrintService(this))
{
    constexpr int kTestDpi = 50;  // an A4 page of 413 x 584 pixels: quick to draw and check
    answer.printerName = "Test printer";
    answer.dpi = kTestDpi;
}
FakePrinting::~FakePrinting() { vyn::ui::SetPrintService(m_previous); }

bool FakePrinting::ChoosePrinter(HWND, int minPage, int maxPage, vyn::ui::PrinterChoice& choice)
{
    ++dialogsShown;
    if (cancel) return false;
    choice = answer;
    choice.fromPage = std::max(choice.fromPage, minPage);
    choice.toPage = std::min(choice.toPage, maxPage);
    return true;
}

bool FakePrinting::PrintSetup(HWND)
{
    ++setupsShown;
    return !cancel;
}

bool FakePrinting::SendToPrinter(const vyn::ui::PrinterChoice&, const CString& title,
                                 const std::vector<const CBitmap*>& pages)
{
    printed.push_back(JobOf(title, pages));
    return true;
}

void FakePrinting::ShowPreview(HWND, const CString& title, const std::vector<const CBitmap*>& pages)
{
    previewed.push_back(JobOf(title, pages));
}

// ---- clock ------------------------------------------------------------------------------------
FakeClock::FakeClock() { vyn::ui::SetTimerDriver(this); }
FakeClock::~FakeClock() { vyn::ui::SetTimerDriver(nullptr); }

void FakeClock::StartTimer(HWND hwnd, UINT_PTR id, UINT elapseMs)
{
    StopTimer(hwnd, id);
    const UINT period = std::max<UINT>(elapseMs, 1);
    m_timers.push_back({hwnd, id, period, m_now + period});
}

void FakeClock::StopTimer(HWND hwnd, UINT_PTR id)
{
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

void FakeClock::Advance(UINT milliseconds)
{
    const ULONGLONG end = m_now + milliseconds;
    for (;;) {
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == m_timers.end() || next->due > end) break;
        m_clock.Advance(next->due - m_now);
        m_now = next->due;
        next->due += next->period;
        const HWND hwnd = next->hwnd;
        const UINT_PTR id = next->id;
        ::SendMessage(hwnd, WM_TIMER, id, 0);  // may start or stop timers
    }
    m_clock.Advance(end - m_now);
    m_now = end;
}

// Looks for the menu on a timer, which runs inside the menu's own loop; gives up on a menu that
// does not open within the time a test may wait. After the click it waits for the click's release
// to be handled (real input comes in later, through the window system's connection), then for the
// menu to close: every menu still showing by then is closed and noted.
struct PopupItemClicker::Watch : QObject {
    static constexpr int kLookEveryMs = 10;
    static constexpr int kGiveUpMs = 20000;
    static constexpr int kCloseWithinMs = 500;  // after the release: a chosen item's menu is gone by then
    static constexpr int kMostMenus = 16;       // menus over menus a stray click could have opened
    UINT id = 0;
    ClickWay way = ClickWay::Toolkit;
    QTimer timer;
    QElapsedTimer sinceStart;
    QElapsedTimer sinceRelease;
    bool clicked = false;
    bool stayedOpen = false;
    bool settled = false;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (clicked && event->type() == QEvent::MouseButtonRelease && !sinceRelease.isValid()) sinceRelease.start();
        return false;
    }

    void Look()
    {
        if (clicked) {
            LookAfterClick();
            return;
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A menu is clicked once the window system shows it; a click before would land beneath it.
        if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed()) {
            if (sinceStart.elapsed() >= kGiveUpMs) timer.stop();
            return;
        }
        const QList<QAction*> items = menu->actions();
        const auto item =
            std::find_if(items.begin(), items.end(), [&](QAction* a) { return a->data().toUInt() == id; });
        if (item == items.end()) {
            menu->close();
            timer.stop();
            return;
        }
        clicked = true;
        const QPoint local = menu->actionGeometry(*item).center();
        if (way == ClickWay::Toolkit) {
            WindowSystemClick(menu->windowHandle(), local);
        } else {
            const QPoint global = menu->mapToGlobal(local);
            ScreenClick(CPoint(global.x(), global.y()), way == ClickWay::ScreenApart);
        }
    }

    void LookAfterClick()
    {
        if (!QApplication::activePopupWidget()) {
            settled = true;
            timer.stop();
            return;
        }
        const bool handled = sinceRelease.isValid() && sinceRelease.elapsed() >= kCloseWithinMs;
        if (!handled && sinceStart.elapsed() < kGiveUpMs) return;
        // The click went elsewhere: the menu stayed, or another opened over it.
        stayedOpen = true;
        for (int open = 0; open < kMostMenus && QApplication::activePopupWidget(); ++open)
            QApplication::activePopupWidget()->close();
        settled = true;
        timer.stop();
    }
};

PopupItemClicker::PopupItemClicker(UINT id, ClickWay way) : m_watch(std::make_unique<Watch>())
{
    vyn::ui::EnsureApplication();
    m_watch->id = id;
    m_watch->way = way;
    m_watch->sinceStart.start();
    qApp->installEventFilter(m_watch.get());
    QObject::connect(&m_watch->timer, &QTimer::timeout, [watch = m_watch.get()] { watch->Look(); });
    m_watch->timer.start(Watch::kLookEveryMs);
}

PopupItemClicker::~PopupItemClicker() { qApp->removeEventFilter(m_watch.get()); }
bool PopupItemClicker::Clicked() const { return m_watch->clicked; }
bool PopupItemClicker::MenuStayedOpen() const { return m_watch->stayedOpen; }
bool PopupItemClicker::Settled() const { return m_watch->settled; }

}  // namespace vyn::testkit
