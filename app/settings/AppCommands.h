#pragma once
// The program-wide commands: the language menu, the update options and the update check, the
// tools, the help and quick start, and the about box with its support-mail link. The main frame
// routes the commands it does not handle itself to this object (OnCmdMsg).
#include <functional>

#include "mail/SupportDetails.h"
#include "platform/core/CString.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Messages.h"
#include "settings/AppCommandIds.h"
#include "settings/LanguageIndex.h"
#include "settings/SettingFile.h"

class CMenu;
class CWnd;

// Where the commands look and what time it is; tests give their own.
struct AppEnvironment {
    CString programFolder;                       // holds "Language/", "update.EXE"
    CString pathVariable;                        // where the desktop's tools are looked for
    std::function<LONGLONG()> now;               // seconds since 1970
    std::function<bool(DeviceDetails*)> detect;  // the analyzer for the device-details dialog
    static AppEnvironment System();
};

class CAppCommands : public CCmdTarget {
public:
    // `settings` is kept for the program's run and saved after every change; `mainWindow` owns the
    // messages and dialogs (it may be null until the frame exists: SetMainWindow).
    CAppCommands(CSettingFile& settings, CWnd* mainWindow, AppEnvironment environment = AppEnvironment::System());
    void SetMainWindow(CWnd* mainWindow) { m_mainWindow = mainWindow; }

    // Called once the language changed: the frame reloads its menus and bars, the views pass the
    // code page to their display and their analyzer.
    void SetLanguageChangedHandler(std::function<void(UINT codePage)> handler)
    {
        m_languageChanged = std::move(handler);
    }
    // The analyzer of the current document for the about box; false when none is present.
    void SetCurrentDeviceSource(std::function<bool(DeviceDetails*)> source) { m_currentDevice = std::move(source); }

    // Start-up: applies the language stored in the settings without writing it back.
    void ApplyStoredLanguage();
    // The language menu: the built-in language, then the names of the language list (at most
    // kMaxListedLanguages), replacing what the menu held.
    void FillLanguageMenu(CMenu* languageMenu) const;
    // The main frame's one-shot timer: starts the update program hidden when a check is due.
    void RunUpdateCheck();

    UINT LanguageCommand() const { return m_languageCommand; }
    bool IsBuiltInLanguage() const { return m_languageCommand == kLanguageCommandFirst; }
    UINT CodePage() const { return m_codePage; }
    bool RightToLeft() const { return m_rightToLeft; }
    int UpdateOption() const { return m_updateOption; }
    // "Language/<name>" in the program's folder: the help and quick start of the language.
    CString LanguageFolder() const;
    // The program's version as the about box and the support mail show it.
    static CString VersionText();

    // The about box's mail link; true when the mail program took the mail.
    bool SendSupportMail(HWND owner);

private:
    void OnLanguage(UINT command);
    bool ApplyLanguage(UINT command);
    void OnUpdateOption(UINT command);
    void OnCheckUpdate();
    void OnTool(UINT command);
    void OnQuickStart();
    void OnHelpTopics();
    CString HelpFile() const;  // the language's "vynTrace.chm"
    void OnAbout();
    void StartProgram(const CString& program, bool hidden);
    void ShowMessage(UINT textId, const CString& detail = {});

    CSettingFile& m_settings;
    CWnd* m_mainWindow;
    AppEnvironment m_environment;
    CLanguageIndex m_index;
    std::function<void(UINT)> m_languageChanged;
    std::function<bool(DeviceDetails*)> m_currentDevice;
    UINT m_languageCommand = kLanguageCommandFirst;
    UINT m_codePage = kBuiltInCodePage;
    bool m_rightToLeft = false;
    int m_updateOption = 0;
};
