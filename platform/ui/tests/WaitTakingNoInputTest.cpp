// Waiting on the UI thread for another thread's work: the program stays alive (sends, posted work)
// while the wait cursor shows. (The input held back is the toolkit's own flag on its event pass;
// the window system's input cannot be made here without the toolkit's private headers.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/UiApp.h"

using namespace vyn::ui;

namespace {

TEST(WaitTakingNoInput, ServesTheProgramWithTheWaitCursorUntilTheEnd)
{
    EnsureApplication();
    std::atomic<bool> done{false};
    bool sendServed = false, postServed = false;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    std::thread worker([&] {
        RunOnUiThread([&] { sendServed = true; });
        PostToUiThread([&] { postServed = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RunOnUiThread([&] {
            cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        });
        done = true;
    });
    WaitTakingNoInput([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(sendServed);
    EXPECT_TRUE(postServed);
    EXPECT_EQ(cursor, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
