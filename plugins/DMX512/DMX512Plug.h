#pragma once
// CDmx512Plug: the DMX512 plug-in ("DMX512.plu") on the plug-in kit, without a trigger or an
// export file. One row: BREAK, MAB and every slot with its start bit, data byte and stop bits.
#include "Dmx512Decoder.h"
#include "framework/KitPlug.h"

class CDmx512Plug : public CKitNoTriggerPlug<CDmx512Settings> {
    using Base = CKitNoTriggerPlug<CDmx512Settings>;

public:
    CDmx512Plug();

    BOOL ApplySettings() override;
    BOOL CheckBuses() override;
    BOOL Decode() override;
    const CDmx512Decoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CDmx512Decoder m_decoder;
};
