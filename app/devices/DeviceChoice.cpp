/*
 * Picks the driver a new document will use and hands its holder to the caller. The device list
 * loads the drivers, their presence is reduced to three facts, and a plain rule on those facts
 * either settles the index or leaves it to the dialog. Both ways end in an index into the device
 * list, through which the holder is taken out; the remaining holders go when the local list does.
 */
#include "devices/DeviceChoice.h"

#include <algorithm>

#include "devices/DeviceList.h"
#include "devices/DeviceSelectDlg.h"
#include "platform/core/Trace.h"

int ChooseWithoutAsking(const DeviceChoiceFacts& facts)
{
    // A single driver is taken even with its analyzer unplugged: firstPresent is then -1 and the
    // index falls back to 0. With three drivers and only the last present, the result is 2.
    if (facts.installed == 1 || facts.present == 1) return facts.firstPresent >= 0 ? facts.firstPresent : 0;
    return -1;
}

std::vector<int> AttachedFirst(const std::vector<bool>& present)
{
    std::vector<int> order;
    // The first pass takes the attached ones and the second the rest, which keeps the list order
    // within each group: {false, true, false, true} gives 1, 3, 0, 2.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < present.size(); ++i)
            if (present[i] == (pass == 0)) order.push_back(static_cast<int>(i));
    return order;
}

DeviceChoiceResult ChooseDevice(std::unique_ptr<CDeviceHolder>& chosen)
{
    CDeviceList list;
    if (list.GetCount() == 0) {
        VYN_TRACE("devices", "no installed driver made a device");
        return DeviceChoiceResult::NoAnalyzer;
    }
    // Presence is asked of the devices once, so the count, the first index and the dialog's marks
    // all rest on the same answers.
    const std::vector<bool> present = list.Presence();
    DeviceChoiceFacts facts;
    facts.installed = list.GetCount();
    facts.present = static_cast<int>(std::count(present.begin(), present.end(), true));
    const auto first = std::find(present.begin(), present.end(), true);
    facts.firstPresent = first == present.end() ? -1 : static_cast<int>(first - present.begin());
    int index = ChooseWithoutAsking(facts);
    if (index < 0) {
        // Attached analyzers head the list and the first of them is selected: the usual choice is
        // OK at once.
        const std::vector<int> order = AttachedFirst(present);
        const std::vector<CString> names = list.Names();
        std::vector<CString> listed;
        std::vector<bool> attached;
        // Names and marks follow the same order, so row k of the dialog stands for order[k] in the
        // device list.
        for (int i : order) {
            listed.push_back(names[static_cast<size_t>(i)]);
            attached.push_back(present[static_cast<size_t>(i)]);
        }
        CDeviceSelectDlg dialog(listed, attached);
        if (dialog.DoModal() != IDOK) return DeviceChoiceResult::Cancelled;
        const bool inList = dialog.m_selected >= 0 && dialog.m_selected < static_cast<int>(order.size());
        index = inList ? order[static_cast<size_t>(dialog.m_selected)] : -1;  // -1: refused below
    }
    chosen = list.TakeChosen(index);  // an index outside the list throws CInvalidArgException
    return DeviceChoiceResult::Chosen;
}
