#pragma once
// CDmx512Plug: the DMX512 plug-in ("DMX512.plu") on the plug-in kit, without a trigger or an
// export file. One row: BREAK, MAB and every slot with its start bit, data byte and stop bits.
#include "Dmx512Decoder.h"
#include "framework/KitPlug.h"

class CDmx512Plug : public CKitPlug<CDmx512Settings, CDmx512Decoder> {
    using Base = CKitPlug<CDmx512Settings, CDmx512Decoder>;

public:
    CDmx512Plug();

    BOOL CheckBuses() override;

protected:
    std::vector<KitOutput> Outputs() const override;
};
