// Files dropped on a window and the single-instance rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/ui/Desktop.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/internal/WndImpl.h"

namespace {

class DropTarget : public CWnd {
public:
    std::vector<CString> files;
    int shown = 0;
    DropTarget()
    {
        MapMessage(WM_DROPFILES, [this](WPARAM w, LPARAM) {
            auto drop = reinterpret_cast<HDROP>(w);
            const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char name[512];
                DragQueryFile(drop, i, name, sizeof(name));
                files.emplace_back(name);
            }
            DragFinish(drop);
            return LRESULT(0);
        });
    }
};

TEST(Desktop, FilesDroppedOnAnAcceptingWindow)
{
    DropTarget wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "drop", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    auto drop = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/a.wvx"), QUrl::fromLocalFile("/tmp/总线.wvx")});
        auto* w = vyn::ui::WidgetOf(&wnd);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    };
    drop();
    EXPECT_TRUE(wnd.files.empty());  // not accepting yet
    DragAcceptFiles(&wnd, TRUE);
    drop();
    EXPECT_EQ(wnd.files, (std::vector<CString>{"/tmp/a.wvx", "/tmp/总线.wvx"}));
}

class MainWnd : public CWnd {
public:
    int shown = 0;
    // The message is the claimed name's, so it is mapped once the name is claimed.
    void ListenForShow()
    {
        MapMessage(CSingleInstance::ShowMessage(), [this](WPARAM, LPARAM) {
            ++shown;
            return LRESULT(1);
        });
    }
};

TEST(Desktop, SecondStartFindsTheFirstAndBringsItForward)
{
    MainWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    CString name;
    name.Format("vynTraceTest%d", static_cast<int>(getpid()));
    CSingleInstance first;
    ASSERT_TRUE(first.Claim(name));
    main.ListenForShow();
    first.SetWindow(&main);
    CSingleInstance second;
    EXPECT_FALSE(second.Claim(name));
    vyn::ui::ProcessEventsFor(3000, [&] { return main.shown > 0; });
    EXPECT_EQ(main.shown, 1);
}

// The watcher of the claimed name stops as soon as its owner ends, not at its next poll (250 ms):
// three claims, each let go once its watcher waits, take less than two such polls together.
TEST(Desktop, TheInstanceWatcherStopsAtOnce)
{
    CString name;
    name.Format("vynTraceStopTest%d", static_cast<int>(getpid()));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        CSingleInstance instance;
        ASSERT_TRUE(instance.Claim(name));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the watcher is in its poll
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

}  // namespace

namespace {

// Whatever the session gave, the toolkit finds a private runtime folder (and so says nothing).
TEST(Desktop, TheToolkitHasAPrivateRuntimeFolder)
{
    vyn::ui::EnsureApplication();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(runtime, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
}

}  // namespace
