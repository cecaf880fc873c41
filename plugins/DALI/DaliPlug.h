#pragma once
// CDaliPlug: the DALI plug-in ("DALI.plu") on the plug-in kit: a bit row and a frame row over one
// line, and a CSV export of the frames' addresses, commands and answers. It has no trigger.
#include "DaliDecoder.h"
#include "framework/KitPlug.h"

class CDaliPlug : public CKitPlug<CDaliSettings, CDaliDecoder> {
public:
    CDaliPlug();

    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;

protected:
    std::vector<KitOutput> Outputs() const override;
    // ".csv" is added unless the path ends with it.
    CString ExportPath(const CString& path) override;
    void OnSettingsConfirmed() override;
};
