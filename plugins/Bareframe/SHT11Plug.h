#pragma once
// CSHT11Plug: the SHT1x sensor plug-in ("Bareframe.plu"): two rows, the raw symbols ("Signal
// Decode") and the interpreted notes ("Data Decode"), and a trigger on the transmission start.
#include "SHT11Decoder.h"
#include "SHT11Dialogs.h"
#include "framework/KitPlug.h"

class CSHT11Plug : public CKitPlug<CSHT11Settings, CSHT11Decoder, KitTrigger<CTriggerDlg>, CSetupDlg> {
public:
    CSHT11Plug();
    static void RegisterResources(HINSTANCE module);

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    CWnd* ShowTrigger(const PlugCaptureInfo* info, CWnd* parent) override;
    BOOL GetRows(PlugRowList* rows) override;
    LONGLONG ListItems(PlugItemSink sink, void* context) override;
    BOOL BuildTriggerProgram(CString* text) override;
    // No records: the analyzer is armed by the program alone.
    int BuildTriggerRecords(BYTE*) override { return 0; }

    bool SetupConfirmed() const { return m_setupConfirmed; }

protected:
    int DrawRow(const DrawArea& area, int row) override;

private:
    bool m_setupConfirmed = false;
};

// The transmission-start trigger program over the SCK and DATA channels; FALSE with the reason
// when a bus is not resolved or holds a channel above 31.
BOOL BuildSht11TriggerProgram(const CBusReader& sck, const CBusReader& data, CString* text, CString* why,
                              int language = kPlugLanguageEnglish);
// The program's copy in TL/TL.txt of the user's data folder, which outside tools read; a failure
// is traced and returns false.
bool WriteSht11TriggerCopy(const CString& text);
