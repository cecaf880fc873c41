#pragma once
// CJTAGPlug: the JTAG plug-in ("JTAG.plu") on the plug-in kit: the TAP state row and the TDO and
// TDI word rows, always shown, and their CSV export. It has no trigger.
#include "JTAGDecoder.h"
#include "framework/KitPlug.h"

class CJTAGPlug : public CKitNoTriggerPlug<CJTAGSettings> {
public:
    CJTAGPlug();

    BOOL ApplySettings() override;
    BOOL Decode() override;
    CString CsvText() const override;
    const CJTAGDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    CString ExportPath(const CString& path) override;
    void OnSettingsConfirmed() override;

private:
    CJTAGDecoder m_decoder;
};
