/*
 * Runs the settings page: it builds the dialog, moves values between the controls and the device's
 * settings record, and keeps the options consistent with one another. A control's message reaches
 * OnCommand, which takes the settings lock and lets EditRecord store the controls, apply what a
 * new mode or clock source implies, refill the lists and update the page through Refresh. The page
 * edits the live record directly, with m_backup as the way back on cancel. OK and cancel both hand
 * a copy of the settings to the apply function with the lock released. Values that a mode change
 * overrides wait in one driver-wide ModeMemory.
 */
#include "SetupDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "PageLists.h"
#include "ValueStrings.h"
#include "platform/ui/Resources.h"

namespace k8322a {

using namespace gen2;
using vyn::ui::ControlKind;
using vyn::ui::DialogTemplate;

namespace {

// Its own controls; the rest are the shared PageControlId.
enum : UINT {
    IDC_AUTO_A_EN = 2013,
    IDC_AUTO_B_EN = 2014,
    IDC_HIDDEN_LIST = 4003,
    IDC_SOFT_FILTER = 4004,
    IDC_BUS_FILTER = 4005,
    IDC_CHANNEL_FILTER = 4006,
    // These have to stay three consecutive ids in this order: the channel mode is the checked id
    // less IDC_FULL, so 17002 gives mode 2.
    IDC_FULL = 17000,
    IDC_HALF = 17001,
    IDC_HIGH_SPEED = 17002,
    IDC_ALL_CHANNELS_NOTE = 17003,
    IDC_BOTH_EDGES = 17004,
    IDC_METER_POD = 17005,
    IDC_METER_CLK = 17006,
    IDC_AUTO_A = 17008,
    IDC_AUTO_B = 17009,
};

struct Named {
    const char* text;
    double value;
};
const Named kUnits[] = {{" Hz", 1}, {" KHz", 1e3}, {" MHz", 1e6}, {" GHz", 1e9}};
// Entry 8, "1", is a special case: it is the sole value listed under GHz, and it is left out in
// mode 0 for rates above 1 GHz.
const char* const kRateValues[] = {"200", "100", "50", "40", "25", "20", "10", "5", "1"};
const char* const kDepthTexts[] = {" 512B", "   1K", "   2K", "   4K", "   8K", "  16K", "  32K", "  64K",
                                   " 128K", " 256K", " 512K", "   1M", "   2M", "   4M", "   8M", "  16M",
                                   "  32M", "  64M", " 128M", " 256M", " 512M", " 1G",   " 2G"};
constexpr double kMaxTypedRate = 2e8;

const gen2::PageTip kTips[] = {
    {IDC_TRIGGER_POSITION, "调节触发位置，取值范围为1%~99%", "Trigger position, 1% to 99%"},
    {IDC_UNIT, "选择采样的频率单位", "Select the unit of the sample rate"},
    {IDC_THRESHOLD_A, "设置PODA的门下电压，取值范围为-10V~+10V", "Threshold of POD A, -10 V to +10 V"},
    {IDC_THRESHOLD_B, "设置PODB的门限电压，取值范围为-10V~+10V", "Threshold of POD B, -10 V to +10 V"},
    {IDC_RATE, "输入采样频率值，其取值范围取决于所选择的频率单位", "Sample rate; its range depends on the unit chosen"},
    {IDC_DEPTH, "选择使用的存储容量", "Select the memory depth"},
    {IDC_COMPRESSED, "TimeState(当用户选用了所有的信道时不能启用TimeState)",
     "Timing-State (not available when every channel is in use)"},
    {IDC_RISING, "选择同步采样方式为上升沿,需使用PODA[0]信道接入外部时钟信号",
     "Synchronous sampling on the rising edge; the external clock goes to POD A[0]"},
    {IDC_FALLING, "选择同步采样方式为下降沿,需使用PODA[0]信道接入外部时钟信号",
     "Synchronous sampling on the falling edge; the external clock goes to POD A[0]"},
    {IDC_POSITION_PRIORITY, "触发位置优先", "Position priority"},
    {IDC_STATE_PRIORITY, "触发状态优先", "State priority"},
    {IDC_SOFT_FILTER, "软件滤波：用软件的方法来过滤指定采样周期数的毛刺，启用该功能将降低查看速度。",
     "Soft filter: hides glitches up to the number of sample periods given; viewing gets slower"},
    {IDC_ASYNC, "选择异步采样方式", "Asynchronous sampling"},
    {IDC_FULL, "使用全通道采样模式", "Full-channel sampling"},
    {IDC_HALF, "使用半通道采样模式", "Half-channel sampling"},
    {IDC_HIGH_SPEED, "使用高速采样模式", "High-speed sampling"},
    {IDC_METER_CLK, "频率计显示CLK通道上的频率", "The frequency meter shows the CLK channels"},
    {IDC_METER_POD, "频率计显示POD口通道上的频率", "The frequency meter shows the POD channels"},
    {IDC_BUS_FILTER, "总线滤波：滤除以所有通道为总线的小于一个采样周期的毛刺信号",
     "Bus filter: removes glitches shorter than one sample period on all channels as one bus"},
    {IDC_CHANNEL_FILTER, "通道滤波：滤除各通道小于15ns或6ns（500MHz采样模式）的脉冲信号",
     "Channel filter: removes pulses shorter than 15 ns (6 ns at 500 MHz) on each channel"},
    {IDC_BOTH_EDGES, "选择同步采样方式为边沿,需使用PODA[0]信道接入外部时钟信号",
     "Synchronous sampling on both edges; the external clock goes to POD A[0]"},
    {IDC_AUTO_A, "自动调整PODA的门限电压,请确认已连接好信号线。",
     "Adjusts the threshold of POD A automatically; connect the signals first"},
    {IDC_AUTO_B, "自动调整PODB的门限电压,请确认已连接好信号线。",
     "Adjusts the threshold of POD B automatically; connect the signals first"},
};

// The rate, thresholds and depth; then the clock, channel mode and filters; then the trigger
// priority, compressed capture and the frequency meter's source.
DialogTemplate PageTemplate(bool chinese)
{
    CPageLayout page(chinese);
    auto t = [&page](const char* zh, const char* en) { return page.Text(zh, en); };
    constexpr int kHalf = CPageLayout::kInnerWidth / 2, kThird = CPageLayout::kInnerWidth / 3;
    constexpr int kWhole = CPageLayout::kInnerWidth;
    // Only the Chinese template's buttons adjust; the English one holds hidden buttons of its own.
    page.RateThresholdAndDepthColumn(chinese ? IDC_AUTO_A : IDC_AUTO_A_EN, chinese ? IDC_AUTO_B : IDC_AUTO_B_EN);
    page.Add(IDC_HIDDEN_LIST, ControlKind::ComboDropList, "", 0, CPageLayout::kEndX, CPageLayout::kEndWidth);

    page.Group(1, t("采样方式", "Sampling Mode"), 5);
    // WS_GROUP starts a new radio group, so that clock source, clock edge, channel mode and meter
    // source are each chosen independently of the others.
    page.Add(IDC_ASYNC, ControlKind::RadioButton, t("异步采样", "Asynchronism"), 0, 0, kWhole, WS_GROUP);
    page.Add(IDC_SYNC, ControlKind::RadioButton, t("同步采样(CLKA)", "Synchronization (CLKA)"), 1, 0, kWhole);
    page.Add(IDC_RISING, ControlKind::RadioButton, t("上升沿", "Posedge"), 2, 0, kThird, WS_GROUP);
    page.Add(IDC_FALLING, ControlKind::RadioButton, t("下降沿", "Negedge"), 2, kThird, kThird);
    page.Add(IDC_BOTH_EDGES, ControlKind::RadioButton, t("双边沿", "Edge"), 2, 2 * kThird, kThird);
    page.Add(IDC_FULL, ControlKind::RadioButton, t("全通道", "Full Channel"), 3, 0, kHalf, WS_GROUP);
    page.Add(IDC_HALF, ControlKind::RadioButton, t("半通道", "Half Channel"), 3, kHalf, kHalf);
    page.Add(IDC_HIGH_SPEED, ControlKind::RadioButton, t("高速采样", "High Speed"), 4, 0, kHalf);

    page.FilterGroup(1, IDC_BUS_FILTER, IDC_CHANNEL_FILTER, IDC_SOFT_FILTER);

    page.Group(2, t("预触发控制", "Pre-trigger Control"), 3);
    page.PriorityRow(0);
    page.Add(IDC_COMPRESSED, ControlKind::CheckBox, "Timing-State    ", 1, 0, kWhole);
    page.Add(IDC_ALL_CHANNELS_NOTE, ControlKind::Static,
             t("(此模式不能使用全部通道)", "(Can not use all channel on this state"), 2, 0, kWhole);

    page.Group(2, t("频率计", "Frequency Meter"), 2);
    page.Add(IDC_METER_POD, ControlKind::RadioButton, t("PODB[0] 与 PODA[0]", "PODB[0] And PODA[0]"), 0, 0, kWhole,
             WS_GROUP);
    page.Add(IDC_METER_CLK, ControlKind::RadioButton, t("CLKB 与 CLKA", "CLKB And CLKA"), 1, 0, kWhole);
    return page.Finish();
}

// The values a mode change puts aside and brings back, for the whole driver.
struct ModeMemory {
    int lastMode = 0;
    bool haveRate = false;
    double rate = 2e8;
    DWORD depth = 16777216;
    bool haveHighSpeedFields = false;
    int triggerPercent = 10, compressed = 0, freqMeter = 0, priority = 0;
    DWORD softFilter = 0;
    bool haveMeter = false;
    int meterBeforeSync = 0;
};
ModeMemory& Memory()
{
    static ModeMemory memory;
    return memory;
}

}  // namespace

CSetupDialog::CSetupDialog(K8322ASettings* settings, ApplyCommand apply, AutoAdjustCommand autoAdjust,
                           std::recursive_mutex* settingsLock)
    : CSettingsPageOf(&PageTemplate, settings, settingsLock),
      m_apply(std::move(apply)),
      m_autoAdjust(std::move(autoAdjust))
{}

BOOL CSetupDialog::OnInitDialog()
{
    CSettingsPage::OnInitDialog();
    FillDepthList();
    FillThresholdList(Combo(IDC_THRESHOLD_A), m_settings->ThresholdA, 0.0001);
    FillThresholdList(Combo(IDC_THRESHOLD_B), m_settings->ThresholdB, 0.0001);
    FillUnitAndRateLists();
    CComboBox& hidden = Combo(IDC_HIDDEN_LIST);
    for (const char* text : {"0", "1", "2", "3", "显示采样个数", "显示采样时间"})
        hidden.AddString(text);
    hidden.ShowWindow(SW_HIDE);
    // The hidden buttons still exist and keep their state: on the Chinese page SaveControls goes
    // on reading the channel mode from them.
    if (Chinese()) {
        for (UINT id : std::initializer_list<UINT>{IDC_FULL, IDC_HALF, IDC_HIGH_SPEED})
            GetDlgItem(int(id))->ShowWindow(SW_HIDE);
    } else {
        for (UINT id : std::initializer_list<UINT>{IDC_AUTO_A_EN, IDC_AUTO_B_EN})
            GetDlgItem(int(id))->ShowWindow(SW_HIDE);
    }
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TRIGGER_POSITION));
    slider->SetRange(1, 99);
    slider->SetLineSize(1);
    slider->SetPageSize(5);
    // Loading and saving back brings the record to what the controls can show: a ChannelMode of 5
    // checks the high-speed button and comes back as 2, a ClockEdge of 3 checks none and comes
    // back as 0.
    LoadControls();
    SaveControls();
    Refresh();
    AttachTips(kTips);
    return TRUE;
}

// The record counts memory words and the list shows samples, two per word in half-channel mode: a
// Depth of 0x10000 is then looked up as 0x20000, which is 128K. Widening to 64 bits comes before
// doubling, so a large Depth does not wrap. SaveControls halves the choice again.
void CSetupDialog::FillDepthList()
{
    const bool half = m_settings->ChannelMode == 1;
    const uint64_t wanted = half ? uint64_t(m_settings->Depth) * 2 : m_settings->Depth;
    FillDepthBox(kDepthTexts, half ? 1024 : 512, half ? 0x2000000 : 0x1000000, wanted);
}

double CSetupDialog::UnitValue() const
{
    const int unit = const_cast<CSetupDialog*>(this)->Combo(IDC_UNIT).GetCurSel();
    return unit >= 0 && unit < int(std::size(kUnits)) ? kUnits[unit].value : 1e6;
}

// Picks the largest unit that does not exceed the rate, then the list value that matches it: 25e6
// selects MHz and 25. A rate below 1000 stays in Hz.
void CSetupDialog::FillUnitAndRateLists()
{
    CComboBox& units = Combo(IDC_UNIT);
    units.ResetContent();
    const int unitCount = m_settings->ChannelMode != 0 ? 4 : 3;
    for (int i = 0; i < unitCount; ++i)
        units.AddString(kUnits[i].text);
    const double rate = m_settings->Rate;
    int unit = rate >= 1e9 ? 3 : rate >= 1e6 ? 2 : rate >= 1e3 ? 1 : 0;
    // Mode 0 has no GHz entry, so a rate of 1e9 is shown there as 1000 MHz.
    unit = std::min(unit, unitCount - 1);
    units.SetCurSel(unit);

    CComboBox& values = Combo(IDC_RATE);
    values.ResetContent();
    const int start = unit == 3 ? 8 : 0;
    const int count = (rate > 1e9 && m_settings->ChannelMode == 0) ? 8 : 9;
    const double shown = rate / kUnits[unit].value;
    int selected = -1;
    for (int i = start; i < count; ++i) {
        const int index = values.AddString(kRateValues[i]);
        if (std::fabs(std::atof(kRateValues[i]) - shown) < 1e-9) selected = index;
    }
    values.SetCurSel(selected);
    // Set after the selection, because selecting -1 empties the edit field. High-speed mode's 5e9
    // takes this way: 5 is not listed under GHz.
    if (selected < 0) values.SetWindowText(FormatEngineering(shown).c_str());
}

void CSetupDialog::SaveControls()
{
    K8322ASettings& s = *m_settings;
    s.Compressed = IsDlgButtonChecked(IDC_COMPRESSED) ? 1 : 0;
    s.BusFilter = IsDlgButtonChecked(IDC_BUS_FILTER) ? 1 : 0;
    s.ChannelFilter = IsDlgButtonChecked(IDC_CHANNEL_FILTER) ? 1 : 0;
    // With no button checked the call returns 0 and the difference is -17000, which max turns into
    // mode 0. The depth below is stored according to this mode, so the mode is read first.
    s.ChannelMode = std::max(0, GetCheckedRadioButton(IDC_FULL, IDC_HIGH_SPEED) - int(IDC_FULL));
    s.HiddenListIndex = std::max(0, Combo(IDC_HIDDEN_LIST).GetCurSel());
    // The edge group's ids are not a range (2008, 2009, 17004): each button is asked.
    s.ClockEdge = IsDlgButtonChecked(IDC_FALLING) ? 1 : IsDlgButtonChecked(IDC_BOTH_EDGES) ? 2 : 0;
    s.ClockSource = GetCheckedRadioButton(IDC_ASYNC, IDC_SYNC) == IDC_SYNC ? 1 : 0;
    s.TriggerPercent = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TRIGGER_POSITION))->GetPos();
    s.TriggerPriority = GetCheckedRadioButton(IDC_POSITION_PRIORITY, IDC_STATE_PRIORITY) == IDC_STATE_PRIORITY ? 1 : 0;
    s.FreqMeterSource = GetCheckedRadioButton(IDC_METER_POD, IDC_METER_CLK) == IDC_METER_CLK ? 1 : 0;
    CComboBox& depth = Combo(IDC_DEPTH);
    if (depth.GetCurSel() >= 0) {
        // The list shows samples; in half-channel mode a memory word holds two of them.
        const auto shown = static_cast<DWORD>(depth.GetItemData(depth.GetCurSel()));
        s.Depth = s.ChannelMode == 1 ? shown / 2 : shown;
    }
    CString rateText;
    GetDlgItemText(IDC_RATE, rateText);
    if (const auto number = ParseEngineering(rateText.GetString())) s.Rate = UnitValue() * *number;
    if (const auto a = ThresholdFromBox(Combo(IDC_THRESHOLD_A))) s.ThresholdA = *a;
    if (const auto b = ThresholdFromBox(Combo(IDC_THRESHOLD_B))) s.ThresholdB = *b;
    CString filterText;
    GetDlgItemText(IDC_SOFT_FILTER, filterText);
    char* end = nullptr;
    const unsigned long width = std::strtoul(filterText.GetString(), &end, 10);
    // Accepts text that is a number to its end; an empty box or 12a leaves the old filter width.
    if (end != filterText.GetString() && end && *end == '\0') s.SoftFilter = static_cast<DWORD>(width);
}

// Shows the record's switches, slider and soft filter. Rate, depth and thresholds are not touched
// here: their boxes are filled by the list methods, which a caller has to run as well after
// changing those fields.
void CSetupDialog::LoadControls()
{
    const K8322ASettings& s = *m_settings;
    CheckDlgButton(IDC_COMPRESSED, s.Compressed ? 1 : 0);
    CheckDlgButton(IDC_BUS_FILTER, s.BusFilter ? 1 : 0);
    CheckDlgButton(IDC_CHANNEL_FILTER, s.ChannelFilter ? 1 : 0);
    CheckRadioButton(IDC_FULL, IDC_HIGH_SPEED, IDC_FULL + std::clamp(s.ChannelMode, 0, 2));
    Combo(IDC_HIDDEN_LIST).SetCurSel(s.HiddenListIndex);
    CheckDlgButton(IDC_RISING, s.ClockEdge == 0 ? 1 : 0);
    CheckDlgButton(IDC_FALLING, s.ClockEdge == 1 ? 1 : 0);
    CheckDlgButton(IDC_BOTH_EDGES, s.ClockEdge == 2 ? 1 : 0);
    CheckRadioButton(IDC_ASYNC, IDC_SYNC, s.ClockSource == 1 ? IDC_SYNC : IDC_ASYNC);
    static_cast<CSliderCtrl*>(GetDlgItem(IDC_TRIGGER_POSITION))->SetPos(s.TriggerPercent);
    CheckRadioButton(IDC_POSITION_PRIORITY, IDC_STATE_PRIORITY,
                     s.TriggerPriority == 1 ? IDC_STATE_PRIORITY : IDC_POSITION_PRIORITY);
    CheckRadioButton(IDC_METER_POD, IDC_METER_CLK, s.FreqMeterSource == 1 ? IDC_METER_CLK : IDC_METER_POD);
    char width[32];
    std::snprintf(width, sizeof width, "%u", s.SoftFilter);
    SetDlgItemText(IDC_SOFT_FILTER, width);
}

void CSetupDialog::UpdateDepthText()
{
    const int percent = static_cast<CSliderCtrl*>(GetDlgItem(IDC_TRIGGER_POSITION))->GetPos();
    char text[64];
    if (m_settings->ChannelMode == 2) {
        std::snprintf(text, sizeof text, "%s X %d%%", "5K", 39);
    } else {
        std::string trimmed = SelectedDepthText().GetString();
        // The list texts are padded with blanks on the left: " 512B" with the slider at 10 becomes
        // "512B X 10%". With no text the search gives npos and the erase leaves the string empty.
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        std::snprintf(text, sizeof text, "%s X %d%%", trimmed.c_str(), percent);
    }
    SetDlgItemText(IDC_DEPTH_TEXT, text);
}

void CSetupDialog::Refresh()
{
    K8322ASettings& s = *m_settings;
    // Synchronous sampling is offered in mode 0 alone, so another mode drops it before
    // LoadControls shows the clock source.
    if (s.ChannelMode != 0) s.ClockSource = 0;
    LoadControls();
    const bool full = s.ChannelMode == 0;
    const bool sync = s.ClockSource == 1;
    const bool highSpeed = s.ChannelMode == 2;
    GetDlgItem(IDC_COMPRESSED)->EnableWindow(s.Rate <= 1e9);
    GetDlgItem(IDC_HALF)->EnableWindow(FALSE);
    GetDlgItem(IDC_HIGH_SPEED)->EnableWindow(FALSE);
    for (UINT id : std::initializer_list<UINT>{IDC_RISING, IDC_FALLING, IDC_BOTH_EDGES})
        GetDlgItem(int(id))->EnableWindow(sync);
    GetDlgItem(IDC_SYNC)->EnableWindow(full);
    GetDlgItem(IDC_STATE_PRIORITY)->EnableWindow(!highSpeed);
    // Both synchronous and high-speed sampling set the meter to the CLK channels, so the other
    // choice is closed while either holds.
    GetDlgItem(IDC_METER_POD)->EnableWindow(!sync && !highSpeed);
    // With an external clock the rate is not the user's to set, and modes 1 and 2 bring fixed
    // rates of 1e9 and 5e9.
    GetDlgItem(IDC_RATE)->EnableWindow(full && !sync);
    GetDlgItem(IDC_UNIT)->EnableWindow(full && !sync);
    GetDlgItem(IDC_THRESHOLD_B)->EnableWindow(s.ChannelMode != 1);
    // A rate of zero has no period and shows a dash; 2e8 gives 1 / 2e8 = 5e-9 seconds.
    const std::string period = s.Rate > 0 ? FormatEngineering(1.0 / s.Rate) + "S" : std::string("-");
    SetDlgItemText(IDC_PERIOD, period.c_str());
    UpdateDepthText();
    GetDlgItem(IDC_ALL_CHANNELS_NOTE)->ShowWindow(s.Compressed ? SW_SHOW : SW_HIDE);
    if (highSpeed) SetDlgItemText(IDC_SOFT_FILTER, "0");
}

// The flag tells an edited number from a list choice. A number that does not parse, or is not
// above zero, leaves the record alone, and refilling the lists brings the old rate back into the
// box.
void CSetupDialog::SetRateFromValueText(bool typed)
{
    CString text;
    CComboBox& values = Combo(IDC_RATE);
    // During a selection change the edit field still holds the old text, so the choice is read
    // from the list itself.
    if (!typed && values.GetCurSel() >= 0)
        values.GetLBText(values.GetCurSel(), text);
    else
        GetDlgItemText(IDC_RATE, text);
    const auto number = ParseEngineering(text.GetString());
    if (number && *number > 0) {
        double rate = UnitValue() * *number;
        // A typed rate becomes 200 MHz divided by a whole number, rounded up to the next such
        // rate: for 60 MHz the divisor is floor(3.33) = 3, giving 66.67 MHz. Up to the limit the
        // quotient is at least 1, so the divisor is not zero. Anything above 200 MHz becomes 500
        // MHz.
        if (typed)
            rate = rate > kMaxTypedRate ? 5e8 : kMaxTypedRate / std::floor(kMaxTypedRate / rate);
        else
            rate = std::min(rate, kMaxTypedRate);
        m_settings->Rate = rate;
    }
    FillUnitAndRateLists();
    Refresh();
}

void CSetupDialog::ApplyChannelMode(int mode)
{
    ModeMemory& memory = Memory();
    K8322ASettings& s = *m_settings;
    // Taken from the memory, not the record: SaveControls has already stored the newly checked
    // mode in s.ChannelMode.
    const int last = memory.lastMode;
    s.Rate = std::min(s.Rate, kMaxTypedRate);
    if (mode == 0) {
        if (last != 0 && memory.haveRate) s.Rate = memory.rate;
        // High-speed mode is the one that overwrote these fields, so they are brought back just
        // when coming from it.
        if (last == 2 && memory.haveHighSpeedFields) {
            s.Compressed = memory.compressed;
            s.TriggerPercent = memory.triggerPercent;
            s.Depth = memory.depth;
            s.FreqMeterSource = memory.freqMeter;
            s.SoftFilter = memory.softFilter;
            s.TriggerPriority = memory.priority;
        }
        s.Rate = std::min(s.Rate, kMaxTypedRate);
    } else {
        // Saved on leaving mode 0 alone: the rate of mode 1 or 2 is one the mode itself fixed, and
        // storing it would lose the user's.
        if (last == 0) {
            memory.rate = s.Rate;
            memory.depth = s.Depth;
            memory.haveRate = true;
        }
        if (mode == 1) {
            if (last == 2 && memory.haveHighSpeedFields) {
                s.Depth = memory.depth;
                s.TriggerPercent = memory.triggerPercent;
            }
            s.Rate = 1e9;
        } else if (last != 2) {
            // Reached on entering mode 2 from another mode. A second click on the same button
            // skips this, as it would store the fixed values over the user's. The saving has to
            // come before the assignments below.
            memory.triggerPercent = s.TriggerPercent;
            memory.compressed = s.Compressed;
            memory.freqMeter = s.FreqMeterSource;
            memory.softFilter = s.SoftFilter;
            memory.priority = s.TriggerPriority;
            memory.haveHighSpeedFields = true;
            s.FreqMeterSource = 1;
            s.SoftFilter = 0;
            s.TriggerPriority = 0;
        }
        if (mode == 2) {
            s.TriggerPercent = 39;
            s.Rate = 5e9;
            s.Depth = 0x10000;
            s.Compressed = 0;
        }
    }
    s.ChannelMode = mode;
    memory.lastMode = mode;
}

void CSetupDialog::ApplyClockSource(UINT clickedId)
{
    ModeMemory& memory = Memory();
    if (clickedId == IDC_SYNC) {
        // Just the first of several clicks on synchronous stores the source; a later one would
        // find the 1 set below and lose the user's choice.
        if (!memory.haveMeter) {
            memory.meterBeforeSync = m_settings->FreqMeterSource;
            memory.haveMeter = true;
        }
        m_settings->FreqMeterSource = 1;
    } else if (clickedId == IDC_ASYNC && memory.haveMeter) {
        m_settings->FreqMeterSource = memory.meterBeforeSync;
        memory.haveMeter = false;
    }
}

BOOL CSetupDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED && (id == IDC_AUTO_A || id == IDC_AUTO_B)) {
        // The sweep writes the threshold under the lock itself: the page holds none meanwhile.
        const int pod = id == IDC_AUTO_A ? 0 : 1;
        if (m_autoAdjust) m_autoAdjust(pod);
        const auto guard = LockSettings();
        ShowAdjustedThreshold(Combo(pod == 0 ? IDC_THRESHOLD_A : IDC_THRESHOLD_B),
                              pod == 0 ? m_settings->ThresholdA : m_settings->ThresholdB);
        return TRUE;
    }
    // OK and cancel go past this lock: OnOK and OnCancel take it themselves for a short step and
    // must not hold it while the settings are applied.
    if (id != IDOK && id != IDCANCEL) {
        const auto guard = LockSettings();
        if (EditRecord(id, code)) return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Called with the settings lock held. True means the message is dealt with; false lets CDialog
// have it.
bool CSetupDialog::EditRecord(UINT id, UINT code)
{
    if (code == BN_CLICKED && ((id >= 1000 && id <= 5000) || (id >= IDC_FULL && id <= IDC_HIGH_SPEED))) {
        // The order counts: the controls are stored first, mode and clock source then adjust the
        // record, and the lists and Refresh show the outcome. Storing later would write the stale
        // controls over the adjusted values.
        SaveControls();
        if (id >= IDC_FULL && id <= IDC_HIGH_SPEED) ApplyChannelMode(int(id - IDC_FULL));
        ApplyClockSource(id);
        FillDepthList();
        FillUnitAndRateLists();
        Refresh();
        return true;
    }
    if (code == CBN_SELCHANGE && id == IDC_DEPTH) {
        SaveControls();
        UpdateDepthText();
        return true;
    }
    if (code == CBN_SELCHANGE && (id == IDC_RATE || id == IDC_UNIT)) {
        SetRateFromValueText(false);
        return true;
    }
    if (code == CBN_KILLFOCUS && id == IDC_RATE) {
        SetRateFromValueText(true);
        return true;
    }
    if (code == CBN_KILLFOCUS && (id == IDC_THRESHOLD_A || id == IDC_THRESHOLD_B)) {
        CComboBox& box = Combo(id);
        double& field = id == IDC_THRESHOLD_A ? m_settings->ThresholdA : m_settings->ThresholdB;
        if (const auto value = ThresholdFromBox(box)) field = *value;
        if (box.GetCurSel() < 0) box.SetWindowText(VoltageText(field));
        return true;
    }
    if (code == CBN_SETFOCUS && id == IDC_SOFT_FILTER) {
        ShowHelpTip(id);
        return true;
    }
    if (code == CBN_KILLFOCUS && id == IDC_SOFT_FILTER) {
        // Stores the text and writes the record's number back: if abc is typed over a width of 3,
        // the record keeps 3 and the box shows 3 again.
        SaveControls();
        char width[32];
        std::snprintf(width, sizeof width, "%u", m_settings->SoftFilter);
        SetDlgItemText(IDC_SOFT_FILTER, width);
        return true;
    }
    return false;
}

// Moving the slider changes the text alone; TriggerPercent follows at the next SaveControls.
void CSetupDialog::OnHScroll(UINT, UINT, CScrollBar*)
{
    const auto guard = LockSettings();
    UpdateDepthText();
}

void CSetupDialog::EndPage()
{
    if (GetSafeHwnd()) DestroyWindow();
}

void CSetupDialog::OnOK()
{
    K8322ASettings confirmed;
    {
        // The controls are read while the window still exists, and the lock ends with this block,
        // before the slow part: the device's apply function loads the image and sets the
        // thresholds.
        const auto guard = LockSettings();
        SaveControls();
        // The confirmed values become the backup, so a later cancel returns to them.
        m_backup = confirmed = *m_settings;
    }
    EndPage();
    if (m_apply) m_apply(confirmed);
    Confirmed(confirmed);
}

void CSetupDialog::OnCancel()
{
    EndPage();
    K8322ASettings restored;
    {
        const auto guard = LockSettings();
        uint8_t* trigger = m_settings->TriggerBytes;  // the device alone owns the trigger bytes
        *m_settings = m_backup;
        m_settings->TriggerBytes = trigger;
        restored = m_backup;
    }
    // The old settings go to the analyzer again, since an automatic adjustment may have moved a
    // threshold while the page was open.
    if (m_apply) m_apply(restored);
}

}  // namespace k8322a
