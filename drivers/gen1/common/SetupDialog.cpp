/*
 * Runs the sampling set-up page: it lays out the controls in two languages and keeps one working
 * copy of the settings, m_fields, in step with them. Opening the page pulls the settings through
 * m_load; the handlers then update m_fields as the user edits, and OK passes it to m_save, which
 * may refuse. The frequency passes through RoundedRate on its way in, so the period shown belongs
 * to a rate the page can really hand over. Threshold calibration runs in a worker that reports
 * back by window message. The templates must be registered before Create, and m_exchanging mutes
 * the change notices while code fills the controls.
 */
#include "SetupDialog.h"

#include <cmath>

#include "Gen1Protocol.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

namespace gen1 {

using vyn::ui::ControlKind;
using vyn::ui::DialogControl;
using vyn::ui::DialogTemplate;

// The row order is the order in the threshold boxes, and OnPresetChosen uses the selected row as
// index here. The code falls as the voltage rises (0.98 V is 2257, 2.00 V is 1941), and rows of
// equal voltage share one code.
const ThresholdPreset kThresholdPresets[7] = {
    {" LVCMOS   (1.70V)", 1.70f, 2034}, {" LVTTL    (2.00V)", 2.00f, 1941}, {" 1.5V I/O (0.98V)", 0.98f, 2257},
    {" 1.8V I/O (1.17V)", 1.17f, 2198}, {" 2.5V I/O (1.70V)", 1.70f, 2034}, {" 3.3V PCI (1.65V)", 1.65f, 2050},
    {" 5V PCI   (2.00V)", 2.00f, 1941},
};

// UnitFor returns an index into this table, and the unit box is filled in the same order, so the
// three must change together.
const FrequencyUnit kFrequencyUnits[3] = {{" Hz", 1}, {" KHz", 1000}, {" MHz", 1000000}};

namespace {

struct DepthRow {
    const char* text;
    uint32_t depth;
};
// Must stay in ascending order: DepthRows counts the rows that fit the model, and that count is
// then used as the length of a prefix of this table.
constexpr DepthRow kDepthRows[] = {
    {"   1K", 1024},  {"   2K", 2048},   {"   4K", 4096},   {"   8K", 8192},   {"  16K", 16384},   {"  32K", 32768},
    {"  64K", 65536}, {" 128K", 131072}, {" 256K", 262144}, {" 512K", 524288}, {"   1M", 1048576},
};

constexpr int kMinPosition = 1;
constexpr int kMaxPosition = 99;
constexpr int kPositionPage = 5;
constexpr double kMaxDividedRate = 1e8;

// Both language tables fill this by position, so a new member needs its text at the same place in
// each of them.
struct Texts {
    const char* frequencyGroup;
    const char* thresholdGroup;
    const char* frequency;
    const char* trigger;
    const char* period;
    const char* podA;
    const char* podB;
    const char* acquisition;
    const char* filter;
    const char* recording;
    const char* preTrigger;
    const char* async;
    const char* sync;
    const char* rising;
    const char* falling;
    const char* none;
    const char* positionPriority;
    const char* statePriority;
    const char* adjust;
    const char* timingState;
    const char* triggerPosition;  // the small page's trigger label
};

constexpr Texts kEnglish = {"Sampling Frequency",
                            "Threshold Setting",
                            "Frequency(&F)",
                            "Trigger(&T)",
                            "Circle(&C)",
                            "POD A(Upside)",
                            "POD B(Downside)",
                            "Acquisition(&A)",
                            "Digital Filter(&D)",
                            "Recording Control",
                            "Pre-trigrer Control",
                            "Asynchronism",
                            "Synchronization",
                            "Posedge",
                            "Negedge",
                            "None",
                            "Postion Priority",
                            "State Priority",
                            "Auto Adjust",
                            "Timing-State",
                            "Trigger Pos(&T)"};
constexpr Texts kChinese = {"采样频率",
                            "门限电压",
                            "频率(&F)",
                            "触发位置(&T)",
                            "周期(&C)",
                            "POD A(上)",
                            "POD B(下)",
                            "存储容量(&A)",
                            "数字滤波(&D)",
                            "采集控制",
                            "预触发控制",
                            "异步采样",
                            "同步采样(POD A[0]接外部时钟)",
                            "上升沿",
                            "下降沿",
                            "无",
                            "触发位置优先",
                            "触发状态优先",
                            "自动调节",
                            "Timing-State",
                            "触发位置(&T)"};

// The controls' tooltips (a text per string id, in the page's language).
struct ToolTip {
    UINT control;
    const char* english;
    const char* chinese;
};
constexpr const char* kThresholdTipEnglish = "Select threshold of voltage,range of -4V~+4V";
constexpr const char* kThresholdTipChinese = "选择门限电压，范围-4V~+4V";
constexpr const char* kFilterTipEnglish = "Select the level of digit filter";
constexpr const char* kFilterTipChinese = "选择数字滤波级别";
constexpr ToolTip kToolTips[] = {
    {IDC_ASYNC, "Asynchronous sampling", "异步采样"},
    {IDC_SYNC, "Synchronous sampling,use POD A[0] for external clk signal ", "同步采样，使用POD A[0]作为外部时钟信号"},
    {IDC_RISING, "Posedge sampling,use POD A[0] for external clk signal ", "上升沿采样，使用POD A[0]作为外部时钟信号"},
    {IDC_FALLING, "Negedge sampling,use POD A[0] for external clk signal ", "下降沿采样，使用POD A[0]作为外部时钟信号"},
    {IDC_FREQUENCY, "Input frequency,it's range base on the unit of frequency",
     "输入采样频率值，其取值范围取决于所选择的频率单位(大于100M的采样频率只能选用200M)"},
    {IDC_UNIT, "Select unit of frequency", "选择频率单位"},
    {IDC_FILTER_NONE, kFilterTipEnglish, kFilterTipChinese},
    {IDC_FILTER_1, kFilterTipEnglish, kFilterTipChinese},
    {IDC_FILTER_2, kFilterTipEnglish, kFilterTipChinese},
    {IDC_THRESHOLD_A, kThresholdTipEnglish, kThresholdTipChinese},
    {IDC_THRESHOLD_B, kThresholdTipEnglish, kThresholdTipChinese},
    {IDC_DEPTH, "Select storage depth", "选择存储深度"},
    {IDC_TIMING_STATE, "TimeState(TimeState can't be used if you have selected all channels)",
     "Timing-State(选择全部通道时不能使用Timing-State)"},
    {IDC_POSITION, "Trigger-position adjusting,rang of 1%~99%", "调节触发位置，范围1%~99%"},
    {IDC_POSITION_PRIORITY, "Position Priority", "触发位置优先"},
    {IDC_STATE_PRIORITY, "State Priority", "触发状态优先"},
};

// Two columns in pixels: frequency, thresholds, depth and trigger position on the left; clock,
// filter and trigger priority on the right. The small page keeps the left column, with the
// filter where the depth would be.
DialogTemplate PageTemplate(const Texts& t, const SetupPageOptions& options)
{
    DialogTemplate d;
    d.style = WS_CHILD;
    d.width = options.fullPage ? 680 : 356;
    d.height = 250;
    auto add = [&](UINT id, ControlKind kind, const char* text, RECT rect, DWORD style = 0) {
        d.controls.push_back(DialogControl{id, kind, text, style, rect});
    };
    auto at = [](int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; };
    // Both widths end the row at x = 342: either the box alone (122 + 220), or a box up to 258
    // with the button from 262 to 342.
    const int comboWidth = options.autoAdjust ? 136 : 220;
    add(IDC_STATIC, ControlKind::GroupBox, t.frequencyGroup, at(8, 4, 340, 82));
    add(IDC_STATIC, ControlKind::Static, t.frequency, at(16, 26, 100, 20));
    add(IDC_FREQUENCY, ControlKind::Edit, "", at(118, 24, 136, 24));
    add(IDC_UNIT, ControlKind::ComboDropList, "", at(262, 24, 80, 24));
    add(IDC_STATIC, ControlKind::Static, t.period, at(16, 56, 100, 20));
    add(IDC_PERIOD, ControlKind::Static, "Static", at(118, 56, 224, 20));
    add(IDC_STATIC, ControlKind::GroupBox, t.thresholdGroup, at(8, 90, 340, 82));
    add(IDC_STATIC, ControlKind::Static, t.podA, at(14, 114, 108, 20));
    add(IDC_THRESHOLD_A, ControlKind::ComboEditable, "", at(122, 110, comboWidth, 24));
    if (options.autoAdjust) add(IDC_ADJUST_A, ControlKind::PushButton, t.adjust, at(262, 110, 80, 24));
    add(IDC_STATIC, ControlKind::Static, t.podB, at(14, 144, 108, 20));
    add(IDC_THRESHOLD_B, ControlKind::ComboEditable, "", at(122, 140, comboWidth, 24));
    if (options.autoAdjust) add(IDC_ADJUST_B, ControlKind::PushButton, t.adjust, at(262, 140, 80, 24));
    // The small page uses the same control ids, so the handlers serve both layouts. It has no
    // depth, clock, priority or timing-state controls, which is why other methods ask for fullPage
    // or test GetDlgItem.
    if (!options.fullPage) {
        add(IDC_STATIC, ControlKind::Static, t.filter, at(16, 186, 112, 20));
        // WS_GROUP opens a radio group, and DDX_Radio numbers the buttons from there: None is 0,
        // "1" is 1 and "2" is 2, which is the value kept in m_fields.filter. The order of these
        // three lines therefore matters.
        add(IDC_FILTER_NONE, ControlKind::RadioButton, t.none, at(130, 186, 64, 20), WS_GROUP);
        add(IDC_FILTER_1, ControlKind::RadioButton, "1", at(200, 186, 44, 20));
        add(IDC_FILTER_2, ControlKind::RadioButton, "2", at(250, 186, 44, 20));
        add(IDC_STATIC, ControlKind::Static, t.triggerPosition, at(16, 216, 100, 20));
        add(IDC_POSITION, ControlKind::Slider, "", at(118, 212, 136, 28));
        // The text is a placeholder; ShowPosition replaces it while the page opens.
        add(IDC_POSITION_TEXT, ControlKind::Static, "100%", at(262, 216, 86, 20));
        return d;
    }
    add(IDC_STATIC, ControlKind::Static, t.acquisition, at(16, 186, 100, 20));
    add(IDC_DEPTH, ControlKind::ComboDropList, "", at(118, 184, 136, 24));
    add(IDC_STATIC, ControlKind::Static, t.trigger, at(16, 216, 100, 20));
    add(IDC_POSITION, ControlKind::Slider, "", at(118, 212, 136, 28));
    add(IDC_POSITION_TEXT, ControlKind::Static, "100%", at(262, 216, 86, 20));
    add(IDC_STATIC, ControlKind::GroupBox, t.recording, at(356, 4, 316, 128));
    add(IDC_ASYNC, ControlKind::RadioButton, t.async, at(364, 26, 300, 20), WS_GROUP);
    add(IDC_SYNC, ControlKind::RadioButton, t.sync, at(364, 48, 300, 20));
    // A group of its own, so that choosing an edge does not clear the choice between asynchronous
    // and synchronous.
    add(IDC_RISING, ControlKind::RadioButton, t.rising, at(384, 70, 120, 20), WS_GROUP);
    add(IDC_FALLING, ControlKind::RadioButton, t.falling, at(512, 70, 120, 20));
    add(IDC_STATIC, ControlKind::Static, t.filter, at(364, 100, 120, 20));
    add(IDC_FILTER_NONE, ControlKind::RadioButton, t.none, at(488, 100, 64, 20), WS_GROUP);
    add(IDC_FILTER_1, ControlKind::RadioButton, "1", at(556, 100, 44, 20));
    add(IDC_FILTER_2, ControlKind::RadioButton, "2", at(604, 100, 44, 20));
    add(IDC_STATIC, ControlKind::GroupBox, t.preTrigger, at(356, 136, 316, 82));
    add(IDC_POSITION_PRIORITY, ControlKind::RadioButton, t.positionPriority, at(364, 158, 150, 20), WS_GROUP);
    add(IDC_STATE_PRIORITY, ControlKind::RadioButton, t.statePriority, at(516, 158, 150, 20));
    // WS_GROUP on the check box ends the priority pair before it, since a radio group runs on
    // until the next control with that style.
    add(IDC_TIMING_STATE, ControlKind::CheckBox, t.timingState, at(364, 188, 300, 20), WS_GROUP);
    return d;
}

}  // namespace

// Brings a rate to 100 MHz divided by a whole number, cut to whole hertz; rates above 100 MHz pass
// unchanged. 60 MHz gives 1.67, so the divisor is 2 and the result 50 MHz; 30000 Hz gives divisor
// 3333 and 30003 Hz. The rate must be positive.
float RoundedRate(double rate)
{
    if (rate > kMaxDividedRate) return float(rate);
    long long h = std::llround(kMaxDividedRate / rate);
    if (h < 1) h = 1;
    return float(100000000LL / h);
}

// Gives an empty text for a rate that is zero, negative or not a number. An exact limit takes the
// larger unit: 1 MHz reads "1.00us", while 200 MHz reads "5.00ns".
CString PeriodText(double rate)
{
    CString text;
    if (!(rate > 0)) return text;
    const double seconds = 1.0 / rate;
    if (seconds < 1e-6)
        text.Format("%.2fns", seconds * 1e9);
    else if (seconds < 1e-3)
        text.Format("%.2fus", seconds * 1e6);
    else if (seconds < 1)
        text.Format("%.2fms", seconds * 1e3);
    else
        text.Format("%.2fs", seconds);
    return text;
}

// The tolerance keeps a rate that rounding left just below 1 MHz in the MHz row, rather than
// showing it as nearly 1000 KHz.
int UnitFor(double rate)
{
    if (rate >= 1e6 - kRateTolerance) return 2;
    if (rate >= 1000) return 1;
    return 0;
}

// Registers both languages, because Create chooses between them only when the page opens. The
// progress window's templates come along, as RequestAdjust opens that window from this page.
void CSetupDialog::RegisterTemplates(HINSTANCE module, const SetupPageOptions& options)
{
    vyn::ui::RegisterDialog(module, IDD_SETUP_CHINESE, PageTemplate(kChinese, options), vyn::ui::kLangChinese);
    vyn::ui::RegisterDialog(module, options.englishTemplate, PageTemplate(kEnglish, options), vyn::ui::kLangEnglish);
    CWaitSplashDlg::RegisterTemplates(module);
}

CSetupDialog::CSetupDialog(LoadFn load, SaveFn save, SetupPageOptions options)
    : m_load(std::move(load)),
      m_save(std::move(save)),
      m_options(options)
{}

BOOL CSetupDialog::Create(int codePage, CWnd* parent)
{
    constexpr int kChineseCodePage = 936;
    // Set before the window is made, because AddToolTips reads it while CDialog::Create is still
    // running. Any code page other than 936 gives the English page.
    m_chinese = codePage == kChineseCodePage;
    if (!CDialog::Create(m_chinese ? IDD_SETUP_CHINESE : m_options.englishTemplate, parent)) return FALSE;
    // Without a sweep there is no worker, and RequestAdjust then returns at once.
    if (m_sweep) m_worker = std::make_unique<CVltAutoVerify>(m_sweep);
    return TRUE;
}

// Counts the depths this model offers: a maxDepth of 262144 gives 9 rows, "1K" to "256K".
int CSetupDialog::DepthRows() const
{
    int rows = 0;
    for (const DepthRow& row : kDepthRows)
        rows += row.depth <= m_options.maxDepth ? 1 : 0;
    return rows;
}

// ---- Data exchange ---------------------------------------------------------------------------------

void CSetupDialog::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_FREQUENCY, m_frequencyEdit);
    DDX_Control(dx, IDC_UNIT, m_unitBox);
    DDX_Control(dx, IDC_THRESHOLD_A, m_thresholdA);
    DDX_Control(dx, IDC_THRESHOLD_B, m_thresholdB);
    if (m_options.fullPage) DDX_Control(dx, IDC_DEPTH, m_depthBox);
    DDX_Control(dx, IDC_POSITION, m_position);
    // Filling the page starts from fresh settings each time. The rate is rounded first and then
    // split into number and unit, so 200000000 becomes 200 with a multiplier of 1000000. An
    // asynchronous clock mode preselects the rising edge.
    if (!dx->m_bSaveAndValidate) {
        m_fields = m_load();
        m_fields.rate = RoundedRate(m_fields.rate);
        m_multiplier = kFrequencyUnits[UnitFor(m_fields.rate)].multiplier;
        m_frequency = m_fields.rate / m_multiplier;
        m_asyncRadio = m_fields.clockMode == kClockModeAsync ? 0 : 1;
        m_edgeRadio = m_fields.clockMode == kClockModeSyncFalling ? 1 : 0;
        m_priorityRadio = m_fields.positionPriority ? 0 : 1;
    }
    m_exchanging = true;
    // On the small page these settings have no control, so m_fields carries the loaded values
    // through to the save unchanged.
    if (m_options.fullPage) {
        DDX_Radio(dx, IDC_ASYNC, m_asyncRadio);
        DDX_Radio(dx, IDC_RISING, m_edgeRadio);
        DDX_Radio(dx, IDC_POSITION_PRIORITY, m_priorityRadio);
        DDX_Check(dx, IDC_TIMING_STATE, m_fields.timingState);
    }
    DDX_Radio(dx, IDC_FILTER_NONE, m_fields.filter);
    DDX_Slider(dx, IDC_POSITION, m_fields.triggerPercent);
    m_exchanging = false;
    if (dx->m_bSaveAndValidate) {
        // Only the priority needs turning back from its button index. Clock mode, rate, depth and
        // thresholds were written to m_fields by the handlers as they changed, and the filter and
        // position were exchanged directly above.
        m_fields.positionPriority = m_priorityRadio == 0;
        // Any result but 0 is a refusal. Fail throws, which makes UpdateData return FALSE, so OnOK
        // leaves the page open.
        if (m_save(m_fields) != 0) {
            AfxMessageBox("The sampling settings are out of range.", MB_ICONEXCLAMATION);
            dx->Fail();
        }
    }
}

BOOL CSetupDialog::OnInitDialog()
{
    // The base class runs the data exchange, which attaches the controls and loads m_fields and
    // m_multiplier. The lines below depend on all of these.
    CDialog::OnInitDialog();
    // The controls' change notices while the page fills them are the program's, not the user's.
    m_exchanging = true;
    m_frequencyEdit.Attach();
    for (const FrequencyUnit& unit : kFrequencyUnits)
        m_unitBox.AddString(unit.text);
    const int unit = UnitFor(m_fields.rate);
    m_unitBox.SetCurSel(unit);
    // The range is in the chosen unit and so has to follow m_multiplier: a maxRate of 200 MHz
    // allows 1 to 200 in MHz, but 1 to 200000 in KHz.
    m_frequencyEdit.SetRange(1.0, m_options.maxRate / m_multiplier);
    m_frequencyEdit.SetValue(m_frequency);
    for (CFloatComboBox* box : {&m_thresholdA, &m_thresholdB}) {
        box->SetRange(kMinThresholdVolts, kMaxThresholdVolts);
        for (const ThresholdPreset& preset : kThresholdPresets)
            box->AddString(preset.text);
    }
    ShowThreshold(m_thresholdA, m_fields.dacA, m_fields.thresholdA);
    ShowThreshold(m_thresholdB, m_fields.dacB, m_fields.thresholdB);
    if (!m_options.fullPage) {
        for (CFloatComboBox* box : {&m_thresholdA, &m_thresholdB}) {  // fixed in this hardware
            box->SetCurSel(0);
            box->EnableWindow(FALSE);
        }
    }
    // List rows and table rows share their index, which the depth handler relies on. A loaded
    // depth that is not offered leaves the box without a selection.
    for (int i = 0; m_options.fullPage && i < DepthRows(); ++i) {
        m_depthBox.AddString(kDepthRows[i].text);
        if (kDepthRows[i].depth == m_fields.depth) m_depthBox.SetCurSel(i);
    }
    m_position.SetRange(kMinPosition, kMaxPosition);
    m_position.SetLineSize(1);
    m_position.SetPageSize(kPositionPage);
    m_position.SetPos(m_fields.triggerPercent);
    if (m_options.fullPage) ShowClockMode();
    // Comes after the depth box and the slider are set, because the text combines the selected
    // depth with the percentage.
    ShowPosition();
    ShowPeriod();
    m_exchanging = false;
    AddToolTips();
    return TRUE;
}

// A tool for each control the page has (the small page lacks some).
void CSetupDialog::AddToolTips()
{
    m_tips = std::make_unique<CToolTipCtrl>();
    if (!m_tips->Create(this)) {
        VYN_TRACE("gen1", "set-up page: no tooltip window");
        // The page works without tooltips; PreTranslateMessage tests the pointer.
        m_tips.reset();
        return;
    }
    for (const ToolTip& tip : kToolTips) {
        if (CWnd* control = GetDlgItem(tip.control)) m_tips->AddTool(control, m_chinese ? tip.chinese : tip.english);
    }
}

// The mouse over the page's controls passes here on its way: the tooltip follows it.
BOOL CSetupDialog::PreTranslateMessage(MSG* msg)
{
    if (m_tips && msg && msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) m_tips->RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

// ---- Handlers ----------------------------------------------------------------------------------

BOOL CSetupDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Notices caused by the program filling the controls go to the base class only. Otherwise they
    // would overwrite m_fields with half-filled values.
    if (m_exchanging || !GetSafeHwnd()) return CDialog::OnCommand(wParam, lParam);
    if (id == IDC_FREQUENCY && code == EN_CHANGE) {
        OnFrequencyChanged();
    } else if (id == IDC_UNIT && code == CBN_SELCHANGE) {
        OnUnitChosen();
    } else if (id == IDC_THRESHOLD_A && code == CBN_SELCHANGE) {
        OnPresetChosen(m_thresholdA, &m_fields.dacA, &m_fields.thresholdA);
    } else if (id == IDC_THRESHOLD_B && code == CBN_SELCHANGE) {
        OnPresetChosen(m_thresholdB, &m_fields.dacB, &m_fields.thresholdB);
    } else if (id == IDC_THRESHOLD_A && code == CBN_EDITCHANGE) {
        OnThresholdTyped(m_thresholdA, &m_fields.dacA, &m_fields.thresholdA);
    } else if (id == IDC_THRESHOLD_B && code == CBN_EDITCHANGE) {
        OnThresholdTyped(m_thresholdB, &m_fields.dacB, &m_fields.thresholdB);
    } else if (id == IDC_DEPTH && code == CBN_SELCHANGE) {
        const int row = m_depthBox.GetCurSel();
        // The row is -1 when nothing is selected; the depth then keeps its value.
        if (row >= 0 && row < DepthRows()) m_fields.depth = kDepthRows[row].depth;
        ShowPosition();
    } else if (code == BN_CLICKED && (id == IDC_ASYNC || id == IDC_SYNC || id == IDC_RISING || id == IDC_FALLING)) {
        if (id == IDC_ASYNC) m_fields.clockMode = kClockModeAsync;
        // Synchronous picks the rising edge only when coming from asynchronous. A click on it
        // while the falling edge is chosen must not change the edge.
        if (id == IDC_SYNC && m_fields.clockMode == kClockModeAsync) m_fields.clockMode = kClockModeSyncRising;
        if (id == IDC_RISING) m_fields.clockMode = kClockModeSyncRising;
        if (id == IDC_FALLING) m_fields.clockMode = kClockModeSyncFalling;
        ShowClockMode();
    } else if (code == BN_CLICKED && (id == IDC_ADJUST_A || id == IDC_ADJUST_B)) {
        RequestAdjust(id == IDC_ADJUST_A ? 0 : 1);
    } else {
        return CDialog::OnCommand(wParam, lParam);
    }
    return TRUE;
}

BOOL CSetupDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Does the same as the adjust buttons, for a caller that sends a message: wParam 0 means POD
    // A, any other value POD B.
    if (message == WM_AUTO_ADJUST) {
        RequestAdjust(wParam == 0 ? 0 : 1);
        if (result) *result = 0;
        return TRUE;
    }
    // The worker's answer: wParam carries the pod, and a nonzero lParam says that a threshold was
    // found.
    if (message == WM_THRESHOLD_RESULT) {
        OnAdjustResult(int(wParam), lParam != 0);
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CSetupDialog::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    CDialog::OnHScroll(code, pos, bar);
    // Asks the slider itself, since `pos` holds a position only for the thumb-dragging codes and
    // not for line or page steps.
    m_fields.triggerPercent = m_position.GetPos();
    ShowPosition();
}

// ---- Calibration ---------------------------------------------------------------------------------

// The progress window opens first, so the sweep reports into it from its first step.
void CSetupDialog::RequestAdjust(int pod)
{
    // None, or one is running or its result has not reached the page yet.
    if (!m_worker || m_adjusting || m_worker->Busy()) return;
    const char* text =
        m_chinese ? (pod == 0 ? "POD A 门限电压调节中..." : "POD B 门限电压调节中...")
                  : (pod == 0 ? "Threshold of PODA is in adjusting..." : "Threshold of PODB is in adjusting...");
    auto splash = std::make_unique<CWaitSplashDlg>();
    // A progress window that fails to open does not stop the calibration; the worker then gets a
    // null progress target.
    if (!splash->Open(m_chinese, text, this)) splash.reset();
    // If the worker declines, the new window is closed again, and neither m_splash nor m_adjusting
    // changes, so the buttons stay usable.
    if (!m_worker->Request(pod, this, splash ? splash->Progress() : nullptr)) {
        if (splash) splash->DestroyWindow();
        return;
    }
    m_splash = std::move(splash);
    m_adjusting = true;
}

// The new threshold reaches the hardware with the next OK of the page.
void CSetupDialog::OnAdjustResult(int pod, bool found)
{
    // Cleared whether or not a threshold was found, or no further calibration could start. Without
    // a find, both thresholds keep their values.
    m_adjusting = false;
    if (found && m_worker) {
        if (pod == 0)
            SetThresholdA(m_worker->TakeResult());
        else
            SetThresholdB(m_worker->TakeResult());
    }
    if (m_splash) {
        m_splash->DestroyWindow();
        m_splash.reset();
    }
}

// The worker has to end before the progress window is destroyed, because a running sweep still
// reports into that window. The base class comes last, while the members torn down here no longer
// need the page.
void CSetupDialog::OnDestroy()
{
    if (m_tips) {
        m_tips->DestroyWindow();
        m_tips.reset();
    }
    m_worker.reset();  // waits for a running sweep; its messages to this window are dropped
    if (m_splash) {
        m_splash->DestroyWindow();
        m_splash.reset();
    }
    CDialog::OnDestroy();
}

// m_frequency keeps the number as typed, while the rate takes the nearest divided value. Typing 30
// in MHz stores about 33.33 MHz, and the period reads "30.00ns".
void CSetupDialog::OnFrequencyChanged()
{
    m_frequency = m_frequencyEdit.GetValue();
    m_fields.rate = RoundedRate(m_frequency * m_multiplier);
    ShowPeriod();
}

void CSetupDialog::OnUnitChosen()
{
    const int unit = m_unitBox.GetCurSel();
    if (unit < 0 || unit > 2) return;
    // The order counts: the new multiplier sets the range, the range may clamp the number, and
    // only then is the number read back. With a maxRate of 200 MHz, going from 500 KHz to MHz
    // leaves 200.
    m_multiplier = kFrequencyUnits[unit].multiplier;
    m_frequencyEdit.SetRange(1.0, m_options.maxRate / m_multiplier);  // clamps the value shown
    m_frequency = m_frequencyEdit.GetValue();
    m_fields.rate = RoundedRate(m_frequency * m_multiplier);
    ShowPeriod();
}

// Takes the code from the table instead of computing it from the voltage, so that ShowThreshold,
// which compares codes for equality, finds a preset again when the page next opens.
void CSetupDialog::OnPresetChosen(CFloatComboBox& box, int* dac, float* volts)
{
    const int row = box.GetCurSel();
    if (row < 0 || row >= int(std::size(kThresholdPresets))) return;
    *volts = kThresholdPresets[row].volts;
    *dac = kThresholdPresets[row].dac;
    box.SetTyped(false);
}

// A typed voltage has no table row, so its code is computed. If it happens to equal a preset's
// code, the page shows that preset the next time it opens.
void CSetupDialog::OnThresholdTyped(CFloatComboBox& box, int* dac, float* volts)
{
    box.SetTyped(true);
    *volts = float(box.GetValue());
    *dac = DacFromVolts(*volts);
}

// Updates voltage and code together, since the save passes on both. The box is touched only while
// the window exists; m_fields changes either way.
void CSetupDialog::SetThresholdA(float volts)
{
    m_fields.thresholdA = volts;
    m_fields.dacA = DacFromVolts(volts);
    if (GetSafeHwnd()) m_thresholdA.SetWindowText(FormatFloat(volts));
}

void CSetupDialog::SetThresholdB(float volts)
{
    m_fields.thresholdB = volts;
    m_fields.dacB = DacFromVolts(volts);
    if (GetSafeHwnd()) m_thresholdB.SetWindowText(FormatFloat(volts));
}

// ---- Display -----------------------------------------------------------------------------------

void CSetupDialog::ShowThreshold(CFloatComboBox& box, int dac, float volts)
{
    // Goes by the code, not the voltage, and the first match wins: 2034 selects the LVCMOS row
    // although the 2.5V row has the same code. Without a match, the voltage is shown as text with
    // two decimals.
    for (int i = 0; i < int(std::size(kThresholdPresets)); ++i) {
        if (kThresholdPresets[i].dac == dac) {
            box.SetCurSel(i);
            return;
        }
    }
    CString text;
    text.Format("%.2f", volts);
    box.SetWindowText(text);
}

void CSetupDialog::ShowClockMode()
{
    const bool async = m_fields.clockMode == kClockModeAsync;
    CheckRadioButton(IDC_ASYNC, IDC_SYNC, async ? IDC_ASYNC : IDC_SYNC);
    if (!async)
        CheckRadioButton(IDC_RISING, IDC_FALLING,
                         m_fields.clockMode == kClockModeSyncFalling ? IDC_FALLING : IDC_RISING);
    // The internal rate controls apply only to asynchronous sampling, as the external clock on POD
    // A[0] sets the pace otherwise. The edge buttons are enabled the opposite way round.
    for (UINT id : {UINT(IDC_UNIT), UINT(IDC_FREQUENCY), UINT(IDC_PERIOD), UINT(IDC_TIMING_STATE)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(async);
    for (UINT id : {UINT(IDC_RISING), UINT(IDC_FALLING)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!async);
    // Field and check box are set together, because the save reads the box back into the field.
    // Returning to asynchronous does not undo this: the box becomes editable again but stays
    // ticked.
    if (!async) {
        m_fields.timingState = 1;  // the clock input is recorded as a run-length capture
        CheckDlgButton(IDC_TIMING_STATE, BST_CHECKED);
    }
}

CString CSetupDialog::DepthText() const
{
    CString rowText;
    if (!m_options.fullPage) return "32K";  // the small page's one memory size
    const int row = m_depthBox.GetCurSel();
    // With no row selected the text stays empty, and ShowPosition shows the percentage alone after
    // the "X".
    if (row >= 0) m_depthBox.GetLBText(row, rowText);
    return rowText;
}

void CSetupDialog::ShowPosition()
{
    CString text;
    // The percentage is padded to two places: on the small page, 5 gives "32K X  5%".
    text.Format("%s X %2d%%", DepthText().GetString(), m_fields.triggerPercent);
    SetDlgItemText(IDC_POSITION_TEXT, text);
}

void CSetupDialog::ShowPeriod() { SetDlgItemText(IDC_PERIOD, PeriodText(m_fields.rate)); }

// OK hands the settings over; the window ends either way and the next request makes a new one.
void CSetupDialog::OnOK()
{
    // A refused save returns FALSE here, so the page stays open with the user's entries.
    if (UpdateData(TRUE)) DestroyWindow();
}

// m_save is not called, so the edits in m_fields are dropped.
void CSetupDialog::OnCancel() { DestroyWindow(); }

}  // namespace gen1
