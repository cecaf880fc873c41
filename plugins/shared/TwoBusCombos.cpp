/*
 * Fills both bus lists and the position list, the clock list only after FillBusCombo has accepted
 * the capture info.
 */
#include "TwoBusCombos.h"

#include "framework/PlugDialogs.h"

BOOL FillBusCombos(const PlugCaptureInfo* info, CComboBox& clock, CComboBox& data, CComboBox& positions, int language)
{
    if (!FillBusCombo(info, data, positions, language)) return FALSE;
    int index = 0;
    for (const PlugBusEntry& bus : *info->Buses)
        clock.InsertString(index++, bus.Name);
    return TRUE;
}
