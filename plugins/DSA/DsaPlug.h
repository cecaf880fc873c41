#pragma once
// CDSAPlug: the DSA plug-in ("DSA.plu") on the plug-in kit: one row of START, CMD, DATA and
// ACK/NACK items. It has no trigger.
#include "DsaDecoder.h"
#include "framework/KitPlug.h"

class CDSAPlug : public CKitPlug<CDSASettings, CDsaDecoder> {
public:
    CDSAPlug();

protected:
    std::vector<KitOutput> Outputs() const override;
};
