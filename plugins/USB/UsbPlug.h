#pragma once
// CUsbPlug: the USB 1.1 plug-in ("USB1.1.plu") on the plug-in kit: one row of packets and their
// fields, and the packet list exported as tab-separated text. It has no trigger.
#include "UsbDecoder.h"
#include "framework/KitPlug.h"

class CUsbPlug : public CKitNoTriggerPlug<CUsbSettings> {
public:
    CUsbPlug();

    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;
    const CUsbDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    CString ExportPath(const CString& path) override { return path + ".xls"; }
    void OnSettingsConfirmed() override;

private:
    CUsbDecoder m_decoder;
};

// The name of a 4-bit PID ("SETUP"), as drawn and exported.
const char* UsbPidName(int pid);
