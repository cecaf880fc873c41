#pragma once
// CSetupSheet: the property sheet "Setup" with the bus page, the sample page and the trigger page.
// While it is open the document reaches its bus page through ISetupSheetLink.
#include "document/SetupSheetLink.h"
#include "setup/BusPage.h"
#include "setup/SamplePage.h"
#include "triggeredit/TriggerRootDlg.h"

class CSetupSheet : public CPropertySheet, public ISetupSheetLink {
public:
    static constexpr int kMoveDown = 60;

    CSetupSheet(ILogicDevice* device, CString programFolder, CWnd* parent);

    CBusPage& BusPage() { return m_busPage; }
    CSamplePage& SamplePage() { return m_samplePage; }
    CTriggerRootDlg& TriggerPage() { return m_triggerPage; }

    // ISetupSheetLink
    BusArray SheetBuses() override { return m_busPage.WorkingList(); }
    void SetPods(const std::vector<PodInfo>& pods) override { m_busPage.SetPods(pods); }
    void SetUsableChannels(const ChannelMask& usable, int channelCount) override
    {
        m_busPage.SetUsableChannels(usable, channelCount);
    }
    void SetBuses(const BusArray& buses) override { m_busPage.SetBuses(buses); }
    void RedrawBusList() override { m_busPage.RedrawBusList(); }
    void SetTriggerCaps(DWORD caps) override { m_triggerPage.SetCapabilities(caps); }

    BOOL OnInitDialog() override;

private:
    CBusPage m_busPage;
    CSamplePage m_samplePage;
    CTriggerRootDlg m_triggerPage;
};
