// A second start's arguments handed to the first, within the first's named-object scope only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/NamedObjects.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/UiApp.h"

using namespace vyn::ui;

namespace {

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirst)
{
    EnsureApplication();
    CString name;
    name.Format("vynShellTest%d", static_cast<int>(getpid()));
    CSingleInstance first;
    ASSERT_TRUE(first.Claim(name));
    std::vector<CString> received;
    bool onUiThread = false;
    first.SetArgumentsHandler([&](const std::vector<CString>& arguments) {
        received = arguments;
        onUiThread = IsUiThread();
    });
    CSingleInstance second;
    EXPECT_FALSE(second.Claim(name, {"-nologo", "/tmp/总线 1.wvx"}));
    ProcessEventsFor(3000, [&] { return !received.empty(); });
    EXPECT_EQ(received, (std::vector<CString>{"-nologo", "/tmp/总线 1.wvx"}));
    EXPECT_TRUE(onUiThread);
}

// A program of another named-object scope (one a test started) is a first instance of its own and
// leaves the socket of the scope it did not join in place.
TEST(SingleInstance, AnotherScopeNeitherMeetsNorTakesTheFirstInstance)
{
    EnsureApplication();
    CString name;
    name.Format("vynScopeTest%d", static_cast<int>(getpid()));
    const std::string ownScope = std::getenv(kNamedObjectScopeVariable);
    CSingleInstance first;
    ASSERT_TRUE(first.Claim(name));
    std::vector<CString> received;
    first.SetArgumentsHandler([&](const std::vector<CString>& arguments) { received = arguments; });
    {
        setenv(kNamedObjectScopeVariable, (ownScope + "/other scope").c_str(), 1);
        CSingleInstance elsewhere;
        EXPECT_TRUE(elsewhere.Claim(name, {"-elsewhere"}));
        setenv(kNamedObjectScopeVariable, ownScope.c_str(), 1);
    }
    CSingleInstance second;
    EXPECT_FALSE(second.Claim(name, {"-second"}));
    ProcessEventsFor(3000, [&] { return !received.empty(); });
    EXPECT_EQ(received, (std::vector<CString>{"-second"}));
}

}  // namespace
