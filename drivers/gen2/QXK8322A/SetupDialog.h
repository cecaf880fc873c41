#pragma once
// The QXK8322A's acquisition settings page: a modeless child page that edits the device's
// settings record in place and, on OK or Cancel, applies the record (or the copy taken when the
// page was shown) to the hardware. Templates 2000 (Chinese) and 2001 (English).
#include <functional>

#include "CaptureSettings.h"
#include "SettingsPage.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

namespace k8322a {

class CSetupDialog : public gen2::CSettingsPageOf<gen2::K8322ASettings> {
public:
    using ApplyCommand = std::function<void(const gen2::K8322ASettings&)>;
    using AutoAdjustCommand = std::function<void(int pod)>;
    // `settingsLock` guards the record against the device's readers on other threads.
    CSetupDialog(gen2::K8322ASettings* settings, ApplyCommand apply, AutoAdjustCommand autoAdjust = {},
                 std::recursive_mutex* settingsLock = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;

private:
    // A change in one of the page's controls, made to the record; false when the command is not one.
    bool EditRecord(UINT id, UINT code);
    void SaveControls();
    void LoadControls();
    void Refresh();
    void FillDepthList();
    void FillUnitAndRateLists();
    double UnitValue() const;
    void SetRateFromValueText(bool typed);
    void ApplyChannelMode(int mode);
    void ApplyClockSource(UINT clickedId);
    void UpdateDepthText();
    void EndPage();

    ApplyCommand m_apply;
    AutoAdjustCommand m_autoAdjust;
};

}  // namespace k8322a
