#pragma once
// CModBusPlug: the ModBus plug-in ("ModBus.plu") on the plug-in kit: for the request line and the
// response line in use, a character row named by the user and a frame row ("ModeBusREQ",
// "ModeBusRSP"), and a CSV export of the characters. It has no trigger.
#include "ModBusDecoder.h"
#include "framework/KitPlug.h"

class CModBusPlug : public CKitPlug<CModBusSettings, CModBusDecoder> {
public:
    CModBusPlug();

    // The characters of each line in use under its row name.
    CString CsvText() const override;

protected:
    std::vector<KitOutput> Outputs() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;
    // ".csv" is added unless the path ends with it.
    CString ExportPath(const CString& path) override;
    void OnSettingsConfirmed() override;
};

// The function code's label: its name for codes 0 to 21, an exception answer's name for 128 to
// 149; other codes have none (they show as numbers).
const std::vector<EnumEntry>& ModBusFunctionNames();
