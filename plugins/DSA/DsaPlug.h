#pragma once
// CDSAPlug: the DSA plug-in ("DSA.plu") on the plug-in kit: one row of START, CMD, DATA and
// ACK/NACK items. It has no trigger.
#include "DsaDecoder.h"
#include "framework/KitPlug.h"

class CDSAPlug : public CKitNoTriggerPlug<CDSASettings> {
public:
    CDSAPlug();

    BOOL ApplySettings() override;
    BOOL Decode() override;
    const CDsaDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override { return m_decoder.LoadBuses(context); }
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int) const override { return m_decoder.items; }
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CDsaDecoder m_decoder;
};
