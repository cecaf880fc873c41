/*
 * Converts between threshold voltages and a combo box that offers fixed levels but also accepts
 * typed text. A list selection takes precedence over the text when the box is read, so showing a
 * free value means having no selection. VoltageText formats the values that match no entry.
 */
#include "PageLists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ValueStrings.h"

namespace gen2 {

namespace {
struct Entry {
    const char* text;
    double volts;
};
const Entry kThresholds[] = {{" 1.5V I/O (0.75V)", 0.75},
                             {" 1.8V I/O (0.9V)", 0.9},
                             {" 2.5V I/O (1.25V)", 1.25},
                             {" 3.3V I/O (1.55V)", 1.55},
                             {" 5V I/O   (2.50V)", 2.5}};
// Entries hold millivolts: item data is an integer.
constexpr double kMilli = 1000.0;
}  // namespace

bool FillThresholdList(CComboBox& box, double value, double tolerance)
{
    box.ResetContent();
    int selected = -1;
    for (const Entry& e : kThresholds) {
        const int index = box.AddString(e.text);
        // Rounding rather than truncating keeps a product just below a whole number from losing a
        // millivolt; 1.55 V is stored as 1550 and read back as 1.55.
        box.SetItemData(index, static_cast<DWORD_PTR>(std::lround(e.volts * kMilli)));
        // The comparison is strict, so a tolerance of 0 selects nothing, not even an exact match.
        if (std::fabs(e.volts - value) < tolerance) selected = index;
    }
    box.SetCurSel(selected);
    if (selected < 0) box.SetWindowText(VoltageText(value));
    return selected >= 0;
}

std::optional<double> ThresholdFromBox(CComboBox& box)
{
    const int selected = box.GetCurSel();
    if (selected >= 0) return static_cast<double>(box.GetItemData(selected)) / kMilli;
    CString text;
    box.GetWindowText(text);
    const auto value = ParseEngineering(text.GetString());
    if (!value) return std::nullopt;
    // Only typed values need the limit, as the list entries all lie within it; a typed 12 becomes
    // 10.
    return std::clamp(*value, -10.0, 10.0);
}

void ShowAdjustedThreshold(CComboBox& box, double value)
{
    // Deselect first: clearing the selection also empties the edit field, and a selection left in
    // place would win over the text in ThresholdFromBox.
    box.SetCurSel(-1);
    box.SetWindowText(VoltageText(value));
}

CString VoltageText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return CString(TrimZeros(text).c_str());
}

}  // namespace gen2
