#pragma once
// The texts of the status bar's rate and trigger panes, of the frequency meter and of the
// program's version.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

// "=%5.2fKHz" and its kin for a sample rate of 1 mHz up to below 1e12 Hz; empty outside.
CString FormatRateValue(double rate);
// The rate pane: the device name, " : " and the label followed by the value, or the external-clock
// text when the rate is zero.
CString FormatRatePane(const CString& deviceName, double rate, const CString& rateLabel, const CString& externalClock);
// The trigger pane: the text ("已触发%d次        ") with the count in place of its %d, or the
// not-triggered text.
CString FormatTriggerPane(int triggerCount, const CString& triggeredFormat, const CString& notTriggered);
// One of the frequency meter's texts, from a count in units of 10 Hz.
CString FormatFrequencyCount(DWORD count);
// The version text from a file version value: blanks dropped, commas become points ("1, 2, 0, 3").
CString MakeVersionText(const CString& fileVersion);
