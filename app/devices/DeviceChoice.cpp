#include "DeviceChoice.h"

#include "DeviceList.h"
#include "DeviceSelectDlg.h"
#include "platform/core/Trace.h"

int ChooseWithoutAsking(const DeviceChoiceFacts& facts)
{
    if (facts.installed == 1 || facts.present == 1) return facts.firstPresent >= 0 ? facts.firstPresent : 0;
    return -1;
}

DeviceChoiceResult ChooseDevice(std::unique_ptr<CDeviceHolder>& chosen)
{
    CDeviceList list;
    if (list.GetCount() == 0) {
        VYN_TRACE("devices", "no installed driver made a device");
        return DeviceChoiceResult::NoAnalyzer;
    }
    DeviceChoiceFacts facts;
    facts.installed = list.GetCount();
    facts.present = list.CountPresent();
    facts.firstPresent = list.FirstPresent();
    int index = ChooseWithoutAsking(facts);
    if (index < 0) {
        CDeviceSelectDlg dialog(list.Names());
        if (dialog.DoModal() != IDOK) return DeviceChoiceResult::Cancelled;
        index = dialog.m_selected;
    }
    chosen = list.TakeChosen(index);  // an index outside the list throws CInvalidArgException
    return DeviceChoiceResult::Chosen;
}
