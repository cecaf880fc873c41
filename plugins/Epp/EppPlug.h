#pragma once
// CEppPlug: the Epp plug-in ("Epp.plu") on the plug-in kit: one row of data and acknowledge frames
// with their fields, and the information and CRC characters exported as CSV. It has no trigger.
#include "EppDecoder.h"
#include "framework/KitPlug.h"

class CEppPlug : public CKitNoTriggerPlug<CEppSettings> {
public:
    CEppPlug();

    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;
    const CEppDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override { return m_decoder.LoadBuses(context); }
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int) const override { return m_decoder.items; }
    const std::vector<ItemStyle>& ItemStyles() const override;
    CString ExportPath(const CString& path) override;
    void OnSettingsConfirmed() override;

private:
    CEppDecoder m_decoder;
};
