#pragma once
// CPMBusPlug: the PMBus plug-in ("PMBus.plu"): the two-wire core reads the frames, each frame must
// be one transaction of the chosen protocol and is shown with its bytes labelled, over a band that
// marks the frame.
#include "IICPlug.h"
#include "IICSetupDlg.h"
#include "PMBusTransaction.h"

class CPMBusSetupDlg : public CIICSetupDlg {
public:
    CPMBusSetupDlg(const PlugCaptureInfo* info, CPMBusSettings* settings, int language, UINT templateId, CWnd* parent);
};

class CPMBusPlug : public CIICPlug<CPMBusSettings, CPMBusSetupDlg> {
public:
    CPMBusPlug();
    static void RegisterResources(HINSTANCE module);

    CString TimelineCsv(const ResultTimeline& timeline) const override;

protected:
    bool CheckFrame(const ResultTimeline& frame, std::vector<ResultItem>& published) override;
    CDrawItem* Band() override { return &m_band; }

private:
    CBoxItem m_band;
};
