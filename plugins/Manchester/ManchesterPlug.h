#pragma once
// CManchesterPlug: the Manchester plug-in ("Manchester.plu") on the plug-in kit, without a trigger.
// It shows two rows at one position: the decoded frames and the bit cells they were read from.
#include "ManchesterDecoder.h"
#include "framework/KitPlug.h"

class CManchesterPlug : public CKitPlug<CManchesterSettings, CManchesterDecoder> {
    using Base = CKitPlug<CManchesterSettings, CManchesterDecoder>;

public:
    CManchesterPlug();

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL ApplySettings() override;
    BOOL GetRows(PlugRowList* rows) override;
    // "Time,Data" and one line per decoded word.
    CString CsvText() const override;

protected:
    std::vector<KitOutput> Outputs() const override;
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    std::vector<ItemStyle> m_styles;
};
