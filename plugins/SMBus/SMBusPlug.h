#pragma once
// CSMBusPlug: the I2C/SMBus plug-in ("SMBus.plu"): the two-wire core reads the frames; with
// "SMBus decode" on, frames are scanned as SMBus transactions and their bytes labelled, the others
// dropped; with it off every frame is shown as read.
#include "IICPlug.h"
#include "IICSetupDlg.h"
#include "SMBusSettings.h"
#include "SMBusTransaction.h"

class CSMBusSetupDlg : public CIICSetupDlg {
public:
    CSMBusSetupDlg(const PlugCaptureInfo* info, CSMBusSettings* settings, int language, UINT templateId, CWnd* parent);
};

class CSMBusPlug : public CIICPlug<CSMBusSettings, CSMBusSetupDlg> {
public:
    CSMBusPlug();
    static void RegisterResources(HINSTANCE module);

    CString TimelineCsv(const ResultTimeline& timeline) const override;

protected:
    bool CheckFrame(const ResultTimeline& frame, std::vector<ResultItem>& published) override;
};
