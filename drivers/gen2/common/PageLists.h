#pragma once
// What the two acquisition settings pages share: the threshold lists and how a threshold box's
// text or selection becomes a voltage.
#include <optional>

#include "platform/ui/Controls.h"

namespace gen2 {

// " 1.5V I/O (0.75V)" ... " 5V I/O   (2.50V)"; the entry within `tolerance` of value is selected.
// Returns whether one was.
bool FillThresholdList(CComboBox& box, double value, double tolerance);
// The voltage a threshold box holds: the selected entry's, else the typed number (SI prefixes
// allowed) clamped to -10 .. +10 V; nothing when the text is no number.
std::optional<double> ThresholdFromBox(CComboBox& box);
// After an auto-adjust: the new threshold as text, no list entry selected.
void ShowAdjustedThreshold(CComboBox& box, double value);
// "%f" of the value with trailing zeros trimmed.
CString VoltageText(double value);

}  // namespace gen2
