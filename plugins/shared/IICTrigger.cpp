/*
 * Turns an I2C trigger choice into trigger-language text or a table of step records, and runs the
 * dialog page that edits the choice. Both outputs need the channel masks that
 * ResolveIicTriggerMasks fills, and for an address both go through ParseIicTriggerAddress, so they
 * accept the same texts. The text is joined from small step builders that branch by label, while
 * the records branch by index. The page works on caller-owned fields through pointers and stores
 * the user's choice in SaveTriggerSettings.
 */
#include "IICTrigger.h"

#include <cstring>
#include <vector>

#include "IICBusCore.h"
#include "LinesPicture.h"
#include "TriggerStep.h"
#include "framework/BitPattern.h"
#include "framework/TriggerForm.h"
#include "framework/TriggerText.h"
#include "platform/core/Trace.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Resources.h"

namespace {

namespace tk = TriggerKeywords;

constexpr int kEdgeRecords = 3;
// Two START steps, three steps for each of the nine tested bits and the final record: 2 + 3 * 9 +
// 1 = 30. The indices in BuildIicTriggerRecords rely on this sum.
constexpr int kAddressRecords = 30;
constexpr WORD kCompare = 0x0002;
constexpr WORD kCompareEdge = 0x0082;
constexpr BYTE kTriggerFlag = 0x10;
constexpr int kTestedBits = 9;  // seven address bits, the direction, the acknowledge

std::string Level(const char* line, int value) { return JoinNameIndex(line, "==", value); }

std::string Both(int scl, int sda) { return Level(kIicSclName, scl) + " && " + Level(kIicSdaName, sda); }

std::string ClockStep(const std::string& label, const std::string& edge)
{
    return label + IfClause(JoinSpaced3(kIicSclName, tk::kGoes, edge)) + "{ goto next;}\r\n";
}

// The first two steps of START and STOP: both lines at `before`, then SCL high with SDA low (the
// condition of the second step only, its branches follow).
std::string OpeningSteps(const std::string& name, int before)
{
    return FormatStepLabel(name, 0) + IfClause(Both(before, before)) + GotoElse(tk::kNext, tk::kSelf) +
           FormatStepLabel(name, 1) + IfClause(Both(1, 0) + " " + tk::kChanged);
}

std::string ConditionMet(const std::string& name, const std::string& target)
{
    // A match clears the counter and goes to `target`; a mismatch goes back to the sequence's own
    // step 0, so a half-seen condition starts over.
    return BranchClause(MemberAction(tk::kCounter, tk::kClear), target, "", FormatStepLabel(name, 0));
}

// START ends where SDA falls while SCL is high. A master with no data hold time drives the
// address's first bit as SCL falls, so the next sample may hold SDA high again with SCL low:
// waiting for both lines low after the fall would miss every START before a 1.
std::string StartTriggerText(const std::string& target)
{
    return OpeningSteps("Start", 1) + ConditionMet("Start", target);
}

// STOP: after SCL rises with SDA low, SDA rises while SCL is high.
std::string StopTriggerText(const std::string& target)
{
    return OpeningSteps("Stop", 0) + GotoElse(tk::kNext, FormatStepLabel("Stop", 0)) + FormatStepLabel("Stop", 2) +
           IfClause(Both(1, 1) + " " + tk::kChanged) + ConditionMet("Stop", target);
}

// Fills only word 0 of mask and value, which is why the channels must lie in 0-31. The index must
// lie inside `steps`, and step numbers must fit a BYTE; the highest used here is 29.
TriggerStep& Record(std::vector<TriggerStep>& steps, int index, DWORD mask, DWORD levels, WORD condition, int then,
                    int otherwise)
{
    TriggerStep& step = steps[static_cast<size_t>(index)];
    step.Mask.Words[0] = mask;
    step.Value.Words[0] = levels;
    step.Condition = condition;
    step.ThenStep = static_cast<BYTE>(then);
    step.ElseStep = static_cast<BYTE>(otherwise);
    return step;
}

// With an empty mask and both branches leading to itself, this record keeps the program in place
// and the trigger flag set, whatever the lines do next.
void FinalRecord(std::vector<TriggerStep>& steps, int index)
{
    TriggerStep& step = Record(steps, index, 0, 0, 0, index, index);
    step.ThenAction = kTriggerFlag;
    step.ElseAction = kTriggerFlag;
}

CString BusesNotResolved(int language)
{
    return InLanguage(language, "SCL和SDA总线尚未确定：请先用它们分析一次采集数据。",
                      "The SCL and SDA buses are not resolved: analyse a capture with them first.");
}

bool MasksUsable(const IICTriggerMasks& masks, int language, CString* why)
{
    if (masks.scl != 0 && masks.sda != 0) return true;
    *why = BusesNotResolved(language);
    return false;
}

}  // namespace

bool ResolveIicTriggerMasks(const CBusReader& scl, const CBusReader& sda, IICTriggerMasks* masks, CString* why,
                            int language)
{
    *masks = {};
    if (scl.Mask().none() || sda.Mask().none()) {
        *why = BusesNotResolved(language);
        return false;
    }
    // The SCL word may already be filled when the SDA one fails, so both are cleared again instead
    // of leaving half a pair.
    if (!scl.LowChannelWord(&masks->scl) || !sda.LowChannelWord(&masks->sda)) {
        *masks = {};
        *why = InLanguage(language, "SCL或SDA总线有高于31的通道，分析仪无法在其上触发。",
                          "A trigger bus holds a channel above 31, which the analyzer cannot trigger on.");
        return false;
    }
    return true;
}

namespace {

bool AllOf(const CString& text, int from, int to, const char* digits)
{
    if (from >= to) return false;
    for (int i = from; i < to; ++i)
        if (std::strchr(digits, text[i]) == nullptr) return false;
    return true;
}

// A whole number in one of the pattern forms, without don't-care digits: "0x50", "50h",
// "1010000b", "'P'" or "80". A stray character would otherwise be passed over and arm the
// trigger on another address.
bool IsAddressNumberText(const CString& t)
{
    const int n = t.GetLength();
    constexpr const char* kHex = "0123456789abcdefABCDEF";
    // The prefix is tested before the suffixes, since "0x1b" also ends in b.
    if (n >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return AllOf(t, 2, n, kHex);
    if (n == 3 && t[0] == '\'' && t[2] == '\'') return true;
    if (n >= 1 && (t[n - 1] == 'h' || t[n - 1] == 'H')) return AllOf(t, 0, n - 1, kHex);
    // A text ending in b that is not binary, such as "12b", falls through to the decimal test and
    // fails there on the letter.
    if (n >= 1 && (t[n - 1] == 'b' || t[n - 1] == 'B') && AllOf(t, 0, n - 1, "01")) return true;
    return AllOf(t, 0, n, "0123456789");
}

}  // namespace

// The accepted range follows the form of the text, but the result is the bare 7-bit address either
// way. In the 8-bit form 0xA0 and 0xA1 both give 0x50, as the shift drops bit 0; the direction
// comes from the setup alone.
bool ParseIicTriggerAddress(const IICTriggerSetup& setup, int* address7, CString* why, int language)
{
    const int bits = setup.eightBitAddress ? 8 : 7;
    CString text = setup.addressText;
    text.Trim();
    DWORD value = 0;  // an empty text is address 0
    CBitPattern pattern(32);
    if (!text.IsEmpty()) {
        if (!IsAddressNumberText(text) || !ParsePattern(text, &pattern)) {
            why->Format(InLanguage(language, "地址“%s”不是一个数值（例如 0x50、50h、1010000b、'P' 或 80）。",
                                   "The address \"%s\" is no number (0x50, 50h, 1010000b, 'P' or 80)."),
                        setup.addressText.GetString());
            return false;
        }
        value = pattern.MaskedValue();
    }
    if (value > static_cast<DWORD>((1 << bits) - 1)) {
        why->Format(InLanguage(language, "地址“%s”大于0x%X。", "The address \"%s\" is above 0x%X."),
                    setup.addressText.GetString(), (1 << bits) - 1);
        return false;
    }
    *address7 = static_cast<int>(setup.eightBitAddress ? value >> 1 : value);
    return true;
}

std::string BuildStartTriggerText(const std::string& target) { return StartTriggerText(target); }

std::string BuildStopTriggerText(const std::string& target) { return StopTriggerText(target); }

// One bit in three steps: SCL rises, SDA is compared while the clock is high, when I2C data is
// valid, and SCL falls. Ending on the fall makes the next bit wait for a new pulse. `then` has to
// be the next-step keyword, since another target would skip that wait.
std::string BuildBitTriggerText(const std::string& label, int bit, const std::string& then,
                                const std::string& otherwise)
{
    return ClockStep(FormatStepLabel(label, 0), tk::kHigh) + FormatStepLabel(label, 1) +
           IfClause(JoinSpaced3(kIicSdaName, "==", std::to_string(bit))) + GotoElse(then, otherwise) +
           ClockStep(FormatStepLabel(label, 2), tk::kLow);
}

std::string BuildAddressTriggerText(int address7, const std::string& then, const std::string& otherwise)
{
    std::string text;
    // For 0x50 (1010000b) the shifts 6, 5 and 4 give 1, 0, 1 and the remaining four give 0.
    for (int k = 0; k < 7; ++k)  // the most significant address bit first
        text += BuildBitTriggerText(FormatStepLabel("Address", k), (address7 >> (6 - k)) & 1, then, otherwise);
    return text;
}

// The eighth clock, shaped like an address bit. A read expects SDA high and any other direction
// expects it low; a mismatch goes back to look for a START.
std::string BuildReadWriteTriggerText(int direction, const std::string& target)
{
    const int level = direction == kIicTriggerRead ? 1 : 0;
    return ClockStep(FormatStepLabel("Read", 0), tk::kHigh) + FormatStepLabel("Read", 1) +
           IfClause(Level(kIicSdaName, level)) + GotoElse(target, "Start") +
           ClockStep(FormatStepLabel("Read", 2), tk::kLow);
}

// There is no closing wait for SCL to fall, because this ninth clock is the last thing the address
// program tests.
std::string BuildAckTriggerText(int response, const std::string& target)
{
    return ClockStep(FormatStepLabel("ACK", 0), tk::kHigh) + FormatStepLabel("ACK", 1) +
           IfClause(Level(kIicSdaName, response)) + GotoElse(target, "Start");
}

BOOL BuildIicTriggerProgram(const IICTriggerSetup& setup, const IICTriggerMasks& masks, CString* text, CString* why,
                            int language)
{
    text->Empty();
    if (!MasksUsable(masks, language, why)) return FALSE;
    int address7 = 0;
    // The address is parsed only for the address kind, so a bad text left in the box does not
    // block START or STOP.
    if (setup.kind == kIicTriggerAddress && !ParseIicTriggerAddress(setup, &address7, why, language)) return FALSE;
    CString declarations;
    declarations.Format("\n bus SCL =0x%x;\r\n\n bus SDA =0x%x;\r\n\n bus BUS = (SCL|SDA);\r\n", masks.scl, masks.sda);
    std::string program = declarations.GetString();
    if (setup.kind == kIicTriggerStart) program += BuildStartTriggerText(tk::kTrigger);
    if (setup.kind == kIicTriggerStop) program += BuildStopTriggerText(tk::kTrigger);
    // The parts hand on with the next-step keyword, so the order of these calls is the order on
    // the wire. Only the acknowledge part is given the trigger as its target.
    if (setup.kind == kIicTriggerAddress)
        program += BuildStartTriggerText(tk::kNext) + BuildAddressTriggerText(address7, tk::kNext, "Start_0") +
                   BuildReadWriteTriggerText(setup.direction, tk::kNext) +
                   BuildAckTriggerText(setup.response, tk::kTrigger);
    *text = StripZeroLabels(program).c_str();
    return TRUE;
}

int BuildIicTriggerRecords(const IICTriggerSetup& setup, const IICTriggerMasks& masks, BYTE* table, CString* why,
                           int language)
{
    if (!MasksUsable(masks, language, why)) return 0;
    const DWORD s = masks.scl, d = masks.sda;
    std::vector<TriggerStep> steps;
    if (setup.kind == kIicTriggerStart || setup.kind == kIicTriggerStop) {
        const bool start = setup.kind == kIicTriggerStart;
        steps.assign(kEdgeRecords, TriggerStep{});
        // With SCL = 1 and SDA = 2, START looks for level 3 and then 1 (SDA fell), STOP for 1 and
        // then 3 (SDA rose). A mismatch in the second step returns to the first.
        Record(steps, 0, s | d, start ? s | d : s, kCompare, 1, 0);
        Record(steps, 1, s | d, start ? s : s | d, kCompareEdge, 2, 0).ThenAction = kTriggerFlag;
        FinalRecord(steps, 2);
    } else if (setup.kind == kIicTriggerAddress) {
        int address7 = 0;
        if (!ParseIicTriggerAddress(setup, &address7, why, language)) return 0;
        int tested[kTestedBits];
        for (int k = 0; k < 7; ++k)
            tested[k] = (address7 >> (6 - k)) & 1;
        // Direction and acknowledge are tested just like address bits: 0x50 with read and ACK
        // gives 1, 0, 1, 0, 0, 0, 0, 1, 0.
        tested[7] = setup.direction == kIicTriggerRead ? 1 : 0;
        tested[8] = setup.response != 0 ? 1 : 0;
        steps.assign(kAddressRecords, TriggerStep{});
        Record(steps, 0, s | d, s | d, kCompare, 1, 0);
        Record(steps, 1, s | d, s, kCompareEdge, 2, 0);
        for (int k = 0; k < kTestedBits; ++k) {
            // Bit 0 uses records 2 to 4 and the acknowledge (k = 8) uses 26 to 28, whose match
            // goes to the final record 29. The two SCL steps wait on themselves, while a wrong SDA
            // level returns to record 0 to look for another START.
            const int n = 2 + 3 * k;
            Record(steps, n, s, 0, kCompare, n + 1, n);                      // SCL low
            Record(steps, n + 1, s, s, kCompareEdge, n + 2, n + 1);          // SCL rises
            Record(steps, n + 2, d, tested[k] ? d : 0, kCompare, n + 3, 0);  // SDA at the bit's level
        }
        steps[kAddressRecords - 2].ThenAction = kTriggerFlag;
        FinalRecord(steps, kAddressRecords - 1);
    } else {
        why->Format(InLanguage(language, "触发类型%d不是起始位、停止位或地址。",
                               "The trigger kind %d is not START, STOP or an address."),
                    setup.kind);
        return 0;
    }
    // The caller must provide room for 30 records, since no size is passed in; the error returns
    // above leave `table` untouched.
    std::memcpy(table, steps.data(), steps.size() * sizeof(TriggerStep));
    return static_cast<int>(steps.size());
}

// The page.

using namespace iic_trigger_ids;

namespace {

using namespace vyn::ui;

// The page's controls; the picture shows the chosen kind.
TriggerForm IicTriggerForm()
{
    // The order matters: a radio group runs from one WS_GROUP control to the next and DDX_Radio
    // numbers its buttons in that order, so they must follow the field values, such as 0, 1, 2 of
    // IICTriggerKind.
    return {0,
            0,
            {
                {IDC_STATIC, ControlKind::GroupBox, "IIC触发设置", "IIC Trigger Setup"},
                {IDC_STATIC, ControlKind::GroupBox, "触发类型", "Trigger Type"},
                {kStart, ControlKind::RadioButton, "起始位触发", "Start Condition", WS_GROUP},
                {kStop, ControlKind::RadioButton, "停止位触发", "Stop Condition"},
                {kAddress, ControlKind::RadioButton, "特定地址触发", "Specified Address"},
                {kAddressLabel, ControlKind::Static, "地址值", "Address:"},
                {kAddressText, ControlKind::Edit, "", ""},
                {kHint, ControlKind::Static, "", ""},
                {IDC_STATIC, ControlKind::GroupBox, "数据方向", "W/R"},
                {kRead, ControlKind::RadioButton, "读", "Read", WS_GROUP},
                {kWrite, ControlKind::RadioButton, "写", "Write"},
                {IDC_STATIC, ControlKind::GroupBox, "响应类型", "Response"},
                {kAck, ControlKind::RadioButton, "ACK", "ACK", WS_GROUP},
                {kNack, ControlKind::RadioButton, "NACK", "NACK"},
                {kPicture, ControlKind::Picture, "#4012", "#4012"},
            }};
}

constexpr const char* kAddressTip = "请输入你需要触发的数据，最大8bit位，可以输入十六（0x00~0xFF）或者十进制（0~255）";

}  // namespace

void RegisterIicTriggerPictures(HINSTANCE module, UINT start, UINT stop, UINT address)
{
    // SCL above SDA.
    RegisterLinesPicture(module, start, {{1, 1, 1, 0, 0}, {1, 1, 0, 0, 0}});
    RegisterLinesPicture(module, stop, {{0, 1, 1, 1, 1}, {0, 0, 0, 1, 1}});
    // SDA falls in the second column with SCL high, which is the START; the clock pulses after it
    // carry 1, 0, 1.
    RegisterLinesPicture(module, address, {{1, 1, 0, 1, 0, 1, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 1}});
}

void RegisterIicTriggerTemplates(HINSTANCE module)
{
    RegisterTriggerForm(module, IicTriggerForm());
    RegisterIicTriggerPictures(module, kStartBitmap, kStopBitmap, kAddressBitmap);
}

CIICTriggerPage::CIICTriggerPage(Fields fields, UINT templateId, CWnd* parent)
    : CTriggerFormPage(templateId, parent),
      m_fields(fields)
{}

void CIICTriggerPage::DoDataExchange(CDataExchange* dx)
{
    CTriggerFormPage::DoDataExchange(dx);
    DDX_Control(dx, kAddressText, m_addressEdit);
    DDX_Control(dx, kHint, m_hint);
    DDX_Control(dx, kPicture, m_picture);
    // The fields hold indices counted from the first button of each group, not control ids.
    DDX_Radio(dx, kStart, *m_fields.kind);
    DDX_Radio(dx, kRead, *m_fields.direction);
    DDX_Radio(dx, kAck, *m_fields.response);
    DDX_Text(dx, kAddressText, *m_fields.addressText);
}

BOOL CIICTriggerPage::OnInitDialog()
{
    CTriggerFormPage::OnInitDialog();
    m_addressEdit.SetTipText(kAddressTip);
    // A kind outside the three radios opens as START.
    if (*m_fields.kind < kIicTriggerStart || *m_fields.kind > kIicTriggerAddress) *m_fields.kind = kIicTriggerStart;
    if (*m_fields.direction != kIicTriggerWrite) *m_fields.direction = kIicTriggerRead;
    if (*m_fields.response != 1) *m_fields.response = 0;
    UpdateData(FALSE);
    ShowKind(*m_fields.kind);
    // FALSE leaves the focus where ShowKind may have put it, in the address box.
    return FALSE;
}

void CIICTriggerPage::ShowKind(int kind)
{
    const UINT bitmap = kind == kIicTriggerStart  ? kStartBitmap
                        : kind == kIicTriggerStop ? kStopBitmap
                                                  : kAddressBitmap;
    m_bitmap.DeleteObject();
    if (m_bitmap.LoadBitmap(bitmap, AfxGetInstanceHandle())) m_picture.SetBitmap(&m_bitmap);
    const BOOL address = kind == kIicTriggerAddress;
    EnableControls({kAddressLabel, kAddressText, kRead, kWrite, kAck, kNack}, address);
    m_hint.ShowWindow(address ? SW_SHOW : SW_HIDE);
    if (address) {
        m_addressEdit.SetFocus();
        CString text;
        m_addressEdit.GetWindowText(text);
        m_hint.SetText(text);
    }
}

BOOL CIICTriggerPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if ((id == kStart || id == kStop || id == kAddress) && code == BN_CLICKED) {
        // The three ids are consecutive, so 4020 - 4018 = 2 is kIicTriggerAddress; renumbering
        // them would break this. The click changes only what is shown, and the field is written on
        // saving.
        ShowKind(static_cast<int>(id - kStart));
        return TRUE;
    }
    if (id == kAddressText && code == EN_CHANGE) {
        CString text;
        m_addressEdit.GetWindowText(text);
        m_hint.SetText(text);
        return TRUE;
    }
    return CTriggerFormPage::OnCommand(wParam, lParam);
}

// Stores the address as typed; whether it is a usable number is decided only when a program or
// records are built.
BOOL CIICTriggerPage::SaveTriggerSettings()
{
    if (!Shown()) return TRUE;
    GetDlgItemText(static_cast<int>(kAddressText), *m_fields.addressText);
    ReadRadioIndex(kStart, kAddress, m_fields.kind);
    ReadRadioIndex(kRead, kWrite, m_fields.direction);
    ReadRadioIndex(kAck, kNack, m_fields.response);
    return TRUE;
}
