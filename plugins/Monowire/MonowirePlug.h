#pragma once
// CMonowirePlug: the 1-Wire plug-in ("Monowire.plu"): the XML protocol engine with the 1-Wire
// packet descriptions (with or without ROM commands) and timing sets (standard, high speed or
// the user's own), its trigger and its CSV export.
#include "MonowireSetupDlg.h"
#include "MonowireTrigger.h"
#include "XmlProtocolPlug.h"

class CMonowirePlug : public CXmlProtocolPlug<CMonowireSettings, CMonowireSetupDlg, CMonowireTriggerDlg> {
public:
    CMonowirePlug();
    static void RegisterResources(HINSTANCE module);

    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE* table) override;

    // The export's text and the file it goes to (".csv" added when the path lacks it).
    CString CsvText() const;
    static CString CsvPath(const CString& path);

protected:
    CString DescriptionText() const override;
    CString TimingText() const override;
    XmlDecodeOptions DecodeOptions() const override;
    bool ExportWanted() const override { return m_settings.saveCsv != 0; }
    CString ExportPath() const override { return CsvPath(m_settings.csvPath); }
    void WriteExport() override;

private:
    MonowireTriggerSource TriggerSource() const;
    // The builder's reason for the program, in the plug-in's language.
    void RefuseTriggerTimed(const CString& why);
};
