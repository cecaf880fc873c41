#pragma once
// CVynTraceApp: the program. Start-up reads the user's settings, lets a second start hand its
// command line to the running program and end, registers the capture document's template, makes
// the main frame and opens the document the command line asks for (a new one by default). A second
// start on another display than the running program's says where its file went, since the user
// there sees the running program neither come forward nor open it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Frame.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/UiApp.h"

class CDriverPreload;
class CMainFrame;
class CSettingFile;

class CVynTraceApp : public CWinApp {
public:
    static constexpr const char* kInstanceName = "Vyntrace Analyser";
    static constexpr const char* kProfileKey = "VYNMCU";
    static constexpr UINT kRecentFiles = 4;

    // `instanceName` names the running program for a later start (tests give their own).
    explicit CVynTraceApp(LPCTSTR instanceName = kInstanceName);
    ~CVynTraceApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    const CString& VersionText() const { return m_versionText; }
    UINT LanguageCommand() const { return m_languageCommand; }
    CMainFrame* MainFrame() const { return m_frame.get(); }
    // What the program ends with when start-up fails (0 when a running program was asked instead).
    int StartFailureCode() const { return m_startFailure; }
    // The display the program claimed under the name shows on (WAYLAND_DISPLAY, else DISPLAY, as it
    // started); nothing when none runs or it has not said yet.
    static std::optional<std::string> RunningProgramDisplay(const CString& instanceName);

private:
    void RegisterTemplate();
    // A later start's command line: its file opens here.
    void OpenForwardedArguments(const std::vector<CString>& arguments);
    // This start found the program running and handed it the arguments.
    void TellHandedOver(const std::vector<CString>& arguments) const;

    // The display this program shows on, kept for later starts while it runs.
    class CDisplayRecord;

    CString m_instanceName;
    CString m_versionText;
    UINT m_languageCommand;
    int m_updateOption = 0;
    LONGLONG m_updateTime = 0;
    int m_startFailure = 0;
    std::unique_ptr<CSettingFile> m_settings;
    CSingleInstance m_instance;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CDisplayRecord> m_display;
    std::unique_ptr<vyn::ui::CFontDatabaseFill> m_fontFill;  // while start-up reads settings and makes the window
    std::unique_ptr<CDriverPreload> m_driverPreload;         // opened while start-up makes the window and the document
};

// What a second start tells its user once it handed `arguments` to the running program, which
// shows on `runningDisplay`: empty when that is its own display (the running window comes forward
// there) or unknown.
CString HandOverNotice(const std::optional<std::string>& runningDisplay, const std::string& ownDisplay,
                       const std::vector<CString>& arguments, bool chinese);
