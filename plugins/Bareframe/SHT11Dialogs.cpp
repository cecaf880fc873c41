/*
 * Builds the settings dialog and the trigger page in code, each in a Chinese and an English form,
 * and moves values between their controls and the settings record. Bus lists, colour buttons and
 * the slider hold references into the record and write to it while the dialog is open. The
 * voltage, resolution and unit lists go through index members and reach the record when OK
 * succeeds. The record therefore has to outlive the dialog, and a caller who wants Cancel to undo
 * must pass a copy. Templates are registered first, under the ids later given to the constructors.
 */
#include "SHT11Dialogs.h"

#include <algorithm>

#include "framework/PlacedControl.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace sht11_ids;

namespace {

using namespace vyn::ui;

constexpr int kTickEvery = 20;

struct SetupTexts {
    const char *caption, *busGroup, *colourGroup, *clock, *data, *voltage, *resolution, *unit, *compensation, *ok;
};
constexpr SetupTexts kChineseSetup{"插件设置",   "总线设置",  "颜色设置",   "时钟总线：", "数据总线：",
                                   "工作电压：", "ADC精度：", "温度单位：", "湿度补偿：", "确定"};
constexpr SetupTexts kEnglishSetup{
    "Setting",   "Bus Setting", "Color Setting",           "Clock Bus：", "Data Bus：", "Voltage：",
    "ADC Res：", "Unit：",      "Humidity Compensation：", "OK"};

// Both languages share this layout and its control ids, so the dialog code finds a control by the
// same id whichever template was loaded.
DialogTemplate SetupTemplate(const SetupTexts& t)
{
    DialogTemplate d;
    d.caption = t.caption;
    d.width = 460;
    d.height = 400;
    auto& c = d.controls;
    c.push_back(PlacedControl(IDC_STATIC, ControlKind::GroupBox, t.busGroup, 12, 10, 436, 90));
    c.push_back(PlacedControl(IDC_STATIC, ControlKind::Static, t.clock, 24, 37, 160, 20));
    c.push_back(PlacedControl(kSckBus, ControlKind::ComboDropList, "", 190, 34, 240, 24));
    c.push_back(PlacedControl(IDC_STATIC, ControlKind::Static, t.data, 24, 67, 160, 20));
    c.push_back(PlacedControl(kDataBus, ControlKind::ComboDropList, "", 190, 64, 240, 24));
    c.push_back(PlacedControl(IDC_STATIC, ControlKind::GroupBox, t.colourGroup, 12, 108, 436, 120));
    const struct {
        UINT id;
        const char* label;
    } colours[] = {{kStartColour, "START："}, {kCmdColour, "CMD："}, {kDataColour, "DATA："},
                   {kBusyColour, "Busy："},   {kAckColour, "ACK："}, {kCrcColour, "CRC："}};
    // Two columns, three rows: i = 3 (Busy) gives x = 24 + 215 = 239 and y = 134 + 30 = 164, with
    // its button at x = 319. The last row ends at y = 218, inside the group box that ends at 228.
    for (int i = 0; i < 6; ++i) {
        const int x = 24 + (i % 2) * 215, y = 134 + (i / 2) * 30;
        c.push_back(PlacedControl(IDC_STATIC, ControlKind::Static, colours[i].label, x, y + 3, 70, 20));
        c.push_back(PlacedControl(colours[i].id, ControlKind::OwnerDrawButton, "颜色", x + 80, y, 90, 24));
    }
    const struct {
        UINT id;
        const char* label;
    } lists[] = {{kVoltage, t.voltage}, {kResolution, t.resolution}, {kUnit, t.unit}};
    for (int i = 0; i < 3; ++i) {
        c.push_back(PlacedControl(IDC_STATIC, ControlKind::Static, lists[i].label, 24, 243 + i * 30, 160, 20));
        c.push_back(PlacedControl(lists[i].id, ControlKind::ComboDropList, "", 190, 240 + i * 30, 240, 24));
    }
    c.push_back(PlacedControl(IDC_STATIC, ControlKind::Static, t.compensation, 24, 333, 160, 20));
    c.push_back(PlacedControl(kCompensation, ControlKind::Slider, "", 190, 330, 170, 28));
    c.push_back(PlacedControl(kCompensationLabel, ControlKind::Static, "000℃", 370, 333, 60, 20));
    c.push_back(PlacedControl(IDOK, ControlKind::DefPushButton, t.ok, 348, 366, 90, 26));
    return d;
}

DialogTemplate TriggerTemplate(bool chinese)
{
    DialogTemplate d;
    d.style = WS_CHILD;
    d.width = 404;
    d.height = 150;
    d.controls = {
        PlacedControl(IDC_STATIC, ControlKind::GroupBox, chinese ? "SHT11触发方式" : "SHT11 Trigger Setting", 10, 10,
                      384, 130),
        PlacedControl(kStartBit, ControlKind::RadioButton, chinese ? "起始位触发" : "Start bit", 24, 38, 350, 22),
        PlacedControl(kWriteStatus, ControlKind::RadioButton, chinese ? "写寄存器命令触发" : "Write status register",
                      24, 72, 350, 22),
        PlacedControl(kReadStatus, ControlKind::RadioButton, chinese ? "读寄存器命令触发" : "Read Status Register", 24,
                      106, 350, 22),
    };
    // Index 1 is the first radio button, because the group box is at index 0. WS_GROUP there
    // starts the group in which the arrow keys move, so a control inserted ahead of it must shift
    // this index.
    d.controls[1].style = WS_GROUP;
    return d;
}

}  // namespace

// Fills the list and writes the adjusted index back at once, before the user selects anything.
// Without capture info or a bus array the list and the bound index are left alone.
CBusIndexCombo::CBusIndexCombo(int& bound, UINT id, CWnd* parent, const PlugCaptureInfo* info) : m_bound(bound)
{
    SubclassDlgItem(id, parent);
    if (info == nullptr || info->Buses == nullptr) return;
    ResetContent();
    for (const PlugBusEntry& bus : *info->Buses)
        AddString(bus.Name);
    const int count = static_cast<int>(info->Buses->size());
    if (count == 0) return;  // nothing to choose: the index stays
    // Wraps an index from a capture with other buses into 0..count-1. The second modulo handles
    // negatives: with 3 buses, 5 becomes 2, and -1 becomes (-1 + 3) % 3 = 2.
    m_bound = ((m_bound % count) + count) % count;
    SetCurSel(m_bound);
}

void CBusIndexCombo::OnSelectionChanged()
{
    // GetCurSel gives -1 when nothing is selected; the bound index then keeps its last value.
    if (GetCurSel() >= 0) m_bound = GetCurSel();
}

CBoundColorButton::CBoundColorButton(int& bound, UINT id, CWnd* parent) : m_bound(bound)
{
    SubclassDlgItem(id, parent);
    SetColor(static_cast<COLORREF>(bound));
}

void CBoundColorButton::OnLButtonUp(UINT flags, CPoint point)
{
    // The base handler has to run first, since Store reads the colour that it leaves in the
    // button.
    CMyColorButton::OnLButtonUp(flags, point);
    Store();
}

// Must succeed before SetRange, which needs the label found here. A missing label is not reported
// by this result but by SetRange returning false.
bool CSliderLabel::Attach(const char* pattern, UINT sliderId, UINT labelId, CWnd* parent)
{
    if (parent == nullptr) return false;
    SubclassDlgItem(sliderId, parent);
    m_label = parent->GetDlgItem(static_cast<int>(labelId));
    m_pattern = pattern;
    return true;
}

bool CSliderLabel::SetRange(int minimum, int maximum, int line, int page)
{
    if (m_label == nullptr) return false;
    // std::clamp needs minimum <= maximum. The record itself is corrected here: a compensation of
    // 130 becomes 124 before the slider shows it.
    m_bound = std::clamp(m_bound, minimum, maximum);
    CSliderCtrl::SetRange(minimum, maximum, TRUE);
    SetPos(m_bound);
    SetLineSize(line);
    SetPageSize(page);
    SetTicFreq(kTickEvery);
    UpdateLabel();
    return true;
}

void CSliderLabel::UpdateLabel()
{
    const int position = GetPos();
    // An unchanged position leaves the label text alone, so repeated scroll messages cost no
    // redraw. The bound value is written together with the label, which keeps the two equal.
    if (position != m_last && m_label != nullptr) {
        CString text;
        // The pattern must take exactly one int: "%d℃" at position 25 gives "25℃".
        text.Format(m_pattern.IsEmpty() ? "%d" : m_pattern.GetString(), position);
        m_label->SetWindowText(text);
        m_bound = position;
    }
    m_last = position;
}

void CSetupDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterDialog(module, kSetupChinese, SetupTemplate(kChineseSetup));
    RegisterDialog(module, kSetupEnglish, SetupTemplate(kEnglishSetup));
}

// info may be null, which leaves the bus lists empty and skips the bus check on OK. settings must
// not be null, as OnInitDialog dereferences it.
CSetupDlg::CSetupDlg(const PlugCaptureInfo* info, CSHT11Settings* settings, int language, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_info(info),
      m_settings(settings),
      m_language(language)
{}

CSetupDlg::~CSetupDlg() = default;

// UpdateData runs this in both directions, between the three lists and the index members. The
// record is not touched here; OnOK copies the members into it.
void CSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kVoltage, m_voltage);
    DDX_CBIndex(dx, kResolution, m_resolution);
    DDX_CBIndex(dx, kUnit, m_unit);
}

BOOL CSetupDlg::OnInitDialog()
{
    // The base call comes first because the wrappers below subclass controls that must already
    // exist.
    CDialog::OnInitDialog();
    CSHT11Settings& s = *m_settings;
    m_buses.push_back(std::make_unique<CBusIndexCombo>(s.sckBus, kSckBus, this, m_info));
    m_buses.push_back(std::make_unique<CBusIndexCombo>(s.dataBus, kDataBus, this, m_info));
    const std::pair<UINT, int*> colours[] = {{kStartColour, &s.startColour}, {kCmdColour, &s.cmdColour},
                                             {kDataColour, &s.dataColour},   {kBusyColour, &s.busyColour},
                                             {kAckColour, &s.ackColour},     {kCrcColour, &s.crcColour}};
    for (const auto& [id, field] : colours)
        m_colours.push_back(std::make_unique<CBoundColorButton>(*field, id, this));
    m_slider = std::make_unique<CSliderLabel>(s.compensation);
    if (m_slider->Attach("%d℃", kCompensation, kCompensationLabel, this))
        m_slider->SetRange(kSHT11MinCompensation, kSHT11MaxCompensation, 1, 10);
    auto fill = [this](UINT id, std::initializer_list<const char*> items) {
        auto* list = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(id)));
        for (const char* item : items)
            list->AddString(item);
    };
    // An item's place in the list is the stored value, so the order has to match the enums in
    // SHT11Settings.h and the choices in CSHT11Settings::Declared, though the wording may differ.
    fill(kVoltage, {"5V", "4V", "3.5V", "3V", "2.5V"});
    fill(kResolution, {"12bit/14bit", "8bit/12bit"});
    fill(kUnit, {"℃", "F"});
    m_voltage = s.VoltageIndex();
    m_resolution = s.ResolutionIndex();
    m_unit = s.UnitIndex();
    // Has to follow both the filling and the index members: an index cannot be selected in a list
    // that is still empty.
    UpdateData(FALSE);
    return TRUE;
}

BOOL CSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    // The other three lists send CBN_SELCHANGE too, but match no id in m_buses; they are read when
    // OK is pressed.
    if (HIWORD(static_cast<DWORD>(wParam)) == CBN_SELCHANGE)
        for (auto& bus : m_buses)
            if (bus->GetDlgCtrlID() == static_cast<int>(id)) bus->OnSelectionChanged();
    return CDialog::OnCommand(wParam, lParam);
}

void CSetupDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // Scroll messages can arrive before OnInitDialog has made the slider object. UpdateLabel asks
    // the slider for its position, since pos carries one for thumb codes alone.
    if (m_slider) m_slider->UpdateLabel();
    CDialog::OnHScroll(code, pos, bar);
}

// Each early return keeps the dialog open. By the time the buses are checked, colours and
// compensation are already in the record, while the three list values are stored after the check
// passes.
void CSetupDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    CSHT11Settings& s = *m_settings;
    for (auto& colour : m_colours)
        colour->Store();
    if (m_slider) m_slider->UpdateLabel();
    // A bus that does not fit is named before the dialog closes.
    CString why;
    const PlugBusArray* buses = m_info ? m_info->Buses : nullptr;
    if (buses != nullptr &&
        !CheckBusRoles(CSHT11Settings::Form(), CSHT11Settings::Fields(), &s, buses, m_language, &why)) {
        VYN_TRACE("sht11", "settings not confirmed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    s.resolution = m_resolution;
    s.voltage = m_voltage;
    s.unit = m_unit;
    EndDialog(IDOK);
}

CTriggerDlg::CTriggerDlg(CSHT11Settings*, UINT templateId, CWnd* parent) : CPlugTriggerDlg(templateId, parent) {}

void CTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterDialog(module, kTriggerChinese, TriggerTemplate(true));
    RegisterDialog(module, kTriggerEnglish, TriggerTemplate(false));
}

BOOL CTriggerDlg::OnInitDialog()
{
    CPlugTriggerDlg::OnInitDialog();
    // Checks one button and clears the others over a range of ids, so the three ids must stay
    // consecutive (2017 to 2019).
    CheckRadioButton(static_cast<int>(kStartBit), static_cast<int>(kReadStatus), static_cast<int>(kStartBit));
    // FALSE tells the dialog manager not to move the keyboard focus to the page, which sits inside
    // a parent window.
    return FALSE;
}
