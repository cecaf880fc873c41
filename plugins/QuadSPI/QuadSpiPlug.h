#pragma once
// CQuadSpiPlug: the QuadSPI plug-in ("QuadSPI.plu") on the plug-in kit: one row of commands and
// their fields, named and coloured by kind; no trigger.
#include "framework/KitPlug.h"
#include "plugins/QuadSPI/QuadSpiDecoder.h"

class CQuadSpiPlug : public CKitPlug<CQuadSpiSettings, CQuadSpiDecoder> {
public:
    CQuadSpiPlug();
    static void RegisterResources(HINSTANCE module);

    // The one row; the plug-in writes no file.
    BOOL GetRows(PlugRowList* rows) override { return AddOutputRows(rows, Outputs()); }

protected:
    std::vector<KitOutput> Outputs() const override;
};
