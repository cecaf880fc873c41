/*
 * Builds and runs the window that edits a capture-settings block held by reference. Creation
 * attaches the controls, saves a copy of the settings and calls Refresh, which validates the
 * settings and then shows them. User input arrives in OnCommand or OnHScroll and goes into the
 * settings at once, so there is no separate accept step, and Cancel copies the saved block back.
 * Create refers to the template by its id, so RegisterTemplate has to run first.
 */
#include "SetupWindow.h"

#include "platform/ui/Resources.h"

namespace demo {

namespace {
using C = CaptureSettings;
using vyn::ui::ControlKind;
using vyn::ui::DialogControl;
using vyn::ui::DialogTemplate;

// Template texts; Refresh replaces the labels with the window's own.
DialogTemplate AnalyzerTemplate()
{
    DialogTemplate d;
    d.style = WS_CHILD;
    d.width = 640;
    d.height = 270;
    // Takes position and size, while the control stores edges: x 140, y 20, w 120, h 24 becomes a
    // rectangle from (140, 20) to (260, 44).
    auto add = [&](UINT id, ControlKind kind, const char* text, int x, int y, int w, int h) {
        d.controls.push_back(DialogControl{id, kind, text, 0, RECT{x, y, x + w, y + h}});
    };
    add(IDC_STATIC, ControlKind::GroupBox, "", 6, 4, 628, 258);
    add(IDC_LABEL_RATE, ControlKind::Static, "Frequence", 16, 24, 120, 20);
    add(IDC_RATE, ControlKind::Edit, "", 140, 20, 120, 24);
    add(IDC_RATE_UNIT, ControlKind::ComboDropList, "", 268, 20, 80, 24);
    add(IDC_LABEL_PERIOD, ControlKind::Static, "Period", 16, 56, 120, 20);
    add(IDC_PERIOD_TEXT, ControlKind::Edit, "", 140, 52, 300, 24);
    add(IDC_LABEL_POSITION, ControlKind::Static, "Trig Position", 16, 88, 120, 20);
    add(IDC_TRIGGER_SLIDER, ControlKind::Slider, "", 140, 84, 200, 28);
    add(IDC_POSITION_TEXT, ControlKind::Edit, "", 348, 84, 160, 24);
    add(IDC_LABEL_THRESHOLD, ControlKind::Static, "Volt", 16, 124, 120, 20);
    add(IDC_THRESHOLD, ControlKind::ComboDropList, "", 140, 120, 160, 24);
    add(IDC_LABEL_DEPTH, ControlKind::Static, "Memory Size", 16, 156, 120, 20);
    add(IDC_DEPTH, ControlKind::ComboDropList, "", 140, 152, 160, 24);
    add(IDC_ON_MONITOR, ControlKind::CheckBox, "Stop when meet emulator stop", 16, 188, 400, 20);
    add(IDC_LABEL_EXT, ControlKind::Static, "Trig at Ext0 + Ext1", 16, 222, 220, 20);
    add(IDC_EXT0, ControlKind::ComboDropList, "", 240, 218, 120, 24);
    add(IDC_EXT1, ControlKind::ComboDropList, "", 368, 218, 120, 24);
    add(IDC_EXT_COMBINE, ControlKind::ComboDropList, "", 496, 218, 100, 24);
    add(IDC_STATIC, ControlKind::Static, "", 520, 20, 100, 20);
    return d;
}

// The selection is set on the first fill alone, so a box that must follow the settings is emptied
// and refilled in Refresh instead.
void FillOnce(CComboBox& box, std::initializer_list<const char*> items, int selected)
{
    if (box.GetCount() != 0) return;  // kept over refreshes: the user's choice stays
    for (const char* item : items)
        box.AddString(item);
    box.SetCurSel(selected);
}

}  // namespace

CSetupAnalyzDlg::CSetupAnalyzDlg(CaptureSettings& settings, std::function<ModelInfo()> model)
    : m_settings(settings),
      m_saved(settings),
      m_model(std::move(model))
{}

void CSetupAnalyzDlg::RegisterTemplate(HINSTANCE module)
{
    vyn::ui::RegisterDialog(module, IDD_SETUP_ANALYZER, AnalyzerTemplate());
}

BOOL CSetupAnalyzDlg::Create(CWnd* parent) { return CDialog::Create(IDD_SETUP_ANALYZER, parent); }

void CSetupAnalyzDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_TRIGGER_SLIDER, m_slider);
    DDX_Control(dx, IDC_RATE_UNIT, m_unit);
    DDX_Control(dx, IDC_THRESHOLD, m_threshold);
    DDX_Control(dx, IDC_DEPTH, m_depth);
    DDX_Control(dx, IDC_EXT0, m_ext0);
    DDX_Control(dx, IDC_EXT1, m_ext1);
    DDX_Control(dx, IDC_EXT_COMBINE, m_combine);
}

BOOL CSetupAnalyzDlg::OnInitDialog()
{
    // The base call comes first because Refresh works on the control members that DoDataExchange
    // attaches.
    CDialog::OnInitDialog();
    // Taken again on opening, before Refresh hands the settings to Validate, so Cancel goes back
    // to the values present when the window opened, not when it was constructed.
    m_saved = m_settings;
    Refresh();
    return TRUE;
}

void CSetupAnalyzDlg::Refresh()
{
    SetDlgItemText(IDC_LABEL_RATE, "采样频率");
    SetDlgItemText(IDC_LABEL_PERIOD, "采样周期");
    SetDlgItemText(IDC_LABEL_POSITION, "触发位置");
    SetDlgItemText(IDC_LABEL_THRESHOLD, "门限电压");
    SetDlgItemText(IDC_LABEL_DEPTH, "存储深度");
    SetDlgItemText(IDC_ON_MONITOR, "当仿真模块进入监控时触发");
    SetDlgItemText(IDC_LABEL_EXT, "外部信号Ext0和Ext1触发组合");
    // Comes before any value is read for display, and asks for the model anew on each refresh.
    Validate(m_settings, m_model());

    const DepthList depths = BuildDepthList(m_settings);
    // The depth choices are computed from the current settings, so the list is emptied first;
    // otherwise labels would pile up with each refresh.
    m_depth.ResetContent();
    for (const std::string& label : depths.labels)
        m_depth.AddString(label.c_str());
    m_depth.SetCurSel(depths.selected);

    m_slider.SetRange(0, 100);
    m_slider.SetTicFreq(10);
    m_slider.SetPos(int(m_settings.S[C::kTriggerPercent]));
    SetDlgItemText(IDC_POSITION_TEXT, PositionText(m_settings).c_str());

    // The unit box must be filled before the next line reads its selection. On later refreshes the
    // rate is written in the unit the user chose.
    FillOnce(m_unit, {"Hz", "KHz", "MHz"}, UnitIndexFor(m_settings.S[C::kRate]));
    SetDlgItemText(IDC_RATE, RateText(m_settings.S[C::kRate], m_unit.GetCurSel()).c_str());
    SetDlgItemText(IDC_PERIOD_TEXT, PeriodText(m_settings).c_str());
    CheckDlgButton(IDC_ON_MONITOR, m_settings.Get(C::kTriggerOnMonitor) ? 1 : 0);
    FillOnce(m_ext0, {"Ext0 忽略", "Ext0 低电平", "Ext0 高电平"}, ExtIndex(m_settings, 0));
    FillOnce(m_ext1, {"Ext1 忽略", "Ext1 低电平", "Ext1 高电平"}, ExtIndex(m_settings, 1));
    FillOnce(m_combine, {"逻辑与", "逻辑或"}, m_settings.Get(C::kExtCombineOr) ? 1 : 0);

    m_threshold.ResetContent();
    for (const char* item : {"2.5V CMOS", "3.0V CMOS", "3.6V CMOS", "5.0V CMOS"})
        m_threshold.AddString(item);
    m_threshold.SetCurSel(ThresholdIndex(m_settings));
}

// Serves both the rate field and the unit box: the typed text is applied with the selected unit,
// then Refresh writes the resulting rate over it.
void CSetupAnalyzDlg::ApplyRate()
{
    CString text;
    GetDlgItemText(IDC_RATE, text);
    ApplyRateText(m_settings, std::string(text.GetString()), m_unit.GetCurSel(), m_model());
    Refresh();
}

BOOL CSetupAnalyzDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_ON_MONITOR && code == BN_CLICKED) {
        m_settings.Set(C::kTriggerOnMonitor, IsDlgButtonChecked(IDC_ON_MONITOR) ? 1 : 0);
        return TRUE;
    }
    // The rate is applied when the field loses focus, so half-typed numbers do not reach the
    // settings.
    if (id == IDC_RATE && code == EN_KILLFOCUS) {
        ApplyRate();
        return TRUE;
    }
    if (code != CBN_SELCHANGE) return CDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_RATE_UNIT: ApplyRate(); break;
    case IDC_DEPTH:
        SelectDepth(m_settings, m_depth.GetCurSel());
        Refresh();
        break;
    case IDC_THRESHOLD: SelectThreshold(m_settings, m_threshold.GetCurSel()); break;
    case IDC_EXT0: SelectExt(m_settings, 0, m_ext0.GetCurSel()); break;
    case IDC_EXT1: SelectExt(m_settings, 1, m_ext1.GetCurSel()); break;
    case IDC_EXT_COMBINE: m_settings.Set(C::kExtCombineOr, m_combine.GetCurSel() == 1 ? 1 : 0); break;
    default: return CDialog::OnCommand(wParam, lParam);
    }
    return TRUE;
}

void CSetupAnalyzDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // The position is read from the slider itself, not from pos. A negative value is raised to 0
    // before the cast, since -1 would become 4294967295.
    m_settings.S[C::kTriggerPercent] = uint32_t(std::max(0, m_slider.GetPos()));
    Refresh();
    CDialog::OnHScroll(code, pos, bar);
}

void CSetupAnalyzDlg::OnCancel()
{
    // Puts back the whole block, including values that no control here edits.
    m_settings = m_saved;
    CDialog::OnCancel();
}

void CSetupAnalyzDlg::OnDestroy()
{
    // An unset callback is skipped, as calling an empty std::function throws.
    if (m_closed) m_closed();
    CDialog::OnDestroy();
}

}  // namespace demo
