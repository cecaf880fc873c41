#pragma once
// CSpiformPlug: the Spiform plug-in ("Spiform.plu") on the plug-in kit: serial-flash commands in
// an SI row and an SO row, drawn by name in each code's colour, and an opcode trigger.
#include "SpiformDecoder.h"
#include "SpiformTrigger.h"
#include "framework/KitPlug.h"

class CSpiformPlug : public CKitPlug<CSpiformSettings, CSpiformTriggerDlg> {
public:
    CSpiformPlug();
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override;
    // Both rows, always; the plug-in writes no file.
    BOOL GetRows(PlugRowList* rows) override { return AddOutputRows(rows, Outputs()); }
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE*) override { return 0; }  // the trigger is a program only

    const CSpiformDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override { return m_decoder.LoadBuses(context); }
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    std::vector<KitOutput> Outputs() const override;

private:
    CSpiformDecoder m_decoder;
};
