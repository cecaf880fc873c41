/*
 * Checks when an update check is due, which command line starts it, and how a desktop tool is
 * looked up on a search path. The due check is pure arithmetic on two times in seconds; the other
 * two run against files made in a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/testkit/TempFolder.h"
#include "settings/DesktopTools.h"
#include "settings/UpdateCheck.h"

TEST(UpdateCheck, DueOnlyWhenMoreThanThePeriodHasPassed)
{
    const LONGLONG t0 = 1700000000;
    const struct {
        // The limits are whole days in seconds: 86400 is one day, 604800 seven and 2592000 thirty.
        // Exactly the period is not yet due, one second more is.
        int option;
        LONGLONG elapsed;
        bool due;
    } cases[] = {
        {0, 0, false},         {0, 1, true},        // every start (a start in the same second does not repeat it)
        {1, 86400, false},     {1, 86401, true},    // daily
        {2, 604800, false},    {2, 604801, true},   // weekly
        {3, 2592000, false},   {3, 2592001, true},  // monthly
        {4, 100000000, false}, {7, 100000000, false}, {-1, 100000000, false},  // never, and unknown options
    };
    for (const auto& c : cases) {
        // 100000000 seconds are over three years, longer than each period, so in those cases only
        // the option can hold the check back.
        SCOPED_TRACE(testing::Message() << c.option << " after " << c.elapsed);
        EXPECT_EQ(IsUpdateCheckDue(c.option, t0, t0 + c.elapsed), c.due);
    }
}

TEST(UpdateCheck, StartsNothingUnlessTheUpdateProgramIsInstalled)
{
    vyn::testkit::TempFolder folder;
    EXPECT_TRUE(UpdateCheckArgv(folder.Path().c_str()).empty());
    // An empty file is enough: its presence under this exact name decides, not its content.
    std::ofstream(folder / "update.EXE") << "";
    EXPECT_EQ(UpdateCheckArgv(folder.Path().c_str()),
              (std::vector<std::string>{folder / "update.EXE", "/SilentCheck"}));
}

TEST(DesktopTools, TheFirstUsualProgramOnPathOrNone)
{
    vyn::testkit::TempFolder folder;
    mkdir((folder / "a").c_str(), 0700);
    mkdir((folder / "b").c_str(), 0700);
    mkdir((folder / "b/kcalc").c_str(), 0700);  // a folder is no program
    // The stream is a temporary and closes before chmod, which then sets the mode whatever the
    // umask is.
    auto makeProgram = [&](const std::string& name, mode_t mode) {
        std::ofstream(folder / name) << "#!/bin/sh\n";
        chmod((folder / name).c_str(), mode);
    };
    makeProgram("a/gedit", 0600);  // not executable
    makeProgram("b/mousepad", 0700);
    makeProgram("a/gnome-calculator", 0700);
    // The relative entry in the middle must not stop the search, as the editor is found only in
    // the folder after it.
    const CString path = (folder / "a" + ":relative:" + folder / "b").c_str();
    EXPECT_EQ(FindDesktopTool(DesktopTool::Calculator, path), folder / "a/gnome-calculator");
    EXPECT_EQ(FindDesktopTool(DesktopTool::TextEditor, path), folder / "b/mousepad");
    EXPECT_EQ(FindDesktopTool(DesktopTool::Paint, path), "");
}
