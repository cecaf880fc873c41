#pragma once
// The bus lists of a settings dialog with a clock and a data bus (the SMBus dialog's, the PS/2
// dialog's): every host bus name at its index in both lists, then the row position choices.
#include "ILogicPlug.h"
#include "platform/ui/Controls.h"

// FALSE, the lists untouched, without capture info.
BOOL FillBusCombos(const PlugCaptureInfo* info, CComboBox& clock, CComboBox& data, CComboBox& positions, int language);
