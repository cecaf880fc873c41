#pragma once
// CSetupDialog: the sampling-settings page of the first-generation drivers, a modeless child of
// the host's sampling page (templates 2000 Chinese, 2001 English). It edits the settings through
// a family-neutral copy (SetupFields): sample rate with its unit, clock mode and edge, digital
// filter, trigger priority, timing-state recording, trigger position, depth and the two pod
// thresholds, and hands it back on OK. The family adapts its own record (Gen1Device.h).
#include <functional>
#include <string>
#include <vector>

#include <memory>

#include "Calibration.h"
#include "FloatControls.h"
#include "WaitSplash.h"
#include "platform/ui/CDialog.h"

namespace gen1 {

struct SetupFields {
    float rate = 2e8f;
    uint32_t depth = 0x80000;
    int triggerPercent = 10;
    int clockMode = 0;  // 0 asynchronous, 2 rising edge, 3 falling edge
    int timingState = 0;
    bool positionPriority = false;
    int filter = 0;
    int dacA = 2034;
    float thresholdA = 1.7f;
    int dacB = 2034;
    float thresholdB = 1.7f;
};

struct SetupPageOptions {
    uint32_t maxDepth = 0x80000;  // the last depth row
    double maxRate = 2e8;         // the frequency edit's range in Hz
    bool autoAdjust = true;       // the two "Auto Adjust" buttons
    // false: the QX4100's small page (frequency, fixed thresholds, filter, trigger position in
    // its fixed memory), without clock, priority, recording and depth controls
    bool fullPage = true;
    UINT englishTemplate = 2001;
};

// Control and template ids of the page.
enum SetupIds : UINT {
    IDD_SETUP_CHINESE = 2000,
    IDD_SETUP_ENGLISH = 2001,
    IDC_FILTER_NONE = 1001,
    IDC_FILTER_1 = 1002,
    IDC_FILTER_2 = 1003,
    IDC_POSITION_TEXT = 1004,
    IDC_POSITION = 1005,
    IDC_UNIT = 1006,
    IDC_THRESHOLD_A = 1007,
    IDC_THRESHOLD_B = 1008,
    IDC_FREQUENCY = 1009,
    IDC_PERIOD = 1011,
    IDC_DEPTH = 2003,
    IDC_TIMING_STATE = 2004,
    IDC_ASYNC = 2006,
    IDC_SYNC = 2007,
    IDC_RISING = 2008,
    IDC_FALLING = 2009,
    IDC_POSITION_PRIORITY = 2011,
    IDC_STATE_PRIORITY = 2012,
    IDC_ADJUST_A = 2013,
    IDC_ADJUST_B = 2014,
    IDD_SPLASH_CHINESE = 2015,
    IDD_SPLASH_ENGLISH = 2016,
    IDC_SPLASH_TEXT = 2017,
    IDC_SPLASH_PROGRESS = 2018,
};
constexpr UINT WM_AUTO_ADJUST = 0x0FB9;  // wParam 0 POD A, 1 POD B

struct ThresholdPreset {
    const char* text;
    float volts;
    int dac;
};
extern const ThresholdPreset kThresholdPresets[7];
struct FrequencyUnit {
    const char* text;
    double multiplier;
};
extern const FrequencyUnit kFrequencyUnits[3];

// The rate the hardware can make of a requested one up to 100 MHz: 1e8 / h, h = 1e8 / rate
// rounded (integer division).
float RoundedRate(double rate);
// The sampling period of a rate, e.g. "30.00ns".
CString PeriodText(double rate);
// The unit row for a rate: MHz from 1e6, KHz from 1000, else Hz.
int UnitFor(double rate);

class CSetupDialog : public CDialog {
public:
    using LoadFn = std::function<SetupFields()>;
    using SaveFn = std::function<int(const SetupFields&)>;  // 0, or -1 when refused
    using AdjustFn = std::function<void(int pod)>;

    CSetupDialog(LoadFn load, SaveFn save, SetupPageOptions options);

    // Creates the window from the template of the code page (936: Chinese) as a child of parent.
    BOOL Create(int codePage, CWnd* parent);
    // The calibration sweep of the page's device; the buttons and WM_AUTO_ADJUST request it, a
    // worker of this page runs it, and a splash shows its progress.
    void SetCalibration(CVltAutoVerify::SweepFn sweep) { m_sweep = std::move(sweep); }
    bool Calibrating() const { return m_adjusting || (m_worker && m_worker->Busy()); }
    CWaitSplashDlg* Splash() const { return m_splash.get(); }
    void SetThresholdA(float volts);
    void SetThresholdB(float volts);

    const SetupFields& Fields() const { return m_fields; }
    // The tip the pointer shows now over a control of the page (empty when none).
    CString ShownTip() const { return m_tips ? m_tips->GetShownText() : CString(); }
    double Multiplier() const { return m_multiplier; }

    // Both templates of a module's page (ids 2000 and 2001).
    static void RegisterTemplates(HINSTANCE module, const SetupPageOptions& options);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void RequestAdjust(int pod);
    void OnAdjustResult(int pod, bool found);
    void OnFrequencyChanged();
    void OnUnitChosen();
    void OnPresetChosen(CFloatComboBox& box, int* dac, float* volts);
    void OnThresholdTyped(CFloatComboBox& box, int* dac, float* volts);
    void ShowClockMode();
    void ShowPosition();
    void ShowThreshold(CFloatComboBox& box, int dac, float volts);
    void ShowPeriod();
    void AddToolTips();
    int DepthRows() const;
    CString DepthText() const;

    LoadFn m_load;
    SaveFn m_save;
    CVltAutoVerify::SweepFn m_sweep;
    std::unique_ptr<CVltAutoVerify> m_worker;
    std::unique_ptr<CWaitSplashDlg> m_splash;
    bool m_adjusting = false;  // from a request until its result reached the page
    bool m_chinese = false;
    SetupPageOptions m_options;
    SetupFields m_fields;
    double m_multiplier = 1e6;
    double m_frequency = 200;  // in the unit
    int m_asyncRadio = 0;      // 0 asynchronous, 1 synchronous
    int m_edgeRadio = 0;       // 0 rising, 1 falling
    int m_priorityRadio = 1;   // 0 position priority, 1 state priority
    bool m_exchanging = false;

    CFloatEdit m_frequencyEdit;
    CComboBox m_unitBox;
    CFloatComboBox m_thresholdA;
    CFloatComboBox m_thresholdB;
    CComboBox m_depthBox;
    CSliderCtrl m_position;
    std::unique_ptr<CToolTipCtrl> m_tips;  // one per window: its tools name this window's controls
};

}  // namespace gen1
