#pragma once
// CSetupAnalyzDlg: the QXK4164's sampling-settings window, a modeless child of the host's sampling
// page (template 11004). Every control writes straight into the device's settings; Cancel puts
// back the nine words it found. What it shows comes from SetupModel.
#include <functional>

#include "SetupModel.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

namespace demo {

enum SetupWindowIds : UINT {
    IDD_SETUP_ANALYZER = 11004,
    IDC_TRIGGER_SLIDER = 11000,
    IDC_RATE = 11001,
    IDC_RATE_UNIT = 11002,
    IDC_PERIOD_TEXT = 11003,
    IDC_POSITION_TEXT = 11004,
    IDC_THRESHOLD = 11005,
    IDC_DEPTH = 11006,
    IDC_ON_MONITOR = 11016,
    IDC_LABEL_RATE = 11019,
    IDC_LABEL_PERIOD = 11020,
    IDC_LABEL_POSITION = 11021,
    IDC_LABEL_THRESHOLD = 11022,
    IDC_LABEL_DEPTH = 11023,
    IDC_LABEL_EXT = 11024,
    IDC_EXT_COMBINE = 5106,
    IDC_EXT0 = 5107,
    IDC_EXT1 = 5108,
};

class CSetupAnalyzDlg : public CDialog {
public:
    // model: what validation reads of the connected analyzer.
    CSetupAnalyzDlg(CaptureSettings& settings, std::function<ModelInfo()> model);
    BOOL Create(CWnd* parent);
    static void RegisterTemplate(HINSTANCE module);
    void Refresh();
    // Called when the window goes, by itself or with the host's page.
    void OnClosed(std::function<void()> closed) { m_closed = std::move(closed); }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void ApplyRate();

    CaptureSettings& m_settings;
    CaptureSettings m_saved;
    std::function<ModelInfo()> m_model;
    std::function<void()> m_closed;
    CSliderCtrl m_slider;
    CComboBox m_unit, m_threshold, m_depth, m_ext0, m_ext1, m_combine;
};

}  // namespace demo
