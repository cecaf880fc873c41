#pragma once
// CNECPlug: the NEC infrared plug-in ("NEC.plu") on the plug-in kit, without a trigger and without
// an export. Its dialog is its own (the pulse-type grid); its rows are the final row of recognised
// symbols and the intermediate row that draws the logic levels as a waveform, each only when on.
#include "NECDecoder.h"
#include "NECSetupDlg.h"
#include "framework/KitPlug.h"

class CNECPlug : public CKitPlug<CNECSettings, CNECDecoder, KitNoTrigger, CNECSetupDlg> {
public:
    CNECPlug();
    static void RegisterResources(HINSTANCE module);

    BOOL Decode() override;
    // A table text or rate set by a tool also sets the table (refused when the text does not read).
    BOOL SetSetting(const char* field, const char* value, CString* why) override;

protected:
    int DrawRow(const DrawArea& area, int row) override;
    std::vector<KitOutput> Outputs() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;

private:
    void DrawLevels(const DrawContext& view);
    void DrawSymbols(const DrawContext& view);

    std::vector<ItemStyle> m_symbolStyles;
};
