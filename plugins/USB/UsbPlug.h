#pragma once
// CUsbPlug: the USB 1.1 plug-in ("USB1.1.plu") on the plug-in kit: one row of packets and their
// fields, and the packet list exported as tab-separated text. It has no trigger.
#include "UsbDecoder.h"
#include "framework/KitPlug.h"

class CUsbPlug : public CKitPlug<CUsbSettings, CUsbDecoder> {
public:
    CUsbPlug();

    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;

protected:
    std::vector<KitOutput> Outputs() const override;
    CString ExportPath(const CString& path) override { return path + ".xls"; }
    void OnSettingsConfirmed() override;
};

// The name of a 4-bit PID ("SETUP"), as drawn and exported.
const char* UsbPidName(int pid);
