#pragma once
// CMilerPlug: the Modified Miller plug-in ("Miler.plu") on the plug-in kit, without a trigger. It
// shows two rows at one position: the decoded frames and the bit cells they were read from.
#include "MilerDecoder.h"
#include "framework/KitPlug.h"

class CMilerPlug : public CKitNoTriggerPlug<CMilerSettings> {
    using Base = CKitNoTriggerPlug<CMilerSettings>;

public:
    CMilerPlug();

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    // "Time,Data" and one line per decoded word.
    CString CsvText() const override;
    const CMilerDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;

private:
    CMilerDecoder m_decoder;
    std::vector<ItemStyle> m_styles;
    std::vector<ItemStyle> m_bitStyles;
};
