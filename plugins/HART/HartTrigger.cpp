#include "HartTrigger.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "framework/TimeText.h"
#include "framework/TriggerText.h"
#include "platform/ui/Resources.h"

using namespace TriggerKeywords;
using namespace hart_ids;

namespace {

constexpr int kMaxLevels = 66;  // start bit and data bits the record builder keeps
constexpr int kPrecisionChoices = 7;

CString Says(int language, const char* chinese, const char* english)
{
    return language == kPlugLanguageChinese ? chinese : english;
}

bool CheckSetup(const UartTriggerSetup& s, int language, CString* why)
{
    if (s.baudRate <= 0) return *why = Says(language, "波特率必须大于0。", "The baud rate must be above 0."), false;
    if (s.dataBits < 1 || s.dataBits + 1 > kMaxLevels)
        return *why = Says(language, "数据位太多，无法触发。", "Too many data bits to trigger on."), false;
    return true;
}

// Levels on the line: a 0 bit (the start bit) and a 1 bit (stop bits, idle).
int Level0(const UartTriggerSetup& s) { return s.invert ? 1 : 0; }
int Level1(const UartTriggerSetup& s) { return s.invert ? 0 : 1; }

// The character's levels after the start bit: data bits (least significant first), the parity
// bit, the stop bits.
std::list<int> CharacterLevels(const UartTriggerSetup& s)
{
    std::list<int> levels;
    for (int i = 0; i < s.dataBits; ++i)
        levels.push_back(i < 32 && ((s.value >> i) & 1u) ? Level1(s) : Level0(s));
    if (s.parity != kHartParityNone)
        levels.push_back(UartParityBit(static_cast<int>(s.value), s.parity - 1) ? Level1(s) : Level0(s));
    for (int i = 0; i < s.stopBits; ++i)
        levels.push_back(Level1(s));
    return levels;
}

std::string DataSteps(const UartTriggerSetup& s)
{
    std::list<int> levels = CharacterLevels(s);
    int remaining = static_cast<int>(levels.size()) + 1;
    int level = Level0(s);
    int run = 1;  // the start bit
    std::string text;
    for (int i = 0; !levels.empty(); i += 2) {
        TakeLeadingRepeats(level, &run, &levels);
        int hi = 0, lo = 0;
        TimeToleranceWindow(s.baudRate, s.ratio, run, &hi, &lo);
        const std::string label = FormatStepLabel("Data", i);
        const std::string bus = JoinNameIndex(kBus, "==", level);
        if (!levels.empty())
            text += label + IfClause(bus + JoinSpaced(kLasts, TimeWindowCondition(lo, hi))) +
                    BranchClause(MemberAction(kTimer, kClear), FormatStepLabel("Data", i + 2), "", kNext);
        else
            text += label + IfClause(bus + JoinSpaced(kLasts, DurationCondition("time", ">", lo))) +
                    BranchClause(MemberAction(kTimer, kClear), kTrigger, "", kNext);
        const double timeout = static_cast<double>(SamplesToNs(s.baudRate, remaining - 1)) +
                               static_cast<double>(SamplesToNs(s.baudRate, 1)) * s.ratio;
        text += DurationStep(FormatStepLabel("Data", i + 1), kTimer, static_cast<int>(timeout), "",
                             FormatStepLabel0("Begin"));
        remaining -= run;
        run = 0;
        level = 1 - level;
    }
    return text;
}

// Record fields at their offsets.
struct Record {
    BYTE bytes[kPlugTriggerStepSize] = {};
    Record& U32(int offset, DWORD v)
    {
        std::memcpy(bytes + offset, &v, sizeof v);
        return *this;
    }
    Record& U16(int offset, WORD v)
    {
        std::memcpy(bytes + offset, &v, sizeof v);
        return *this;
    }
    Record& U8(int offset, BYTE v)
    {
        bytes[offset] = v;
        return *this;
    }
};
// Offsets of a record's fields.
constexpr int kMask = 0x00, kPattern = 0x20, kTime = 0x60, kKind = 0x64, kNextStep = 0x66, kNextFlags = 0x67,
              kElse = 0x68, kElseFlags = 0x69;

struct Run {
    int level;
    int count;
};

}  // namespace

UartValueText ParseUartTriggerValue(const CString& text, int dataBits, int language, unsigned* value, CString* why)
{
    const std::string t = text.GetString();
    const bool hex = t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    if (hex && t.size() == 2) return UartValueText::kKeep;
    unsigned long long v = 0;
    bool digits = true;
    for (size_t i = hex ? 2 : 0; i < t.size() && digits; ++i) {
        const char c = t[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        digits = d >= 0;
        v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull) digits = false;
    }
    if (!digits)
        return *why = Says(language, "触发数据不是一个数值。", "The trigger data is not a number."),
               UartValueText::kRefused;
    if (dataBits < 32 && v >= (1ull << dataBits)) {
        why->Format(language == kPlugLanguageChinese ? "触发数据超出%d个数据位。"
                                                     : "The trigger data does not fit %d data bits.",
                    dataBits);
        return UartValueText::kRefused;
    }
    *value = static_cast<unsigned>(v);
    return UartValueText::kValue;
}

bool BuildUartTriggerProgram(const UartTriggerSetup& s, int language, std::string* program, CString* why)
{
    if (!CheckSetup(s, language, why)) return false;
    char bus[32];
    std::snprintf(bus, sizeof bus, "0x%x", static_cast<unsigned>(s.mask));
    std::string text = "\n bus BUS =" + std::string(bus) + ";\r\n";
    const char* edge = s.invert ? "high" : "low";
    if (s.kind == kHartTriggerStartBit) {
        text += "step0: if(BUS goes " + std::string(edge) + ") {goto trigger;}";
    } else {
        text += FormatStepLabel0("Begin") + IfClause(JoinSpaced3(kBus, kGoes, edge)) +
                BranchClause(MemberAction(kTimer, kStart), kNext, "", kSelf) + DataSteps(s);
    }
    *program = StripZeroLabels(text);
    return true;
}

int BuildUartTriggerRecords(const UartTriggerSetup& s, int language, BYTE* table, CString* why)
{
    if (!CheckSetup(s, language, why)) return 0;
    const DWORD v0 = s.invert ? s.mask : 0;
    const DWORD v1 = s.invert ? 0 : s.mask;
    std::vector<Record> records;
    if (s.kind == kHartTriggerStartBit) {
        records.push_back(
            Record().U32(kMask, s.mask).U32(kPattern, v0).U16(kKind, 2).U8(kNextStep, 1).U8(kNextFlags, 0x10));
        records.push_back(Record()
                              .U32(kPattern, v0)
                              .U16(kKind, 1)
                              .U8(kNextStep, 1)
                              .U8(kNextFlags, 0x10)
                              .U8(kElse, 1)
                              .U8(kElseFlags, 0x10));
    } else {
        // The character as runs of equal levels, the start bit merged with the data bits after it.
        std::vector<Run> runs{{0, 1}};
        auto add = [&runs](int level, int count) {
            if (runs.back().level == level)
                runs.back().count += count;
            else
                runs.push_back({level, count});
        };
        for (int i = 0; i < s.dataBits; ++i)
            add(i < 32 ? static_cast<int>((s.value >> i) & 1u) : 0, 1);
        if (s.parity != kHartParityNone) add(UartParityBit(static_cast<int>(s.value), s.parity - 1), 1);
        add(1, s.stopBits);
        const int n = static_cast<int>(runs.size());
        if (4 * n + 2 > kPlugMaxTriggerSteps) {
            *why = Says(language, "触发数据的电平变化太多，触发表放不下。",
                        "The trigger data changes level too often for the trigger table.");
            return 0;
        }
        const LONGLONG h = 100000000 / s.baudRate;
        const DWORD hr = static_cast<DWORD>(static_cast<double>(h) * s.ratio);
        const DWORD hd = static_cast<DWORD>((1 / s.ratio) * static_cast<double>(h));
        const int total = 1 + s.dataBits + s.stopBits + (s.parity != kHartParityNone ? 1 : 0);
        auto pattern = [&](int level) { return level ? v1 : v0; };
        records.push_back(
            Record().U32(kMask, s.mask).U32(kPattern, v1).U16(kKind, 2).U8(kNextStep, 1).U8(kNextFlags, 3));
        int consumed = 0;
        for (int j = 0; j < n; ++j) {
            const int c = runs[static_cast<size_t>(j)].count;
            const BYTE at = static_cast<BYTE>(4 * j + 1);
            const bool last = j == n - 1;
            records.push_back(Record()
                                  .U32(kMask, s.mask)
                                  .U32(kPattern, pattern(runs[static_cast<size_t>(j)].level))
                                  .U16(kKind, 2)
                                  .U8(kNextStep, at + 1)
                                  .U8(kNextFlags, 1)
                                  .U8(kElse, at));
            if (last)
                records.push_back(Record()
                                      .U32(kMask, s.mask)
                                      .U32(kPattern, v1)
                                      .U32(kTime, static_cast<DWORD>((c - 0.45) * static_cast<double>(h)))
                                      .U16(kKind, 0x1D02)
                                      .U8(kNextStep, at + 4)
                                      .U8(kNextFlags, 0x12)
                                      .U8(kElse, at + 1));
            else
                records.push_back(Record()
                                      .U32(kMask, s.mask)
                                      .U32(kPattern, pattern(runs[static_cast<size_t>(j) + 1].level))
                                      .U32(kTime, static_cast<DWORD>((c - 1) * h) + hd)
                                      .U16(kKind, 0x1E82)
                                      .U8(kNextStep, at + 2)
                                      .U8(kElse, at + 3));
            records.push_back(Record()
                                  .U32(kMask, s.mask)
                                  .U32(kTime, static_cast<DWORD>((c - 1) * h) + hr)
                                  .U16(kKind, 0x0D00)
                                  .U8(kNextStep, at + 4)
                                  .U8(kNextFlags, last ? 0x13 : 0x03)
                                  .U8(kElse, at + 3));
            records.push_back(Record()
                                  .U32(kTime, static_cast<DWORD>((total - consumed - 0.7) * static_cast<double>(h)))
                                  .U16(kKind, 0x0D00)
                                  .U8(kNextFlags, 3)
                                  .U8(kElse, at + 3));
            consumed += c;
        }
        const BYTE end = static_cast<BYTE>(4 * n + 1);
        records.push_back(Record()
                              .U32(kPattern, v0)
                              .U16(kKind, 1)
                              .U8(kNextStep, end)
                              .U8(kNextFlags, 0x10)
                              .U8(kElse, end)
                              .U8(kElseFlags, 0x10));
    }
    for (size_t i = 0; i < records.size(); ++i)
        std::memcpy(table + i * kPlugTriggerStepSize, records[i].bytes, kPlugTriggerStepSize);
    return static_cast<int>(records.size());
}

// The page.

namespace {

using namespace vyn::ui;

DialogTemplate TriggerTemplate(bool chinese)
{
    DialogTemplate d;
    d.style = WS_CHILD;
    d.controls = {
        {IDC_STATIC, ControlKind::GroupBox, chinese ? "触发总线" : "Trigger Bus"},
        {kTriggerRxd, ControlKind::RadioButton, "RXD", WS_GROUP},
        {kTriggerTxd, ControlKind::RadioButton, "TXD"},
        {IDC_STATIC, ControlKind::GroupBox, chinese ? "触发方式" : "Trigger Mode"},
        {kTriggerStartBit, ControlKind::RadioButton, chinese ? "开始位触发" : "Start Bit", WS_GROUP},
        {kTriggerData, ControlKind::RadioButton, chinese ? "数据触发" : "Data"},
        {kTriggerTextCaption, ControlKind::Static, chinese ? "触发数据" : "Data:"},
        {kTriggerText, ControlKind::Edit, ""},
        {kTriggerPrecisionCaption, ControlKind::Static, chinese ? "精度" : "Precision:"},
        {kTriggerPrecision, ControlKind::ComboDropList, ""},
        {kTriggerPicture, ControlKind::Static, ""},
        {kTriggerEcho, ControlKind::Static, ""},
        {kTriggerReason, ControlKind::Static, ""},
    };
    return d;
}

}  // namespace

void CHartTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterDialog(module, kPlugTriggerDialog, TriggerTemplate(true));
    RegisterDialog(module, kPlugTriggerDialog + 1, TriggerTemplate(false));
}

CHartTriggerDlg::CHartTriggerDlg(CHartSettings* settings, UINT templateId, CWnd* parent)
    : CPlugTriggerDlg(templateId, parent),
      m_settings(settings)
{}

BOOL CHartTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_rxd.SubclassDlgItem(kTriggerRxd, this);
    m_txd.SubclassDlgItem(kTriggerTxd, this);
    m_startBit.SubclassDlgItem(kTriggerStartBit, this);
    m_data.SubclassDlgItem(kTriggerData, this);
    m_echo.SubclassDlgItem(kTriggerEcho, this);
    if (m_language == kPlugLanguageChinese) {
        m_startBit.SetTipText("UART开始位触发\n当UART总线遇到开始位时开始触发");
        m_data.SetTipText("UART数据触发\n当UART总线遇到输入的值时开始触发");
        m_rxd.SetTipText("选择UART总线中的RXD或TXD信号输入作为触发总线");
        m_txd.SetTipText("选择UART总线中的RXD或TXD信号输入作为触发总线");
    }
    m_rxd.EnableWindow(m_settings->rxdUsed);
    m_txd.EnableWindow(m_settings->txdUsed);
    CComboBox* precision = static_cast<CComboBox*>(GetDlgItem(kTriggerPrecision));
    for (int k = 0; k < kPrecisionChoices; ++k) {
        CString percent;
        percent.Format("%d%%", 70 + 5 * k);
        precision->AddString(percent);
    }
    precision->SetCurSel(m_settings->triggerPrecision);
    if (m_settings->triggerLine == kHartTriggerRxd || m_settings->triggerLine == kHartTriggerTxd)
        CheckRadioButton(kTriggerRxd, kTriggerTxd, kTriggerRxd + static_cast<UINT>(m_settings->triggerLine));
    CheckRadioButton(kTriggerStartBit, kTriggerData,
                     m_settings->triggerKind == kHartTriggerData ? kTriggerData : kTriggerStartBit);
    SetDlgItemText(kTriggerText, m_settings->triggerText);
    ShowMode(m_settings->triggerKind == kHartTriggerData);
    return FALSE;
}

void CHartTriggerDlg::ShowMode(bool data)
{
    for (UINT id : {kTriggerText, kTriggerTextCaption, kTriggerPrecisionCaption, kTriggerPrecision})
        GetDlgItem(id)->EnableWindow(data);
    m_echo.ShowWindow(data ? SW_SHOW : SW_HIDE);
    if (data) {
        m_echo.SetText(m_settings->triggerText);
        GetDlgItem(kTriggerText)->SetFocus();
    }
}

BOOL CHartTriggerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code == BN_CLICKED && (id == kTriggerStartBit || id == kTriggerData)) {
        CheckRadioButton(kTriggerStartBit, kTriggerData, id);
        ShowMode(id == kTriggerData);
        return TRUE;
    }
    if (code == EN_CHANGE && id == kTriggerText) {
        GetDlgItemText(kTriggerText, m_settings->triggerText);
        m_echo.SetText(m_settings->triggerText);
        return TRUE;
    }
    return CPlugTriggerDlg::OnCommand(wParam, lParam);
}

BOOL CHartTriggerDlg::SaveTriggerSettings()
{
    if (GetSafeHwnd() == nullptr) return TRUE;  // never shown: the record stands
    CHartSettings& s = *m_settings;
    s.triggerLine = IsDlgButtonChecked(kTriggerRxd)   ? kHartTriggerRxd
                    : IsDlgButtonChecked(kTriggerTxd) ? kHartTriggerTxd
                                                      : kHartTriggerNoLine;
    s.triggerKind = IsDlgButtonChecked(kTriggerStartBit) ? kHartTriggerStartBit : kHartTriggerData;
    GetDlgItemText(kTriggerText, s.triggerText);
    const int precision = static_cast<CComboBox*>(GetDlgItem(kTriggerPrecision))->GetCurSel();
    if (precision >= 0) s.triggerPrecision = precision;
    return TRUE;
}

void CHartTriggerDlg::ShowReason(const CString& reason)
{
    if (GetSafeHwnd() != nullptr) SetDlgItemText(kTriggerReason, reason);
}
