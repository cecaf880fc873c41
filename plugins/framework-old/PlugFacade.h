#pragma once
// CPlugFacade: the older framework's ILogicPlug. It forwards every slot to the plug-in's settings
// dialog (and the bus analyzer inside it) or to its trigger dialog (and the builder inside it).
// Both dialogs are made once and shown modeless; a window is rebuilt from the other language's
// template only after a language change (or, for the settings window, when another window opens
// it: it belongs to the window it is opened from and holds that one while it shows).
//
// ShowSetup only shows the settings window and so reports nothing confirmed (0); when the user
// confirms it later, the facade tells the host through the confirmed-settings notice.
#include <functional>
#include <memory>

#include "framework-old/OldDialogs.h"
#include "framework/PlugRefusals.h"

// What differs between the plug-ins built on the facade.
struct FacadeBuild {
    enum Section {
        kFlaggedRecords,  // {version, settings-used, trigger-used, [settings], [trigger]}
        kSettingsAlways,  // {version, settings}
    };
    UINT setupChinese = 0, setupEnglish = 0;
    UINT triggerChinese = 0, triggerEnglish = 0;  // 0: no trigger page
    const char* version = "";
    const char* id = "";
    Section section = kFlaggedRecords;
    int formatVersion = 1;
};

// Each plug-in on the facade declares its build in its own folder.

class CPlugFacade : public ILogicPlug, public IDrawRecording, public CPlugRefusals {
public:
    // trigger may be null for builds without a trigger page.
    CPlugFacade(const FacadeBuild& build, std::unique_ptr<COldSetupDlg> setup, std::unique_ptr<COldTriggerDlg> trigger);
    ~CPlugFacade() override;

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source) override;
    int GetItemText(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f) override;
    int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last) override;
    // The analyzer draws the rows: the recorder is its.
    void SetDrawRecorder(IDrawSurface* recorder) override;
    BOOL Serialize(CArchive* ar) override;
    CWnd* ShowTrigger(const PlugCaptureInfo* info, CWnd* parent) override;
    int GetTrigger(char* buffer) override;
    int SetLanguage(int codePage) override;
    int GetName(char* text) override;
    int GetDescription(char* text) override;
    int GetVersion(char* text) override;
    int GetId(char* text) override;

    // The host's hook for settings the user confirms in the modeless window.
    void SetConfirmedNotice(std::function<void()> notice);

    int Language() const { return m_language; }
    bool SettingsUsed() const { return m_settingsUsed; }
    bool TriggerUsed() const { return m_triggerUsed; }
    bool SetupDirty() const { return m_setupDirty; }
    bool TriggerDirty() const { return m_triggerDirty; }
    COldSetupDlg& SetupDialog() { return *m_setup; }

private:
    bool IsChinese() const { return m_language == kPlugLanguageChinese; }
    // Creates the window when it has none or when it is dirty; FALSE when the template is missing.
    static BOOL EnsureWindow(CDialog& dialog, bool dirty, UINT templateId, CWnd* parent);
    BOOL LoadSettings(CArchive& ar, int version);
    // A trigger request that built nothing: the builder's reason, when it gave one, for the host.
    int TriggerRefused();

    FacadeBuild m_build;
    std::unique_ptr<COldSetupDlg> m_setup;
    std::unique_ptr<COldTriggerDlg> m_trigger;
    bool m_settingsUsed = false;
    bool m_triggerUsed = false;
    int m_language = kPlugLanguageChinese;
    bool m_setupDirty = false;
    bool m_triggerDirty = false;
};

// Every plug-in built on the facade exports this and kSetConfirmedNoticeSymbol (ILogicPlug.h), so
// a host can reach the modeless settings window (the plug-in runner fills it in) and hear of
// settings the user confirms in it. Both answer nothing for a plug-in object that is not a facade.
extern "C" typedef CWnd* (*SettingsWindowProc)(ILogicPlug* plug);
inline constexpr char kSettingsWindowSymbol[] = "VynPlugSettingsWindow";
