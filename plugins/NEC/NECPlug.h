#pragma once
// CNECPlug: the NEC infrared plug-in ("NEC.plu") on the plug-in kit, without a trigger and without
// an export. Its dialog is its own (the pulse-type grid); its rows are the final row of recognised
// symbols and the intermediate row that draws the logic levels as a waveform, each only when on.
#include "NECDecoder.h"
#include "NECSetupDlg.h"
#include "framework/KitPlug.h"

class CNECPlug
    : public CKitPlug<CNECSettings, CUnusedTriggerDlg<CNECSettings>, CNoTriggerPlugBase<CNECSettings, CNECSetupDlg>> {
public:
    CNECPlug();
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override;
    // A table text or rate set by a tool also sets the table (refused when the text does not read).
    BOOL SetSetting(const char* field, const char* value, CString* why) override;

    const CNECDecoder& Decoder() const { return m_decoder; }

protected:
    int DrawRow(const DrawArea& area, int row) override;
    BOOL LoadBuses(const DecodeContext& context) override { return CheckBusWidth(m_decoder.bus, 1, context); }
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;

private:
    void DrawLevels(const DrawContext& view);
    void DrawSymbols(const DrawContext& view);

    CNECDecoder m_decoder;
    std::vector<ItemStyle> m_symbolStyles;
};
