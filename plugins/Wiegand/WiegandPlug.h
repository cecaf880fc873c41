#pragma once
// CWiegandPlug: the Wiegand plug-in ("Wiegand.plu") on the plug-in kit, without a trigger: one row
// of frames, each a box with its parity results and field values on it.
#include "WiegandDecoder.h"
#include "framework/KitPlug.h"

class CWiegandPlug : public CKitPlug<CWiegandSettings, CWiegandDecoder> {
    using Base = CKitPlug<CWiegandSettings, CWiegandDecoder>;

public:
    CWiegandPlug();

    BOOL GetRows(PlugRowList* rows) override;
    // One line per frame: its time, then its fields or DATA blocks.
    CString CsvText() const override;

protected:
    std::vector<KitOutput> Outputs() const override;
};
