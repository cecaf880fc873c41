#include "VynTraceApp.h"

#include "AppCommandsLink.h"
#include "CaptureDocument.h"
#include "CaptureView.h"
#include "ChildFrame.h"
#include "LanguageCommands.h"
#include "MainFrame.h"
#include "PlatformSetup.h"
#include "SettingFile.h"
#include "ShellIds.h"
#include "ShellResources.h"
#include "StatusTexts.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "shell/Version.h"

CVynTraceApp::CVynTraceApp(LPCTSTR instanceName)
    : CWinApp("vynTrace"),
      m_instanceName(instanceName),
      m_versionText(MakeVersionText(kVynVersionText)),
      m_languageCommand(kLanguageCommandFirst)
{}

CVynTraceApp::~CVynTraceApp()
{
    m_frame.reset();
    m_settings.reset();  // writes the settings file back
}

BOOL CVynTraceApp::InitInstance()
{
    ConnectProgramToPlatform();
    vyn::ui::EnsureApplication();
    RegisterShellResources();
    m_settings = std::make_unique<CSettingFile>();
    m_settings->Language(&m_languageCommand, TRUE);
    m_settings->Update(&m_updateOption, &m_updateTime, TRUE);

    // A running program gets this start's command line (a file to open) and comes forward.
    m_instance.SetArgumentsHandler(
        [this](const std::vector<CString>& arguments) { OpenForwardedArguments(arguments); });
    if (!m_instance.Claim(m_instanceName, vyn::ui::GetProgramArguments())) return FALSE;

    SetRegistryKey(kProfileKey);
    LoadStdProfileSettings(kRecentFiles);
    RegisterTemplate();

    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->Create(nullptr, ShellString(IDR_MAINFRAME))) {
        m_startFailure = 1;
        return FALSE;
    }
    m_pMainWnd = m_frame.get();
    m_instance.SetWindow(m_frame.get());
    m_frame->SetAppCommands(MakeAppCommands(*m_settings, m_frame.get()));
    // Also the built-in language: the toolkit's own texts follow it, and the settings file says it.
    m_frame->ChangeLanguage(m_languageCommand);
    m_frame->ShowWindow(SW_SHOWMAXIMIZED);

    CCommandLineInfo info;
    ParseCommandLine(info);
    if (!ProcessShellCommand(info)) {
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
    auto makeDocument = []() -> std::unique_ptr<CDocument> {
        try {
            return std::make_unique<CCaptureDocument>();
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
