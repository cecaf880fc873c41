#pragma once
// CMilerPlug: the Modified Miller plug-in ("Miler.plu") on the plug-in kit, without a trigger. It
// shows two rows at one position: the decoded frames and the bit cells they were read from.
#include "MilerDecoder.h"
#include "framework/KitPlug.h"

class CMilerPlug : public CKitPlug<CMilerSettings, CMilerDecoder> {
    using Base = CKitPlug<CMilerSettings, CMilerDecoder>;

public:
    CMilerPlug();

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL ApplySettings() override;
    BOOL GetRows(PlugRowList* rows) override;
    // "Time,Data" and one line per decoded word.
    CString CsvText() const override;

protected:
    std::vector<KitOutput> Outputs() const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;

private:
    std::vector<ItemStyle> m_styles;
    std::vector<ItemStyle> m_bitStyles;
};
