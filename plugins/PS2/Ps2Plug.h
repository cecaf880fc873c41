#pragma once
// CPs2Plug: the PS2 plug-in ("PS2.plu") on the plug-in kit: one row of frames in both directions
// with their fields, the decoded bytes exported as tab-separated text (optionally appended), and
// a trigger program that waits for a typed byte.
#include "Ps2Decoder.h"
#include "Ps2Trigger.h"
#include "framework/KitPlug.h"

class CPs2Plug : public CKitPlug<CPs2Settings, CPs2TriggerDlg> {
public:
    CPs2Plug();
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE*) override { return 0; }
    const CPs2Decoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override { return m_decoder.LoadBuses(context); }
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int) const override { return m_decoder.items; }
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CPs2Decoder m_decoder;
};
