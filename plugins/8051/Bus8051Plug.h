#pragma once
// C8051Plug: the 8051 plug-in ("8051.plu") on the earliest revision of the older framework: its
// records, the modal settings dialog C8051SetupDialog and the section it writes into documents.
#include "Bus8051Analyzer.h"
#include "framework-old/HexEdit.h"
#include "framework/PlugControls.h"
#include "platform/ui/CDialog.h"

class C8051Plug;

class C8051SetupDialog : public CDialog {
public:
    C8051SetupDialog(UINT templateId, C8051Plug& plug);
    static void RegisterTemplates(HINSTANCE module);

    C8051Settings settings;  // the copy the dialog edits

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    // A path for one export from the save dialog, or the export switched off.
    void ChooseExportPath(int C8051Settings::*flag, CString C8051Settings::*path, const char* filter,
                          const char* extension);
    // Why OK cannot build the bus setup (a bus choice outside its list, an entry address that is not
    // one to four hexadecimal digits); empty when it can.
    CString Refusal() const;

    C8051Plug& m_plug;
    std::vector<int> m_oneChannel;  // the signals behind combo boxes 1009 and 1010
    std::vector<int> m_wider;       // the signals behind combo boxes 1011 and 1012
    CMyComboBox m_ale, m_psen, m_p0, m_p2;
    CAddressEdit m_entry;
    CMyColorButton m_codeColour, m_asmColour;
};

class C8051Plug : public C8051PlugBase {
public:
    C8051Plug();

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source) override;

    C8051Settings& Settings() { return m_settings; }
    C8051BusContext& Context() { return m_context; }
    C8051Analyzer& GetAnalyzer() { return m_analyzer; }
    int Language() const { return m_language; }
    // The settings the user confirmed: the export may write where they say.
    void Confirm(const C8051Settings& settings);

protected:
    CEarlyBusAnalyzer& Analyzer() override;
    BOOL SerializeTables(CArchive& ar, int version) override;
    BOOL SerializeSettings(CArchive& ar, int version) override;
    void OnSectionLoaded() override;

private:
    C8051Settings m_settings;
    C8051BusContext m_context;
    C8051Analyzer m_analyzer{m_context, m_settings};
    // A section read from a document, taken only once the whole of it has been read.
    C8051BusContext m_loadedContext;
    C8051Settings m_loadedSettings;
};
