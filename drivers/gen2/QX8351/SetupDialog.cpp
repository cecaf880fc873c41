/*
 * Runs the settings page directly on the live settings record: a control writes its field as soon
 * as it is used, and the dialog keeps a backup for Cancel. Rate changes go through ApplyRateRule,
 * which rounds the rate to one the device can make and then calls ApplyEnableRules to match the
 * controls to the clock source. OK makes the present record the new backup and sends the
 * thresholds to the device. Cancel puts the backup in place and sends its thresholds.
 */
#include "SetupDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "PageLists.h"
#include "ValueStrings.h"
#include "platform/ui/Resources.h"

namespace qx8351 {

using namespace gen2;
using vyn::ui::ControlKind;
using vyn::ui::DialogTemplate;

namespace {

// Its own controls; the rest are the shared PageControlId.
enum : UINT {
    IDC_AUTO_A = 2013,
    IDC_AUTO_B = 2014,
    IDC_DISPLAY = 4002,
    IDC_SOFT_FILTER = 4003,
    IDC_BUS_FILTER = 4004,
    IDC_CHANNEL_FILTER = 4005,
    IDC_ALL_CHANNELS_NOTE = 4009,
};

// The position in this list is the record's FreqUnitIndex. Index 3 has no entry here, though the
// rest of the page handles it.
const char* const kUnits[] = {" Hz", " KHz", " MHz"};
const char* const kRateValues[] = {"200", "100", "50", "40", "25", "20", "10", "5", "1"};
const char* const kDepthTexts[] = {" 512B", "   1K", "   2K", "   4K", "   8K", "  16K", "  32K", "  64K",
                                   " 128K", " 256K", " 512K", "   1M", "   2M", "   4M", "   8M"};
// Indexed by the same unit. The period is 1000 divided by the rate shown, so each format is one
// step finer than its unit: 200 MHz gives 5.00ns.
const char* const kPeriodFormats[] = {"%.2fms", "%.2fus", "%.2fns", "%.2fps"};
// The depth of the "3K" entry, the one choice when the unit index is 3.
constexpr int kFixedDepth = 3072;

// Where a control was given two texts, the rate box keeps the one about rates.
const gen2::PageTip kTips[] = {
    {IDC_ASYNC, "选择异步采样方式", "Asynchronous sampling"},
    {IDC_SYNC, "选择同步采样方式,需使用PODA[0]信道接入外部时钟信号",
     "Synchronous sampling,use POD A[0] for external clk signal "},
    {IDC_RISING, "选择同步采样方式为上升沿,需使用PODA[0]信道接入外部时钟信号",
     "Posedge sampling,use POD A[0] for external clk signal "},
    {IDC_FALLING, "选择同步采样方式为下降沿,需使用PODA[0]信道接入外部时钟信号",
     "Negedge sampling,use POD A[0] for external clk signal "},
    {IDC_RATE, "输入采样频率值，其取值范围取决于所选择的频率单位(大于100M的采样频率只能选用200M)",
     "Input frequency,it's range base on the unit of frequency"},
    {IDC_UNIT, "选择采样的频率单位", "Select unit of frequency"},
    {IDC_CHANNEL_FILTER, "通道滤波：滤除各通道小于15ns或6ns（500MHZ采样模式）的脉冲信号",
     "Select the level of digit filter"},
    {IDC_THRESHOLD_A, "选择门限电压或者输入门限电压，取值范围为-4V~+4V",
     "Select threshold of voltage,range of -4V~+4V"},
    {IDC_THRESHOLD_B, "选择门限电压或者输入门限电压，取值范围为-4V~+4V",
     "Select threshold of voltage,range of -4V~+4V"},
    {IDC_DEPTH, "选择逻辑分析仪的存储容量", "Select storage depth"},
    {IDC_COMPRESSED, "TimeState(当用户选用了所有的信道时不能启用TimeState)",
     "TimeState(TimeState can't be used if you have selected all channels)"},
    {IDC_TRIGGER_POSITION, "调节触发位置，取值范围为1%~99%", "Trigger-position adjusting,rang of 1%~99%"},
    {IDC_POSITION_PRIORITY, "触发位置优先", "Position Priority"},
    {IDC_STATE_PRIORITY, "触发状态优先", "State Priority"},
    {IDC_BUS_FILTER, "总线滤波：滤除以所有通道为总线的小于一个采样周期的毛刺信号",
     "Bus filter: removes glitches shorter than one sample period on all channels as one bus"},
    {IDC_SOFT_FILTER, "软件滤波：用软件的方法来过滤指定采样周期数的毛刺，启用该功能将降低查看速度。",
     "Soft filter: hides glitches up to the number of sample periods given; viewing gets slower"},
    {IDC_AUTO_A, "自动调整PODA的门限电压,请确认已连接好信号线。",
     "Adjusts the threshold of POD A automatically; connect the signals first"},
    {IDC_AUTO_B, "自动调整PODB的门限电压,请确认已连接好信号线。",
     "Adjusts the threshold of POD B automatically; connect the signals first"},
};

// The rate, thresholds and depth; then the clock and filters; then the trigger priority and
// compressed capture.
DialogTemplate PageTemplate(bool chinese)
{
    CPageLayout page(chinese);
    auto t = [&page](const char* zh, const char* en) { return page.Text(zh, en); };
    constexpr int kHalf = CPageLayout::kInnerWidth / 2, kWhole = CPageLayout::kInnerWidth;
    page.RateThresholdAndDepthColumn(IDC_AUTO_A, IDC_AUTO_B);

    page.Group(1, t("采样方式", "Sampling Mode"), 3);
    // WS_GROUP starts a radio group. The second one, on the rising edge button, keeps the edge
    // choice apart from the clock choice, so that picking an edge does not clear the clock.
    page.Add(IDC_ASYNC, ControlKind::RadioButton, t("异步采样", "Asynchronism"), 0, 0, kWhole, WS_GROUP);
    page.Add(IDC_SYNC, ControlKind::RadioButton, t("同步采样(POD A[0]接外部时钟)", "Synchronization"), 1, 0, kWhole);
    page.Add(IDC_RISING, ControlKind::RadioButton, t("上升沿", "Posedge"), 2, 16, kHalf - 16, WS_GROUP);
    page.Add(IDC_FALLING, ControlKind::RadioButton, t("下降沿", "Negedge"), 2, kHalf, kHalf);

    page.FilterGroup(1, IDC_BUS_FILTER, IDC_CHANNEL_FILTER, IDC_SOFT_FILTER);

    page.Group(2, t("预触发控制", "Pre-trigger Control"), 3);
    page.PriorityRow(0);
    page.Add(IDC_COMPRESSED, ControlKind::CheckBox, "Timing-State", 1, 0, kHalf);
    // In synchronous sampling the list says what the compressed flag is for.
    page.Add(IDC_DISPLAY, ControlKind::ComboDropList, "", 1, kHalf, kHalf);
    page.Add(IDC_ALL_CHANNELS_NOTE, ControlKind::Static,
             t("(此模式不能使用全部通道)", "(Can not use all channels in this mode)"), 2, 0, kWhole);
    return page.Finish();
}

const char* NoneText(bool chinese) { return chinese ? "无" : "none"; }

}  // namespace

CSetupDialog::CSetupDialog(QX8351Settings* settings, ThresholdCommand setThresholds, AutoAdjustCommand autoAdjust)
    : CSettingsPageOf(&PageTemplate, settings),
      m_setThresholds(std::move(setThresholds)),
      m_autoAdjust(std::move(autoAdjust))
{}

BOOL CSetupDialog::OnInitDialog()
{
    CSettingsPage::OnInitDialog();
    m_verify.Start();
    const bool chinese = Chinese();
    QX8351Settings& s = *m_settings;
    CComboBox& values = Combo(IDC_RATE);
    for (const char* v : kRateValues)
        values.AddString(v);
    CComboBox& units = Combo(IDC_UNIT);
    for (const char* u : kUnits)
        units.AddString(u);
    // The list ends at MHz, so index 3 shows as MHz while the record keeps its 3.
    units.SetCurSel(std::clamp(s.FreqUnitIndex, 0, 2));
    CheckDlgButton(IDC_CHANNEL_FILTER, s.ChannelFilter ? 1 : 0);
    CheckDlgButton(IDC_BUS_FILTER, s.BusFilter ? 1 : 0);
    CComboBox& filter = Combo(IDC_SOFT_FILTER);
    for (const char* f : {NoneText(chinese), chinese ? "1" : "one", chinese ? "2" : "two", chinese ? "3" : "three"})
        filter.AddString(f);
    // Values from 0 to 3 are list entries; any other value was typed and is shown as text.
    if (s.SoftFilter >= 0 && s.SoftFilter <= 3) {
        filter.SetCurSel(s.SoftFilter);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%d", s.SoftFilter);
        filter.SetWindowText(text);
    }
    CComboBox& display = Combo(IDC_DISPLAY);
    display.AddString(chinese ? "显示采样个数" : "Display Number");
    display.AddString(chinese ? "显示采样时间" : "Display Time");
    display.SetCurSel(std::clamp(s.Compressed, 0, 1));
    FillThresholdList(Combo(IDC_THRESHOLD_A), s.ThresholdA, 0.01);
    FillThresholdList(Combo(IDC_THRESHOLD_B), s.ThresholdB, 0.01);
    FillDepthList();
    CheckDlgButton(IDC_COMPRESSED, s.Compressed ? 1 : 0);
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TRIGGER_POSITION));
    slider->SetRange(1, 99);
    slider->SetLineSize(1);
    slider->SetPageSize(5);
    slider->SetPos(s.TriggerPercent);
    CheckRadioButton(IDC_POSITION_PRIORITY, IDC_STATE_PRIORITY,
                     s.TriggerPriority == 1 ? IDC_POSITION_PRIORITY : IDC_STATE_PRIORITY);
    // Turns the stored rate in Hz into the unit shown: index 2 gives 1000000, so 200000000 appears
    // as 200.00.
    const double unit = std::pow(1000.0, std::clamp(s.FreqUnitIndex, 0, 3));
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f", s.Rate / unit);
    values.SetWindowText(rate);
    // Must follow the line that fills the rate box, because the rule reads the box and writes the
    // record. Opening the page can therefore already round the stored rate.
    ApplyRateRule();
    // Reads the selected depth, so the depth list has to be filled by now.
    UpdateDepthText();
    AttachTips(kTips);
    return TRUE;
}

void CSetupDialog::FillDepthList()
{
    if (m_settings->FreqUnitIndex == 3) {
        CComboBox& box = Combo(IDC_DEPTH);
        box.ResetContent();
        // The depth in samples travels as item data, and the selection handler stores that and not
        // the text.
        box.SetItemData(box.AddString("3K"), kFixedDepth);
        box.SetCurSel(0);
        return;
    }
    FillDepthBox(kDepthTexts, 0, UINT64_MAX, uint64_t(m_settings->Depth));
}

void CSetupDialog::UpdateDepthText()
{
    char text[64];
    // Joins the depth chosen and the trigger position, so both the depth list and the slider call
    // this after a change.
    std::snprintf(text, sizeof text, "%s X %2d%%", SelectedDepthText().GetString(), m_settings->TriggerPercent);
    SetDlgItemText(IDC_DEPTH_TEXT, text);
}

void CSetupDialog::ApplyRateRule()
{
    CString text;
    GetDlgItemText(IDC_RATE, text);
    double v = std::atof(text.GetString());
    // Text that is no number reads as 0 and becomes 1, as do zero and negative entries. This also
    // keeps the divisions below away from zero.
    if (v < 1) v = 1;
    // The fraction is dropped for Hz, KHz and MHz; the last case uses the value as typed.
    const auto n = static_cast<long long>(v);
    QX8351Settings& s = *m_settings;
    const int unit = std::clamp(s.FreqUnitIndex, 0, 3);
    double shown = 0;
    switch (unit) {
    case 0:
        // The rate is 200 MHz over a whole divider. Limiting n to 200000000 keeps that divider at
        // 1 or more.
        shown = 2e8 / double(200000000LL / std::min(n, 200000000LL));
        s.Rate = static_cast<float>(shown);
        break;
    case 1:
        shown = 2e5 / double(200000LL / std::min(n, 200000LL));
        s.Rate = static_cast<float>(shown * 1000);
        break;
    case 2:
        // The divider is a whole-number quotient, so the result is the typed rate or the next one
        // above it that can be made. Typing 60 gives 200 / 60 = 3 and so 66.67, while 40 divides
        // evenly and stays 40. More than 200 becomes 200. Reading 66.67 back gives 66 and again a
        // divider of 3, so repeated calls do not drift.
        shown = n <= 200 ? 200.0 / double(200 / n) : 200.0;
        s.Rate = static_cast<float>(shown * 1e6);
        break;
    default:
        shown = v;
        s.Rate = static_cast<float>(v * 1e9);
        break;
    }
    char period[32];
    std::snprintf(period, sizeof period, kPeriodFormats[unit], 1000.0 / shown);
    SetDlgItemText(IDC_PERIOD, period);
    char value[32];
    std::snprintf(value, sizeof value, "%-.2f", shown);
    // The box shows the rate in use, which may not be the one typed.
    SetDlgItemText(IDC_RATE, value);
    ApplyEnableRules();
}

void CSetupDialog::ApplyEnableRules()
{
    QX8351Settings& s = *m_settings;
    // An external clock sets the pace in synchronous sampling, so the rate, filter and
    // Timing-State controls are greyed and the edge and display controls are enabled. In
    // asynchronous sampling it is the other way round.
    const bool sync = s.ClockSource == 1;
    CheckRadioButton(IDC_ASYNC, IDC_SYNC, sync ? IDC_SYNC : IDC_ASYNC);
    for (UINT id : std::initializer_list<UINT>{IDC_BUS_FILTER, IDC_CHANNEL_FILTER, IDC_RATE, IDC_UNIT, IDC_PERIOD,
                                               IDC_COMPRESSED})
        GetDlgItem(int(id))->EnableWindow(!sync);
    for (UINT id : std::initializer_list<UINT>{IDC_RISING, IDC_FALLING, IDC_DISPLAY})
        GetDlgItem(int(id))->EnableWindow(sync);
    // The edge group shows the edge kept for synchronous sampling also while it is greyed.
    CheckRadioButton(IDC_RISING, IDC_FALLING, s.ClockEdge == 1 ? IDC_FALLING : IDC_RISING);
    // The "Timing-State" box is cleared; the display list, which shows the record's choice,
    // decides compression instead.
    if (sync) CheckDlgButton(IDC_COMPRESSED, 0);
    // Comes after the box may have been cleared above, so the note is hidden in synchronous
    // sampling.
    GetDlgItem(IDC_ALL_CHANNELS_NOTE)->ShowWindow(IsDlgButtonChecked(IDC_COMPRESSED) ? SW_SHOW : SW_HIDE);
}

void CSetupDialog::ReadThreshold(UINT id)
{
    CComboBox& box = Combo(id);
    float& field = id == IDC_THRESHOLD_A ? m_settings->ThresholdA : m_settings->ThresholdB;
    // Text that gives no value leaves the field as it was.
    if (const auto value = ThresholdFromBox(box)) field = static_cast<float>(*value);
}

void CSetupDialog::SoftFilterFocusLost()
{
    CComboBox& box = Combo(IDC_SOFT_FILTER);
    // A negative selection means the text was typed. It is read as a number, and anything below
    // zero or unreadable becomes 0.
    if (box.GetCurSel() >= 0) {
        m_settings->SoftFilter = box.GetCurSel();
    } else {
        CString text;
        box.GetWindowText(text);
        m_settings->SoftFilter = std::max(0, std::atoi(text.GetString()));
    }
    // A typed 0 is then shown by its list name.
    if (m_settings->SoftFilter == 0) box.SetWindowText(NoneText(Chinese()));
}

BOOL CSetupDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    QX8351Settings& s = *m_settings;
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_ASYNC:
        case IDC_SYNC: {
            const int clock = id == IDC_SYNC ? 1 : 0;
            // Clicking the clock already chosen must not switch compression off, so the reset
            // happens only on a real change.
            if (clock != s.ClockSource) {
                // Each clock has its own control for compression (the Timing-State box, the
                // display list); a change of clock starts with it off in both.
                s.Compressed = 0;
                CheckDlgButton(IDC_COMPRESSED, 0);
                Combo(IDC_DISPLAY).SetCurSel(0);
            }
            s.ClockSource = clock;
            ApplyEnableRules();
            return TRUE;
        }
        case IDC_RISING:
        case IDC_FALLING: s.ClockEdge = id == IDC_FALLING ? 1 : 0; return TRUE;
        case IDC_COMPRESSED:
            s.Compressed = IsDlgButtonChecked(IDC_COMPRESSED) ? 1 : 0;
            // Called for its last step, ApplyEnableRules, which shows or hides the note about
            // using all channels.
            ApplyRateRule();
            return TRUE;
        case IDC_POSITION_PRIORITY:
        case IDC_STATE_PRIORITY: s.TriggerPriority = id == IDC_POSITION_PRIORITY ? 1 : 0; return TRUE;
        // The record is flipped and the box is not read. The two agree because OnInitDialog sets
        // the box from the record.
        case IDC_BUS_FILTER: s.BusFilter = s.BusFilter ? 0 : 1; return TRUE;
        case IDC_CHANNEL_FILTER: s.ChannelFilter = s.ChannelFilter ? 0 : 1; return TRUE;
        case IDC_AUTO_A:
        case IDC_AUTO_B: {
            const int pod = id == IDC_AUTO_A ? 0 : 1;
            // The sweep stores its result in the record before it returns, so the box is updated
            // from the record afterwards.
            if (m_autoAdjust) m_autoAdjust(pod);
            ShowAdjustedThreshold(Combo(pod == 0 ? IDC_THRESHOLD_A : IDC_THRESHOLD_B),
                                  pod == 0 ? s.ThresholdA : s.ThresholdB);
            // Reading the box back gives the record the value as displayed, so both hold the same
            // number.
            ReadThreshold(pod == 0 ? IDC_THRESHOLD_A : IDC_THRESHOLD_B);
            return TRUE;
        }
        default: break;
        }
    }
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case IDC_UNIT:
            s.FreqUnitIndex = Combo(IDC_UNIT).GetCurSel();
            ApplyRateRule();
            return TRUE;
        case IDC_RATE: {
            CString text;
            Combo(IDC_RATE).GetLBText(Combo(IDC_RATE).GetCurSel(), text);
            // When the selection changes, a combo box's edit field still holds the old text. The
            // chosen text is put there first, because ApplyRateRule reads the edit field.
            SetDlgItemText(IDC_RATE, text);
            ApplyRateRule();
            return TRUE;
        }
        case IDC_DISPLAY: s.Compressed = Combo(IDC_DISPLAY).GetCurSel(); return TRUE;
        case IDC_DEPTH: {
            CComboBox& box = Combo(IDC_DEPTH);
            // The item data is the depth itself, so the wording of the list does not matter here.
            s.Depth = static_cast<int>(box.GetItemData(box.GetCurSel()));
            UpdateDepthText();
            return TRUE;
        }
        case IDC_SOFT_FILTER: s.SoftFilter = Combo(IDC_SOFT_FILTER).GetCurSel(); return TRUE;
        case IDC_THRESHOLD_A:
        case IDC_THRESHOLD_B: ReadThreshold(id); return TRUE;
        default: break;
        }
    }
    if (code == CBN_SETFOCUS && id == IDC_SOFT_FILTER) {
        ShowHelpTip(id);
        return TRUE;
    }
    // Typed text takes effect when its box loses the focus, so a half-typed number is not rounded
    // while the user is still typing.
    if (code == CBN_KILLFOCUS) {
        if (id == IDC_RATE)
            ApplyRateRule();
        else if (id == IDC_THRESHOLD_A || id == IDC_THRESHOLD_B)
            ReadThreshold(id);
        else if (id == IDC_SOFT_FILTER)
            SoftFilterFocusLost();
        else
            return CDialog::OnCommand(wParam, lParam);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CSetupDialog::OnHScroll(UINT, UINT, CScrollBar*)
{
    // The slider's range was set to 1 to 99, so the record gets a percentage within it.
    m_settings->TriggerPercent = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TRIGGER_POSITION))->GetPos();
    UpdateDepthText();
}

void CSetupDialog::OnDestroy()
{
    // Ends what OnInitDialog started, while the window still exists.
    m_verify.Stop();
    CSettingsPage::OnDestroy();
}

LRESULT CSetupDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // wParam is the pod, 0 or 1; other values and messages go to the base class.
    if (message != kAutoAdjustMessage || wParam > 1) return CSettingsPage::WindowProc(message, wParam, lParam);
    const bool podA = wParam == 0;
    const char* label = Chinese()
                            ? (podA ? "门限电压(PODA)自动调节中..." : "门限电压(PODB)自动调节中...")
                            : (podA ? "Threshold of PODA is in adjusting..." : "Threshold of PODB is in adjusting...");
    // The limits are the -4 V to +4 V range that the threshold tips give.
    m_verify.Verify(CVltAutoVerify::Request{int(wParam), label, -4.0, 4.0});
    return 0;
}

void CSetupDialog::OnOK()
{
    // Both boxes are read once more, in case a typed threshold has not yet been taken over by a
    // loss of focus.
    ReadThreshold(IDC_THRESHOLD_A);
    ReadThreshold(IDC_THRESHOLD_B);
    m_settings->TriggerPriority = IsDlgButtonChecked(IDC_POSITION_PRIORITY) ? 1 : 0;
    // Taken after the last reads, so the backup is the confirmed record; the confirmation callback
    // below is given this copy.
    m_backup = *m_settings;
    if (m_setThresholds) m_setThresholds(m_settings->ThresholdA, m_settings->ThresholdB);
    DestroyWindow();
    Confirmed(m_backup);
}

void CSetupDialog::OnCancel()
{
    // The online flag follows the device and may have changed while the page was open, so Cancel
    // must not bring back the old one.
    const int online = m_settings->Online;
    *m_settings = m_backup;
    m_settings->Online = online;
    // The device may hold thresholds that a sweep tried from this page, so restoring the record
    // alone would leave the hardware different from it.
    if (m_setThresholds) m_setThresholds(m_backup.ThresholdA, m_backup.ThresholdB);
    DestroyWindow();
}

}  // namespace qx8351
