// The single-instance rule: a second claim under the same name finds the first and wakes it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/ui/SingleInstance.h"
#include "platform/ui/UiApp.h"

TEST(SingleInstance, SecondStartFindsTheFirstAndBringsItForward)
{
    vyn::ui::EnsureApplication();
    int wakeUps = 0;
    CSingleInstance first("Vyntrace Analyser");
    ASSERT_TRUE(first.Claim([&] { ++wakeUps; }));
    // The socket lies in the user's private folder, under a name made safe for a file.
    EXPECT_NE(first.GetSocketPath().Find("Vyntrace_Analyser.instance"), -1);
    struct stat info{};
    ASSERT_EQ(stat(first.GetSocketPath().GetString(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));

    CSingleInstance second("Vyntrace Analyser");
    EXPECT_FALSE(second.Claim());
    EXPECT_FALSE(second.IsFirst());
    vyn::ui::ProcessEventsFor(2000, [&] { return wakeUps == 1; });
    EXPECT_EQ(wakeUps, 1);

    // Another program's name is another instance.
    CSingleInstance other("Other Program");
    EXPECT_TRUE(other.Claim([] {}));
}

TEST(SingleInstance, StaleSocketOfACrashedInstanceIsTakenOver)
{
    vyn::ui::EnsureApplication();
    CString path;
    {
        CSingleInstance crashed("StaleTest");
        ASSERT_TRUE(crashed.Claim([] {}));
        path = crashed.GetSocketPath();
    }
    // A file where the socket was, with nobody listening.
    FILE* stale = fopen(path.GetString(), "w");
    ASSERT_NE(stale, nullptr);
    fclose(stale);
    CSingleInstance next("StaleTest");
    EXPECT_TRUE(next.Claim([] {}));
}
