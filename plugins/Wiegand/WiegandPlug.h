#pragma once
// CWiegandPlug: the Wiegand plug-in ("Wiegand.plu") on the plug-in kit, without a trigger: one row
// of frames, each a box with its parity results and field values on it.
#include "WiegandDecoder.h"
#include "framework/KitPlug.h"

class CWiegandPlug : public CKitNoTriggerPlug<CWiegandSettings> {
    using Base = CKitNoTriggerPlug<CWiegandSettings>;

public:
    CWiegandPlug();

    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    // One line per frame: its time, then its fields or DATA blocks.
    CString CsvText() const override;
    const CWiegandDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CWiegandDecoder m_decoder;
};
