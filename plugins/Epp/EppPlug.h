#pragma once
// CEppPlug: the Epp plug-in ("Epp.plu") on the plug-in kit: one row of data and acknowledge frames
// with their fields, and the information and CRC characters exported as CSV. It has no trigger.
#include "EppDecoder.h"
#include "framework/KitPlug.h"

class CEppPlug : public CKitPlug<CEppSettings, CEppDecoder> {
public:
    CEppPlug();

    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;

protected:
    std::vector<KitOutput> Outputs() const override;
    CString ExportPath(const CString& path) override;
    void OnSettingsConfirmed() override;
};
