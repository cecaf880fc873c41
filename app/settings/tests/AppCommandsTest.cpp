// The program-wide commands as the main frame routes them: language commands and what they
// apply, the language menu, update options and the update check, tools, quick start and help,
// the about box and its mail link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "AppCommands.h"
#include "StatusTexts.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApp.h"
#include "shell/Version.h"

namespace {

using vyn::testkit::TempFolder;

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
        launches.push_back({argv, hidden});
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
    AppEnvironment Environment(LONGLONG now = 1'700'000'000) const
    {
        AppEnvironment environment;
        environment.programFolder = folder.Path().c_str();
        environment.pathVariable = (folder / "bin").c_str();
        environment.now = [now] { return now; };
        environment.detect = [](DeviceDetails*) { return false; };
        return environment;
    }
    std::string SettingsPath() const { return folder / "setting.xml"; }
};

void Command(CAppCommands& commands, UINT id) { commands.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

int RadioOf(CAppCommands& commands, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    commands.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.m_radio && ui.m_check;
}

CString ProgramString(UINT id)
{
    CString text;
    vyn::ui::LoadStringFrom(AfxGetInstanceHandle(), id, text);
    return text;
}

TEST(AppCommands, ALanguageCommandAppliesItsFileCodePageAndLayoutOrKeepsTheLanguageInForce)
{
    ProgramFolder program;
    CSettingFile settings(program.SettingsPath().c_str());
    CAppCommands commands(settings, nullptr, program.Environment());
    std::vector<UINT> changes;
    commands.SetLanguageChangedHandler([&](UINT codePage) { changes.push_back(codePage); });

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
        GetProcessDefaultLayout(&layout);
        EXPECT_EQ(layout == LAYOUT_RTL, c.rightToLeft);
        EXPECT_EQ(ProgramString(IDS_ABOUT_VERSION_COLUMN), c.string157);
        EXPECT_EQ(changes, c.changed ? std::vector<UINT>{c.codePage} : std::vector<UINT>{});
        EXPECT_EQ(RadioOf(commands, c.inForce), 1);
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
    const std::vector<UINT> ids = {kLanguageCommandFirst,     kLanguageCommandFirst + 1, kLanguageCommandFirst + 2,
                                   kLanguageCommandFirst + 3, kLanguageCommandFirst + 4, 0,
                                   32890};
    ASSERT_EQ(menu.GetMenuItemCount(), static_cast<int>(ids.size()));
    for (int k = 0; k < menu.GetMenuItemCount(); ++k)
        EXPECT_EQ(menu.GetMenuItemID(k), ids[static_cast<size_t>(k)]) << k;
    CString name;
    menu.GetMenuString(kLanguageCommandFirst + 3, name, MF_BYCOMMAND);
    EXPECT_EQ(name, "Arabic");

    Command(commands, kLanguageCommandFirst);  // leave the built-in language in force for other tests
}

}  // namespace
