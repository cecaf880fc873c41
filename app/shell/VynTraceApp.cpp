#include "shell/VynTraceApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "commands/StatusTexts.h"
#include "devices/DriverPreload.h"
#include "platform/core/NamedObjects.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "platform/ui/ToolkitLanguage.h"
#include "settings/LanguageCommands.h"
#include "settings/SettingFile.h"
#include "shell/AppCommandsLink.h"
#include "shell/CaptureDocument.h"
#include "shell/CaptureView.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/PlatformSetup.h"
#include "shell/ShellIds.h"
#include "shell/ShellResources.h"
#include "shell/Version.h"

namespace {

// The display a process shows on: the Wayland socket or else the X11 display it was started with
// ("" when it has neither, as headless).
std::string OwnDisplay()
{
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

CString DisplayRecordName(const CString& instanceName) { return instanceName + ".Display"; }

}  // namespace

// Shared memory "<instance name>.Display" that lives as long as the program holds it: a byte 1
// once written, then the display's name, NUL-terminated.
class CVynTraceApp::CDisplayRecord {
public:
    static constexpr size_t kSize = 256;

    explicit CDisplayRecord(const CString& instanceName)
    {
        bool existed = false;
        m_mapping = CreateNamedMapping(DisplayRecordName(instanceName), kSize, &existed);
        if (m_mapping) m_view = static_cast<char*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, kSize));
        if (!m_view)
            VYN_TRACE("shell", "the display record %s is not available", DisplayRecordName(instanceName).GetString());
    }
    ~CDisplayRecord()
    {
        if (m_view) UnmapViewOfFile(m_view);
        if (m_mapping) CloseHandle(m_mapping);
    }
    CDisplayRecord(const CDisplayRecord&) = delete;
    CDisplayRecord& operator=(const CDisplayRecord&) = delete;

    void Write(const std::string& display)
    {
        if (!m_view) return;
        const size_t length = std::min(display.size(), kSize - 2);
        std::memcpy(m_view + 1, display.data(), length);
        m_view[1 + length] = '\0';
        m_view[0] = 1;
    }
    // The running program's display; nothing when it has not written one (yet).
    std::optional<std::string> Read() const
    {
        if (!m_view || m_view[0] != 1) return std::nullopt;
        return std::string(m_view + 1, strnlen(m_view + 1, kSize - 1));
    }

private:
    HANDLE m_mapping = nullptr;
    char* m_view = nullptr;
};

CVynTraceApp::CVynTraceApp(LPCTSTR instanceName)
    : CWinApp("vynTrace"),
      m_instanceName(instanceName),
      m_versionText(MakeVersionText(kVynVersionText)),
      m_languageCommand(kLanguageCommandFirst)
{}

CVynTraceApp::~CVynTraceApp()
{
    m_display.reset();
    m_frame.reset();
    m_settings.reset();  // writes the settings file back
}

BOOL CVynTraceApp::InitInstance()
{
    ConnectProgramToPlatform();
    vyn::ui::EnsureApplication();
    m_fontFill = std::make_unique<vyn::ui::CFontDatabaseFill>();
    RegisterShellResources();
    m_settings = std::make_unique<CSettingFile>();
    m_settings->Language(&m_languageCommand, TRUE);
    m_settings->Update(&m_updateOption, &m_updateTime, TRUE);

    // A running program gets this start's command line (a file to open) and comes forward.
    m_instance.SetArgumentsHandler(
        [this](const std::vector<CString>& arguments) { OpenForwardedArguments(arguments); });
    const std::vector<CString> arguments = vyn::ui::GetProgramArguments();
    if (!m_instance.Claim(m_instanceName, arguments)) {
        TellHandedOver(arguments);
        return FALSE;
    }
    m_display = std::make_unique<CDisplayRecord>(m_instanceName);
    m_display->Write(OwnDisplay());

    SetRegistryKey(kProfileKey);
    LoadStdProfileSettings(kRecentFiles);
    RegisterTemplate();

    CCommandLineInfo info;
    ParseCommandLine(info);
    // A new document loads every driver to find the attached analyzer: their libraries load
    // meanwhile, while the window is made.
    if (info.m_nShellCommand == CCommandLineInfo::FileNew) m_driverPreload = std::make_unique<CDriverPreload>();

    m_frame = std::make_unique<CMainFrame>();
    // Before the window: its menu is then built once with the language list in it.
    m_frame->SetAppCommands(MakeAppCommands(*m_settings, m_frame.get()));
    // Also the built-in language: the toolkit's own texts follow it, and the settings file says it.
    // Before the window too: its menu, bars and panes are then made once, in that language.
    m_frame->ChangeLanguage(m_languageCommand);
    if (!m_frame->Create(nullptr, ShellString(IDR_MAINFRAME))) {
        m_startFailure = 1;
        return FALSE;
    }
    m_fontFill.reset();
    m_pMainWnd = m_frame.get();
    m_instance.SetWindow(m_frame.get());
    m_frame->ShowWindow(SW_SHOWMAXIMIZED);

    const BOOL opened = ProcessShellCommand(info);
    if (m_driverPreload) m_driverPreload->Release();
    if (!opened) {
        m_startFailure = 1;
        return FALSE;
    }
    m_frame->UpdateWindow();
    return TRUE;
}

int CVynTraceApp::ExitInstance()
{
    const int code = CWinApp::ExitInstance();
    m_frame.reset();
    m_settings.reset();
    return code;
}

void CVynTraceApp::RegisterTemplate()
{
    // A document that cannot be made (no default trigger table) is reported, not thrown through
    // the command that asked for it.
    auto makeDocument = [this]() -> std::unique_ptr<CDocument> {
        try {
            auto document = std::make_unique<CCaptureDocument>();
            if (m_frame) m_frame->LinkToAcquisition(*document);
            return document;
        } catch (const CException& e) {
            VYN_TRACE("shell", "a capture document cannot be made: %s", e.what());
            AfxMessageBox(e.what(), MB_ICONEXCLAMATION);
            return nullptr;
        }
    };
    AddDocTemplate(new CDocTemplate(
        ShellString(IDR_VYNTRACE_DOC), makeDocument, [] { return std::make_unique<CChildFrame>(); },
        [] { return std::make_unique<CVynTraceView>(); }));
}

void CVynTraceApp::OpenForwardedArguments(const std::vector<CString>& arguments)
{
    CCommandLineInfo info;
    vyn::ui::ParseCommandLine(arguments, info);
    if (info.m_nShellCommand == CCommandLineInfo::FileOpen && m_frame) OpenDocumentFile(info.m_strFileName);
}

std::optional<std::string> CVynTraceApp::RunningProgramDisplay(const CString& instanceName)
{
    return CDisplayRecord(instanceName).Read();
}

CString HandOverNotice(const std::optional<std::string>& runningDisplay, const std::string& ownDisplay,
                       const std::vector<CString>& arguments, bool chinese)
{
    // On the same display the running program comes forward and opens the file: nothing to add.
    if (!runningDisplay || *runningDisplay == ownDisplay) return CString();
    CCommandLineInfo info;
    vyn::ui::ParseCommandLine(arguments, info);
    const CString display =
        runningDisplay->empty() ? CString(chinese ? "（无）" : "(none)") : CString(runningDisplay->c_str());
    CString text;
    if (info.m_nShellCommand == CCommandLineInfo::FileOpen)
        text.Format(chinese ? "vynTrace 已在显示器 %s 上运行，文件“%s”已交给它，在那里打开。"
                            : "vynTrace is already running on display %s; the file \"%s\" was handed to it and "
                              "opens there.",
                    display.GetString(), info.m_strFileName.GetString());
    else
        text.Format(chinese ? "vynTrace 已在显示器 %s 上运行，请在那里使用它。"
                            : "vynTrace is already running on display %s; use it there.",
                    display.GetString());
    return text;
}

void CVynTraceApp::TellHandedOver(const std::vector<CString>& arguments) const
{
    // The user's language is not applied yet: the built-in one is Chinese, every other English.
    const bool chinese = m_languageCommand == kLanguageCommandFirst;
    const CString text = HandOverNotice(RunningProgramDisplay(m_instanceName), OwnDisplay(), arguments, chinese);
    if (text.IsEmpty()) return;
    std::fprintf(stderr, "%s\n", text.GetString());
    // The box's own button speaks the notice's language.
    vyn::ui::SetToolkitLanguage(chinese ? kBuiltInToolkitLocale : "en");
    AfxMessageBox(text, MB_ICONINFORMATION);
}
