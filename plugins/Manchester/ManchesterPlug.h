#pragma once
// CManchesterPlug: the Manchester plug-in ("Manchester.plu") on the plug-in kit, without a trigger.
// It shows two rows at one position: the decoded frames and the bit cells they were read from.
#include "ManchesterDecoder.h"
#include "framework/KitPlug.h"

class CManchesterPlug : public CKitNoTriggerPlug<CManchesterSettings> {
    using Base = CKitNoTriggerPlug<CManchesterSettings>;

public:
    CManchesterPlug();

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    // "Time,Data" and one line per decoded word.
    CString CsvText() const override;
    const CManchesterDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CManchesterDecoder m_decoder;
    std::vector<ItemStyle> m_styles;
};
