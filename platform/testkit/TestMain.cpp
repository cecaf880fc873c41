// Shared main of every test executable: headless Qt before anything can create a window. The
// toolkit's application object is made only by tests that use windows (on their first window).
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/ui/UiApp.h"

namespace {

// After each test: events still queued (deferred deletions of destroyed windows) are handled, so
// one test's windows never reach into the next.
class FlushUiEvents : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (vyn::ui::HasApplication()) vyn::ui::ProcessPendingEvents();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Test discovery and direct runs do not get CTest's environment, so set it here.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FlushUiEvents);
    return RUN_ALL_TESTS();
}
