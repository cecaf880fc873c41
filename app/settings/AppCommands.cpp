/*
 * Carries out the program-wide commands for language, update check, tools, help and about. The
 * constructor loads the language list and the update option and maps command ids to handlers. A
 * stored and a newly chosen language both pass through ApplyLanguage, and the language command
 * kept afterwards decides the folder that help and quick start come from. Changed choices are
 * written to the shared settings and saved at once. External programs start through the process
 * launcher.
 */
#include "settings/AppCommands.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "commands/StatusTexts.h"
#include "mail/DeviceDetection.h"
#include "mail/SupportMailCommand.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Trace.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Help.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/ToolkitLanguage.h"
#include "platform/ui/UiApp.h"
#include "settings/AboutDlg.h"
#include "settings/DesktopTools.h"
#include "shell/Version.h"

namespace {

constexpr char kBuiltInLanguageName[] = "中文";        // a language's name is written in that language
constexpr char kQuickStartTopic[] = "quickstart.htm";  // a page of each language's help

// Keeps a tool's command, program kind and not-found text together: the constructor maps a handler
// for each row, and OnTool finds the row again by its command.
struct ToolCommand {
    UINT command;
    DesktopTool tool;
    UINT notFoundText;
};
constexpr ToolCommand kToolCommands[] = {
    {ID_TOOL_CALCULATOR, DesktopTool::Calculator, IDS_NO_CALCULATOR},
    {ID_TOOL_NOTEPAD, DesktopTool::TextEditor, IDS_NO_TEXT_EDITOR},
    {ID_TOOL_PAINT, DesktopTool::Paint, IDS_NO_PAINT_PROGRAM},
};

}  // namespace

AppEnvironment AppEnvironment::System()
{
    AppEnvironment environment;
    environment.programFolder = vyn::GetProgramFolder();
    // getenv gives null when PATH is unset; the empty text then leaves FindDesktopTool no folder
    // to search.
    const char* path = std::getenv("PATH");
    environment.pathVariable = path ? path : "";
    environment.now = [] { return static_cast<LONGLONG>(std::time(nullptr)); };
    environment.detect = DetectDevice;
    return environment;
}

// m_index is loaded through m_environment because the parameter has been moved from by then, which
// relies on m_environment being declared before m_index. The handlers capture this, so the object
// must stay at its address while commands can arrive.
CAppCommands::CAppCommands(CSettingFile& settings, CWnd* mainWindow, AppEnvironment environment)
    : m_settings(settings),
      m_mainWindow(mainWindow),
      m_environment(std::move(environment)),
      m_index(CLanguageIndex::Load(vyn::JoinPath(m_environment.programFolder, "Language/index.xml")))
{
    RegisterAppCommandStrings();
    LONGLONG lastCheck = 0;
    // TRUE reads from the settings, FALSE writes to them. The time is fetched only because the
    // call takes both values.
    m_settings.Update(&m_updateOption, &lastCheck, TRUE);

    MapCommandRange(kLanguageCommandFirst, kLanguageCommandLast, [this](UINT id) { OnLanguage(id); });
    MapUpdateCommandUIRange(kLanguageCommandFirst, kLanguageCommandLast,
                            [this](CCmdUI* ui) { ui->SetRadio(ui->m_nID == m_languageCommand); });
    MapCommandRange(ID_UPDATE_OPTION_FIRST, ID_UPDATE_OPTION_LAST, [this](UINT id) { OnUpdateOption(id); });
    MapUpdateCommandUIRange(ID_UPDATE_OPTION_FIRST, ID_UPDATE_OPTION_LAST, [this](CCmdUI* ui) {
        ui->SetRadio(ui->m_nID == ID_UPDATE_OPTION_FIRST + static_cast<UINT>(m_updateOption));
    });
    MapCommand(ID_CHECK_UPDATE, [this] { OnCheckUpdate(); });
    for (const ToolCommand& tool : kToolCommands)
        MapCommand(tool.command, [this, id = tool.command] { OnTool(id); });
    MapCommand(ID_QUICK_START, [this] { OnQuickStart(); });
    MapCommand(ID_HELP_TOPICS, [this] { OnHelpTopics(); });
    MapCommand(ID_ABOUT, [this] { OnAbout(); });
}

// ---- languages

void CAppCommands::ApplyStoredLanguage()
{
    UINT command = kLanguageCommandFirst;
    m_settings.Language(&command, TRUE);
    // A refused language leaves the built-in defaults in force at start-up. The language-changed
    // handler is not called on this path, unlike in OnLanguage.
    if (ApplyLanguage(command)) m_languageCommand = command;
}

void CAppCommands::OnLanguage(UINT command)
{
    // A language that cannot be applied keeps the previous one in force, and its menu mark with it.
    if (!ApplyLanguage(command)) return;
    // Set before the handler runs, so that a handler asking for LanguageFolder gets the new
    // language's.
    m_languageCommand = command;
    m_settings.Language(&command, FALSE);
    m_settings.Save();
    if (m_languageChanged) m_languageChanged(m_codePage);
}

// Returns false before any member changes, so a refusal keeps the code page and direction; the
// callers set m_languageCommand only after true.
bool CAppCommands::ApplyLanguage(UINT command)
{
    const LanguageChoice choice = ChooseLanguage(command, m_index, m_environment.programFolder);
    if (!choice.apply) return false;
    const HINSTANCE program = AfxGetInstanceHandle();
    if (choice.builtIn) {
        vyn::ui::ClearLanguageOverrides(program);
        vyn::ui::SetResourceLanguage(vyn::ui::kLangChinese);
        vyn::ui::SetToolkitLanguage(kBuiltInToolkitLocale);
    } else {
        CString error;
        if (!vyn::ui::LoadLanguageFile(program, choice.resourceFile, &error)) {
            VYN_TRACE("language", "language %u refused: %s", command - kLanguageCommandFirst, error.GetString());
            return false;
        }
        // Libraries that carry their own English texts show them in every other language, and so
        // does the toolkit.
        vyn::ui::SetResourceLanguage(vyn::ui::kLangEnglish);
        vyn::ui::SetToolkitLanguage("en");
    }
    ApplyLanguageLocale();
    SetProcessDefaultLayout(choice.rightToLeft ? LAYOUT_RTL : 0);
    // The folder is worked out from command because m_languageCommand still names the previous
    // language here. The leading :: picks the free function over the member of the same name.
    vyn::ui::SetApplicationHelpFile(
        vyn::JoinPath(::LanguageFolder(command, m_index, m_environment.programFolder), "vynTrace.chm"));
    m_codePage = choice.codePage;
    m_rightToLeft = choice.rightToLeft;
    return true;
}

void CAppCommands::FillLanguageMenu(CMenu* languageMenu) const
{
    if (!languageMenu) return;
    // Removing 34101 to 34132 first lets the menu be filled again without doubling its entries.
    for (UINT command = kLanguageCommandFirst + 1; command <= kLanguageCommandLast; ++command)
        languageMenu->DeleteMenu(command, MF_BYCOMMAND);
    int builtIn = -1;
    for (int k = 0; k < languageMenu->GetMenuItemCount(); ++k) {
        if (languageMenu->GetMenuItemID(k) == kLanguageCommandFirst) builtIn = k;
    }
    if (builtIn < 0) {
        languageMenu->AppendMenu(MF_STRING, kLanguageCommandFirst, kBuiltInLanguageName);
        builtIn = languageMenu->GetMenuItemCount() - 1;
    }
    const std::vector<CString> names = m_index.MenuNames();
    for (size_t k = 0; k < names.size(); ++k) {
        // Index 0 is the built-in language, hence the + 1 in the command. With that item at
        // position 2, names[0] goes to position 3 as command 34101 and names[1] to position 4 as
        // 34102. The list must hold at most 32 names, since LanguageCommandForIndex maps a 33rd to
        // the built-in command.
        languageMenu->InsertMenu(static_cast<UINT>(builtIn + 1 + static_cast<int>(k)), MF_BYPOSITION | MF_STRING,
                                 LanguageCommandForIndex(static_cast<int>(k) + 1), names[k]);
    }
}

CString CAppCommands::LanguageFolder() const
{
    return ::LanguageFolder(m_languageCommand, m_index, m_environment.programFolder);
}

// ---- update check

void CAppCommands::OnUpdateOption(UINT command)
{
    // The mapped range keeps the result within 0 to kUpdateOptionCount - 1; command 32937 gives 4.
    m_updateOption = static_cast<int>(command - ID_UPDATE_OPTION_FIRST);
    LONGLONG now = m_environment.now();  // choosing an option starts its period anew
    m_settings.Update(&m_updateOption, &now, FALSE);
    m_settings.Save();
}

void CAppCommands::RunUpdateCheck()
{
    int option = 0;
    LONGLONG lastCheck = 0;
    m_settings.Update(&option, &lastCheck, TRUE);
    LONGLONG now = m_environment.now();
    if (!IsUpdateCheckDue(option, lastCheck, now)) return;
    // The time is stored before the start is tried, so a missing or failing update program is not
    // tried again until the next check is due.
    m_settings.Update(&option, &now, FALSE);
    m_settings.Save();
    const std::vector<std::string> argv = UpdateCheckArgv(m_environment.programFolder);
    // This check runs unasked, so its failures are only traced; OnCheckUpdate shows them in a
    // message.
    if (argv.empty()) {
        VYN_TRACE("update", "update check due, but no update program is installed in %s",
                  m_environment.programFolder.GetString());
        return;
    }
    CString error;
    if (!GetProcessLauncher().Launch(argv, true, &error))
        VYN_TRACE("update", "%s did not start: %s", argv[0].c_str(), error.GetString());
}

// A check by hand ignores the option and leaves the stored time alone, so the timed check keeps
// its period.
void CAppCommands::OnCheckUpdate()
{
    const CString program = UpdateProgramPath(m_environment.programFolder);
    if (program.IsEmpty()) {
        ShowMessage(IDS_NO_UPDATE_PROGRAM);
        return;
    }
    StartProgram(program, false);
}

// ---- tools and help

void CAppCommands::OnTool(UINT command)
{
    for (const ToolCommand& tool : kToolCommands) {
        if (tool.command != command) continue;
        // The search runs anew for each command, so a tool installed meanwhile is found, but in
        // the PATH taken at construction.
        const std::string program = FindDesktopTool(tool.tool, m_environment.pathVariable);
        if (program.empty())
            ShowMessage(tool.notFoundText);
        else
            StartProgram(program.c_str(), false);
    }
}

// The language's quick-start program when one is installed; else the quick-start page that the
// language's help ships.
void CAppCommands::OnQuickStart()
{
    const CString program = vyn::JoinPath(LanguageFolder(), "Quickstart/index.exe");
    // A program without execute permission counts as absent, and the help page is tried instead.
    if (access(program, X_OK) == 0) {
        StartProgram(program, false);
        return;
    }
    const CString help = HelpFile();
    if (!vyn::PathExists(vyn::ui::InstalledHelpPage(help, kQuickStartTopic))) {
        VYN_TRACE("help", "no quick start at %s nor a page %s in %s", program.GetString(), kQuickStartTopic,
                  help.GetString());
        ShowMessage(IDS_NO_QUICK_START);
        return;
    }
    HtmlHelp(m_mainWindow ? m_mainWindow->GetSafeHwnd() : nullptr, help + "::/" + kQuickStartTopic, HH_DISPLAY_TOPIC,
             0);
}

void CAppCommands::OnHelpTopics()
{
    // The help service says so itself when the language's help is not installed.
    HtmlHelp(m_mainWindow ? m_mainWindow->GetSafeHwnd() : nullptr, HelpFile(), HH_DISPLAY_TOPIC, 0);
}

CString CAppCommands::HelpFile() const { return vyn::JoinPath(LanguageFolder(), "vynTrace.chm"); }

void CAppCommands::StartProgram(const CString& program, bool hidden)
{
    CString error;
    // The path is passed as a single argument, so spaces in it need no quoting.
    if (GetProcessLauncher().Launch({program.str()}, hidden, &error)) return;
    VYN_TRACE("tools", "%s did not start: %s", program.GetString(), error.GetString());
    ShowMessage(IDS_PROGRAM_NOT_STARTED, program + "\n" + error);
}

void CAppCommands::ShowMessage(UINT textId, const CString& detail)
{
    CString text = AppCommandString(textId);
    if (!detail.IsEmpty()) text += "\n" + detail;
    MessageBox(m_mainWindow ? m_mainWindow->GetSafeHwnd() : nullptr, text, "vynTrace", MB_OK | MB_ICONWARNING);
}

// ---- about box and support mail

CString CAppCommands::VersionText() { return MakeVersionText(kVynVersionText); }

void CAppCommands::OnAbout()
{
    AboutContent content;
    content.versionText = VersionText();
    // Without a device source the && stops early and the box reports no connection; otherwise the
    // source fills content.device.
    content.deviceConnected = m_currentDevice && m_currentDevice(&content.device);
    content.contact = m_settings.Support();
    CAboutDlg dialog(
        content, [this](HWND owner) { SendSupportMail(owner); }, m_mainWindow);
    dialog.DoModal();
}

bool CAppCommands::SendSupportMail(HWND owner)
{
    SupportMailSources sources;
    sources.recipient = m_settings.Support();
    // An empty detect keeps whatever SupportMailSources starts with.
    if (m_environment.detect) sources.detect = m_environment.detect;
    return ::SendSupportMail(sources, IsBuiltInLanguage(), VersionText(), owner);
}
