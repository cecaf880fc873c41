#pragma once
// CIisPlug: the IIS plug-in ("IIS.plu") on the plug-in kit: three rows beside the SD bus (every
// word, the WS-high words, the WS-low words), its CSV file and its data-sequence trigger.
#include "IisDecoder.h"
#include "IisTrigger.h"
#include "framework/KitPlug.h"

class CIisPlug : public CKitPlug<CIisSettings, CIisDecoder, KitTrigger<CIisTriggerDlg>> {
public:
    CIisPlug();
    static void RegisterResources(HINSTANCE module);

    // No rows unless at least three items (a filler and two words) were decoded.
    BOOL GetRows(PlugRowList* rows) override;
    BOOL BuildTriggerProgram(CString* text) override;
    CString CsvText() const override;
    // The path with ".csv" added when it does not end so.
    CString ExportPath(const CString& path) override;

protected:
    std::vector<KitOutput> Outputs() const override;
};
