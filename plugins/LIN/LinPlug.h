#pragma once
// CLinPlug: the LIN plug-in ("LIN.plu") on the plug-in kit, on the framework revision without
// trigger-builder slots: it answers the trigger request itself with its program text. Its export
// is tab-separated text in numbered files.
#include "LinDecoder.h"
#include "LinTrigger.h"
#include "framework/KitPlug.h"

class CLinPlug : public CKitPlug<CLinSettings, CLinDecoder, KitTextTrigger<CLinTriggerDlg>> {
public:
    CLinPlug();
    static void RegisterResources(HINSTANCE module);

    // No row for fewer than four items; no export file for four or fewer.
    BOOL GetRows(PlugRowList* rows) override;
    CWnd* ShowTrigger(const PlugCaptureInfo* info, CWnd* parent) override;
    int GetTrigger(char* buffer) override;
    // "Time(ms)\tID\tData\t……", then per frame its time, identifier and data bytes.
    CString CsvText() const override;

protected:
    // Each export gets the next number after the path; confirming the settings starts again at 0.
    CString ExportPath(const CString& path) override;
    void OnSettingsConfirmed() override;
};
