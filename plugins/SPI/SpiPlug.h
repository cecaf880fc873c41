#pragma once
// CSpiPlug: the SPI plug-in ("SPI.plu"): its decoder and trigger on the plug-in kit, which gives
// it the settings dialog, the MOSI and MISO rows, their drawing and the CSV export.
#include "SpiDecoder.h"
#include "SpiTrigger.h"
#include "framework/KitPlug.h"

class CSpiPlug : public CKitPlug<CSpiSettings, CSpiTriggerDlg> {
public:
    CSpiPlug();
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE* table) override;

    const CSpiDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CSpiDecoder m_decoder;
};
