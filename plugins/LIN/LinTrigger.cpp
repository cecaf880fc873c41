#include "LinTrigger.h"

#include <climits>
#include <cstdio>

#include "framework/BitPattern.h"
#include "framework/TriggerForm.h"
#include "framework/TriggerText.h"
#include "platform/core/Trace.h"

using namespace TriggerKeywords;
using namespace lin_ids;

namespace {

constexpr double kTolerance = 0.8;  // of a bit time, either side of a run's length
constexpr int kFieldBits = 10;      // start bit, eight data bits, stop bit
constexpr int kBreakBits = 12;
// The program's times are whole nanoseconds in an int; its longest, the break's, fits only from
// this rate up (12 bit times at 5 bit/s would be 2.4 s, past the 2.147 s an int holds).
constexpr int kMinTriggerBaud = static_cast<int>(kBreakBits * 1e9 / INT_MAX) + 1;
const std::string kTimerClear = MemberAction(kTimer, kClear);

// The windows of a rate, computed in this order so the figures are the analyzer's own.
class BitTimes {
public:
    explicit BitTimes(int baudRate) : m_baud(baudRate), m_bitNs(1000000000 / baudRate) {}
    int BitNs() const { return m_bitNs; }
    int Centre(int bits) const { return static_cast<int>(1e9 * (1.0 / m_baud) * bits); }
    int Tolerance() const { return static_cast<int>(kTolerance * 1e9 * (1.0 / m_baud)); }
    int Time(int bits) const { return static_cast<int>(1e9 / m_baud * bits); }

private:
    int m_baud;
    int m_bitNs;
};

std::string Level(int level) { return JoinNameIndex(TriggerKeywords::kBus, "==", level); }

std::string BreakCondition(const BitTimes& t, const std::string& target, const std::string& elseTarget)
{
    const float bit = static_cast<float>(t.BitNs());
    const int breakNs = static_cast<int>(bit * kBreakBits);
    return FormatStepLabel0("Break") +
           IfClause(Level(0) + JoinSpaced(kLasts, DurationCondition("time", ">", breakNs))) +
           BranchClause(kTimerClear, target, "", elseTarget);
}

std::string TimeoutStep(const std::string& label, int ns, const std::string& action, const std::string& target)
{
    return FormatStepLabel0(label) + IfClause(DurationCondition(kTimer, ">=", ns)) +
           BranchClause(action, target, "", kSelf);
}

// One state per run of equal bits of the field (start bit, data bits, stop bit), each with a
// timeout state that falls back to elseTarget.
std::string ByteFieldStates(const BitTimes& t, const std::string& name, int byte, const std::string& target,
                            const std::string& elseTarget)
{
    std::vector<int> bits = PushByteBits(byte);
    size_t next = 0;
    int remaining = kFieldBits;
    int level = 0;
    std::string text;
    for (int i = 0; next < bits.size(); i += 2) {
        int n = i == 0 ? 1 : 0;  // the first run holds the start bit
        while (next < bits.size() && bits[next] == level) {
            ++n;
            ++next;
        }
        const int low = t.Centre(n) - t.Tolerance();
        const int high = t.Centre(n) + t.Tolerance();
        const std::string label = FormatStepLabel(name, i);
        if (next < bits.size())
            text += label + IfClause(Level(level) + JoinSpaced(kLasts, TimeWindowCondition(low, high))) +
                    BranchClause(kTimerClear, FormatStepLabel(name, i + 2), "", kNext);
        else
            text += label + IfClause(Level(level) + JoinSpaced(kLasts, DurationCondition("time", ">", low))) +
                    BranchClause(kTimerClear, target, "", kNext);
        // The fallback stops the timer, so the next try's fields are timed from their own start.
        const int timeout = t.Time(remaining - 1) + static_cast<int>(kTolerance * t.BitNs());
        text += TimeoutStep(FormatStepLabel(name, i + 1), timeout, MemberAction(kTimer, kStop), elseTarget);
        remaining -= n;
        level = 1 - level;
    }
    return text;
}

// Waits for the bus to be at the level, then goes on with the action.
std::string WaitStep(const std::string& label, const std::string& level, const std::string& action)
{
    return FormatStepLabel0(label) + IfClause(JoinSpaced3(TriggerKeywords::kBus, "==", level)) +
           BranchClause(action, kNext, "", kSelf);
}

// A field's steps time its runs from the start bit: they begin where the bus goes low.
std::string FieldStates(const BitTimes& t, const std::string& name, int byte, const std::string& action,
                        const std::string& target, const std::string& elseTarget)
{
    return WaitStep(name + "Begin", kLow, action) + ByteFieldStates(t, name, byte, target, elseTarget);
}

// The break is known 12 bit times into its low level, before it ends; the sync field's start bit
// is the next low after the break delimiter (high), so the steps wait for that first.
std::string SyncFieldStep(const BitTimes& t, const std::string& target, const std::string& elseTarget)
{
    return WaitStep("BreakEnd", kHigh, "") +
           FieldStates(t, "Sycn", 0x55, MemberAction(kTimer, kStart), target, elseTarget);
}

}  // namespace

int LinProtectedId(int id)
{
    int p = id;
    if ((0x69699696u >> (id & 31)) & 1u) p = id + 64;
    if ((0xA55A5AA5u >> ((id >> 1) & 31)) & 1u) p += 128;
    return p;
}

std::vector<int> PushByteBits(int byte)
{
    std::vector<int> bits;
    for (int i = 0; i < 8; ++i)
        bits.push_back((byte >> i) & 1);
    if ((byte & ~0xFF) == 0) bits.push_back(1);  // the stop bit
    return bits;
}

bool BuildLinTriggerProgram(CLinSettings& s, const CBusReader& line, int language, std::string* program, CString* why)
{
    const CString problem = LinSettingsProblem(s, language);
    if (!problem.IsEmpty()) return *why = problem, false;
    if (s.baudRate < kMinTriggerBaud) {
        // The break's time would not fit the program's int nanoseconds.
        why->Format(
            InLanguage(language, "触发需要至少%d的波特率。", "Triggering needs a baud rate of %d or more.").GetString(),
            kMinTriggerBaud);
        return false;
    }
    DWORD mask = 0;
    // A trigger on no channel would never fire, and the run would wait for it forever.
    if (line.Mask().none())
        return *why = InLanguage(language, "LIN总线尚未确定：请先用当前设置分析一次采集数据。",
                                 "The LIN bus is not resolved: analyse a capture with these settings first."),
               false;
    if (!line.LowChannelWord(&mask))
        return *why = InLanguage(language, "LIN总线有高于31的通道，分析仪无法在其上触发。",
                                 "The LIN bus holds a channel above 31, which the analyzer cannot trigger on."),
               false;
    int id = 0;
    if (s.triggerKind == kLinTriggerId && !ParsePatternValue(s.triggerIdText, &id))
        return *why = InLanguage(language, "ID不是一个数值。", "The ID is not a number."), false;
    const BitTimes t(s.baudRate);
    char bus[32];
    std::snprintf(bus, sizeof bus, "0x%x", static_cast<unsigned>(mask));
    std::string text = "\n bus BUS =" + std::string(bus) + ";\r\n";
    switch (s.triggerKind) {
    case kLinTriggerSync: text += BreakCondition(t, kNext, "Break") + SyncFieldStep(t, kTrigger, "Break"); break;
    case kLinTriggerId:
        text += BreakCondition(t, kNext, "Break") + SyncFieldStep(t, "IDBegin", "Break") +
                FieldStates(t, "ID", LinProtectedId(id), "", kTrigger, "Break");
        break;
    default:
        s.triggerKind = kLinTriggerBreak;
        text += BreakCondition(t, kTrigger, "Break");
        break;
    }
    *program = StripZeroLabels(text);
    return true;
}

// The page.

namespace {

using namespace vyn::ui;

TriggerForm LinTriggerForm()
{
    return {0,
            0,
            {
                {kTriggerBreak, ControlKind::RadioButton, "同步间隔触发", "BreakTrigger", WS_GROUP},
                {kTriggerSync, ControlKind::RadioButton, "同步场触发", "Sync Field Trigger"},
                {kTriggerId, ControlKind::RadioButton, "ID场触发", "ID Field Trigger"},
                {IDC_STATIC, ControlKind::Static, "ID", "ID"},
                {kTriggerIdText, ControlKind::Edit, "", ""},
                {IDC_STATIC, ControlKind::Static, "仅支持QXK8300以上", "Only support QXK8300 series  or later"},
                {kTriggerReason, ControlKind::Static, "", ""},
            }};
}

}  // namespace

void CLinTriggerDlg::RegisterTemplates(HINSTANCE module) { RegisterTriggerForm(module, LinTriggerForm()); }

CLinTriggerDlg::CLinTriggerDlg(CLinSettings* settings, UINT templateId, CWnd* parent)
    : CTriggerFormPage(templateId, parent),
      m_settings(settings)
{}

BOOL CLinTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_idText.SubclassDlgItem(kTriggerIdText, this);
    m_idText.SetTipText("请输入你需要触发的数据，最大6bit位，可以输入十六（0x00~0x3F）或者十进制（0~64）", TRUE);
    if (m_settings->triggerKind < kLinTriggerBreak || m_settings->triggerKind > kLinTriggerId)
        m_settings->triggerKind = kLinTriggerBreak;
    CheckRadioButton(kTriggerBreak, kTriggerId, kTriggerBreak + static_cast<UINT>(m_settings->triggerKind));
    SetDlgItemText(kTriggerIdText, m_settings->triggerIdText);
    EnableIdText(m_settings->triggerKind == kLinTriggerId);
    return FALSE;
}

void CLinTriggerDlg::EnableIdText(bool on)
{
    m_idText.EnableWindow(on);
    if (on) m_idText.SetFocus();
}

BOOL CLinTriggerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && id >= kTriggerBreak && id <= kTriggerId) {
        CheckRadioButton(kTriggerBreak, kTriggerId, id);
        EnableIdText(id == kTriggerId);
        return TRUE;
    }
    return CTriggerFormPage::OnCommand(wParam, lParam);
}

BOOL CLinTriggerDlg::SaveTriggerSettings()
{
    if (!Shown()) return TRUE;
    GetDlgItemText(kTriggerIdText, m_settings->triggerIdText);
    ReadRadioIndex(kTriggerBreak, kTriggerId, &m_settings->triggerKind);
    return TRUE;
}

void CLinTriggerDlg::ShowReason(const CString& reason) { ShowText(kTriggerReason, reason); }
