#pragma once
// CJTAGPlug: the JTAG plug-in ("JTAG.plu") on the plug-in kit: the TAP state row and the TDO and
// TDI word rows, always shown, and their CSV export. It has no trigger.
#include "JTAGDecoder.h"
#include "framework/KitPlug.h"

class CJTAGPlug : public CKitPlug<CJTAGSettings, CJTAGDecoder> {
public:
    CJTAGPlug();

    CString CsvText() const override;

protected:
    std::vector<KitOutput> Outputs() const override;
    CString ExportPath(const CString& path) override;
    void OnSettingsConfirmed() override;
};
