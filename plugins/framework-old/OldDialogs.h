#pragma once
// The older framework's dialog bases. Both dialogs live as long as the plug-in object and are
// shown modeless; the settings dialog owns the plug-in's bus analyzer, the trigger dialog its
// trigger builder. Each opens its help topic in the help file of its language.
#include <functional>

#include "ILogicPlug.h"
#include "framework-old/BusAnalyzer.h"
#include "framework-old/TriggerBuilder.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Help.h"

class COldTriggerDlg;

class COldDialog : public CDialog {
public:
    int m_language = kPlugLanguageChinese;  // the facade keeps it equal to its own

protected:
    // The Help command (also what F1 in the dialog becomes) and, when the dialog has one, its own
    // help button open `topic` in the help file of the dialog's language at that moment.
    void UseHelpTopic(const char* topic, UINT helpButton = ID_HELP);
};

class COldSetupDlg : public COldDialog {
public:
    virtual CBusAnalyzerBase& Analyzer() = 0;  // CBusAnalyzer, or CAdBusAnalyzer in the A/D plug-in
    // The settings record in the document's section, with the section's format version.
    virtual void SerializeSettings(CArchive& ar, int version) = 0;
    // Reading the record from a document: FALSE (the record kept as it was) when it cannot be
    // read. A dialog whose record holds no counts reads it as SerializeSettings does.
    virtual BOOL LoadSettings(CArchive& ar, int version)
    {
        SerializeSettings(ar, version);
        return TRUE;
    }
    // What the trigger needs of the settings (the I2C plug-in's SCL and SDA masks, the SSI
    // plug-in's channels and frame length), before the trigger is built.
    virtual void ShareTriggerChannels(COldTriggerDlg&) {}
    // What the trigger page needs before it is shown (the SSI plug-in's data lines in use).
    virtual void PrepareTriggerPage(COldTriggerDlg&) {}

    // Called after the user confirmed the window's settings (OK); the window stays alive, hidden.
    void SetConfirmedNotice(std::function<void()> notice) { m_confirmed = std::move(notice); }

protected:
    void OnOK() override;
    void OnCancel() override { ShowWindow(SW_HIDE); }

private:
    std::function<void()> m_confirmed;
};

class COldTriggerDlg : public COldDialog {
public:
    virtual CTriggerBuilder& Builder() = 0;
    // Reads the controls and hands the settings to the builder; FALSE on an invalid value.
    virtual BOOL SaveToBuilder() = 0;
    virtual void SerializeTrigger(CArchive& ar) = 0;
};
