#pragma once
// CBusPage, dialog 130 "总线/信号": the buses of the setup sheet as rows of a report control, with
// one check column per present channel under the pods' coloured bands. The rows live in
// CBusPageModel; the page shows them and passes the user's clicks and commands to it. The page is
// also the bus source of the trigger forms: its working list.
#include <vector>

#include "platform/ui/CDialog.h"
#include "reportrows/ReportRows.h"
#include "setup/BusPageModel.h"
#include "trigger/TriggerBusList.h"

inline constexpr UINT IDD_BUS_PAGE = 130;
inline constexpr UINT IDC_BUS_REPORT = 1000;
inline constexpr UINT IDC_BUS_INSERT = 3, IDC_BUS_DELETE = 4, IDC_BUS_UP = 5, IDC_BUS_DOWN = 8;
inline constexpr UINT IDR_BUS_MENU = 131;
inline constexpr UINT ID_BUS_RENAME = 32777, ID_BUS_INSERT = 32773, ID_BUS_DELETE = 32774;

class CBusPage : public CPropertyPage, public ITriggerBusList {
public:
    CBusPage();
    ~CBusPage() override;

    // The device's present pods and channels, and the buses to edit.
    void SetPods(const std::vector<PodInfo>& pods);
    void SetUsableChannels(const ChannelMask& usable, int channelCount);
    void SetBuses(const BusArray& buses);
    const BusArray& WorkingList() const { return m_model.WorkingList(); }
    bool IsChanged() const { return m_model.IsChanged(); }
    // Shows the rows and columns again (the pods or channels changed).
    void RedrawBusList();

    CBusPageModel& Model() { return m_model; }
    CReportControl& Report() { return m_report; }

    // ITriggerBusList: the working list.
    int GetBusCount() const override { return static_cast<int>(WorkingList().size()); }
    CString GetBusName(int index) const override { return WorkingList().at(static_cast<size_t>(index)).Name; }
    ChannelMask GetBusMask(int index) const override { return WorkingList().at(static_cast<size_t>(index)).Mask; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void ShowColumns();
    void ShowRows(int focus);
    void ShowBitCount(int row);
    void ShowChecks(int row);
    BOOL ValidateRows();
    void OnRightClick(int row, int column, CPoint point);
    void OnInsert();
    void OnDelete();
    void OnMoveRow(bool up);  // the focused bus one row up or down
    void OnRename();

    CBusPageModel m_model;
    CReportControl m_report;
    std::vector<PodInfo> m_pods;
    ChannelMask m_usable;
    int m_channelCount = 0;
};
