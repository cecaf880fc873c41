#pragma once
// The QX8351's acquisition settings page: a modeless page that edits the device's settings record
// from its control handlers and sets the probe thresholds on OK and Cancel. Templates 2000
// (Chinese) and 2001 (English).
#include <functional>

#include "AutoVerify.h"
#include "CaptureSettings.h"
#include "SettingsPage.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

namespace qx8351 {

class CSetupDialog : public gen2::CSettingsPageOf<gen2::QX8351Settings> {
public:
    using ThresholdCommand = std::function<void(float podA, float podB)>;
    using AutoAdjustCommand = std::function<void(int pod)>;
    CSetupDialog(gen2::QX8351Settings* settings, ThresholdCommand setThresholds, AutoAdjustCommand autoAdjust = {});

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const CVltAutoVerify& Verifier() const { return m_verify; }

private:
    void ApplyRateRule();
    void ApplyEnableRules();
    void FillDepthList();
    void UpdateDepthText();
    void ReadThreshold(UINT id);
    void SoftFilterFocusLost();

    ThresholdCommand m_setThresholds;
    AutoAdjustCommand m_autoAdjust;
    CVltAutoVerify m_verify;  // lives as long as the window
};

}  // namespace qx8351
