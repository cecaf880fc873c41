#pragma once
// CClocklinePlug: the generic clocked-bus plug-in ("Clockline.plu") on the plug-in kit: the DATA1
// and DATA2 word rows (DATA2 listed first), their CSV file, and the word trigger program.
#include "ClocklineDecoder.h"
#include "ClocklineTrigger.h"
#include "framework/KitPlug.h"

class CClocklinePlug : public CKitPlug<CClocklineSettings, CClocklineDecoder, KitTrigger<CClocklineTriggerDlg>> {
public:
    CClocklinePlug();
    static void RegisterResources(HINSTANCE module);

    BOOL BuildTriggerProgram(CString* text) override;
    CString CsvText() const override;

protected:
    // DATA2 before DATA1, each only when it holds items.
    std::vector<KitOutput> Outputs() const override;
};
