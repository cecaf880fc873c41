#pragma once
// CPs2Plug: the PS2 plug-in ("PS2.plu") on the plug-in kit: one row of frames in both directions
// with their fields, the decoded bytes exported as tab-separated text (optionally appended), and
// a trigger program that waits for a typed byte.
#include "Ps2Decoder.h"
#include "Ps2Trigger.h"
#include "framework/KitPlug.h"

class CPs2Plug : public CKitPlug<CPs2Settings, CPs2Decoder, KitTrigger<CPs2TriggerDlg>> {
public:
    CPs2Plug();
    static void RegisterResources(HINSTANCE module);

    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE*) override { return 0; }

protected:
    std::vector<KitOutput> Outputs() const override;
};
