#pragma once
// The setup commands' sheet: buses and signals, sampling, trigger. Until the sheet's pages are
// part of the program, the sheet shows the document's buses as its set-up link keeps them and
// takes them back on OK, so the document's side of the sheet runs as it will with its pages.
#include "BusDef.h"
#include "SetupSheetLink.h"
#include "platform/ui/CDialog.h"

class CCaptureDocument;

class CSetupSheet : public CPropertySheet, public ISetupSheetLink {
public:
    explicit CSetupSheet(CWnd* parent = nullptr, UINT selectPage = 0);

    BusArray SheetBuses() override { return m_buses; }
    void SetPods(const std::vector<PodInfo>& pods) override { m_pods = pods; }
    void SetUsableChannels(const ChannelMask& usable, int channelCount) override;
    void SetBuses(const BusArray& buses) override { m_buses = buses; }
    void RedrawBusList() override {}
    // Whether the buses changed while the sheet was open (the plug-ins then analyse again).
    bool BusesChanged(const BusArray& before) const;

private:
    BusArray m_buses;
    std::vector<PodInfo> m_pods;
    ChannelMask m_usable;
    int m_channelCount = 0;
};

// Shows the sheet with page `page` (0 buses, 1 sampling, 2 trigger) active; TRUE when the user
// pressed OK and the document took the sheet's settings.
bool RunSetupSheet(CCaptureDocument& document, int page);
