// Shared main of every test executable: headless Qt before anything can create a window. The
// toolkit's application object is made only by tests that use windows (on their first window).
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/core/NamedObjects.h"
#include "platform/testkit/TempFolder.h"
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

// A death test run in a process of its own starts the test executable again with this flag.
bool IsDeathTestChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test")) return true;
    return false;
}

}  // namespace

// Caches that system libraries keep for the whole process are not leaks of ours; built in so a
// test binary run by hand reports the same as under scripts/test.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libdbus\n";
}

int main(int argc, char** argv)
{
    // Test discovery and direct runs do not get CTest's environment, so set it here.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Named objects of this test process (and of the children it starts) are its own: test runs
    // in parallel, in one build or in several, use the same fixed names (an analyzer's command
    // server) and would otherwise serve and claim for one another.
    setenv(kNamedObjectScopeVariable, ("test-" + std::to_string(getpid())).c_str(), 0);
    // The program keeps scratch files under fixed names in the user's temporary folder (a bus
    // list, an editor's state), which test processes run side by side would rewrite under one
    // another: each process gets a private runtime folder, the temporary folder's root, of its own.
    // A death test's child shares its parent's: it ends with _exit, so a folder of its own would be
    // left behind, and the parent removes the shared one.
    std::optional<vyn::testkit::TempFolder> runtime;
    if (!IsDeathTestChild(argc, argv)) {
        runtime.emplace();
        setenv("XDG_RUNTIME_DIR", runtime->Path().c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FlushUiEvents);
    return RUN_ALL_TESTS();
}
