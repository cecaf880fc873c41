#pragma once
// CSpiformPlug: the Spiform plug-in ("Spiform.plu") on the plug-in kit: serial-flash commands in
// an SI row and an SO row, drawn by name in each code's colour, and an opcode trigger.
#include "SpiformDecoder.h"
#include "SpiformTrigger.h"
#include "framework/KitPlug.h"

class CSpiformPlug : public CKitPlug<CSpiformSettings, CSpiformDecoder, KitTrigger<CSpiformTriggerDlg>> {
public:
    CSpiformPlug();
    static void RegisterResources(HINSTANCE module);

    // Both rows, always; the plug-in writes no file.
    BOOL GetRows(PlugRowList* rows) override { return AddOutputRows(rows, Outputs()); }
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE*) override { return 0; }  // the trigger is a program only

protected:
    std::vector<KitOutput> Outputs() const override;
};
