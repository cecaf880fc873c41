#pragma once
// CClocklinePlug: the generic clocked-bus plug-in ("Clockline.plu") on the plug-in kit: the DATA1
// and DATA2 word rows (DATA2 listed first), their CSV file, and the word trigger program.
#include "ClocklineDecoder.h"
#include "ClocklineTrigger.h"
#include "framework/KitPlug.h"

class CClocklinePlug : public CKitPlug<CClocklineSettings, CClocklineTriggerDlg> {
    using Base = CKitPlug<CClocklineSettings, CClocklineTriggerDlg>;

public:
    CClocklinePlug();
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL BuildTriggerProgram(CString* text) override;
    CString CsvText() const override;

    const CClocklineDecoder& Decoder() const { return m_decoder; }
    const CString& TriggerRefusal() const { return m_triggerRefusal; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    // DATA2 before DATA1, each only when it holds items.
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CClocklineDecoder m_decoder;
    CString m_triggerRefusal;
};
