// The program-wide commands as the main frame routes them: language commands and what they
// apply, the language menu, update options and the update check, tools, quick start and help,
// the about box and its mail link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "commands/StatusTexts.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApp.h"
#include "settings/AppCommands.h"
#include "shell/Version.h"

namespace {

using vyn::testkit::TempFolder;

// Takes the place of the process launcher for as long as it lives and records each request instead
// of starting a program. The destructor puts the earlier launcher back, so it has to outlive the
// commands whose launches a test wants to see.
class FakeLauncher : public IProcessLauncher {
public:
    FakeLauncher() : m_previous(SetProcessLauncher(this)) {}
    ~FakeLauncher() override { SetProcessLauncher(m_previous); }
    ProcessOutcome Run(const ProcessRequest& request) override
    {
        runs.push_back(request.argv);
        ProcessOutcome sent;
        sent.started = true;
        sent.exitCode = 0;
        return sent;
    }
    bool Launch(const std::vector<std::string>& argv, bool hidden, CString* error) override
    {
        // Recorded before the outcome is decided, so a launch that is made to fail still shows up
        // in `launches`.
        launches.push_back({argv, hidden});
        // The tools test expects this text as the last line of the message box.
        if (!launchWorks) *error = "Permission denied";
        return launchWorks;
    }
    struct Launched {
        std::vector<std::string> argv;
        bool hidden = false;
        bool operator==(const Launched&) const = default;
    };
    bool launchWorks = true;
    std::vector<Launched> launches;
    std::vector<std::vector<std::string>> runs;

private:
    IProcessLauncher* m_previous;
};

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// mode is set. The explicit chmod gives exactly `mode`, which creation alone would not, since the
// umask applies there.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// A program folder with a language list of four entries: English, one without a Path, a
// right-to-left language, and one whose file is missing. Entry k is made of the k-th element of
// each name, so every entry gives all of them.
struct ProgramFolder {
    TempFolder folder;
    ProgramFolder()
    {
        vyn::CreateFolder((folder / "Language/English").c_str());
        vyn::CreateFolder((folder / "Language/Arabic").c_str());
        // The empty Path of "NoPath" keeps the count in step: without it the second Path in the
        // file would be Arabic's, and command 2 would load the Arabic file. "TRUE" in capitals
        // relies on the comparison ignoring case.
        WriteFile(folder / "Language/index.xml",
                  "<?xml version=\"1.0\"?><Languages>"
                  "<Language><Name>English</Name><Path>English/vynTrace.lang</Path><Page>1252</Page>"
                  "<RTLLayout>false</RTLLayout></Language>"
                  "<Language><Name>NoPath</Name><Path></Path><Page>1250</Page>"
                  "<RTLLayout>false</RTLLayout></Language>"
                  "<Language><Name>Arabic</Name><Path>Arabic/vynTrace.lang</Path><Page>1256</Page>"
                  "<RTLLayout>TRUE</RTLLayout></Language>"
                  "<Language><Name>Gone</Name><Path>Gone/vynTrace.lang</Path><Page>1251</Page>"
                  "<RTLLayout>false</RTLLayout></Language>"
                  "</Languages>");
        // Files without a [language] header fit any module, the test program's too.
        WriteFile(folder / "Language/English/vynTrace.lang", "[strings]\n157=Version\n");
        WriteFile(folder / "Language/Arabic/vynTrace.lang", "[strings]\n157=AR-Version\n");
    }
    // The surroundings a test hands to the commands, with nothing taken from the machine: the
    // clock stands still at `now`, so stored times can be compared exactly, and no analyzer is
    // detected.
    AppEnvironment Environment(LONGLONG now = 1'700'000'000) const
    {
        AppEnvironment environment;
        environment.programFolder = folder.Path().c_str();
        // Tools are looked for in this folder alone, so a calculator or editor installed on the
        // machine cannot change a result. A test that wants tools makes the folder itself.
        environment.pathVariable = (folder / "bin").c_str();
        environment.now = [now] { return now; };
        environment.detect = [](DeviceDetails*) { return false; };
        return environment;
    }
    std::string SettingsPath() const { return folder / "setting.xml"; }
};

void Command(CAppCommands& commands, UINT id) { commands.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

// Asks the command's update handler for the state of its menu item. The result is 1 only when the
// item is marked as a radio item and checked as well, otherwise 0.
int RadioOf(CAppCommands& commands, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    commands.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.m_radio && ui.m_check;
}

// Reads the text in the language in force at the moment of the call, so expected texts have to be
// fetched while the language under test is applied.
CString ProgramString(UINT id) { return LoadModuleString(id); }

TEST(AppCommands, ALanguageCommandAppliesItsFileCodePageAndLayoutOrKeepsTheLanguageInForce)
{
    // Declared first and so destroyed last: the destructor of `settings` may still write
    // setting.xml into this folder.
    ProgramFolder program;
    CSettingFile settings(program.SettingsPath().c_str());
    CAppCommands commands(settings, nullptr, program.Environment());
    std::vector<UINT> changes;
    // Collects one code page per notification, so comparing the whole vector checks both that the
    // handler ran once for an applied language and that it stayed silent for a refused one.
    commands.SetLanguageChangedHandler([&](UINT codePage) { changes.push_back(codePage); });

    // The rows run in order on one object, and each builds on the row before. A refused command
    // has to leave the code page, layout and texts of the last applied language: after Arabic,
    // commands 4 and 9 still show 1256 and "AR-Version". The last row returns to the built-in
    // language, which also leaves it in force for the tests that follow.
    const struct {
        UINT command;
        UINT inForce;  // the language command afterwards
        UINT codePage;
        bool rightToLeft;
        const char* string157;
        bool changed;
    } cases[] = {
        {kLanguageCommandFirst + 1, kLanguageCommandFirst + 1, 1252, false, "Version", true},
        {kLanguageCommandFirst + 2, kLanguageCommandFirst + 1, 1252, false, "Version", false},  // no Path
        {kLanguageCommandFirst + 3, kLanguageCommandFirst + 3, 1256, true, "AR-Version", true},
        {kLanguageCommandFirst + 4, kLanguageCommandFirst + 3, 1256, true, "AR-Version", false},  // file missing
        {kLanguageCommandFirst + 9, kLanguageCommandFirst + 3, 1256, true, "AR-Version", false},  // no entry
        {kLanguageCommandFirst, kLanguageCommandFirst, 936, false, "版本", true},
    };
    for (const auto& c : cases) {
        changes.clear();
        Command(commands, c.command);
        SCOPED_TRACE(c.command - kLanguageCommandFirst);
        EXPECT_EQ(commands.LanguageCommand(), c.inForce);
        EXPECT_EQ(commands.CodePage(), c.codePage);
        EXPECT_EQ(commands.RightToLeft(), c.rightToLeft);
        DWORD layout = 0;
        // The layout is a setting of the whole process, not of `commands`, so it is asked for
        // separately from RightToLeft().
        GetProcessDefaultLayout(&layout);
        EXPECT_EQ(layout == LAYOUT_RTL, c.rightToLeft);
        // Shows that the resource file itself was swapped: this is string 157, the one string the
        // two test language files translate.
        EXPECT_EQ(ProgramString(IDS_ABOUT_VERSION_COLUMN), c.string157);
        EXPECT_EQ(changes, c.changed ? std::vector<UINT>{c.codePage} : std::vector<UINT>{});
        EXPECT_EQ(RadioOf(commands, c.inForce), 1);
        // After a refused command the item that was clicked must not stay marked; the mark belongs
        // to the language still in force.
        EXPECT_EQ(RadioOf(commands, c.command), c.command == c.inForce ? 1 : 0);

        CSettingFile stored(program.SettingsPath().c_str());  // written at once, not only at exit
        UINT storedCommand = 0;
        stored.Language(&storedCommand, TRUE);
        EXPECT_EQ(storedCommand, c.inForce);
        char number[16];
        std::snprintf(number, sizeof number, "%.1f", 2.5);  // numbers keep their point in every language
        EXPECT_STREQ(number, "2.5");
    }
}

TEST(AppCommands, TheStoredLanguageIsAppliedAtStartAndTheMenuListsTheLanguagesAfterTheBuiltInOne)
{
    ProgramFolder program;
    {
        // The destructor at the end of this block writes the file. The object below loads it in
        // its constructor, so without the block it would start from the defaults and no stored
        // language.
        CSettingFile settings(program.SettingsPath().c_str());
        UINT arabic = kLanguageCommandFirst + 3;
        settings.Language(&arabic, FALSE);
    }
    CSettingFile settings(program.SettingsPath().c_str());
    CAppCommands commands(settings, nullptr, program.Environment());
    commands.ApplyStoredLanguage();
    EXPECT_EQ(commands.LanguageCommand(), kLanguageCommandFirst + 3);
    EXPECT_EQ(commands.CodePage(), 1256u);
    EXPECT_EQ(commands.LanguageFolder(), (program.folder / "Language/Arabic").c_str());

    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kLanguageCommandFirst, "中文");
    menu.AppendMenu(MF_STRING, kLanguageCommandFirst + 7, "Old");  // from a language list read before
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 32890, "Other");
    commands.FillLanguageMenu(&menu);
    // The names go in after the built-in item and before the separator, whose id reads as 0. The
    // leftover item 7 is gone, while 32890, outside the language commands, stays. "NoPath" and
    // "Gone" are listed because the menu goes by Name alone; they are refused only when chosen.
    const std::vector<UINT> ids = {kLanguageCommandFirst,
                                   kLanguageCommandFirst + 1,
                                   kLanguageCommandFirst + 2,
                                   kLanguageCommandFirst + 3,
                                   kLanguageCommandFirst + 4,
                                   0,
                                   32890};
    // Stops the test on a wrong count, because the loop runs over the menu's items and would read
    // past the end of `ids` if the menu were longer.
    ASSERT_EQ(menu.GetMenuItemCount(), static_cast<int>(ids.size()));
    for (int k = 0; k < menu.GetMenuItemCount(); ++k)
        EXPECT_EQ(menu.GetMenuItemID(k), ids[static_cast<size_t>(k)]) << k;
    CString name;
    menu.GetMenuString(kLanguageCommandFirst + 3, name, MF_BYCOMMAND);
    EXPECT_EQ(name, "Arabic");

    Command(commands, kLanguageCommandFirst);  // leave the built-in language in force for other tests
}

// The first part chooses each option through its command and reads the file back; the second puts
// an option and a time straight into the settings and runs the check against them.
TEST(AppCommands, AnUpdateOptionStoresItselfAndTheTimeAndTheCheckStartsOnlyAnInstalledProgramWhenDue)
{
    ProgramFolder program;
    FakeLauncher launcher;
    CSettingFile settings(program.SettingsPath().c_str());
    const LONGLONG now = 1'700'000'000;
    CAppCommands commands(settings, nullptr, program.Environment(now));
    for (int option = 0; option < kUpdateOptionCount; ++option) {
        Command(commands, ID_UPDATE_OPTION_FIRST + static_cast<UINT>(option));
        // A second object reads the file from disk, which shows that the command saved at once and
        // did not only change `settings` in memory.
        CSettingFile stored(program.SettingsPath().c_str());
        // Starts outside the valid options, so a value that was not filled in cannot pass for
        // option 0.
        int storedOption = -1;
        LONGLONG storedTime = 0;
        stored.Update(&storedOption, &storedTime, TRUE);
        EXPECT_EQ(storedOption, option);
        EXPECT_EQ(storedTime, now);  // choosing an option starts its period anew
        // Walks the whole option range, so that exactly one item is marked and the mark of the
        // option before is gone.
        for (UINT id = ID_UPDATE_OPTION_FIRST; id <= ID_UPDATE_OPTION_LAST; ++id)
            EXPECT_EQ(RadioOf(commands, id), id == ID_UPDATE_OPTION_FIRST + static_cast<UINT>(option)) << option;
    }

    const std::string updater = program.folder / "update.EXE";
    // `storedTime` is the time expected afterwards: `now` once a check was due, even with nothing
    // to start, and the old time when it was not. For option 3 the period is 2592000 seconds, so a
    // last check 2592001 seconds ago is just due.
    const struct {
        int option;
        LONGLONG lastCheck;
        bool installed;
        bool started;
        LONGLONG storedTime;
    } cases[] = {
        {0, now, true, false, now},                  // at start-up: due only once time has passed
        {0, now - 1, true, true, now},               // at start-up
        {1, now - 86400, true, false, now - 86400},  // daily, not yet
        {1, now - 86401, true, true, now},
        {3, now - 2592001, false, false, now},  // due but nothing installed: only the time is kept
        {4, 0, true, false, 0},                 // never
        {9, 0, true, false, 0},                 // a value from elsewhere: never
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Clears what an earlier row installed, so that `installed` false really means no updater.
        // Where there is none the call merely fails, which is why its result is ignored.
        std::remove(updater.c_str());
        if (c.installed) WriteFile(updater, "#!/bin/sh\n", 0755);
        int option = c.option;
        LONGLONG lastCheck = c.lastCheck;
        // Goes into the same object that `commands` was given, with no save in between, and the
        // time is read back from that object after the check.
        settings.Update(&option, &lastCheck, FALSE);
        launcher.launches.clear();
        commands.RunUpdateCheck();
        // The `true` is the hidden flag: a check the program makes by itself runs out of sight,
        // unlike the one the user asks for with ID_CHECK_UPDATE.
        const std::vector<FakeLauncher::Launched> expected =
            c.started ? std::vector<FakeLauncher::Launched>{{{updater, "/SilentCheck"}, true}}
                      : std::vector<FakeLauncher::Launched>{};
        EXPECT_EQ(launcher.launches, expected);
        settings.Update(&option, &lastCheck, TRUE);
        EXPECT_EQ(lastCheck, c.storedTime);
    }
}

// Each row expects a launch, a message, or both when the launch itself fails. The strings are
// loaded as the table is built, which works because no command here changes the language.
TEST(AppCommands, ToolsQuickStartAndUpdateStartWhatIsInstalledAndSayWhatIsNot)
{
    ProgramFolder program;
    FakeLauncher launcher;
    vyn::testkit::FakeDialogs boxes;
    vyn::CreateFolder((program.folder / "bin").c_str());
    WriteFile(program.folder / "bin/kcalc", "#!/bin/sh\n", 0755);
    WriteFile(program.folder / "bin/gedit", "#!/bin/sh\n", 0644);  // not executable: not a tool
    WriteFile(program.folder / "update.EXE", "#!/bin/sh\n", 0755);
    CSettingFile settings(program.SettingsPath().c_str());
    CAppCommands commands(settings, nullptr, program.Environment());

    const struct {
        UINT command;
        bool launchWorks;
        std::string started;  // empty: none
        CString message;
    } cases[] = {
        {ID_TOOL_CALCULATOR, true, program.folder / "bin/kcalc", ""},
        {ID_TOOL_NOTEPAD, true, "", ProgramString(IDS_NO_TEXT_EDITOR)},
        {ID_TOOL_PAINT, true, "", ProgramString(IDS_NO_PAINT_PROGRAM)},
        {ID_TOOL_CALCULATOR, false, program.folder / "bin/kcalc",
         ProgramString(IDS_PROGRAM_NOT_STARTED) + "\n" + (program.folder / "bin/kcalc").c_str() +
             "\nPermission denied"},
        {ID_CHECK_UPDATE, true, program.folder / "update.EXE", ""},  // shown, without "/SilentCheck"
        {ID_QUICK_START, true, "", ProgramString(IDS_NO_QUICK_START)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The fake keeps the boxes of the whole test, so each row counts from where the row before
        // ended.
        const size_t boxesBefore = boxes.Boxes().size();
        launcher.launches.clear();
        launcher.launchWorks = c.launchWorks;
        Command(commands, c.command);
        // The `false` means not hidden: a program the user asked for opens visibly.
        const std::vector<FakeLauncher::Launched> expected =
            c.started.empty() ? std::vector<FakeLauncher::Launched>{}
                              : std::vector<FakeLauncher::Launched>{{{c.started}, false}};
        EXPECT_EQ(launcher.launches, expected);
        const std::vector<vyn::testkit::FakeDialogs::Box> shown = boxes.Boxes();
        // Has to stop the test on a mismatch: back() below needs at least one box.
        ASSERT_EQ(shown.size(), boxesBefore + (c.message.IsEmpty() ? 0 : 1));
        if (!c.message.IsEmpty()) {
            EXPECT_EQ(shown.back().text, c.message);
        }
    }

    // Only now, since the table's ID_CHECK_UPDATE row needs the updater in place.
    std::remove((program.folder / "update.EXE").c_str());
    Command(commands, ID_CHECK_UPDATE);
    EXPECT_EQ(boxes.Boxes().back().text, ProgramString(IDS_NO_UPDATE_PROGRAM));
}

// The same command is sent under two languages, and the folder in the request has to follow. The
// built-in language uses "Chinese", a fixed name that the list does not contain. The .chm files do
// not exist here; only the request is checked.
TEST(AppCommands, HelpTopicsOpenTheHelpOfTheLanguageInForce)
{
    ProgramFolder program;
    vyn::testkit::FakeHelp help;
    CSettingFile settings(program.SettingsPath().c_str());
    CAppCommands commands(settings, nullptr, program.Environment());
    Command(commands, ID_HELP_TOPICS);
    Command(commands, kLanguageCommandFirst + 1);
    Command(commands, ID_HELP_TOPICS);
    Command(commands, kLanguageCommandFirst);
    // Exactly two also shows that changing the language opens no help by itself, and it keeps the
    // indexing below in range.
    ASSERT_EQ(help.requests.size(), 2u);
    EXPECT_EQ(help.requests[0].file, (program.folder / "Language/Chinese/vynTrace.chm").c_str());
    EXPECT_EQ(help.requests[1].file, (program.folder / "Language/English/vynTrace.chm").c_str());
    EXPECT_EQ(help.requests[1].topic, "");
}

// Without a quick-start program the quick start is the page the language's help ships.
TEST(AppCommands, QuickStartOpensTheHelpsQuickStartPage)
{
    ProgramFolder program;
    vyn::testkit::FakeHelp help;
    vyn::testkit::FakeDialogs boxes;
    // The page lies in a folder named like the help file, beside it. Its presence on disk is what
    // sends the quick start to the help; in the tools test, where it is absent, the same command
    // ends in a message box.
    vyn::CreateFolder((program.folder / "Language/English/vynTrace").c_str());
    WriteFile(program.folder / "Language/English/vynTrace/quickstart.htm", "<html></html>", 0644);
    CSettingFile settings(program.SettingsPath().c_str());
    CAppCommands commands(settings, nullptr, program.Environment());
    Command(commands, kLanguageCommandFirst + 1);
    Command(commands, ID_QUICK_START);
    Command(commands, kLanguageCommandFirst);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0].file, (program.folder / "Language/English/vynTrace.chm").c_str());
    // The request names the help file and a topic inside it, not the path of the page on disk.
    EXPECT_EQ(help.requests[0].topic, "/quickstart.htm");
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Gives each row of the version list as "label=value", so a whole table compares in one step. If
// the control is missing or is not a list, the cast yields null and the result is empty, which
// fails the comparison instead of crashing.
std::vector<CString> AboutVersions(CWnd& about)
{
    auto* list = dynamic_cast<CListCtrl*>(about.GetDlgItem(IDC_ABOUT_VERSIONS));
    std::vector<CString> values;
    for (int row = 0; list && row < list->GetItemCount(); ++row)
        values.push_back(list->GetItemText(row, 0) + "=" + list->GetItemText(row, 1));
    return values;
}

TEST(AppCommands, TheAboutBoxShowsTheVersionsOfTheProgramAndOfTheAnalyzerInTheLanguageInForce)
{
    ProgramFolder program;
    FakeLauncher launcher;
    CSettingFile settings(program.SettingsPath().c_str());
    CAppCommands commands(settings, nullptr, program.Environment());
    // Captured by reference, so a row of the table connects or disconnects the analyzer without
    // setting a new source.
    bool connected = false;
    commands.SetCurrentDeviceSource([&](DeviceDetails* details) {
        // The first field, "QX5532", appears in none of the expected rows; the other four fill the
        // list in order below the program's own version.
        if (connected) details->fields = {"QX5532", "2.0", "1.3", "1.05", "SN0042"};
        return connected;
    });
    const CString version = MakeVersionText(kVynVersionText);
    // With an empty version the first row would read "软件版本=" on both sides and prove nothing.
    ASSERT_FALSE(version.IsEmpty());

    const struct {
        bool connected;
        UINT language;
        std::vector<CString> rows;
    } cases[] = {
        {false,
         kLanguageCommandFirst,
         {"软件版本=" + version, "USB通信协议版本=设备没有连接", "固件版本=设备没有连接", "算法版本=设备没有连接",
          "序列号=设备没有连接"}},
        {true,
         kLanguageCommandFirst,
         {"软件版本=" + version, "USB通信协议版本=2.0", "固件版本=1.3", "算法版本=1.05", "序列号=SN0042"}},
    };
    for (const auto& c : cases) {
        connected = c.connected;
        Command(commands, c.language);
        // Has to be set up before ID_ABOUT is sent: the box is modal, so the command returns only
        // after the step queued here has run inside it and closed it with IDOK.
        vyn::testkit::ModalDriver modals;
        modals.Then([&](CWnd& about) {
            EXPECT_EQ(AboutVersions(about), c.rows);
            return IDOK;
        });
        Command(commands, ID_ABOUT);
        // Without this count the test would pass if the box did not open at all, since the
        // expectation on its rows sits inside the step.
        EXPECT_EQ(modals.Shown(), 1);
    }

    // In another language the link sends the mail with the recipient only, asking for nothing.
    Command(commands, kLanguageCommandFirst + 1);
    vyn::testkit::ModalDriver modals;
    modals.Then([&](CWnd& about) {
        EXPECT_EQ(AboutVersions(about)[0], "软件版本=" + version);  // the test file translates 157 only
        auto* link = dynamic_cast<CHyperLink*>(vyn::testkit::FindControl(about, IDC_ABOUT_SUPPORT_MAIL));
        // EXPECT and a separate null check, because the ASSERT macros return without a value and
        // cannot be used in a lambda that returns one.
        EXPECT_TRUE(link);
        if (link) link->Click();
        return IDOK;
    });
    Command(commands, ID_ABOUT);
    // No second dialog may follow the click, such as a question before the mail is sent.
    EXPECT_EQ(modals.Unexpected(), 0);
    // The mail goes through Run, which waits for an exit code, and not through Launch; the fake
    // answers 0, so it counts as sent.
    ASSERT_EQ(launcher.runs.size(), 1u);
    EXPECT_EQ(launcher.runs[0].at(0), "xdg-email");
    Command(commands, kLanguageCommandFirst);
}

}  // namespace
