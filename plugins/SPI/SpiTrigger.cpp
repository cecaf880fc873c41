#include "SpiTrigger.h"

#include <algorithm>
#include <cstring>

#include "PlugTriggerCommand.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"

namespace {

// Byte offsets of the fields the chain writes in a trigger record.
constexpr int kMaskOffset = 0;
constexpr int kLevelsOffset = 32;
constexpr int kKindOffset = 100;  // bits 0-2 kind, bit 7 flag
constexpr int kNextOffset = 102;
constexpr int kNextFlagsOffset = 103;  // bits 4-5
constexpr int kElseOffset = 104;
constexpr int kElseFlagsOffset = 105;  // bits 4-5
constexpr BYTE kKindCompare = 2;
constexpr BYTE kKindFinal = 1;
constexpr BYTE kFlagBit7 = 0x80;
constexpr BYTE kLastStepFlag = 0x10;  // 01 in bits 4-5
constexpr int kMaxSteps = 256;

struct Masks {
    DWORD clock = 0, chipSelect = 0, data = 0;
};

// The readers' channel sets as words of channels 0-31; false when a bus reaches above 31.
bool TriggerMasks(const CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect, const CBusReader& mosi,
                  const CBusReader& miso, Masks* masks)
{
    const CBusReader& data = s.triggerSignal == kSpiTriggerMiso ? miso : mosi;
    if (clock.LowChannelWord(&masks->clock) && chipSelect.LowChannelWord(&masks->chipSelect) &&
        data.LowChannelWord(&masks->data))
        return true;
    VYN_TRACE("spi", "trigger refused: a trigger bus holds a channel above 31, which the analyzer cannot trigger on");
    return false;
}

bool FallingEdgeSampling(int mode) { return mode == kSpiMode1 || mode == kSpiMode2; }

void WriteStep(BYTE* step, DWORD mask, DWORD levels, BYTE kind, BYTE next, BYTE otherwise)
{
    std::memcpy(step + kMaskOffset, &mask, sizeof mask);
    std::memcpy(step + kLevelsOffset, &levels, sizeof levels);
    step[kKindOffset] = kind;
    step[kNextOffset] = next;
    step[kElseOffset] = otherwise;
}

// The expected level of the k-th bit on the wire.
bool PatternBit(const CSpiSettings& s, int k)
{
    const LONGLONG value = s.triggerValue;  // sign-extended
    const int index = s.bitOrder == kSpiMsbFirst ? s.frameLength - 1 - k : k;
    return index >= 0 && index < 64 && ((value >> index) & 1) != 0;
}

}  // namespace

DWORD ReverseBits(DWORD value, int count)
{
    if (count > 32 || count < 0) return 0;
    DWORD reversed = 0;
    for (int i = 0; i < count; ++i)
        if ((value >> i) & 1u) reversed |= DWORD{1} << (count - 1 - i);
    return reversed;
}

BOOL BuildSpiCommand(CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect, const CBusReader& mosi,
                     const CBusReader& miso, CString* text)
{
    text->Empty();
    s.frameNumber = std::clamp(s.frameNumber, 0, 255);
    Masks masks;
    if (!TriggerMasks(s, clock, chipSelect, mosi, miso, &masks)) return FALSE;
    SerialWordTrigger trigger;
    trigger.clockMask = masks.clock;
    trigger.dataMask = masks.data;
    trigger.selectMask = masks.chipSelect;
    trigger.length = s.frameLength;
    trigger.fallingEdge = FallingEdgeSampling(s.mode) ? 1 : 0;
    // The command's TDATA holds the first bit on the wire at bit LEN-1.
    trigger.data = s.bitOrder == kSpiMsbFirst ? static_cast<ULONGLONG>(static_cast<LONGLONG>(s.triggerValue))
                                              : ReverseBits(static_cast<DWORD>(s.triggerValue), s.frameLength);
    trigger.frame = s.frameNumber;
    *text = BuildSpiTriggerCommand(trigger);
    return TRUE;
}

int BuildSpiTriggerRecords(const CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect,
                           const CBusReader& mosi, const CBusReader& miso, BYTE* table)
{
    // The count is worked out in 64 bits: the length comes from a record, whatever its range.
    const int n = s.frameLength;
    const long long count = (static_cast<long long>(n) + 1) * 3;
    if (n < 1 || count > kMaxSteps) {
        VYN_TRACE("spi", "trigger records refused: a %d-bit word needs %lld records, the table holds %d", n, count,
                  kMaxSteps);
        return 0;
    }
    Masks m;
    if (!TriggerMasks(s, clock, chipSelect, mosi, miso, &m)) return 0;
    const bool falling = FallingEdgeSampling(s.mode);
    std::vector<BYTE> steps(static_cast<size_t>(count) * kTriggerStepBytes, 0);
    auto step = [&](int i) { return steps.data() + static_cast<size_t>(i) * kTriggerStepBytes; };
    WriteStep(step(0), m.chipSelect, m.chipSelect, kKindCompare, 1, 0);  // chip select high ...
    WriteStep(step(1), m.chipSelect, 0, kKindCompare, 2, 1);             // ... then low: a falling edge
    step(1)[kKindOffset] |= kFlagBit7;
    for (int k = 0; k < n; ++k) {
        const int level = 3 * k + 2, edge = level + 1, data = level + 2;
        // The clock at the level before the sampling edge, then after it.
        WriteStep(step(level), m.clock, falling ? m.clock : 0, kKindCompare, BYTE(edge), BYTE(level));
        if (k > 0) step(level)[kKindOffset] |= kFlagBit7;
        WriteStep(step(edge), m.clock, falling ? 0 : m.clock, kKindCompare, BYTE(data), BYTE(edge));
        // Chip select still low and the data line at the expected level, else start over.
        WriteStep(step(data), m.chipSelect | m.data, PatternBit(s, k) ? m.data : 0, kKindCompare, BYTE(data + 1), 0);
    }
    const int last = 3 * n + 2;
    WriteStep(step(last), 0, 0, kKindFinal, BYTE(last), BYTE(last));
    step(last - 1)[kNextFlagsOffset] |= kLastStepFlag;
    step(last)[kNextFlagsOffset] |= kLastStepFlag;
    step(last)[kElseFlagsOffset] |= kLastStepFlag;
    std::memcpy(table, steps.data(), steps.size());
    return static_cast<int>(count);
}

TriggerTextResult ParseTriggerText(const CString& text, int frameLength, int* value)
{
    const bool hex = text.GetLength() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && text.GetLength() == 2) return TriggerTextResult::kKeep;
    // A word of n bits holds values below 2^n (longer frames: any 32-bit value).
    return CheckNumText(text, std::min(frameLength, 32), value) ? TriggerTextResult::kValue
                                                                : TriggerTextResult::kRefused;
}

using namespace spi_ids;

namespace {

using namespace vyn::ui;

struct TriggerTexts {
    const char *data, *group, *signal, *frameTrigger, *the, *frame, *note;
};

constexpr TriggerTexts kChineseTrigger{
    "特定数据", "SPI触发设置", "触发信号输入", "帧触发", "第", "帧触发", "帧触发仅适合QXK8300以及更高版本的硬件"};
constexpr TriggerTexts kEnglishTrigger{"Data:",
                                       "SPI Trigger Setup",
                                       "Trigger Signal",
                                       "FrameTrigger",
                                       "the",
                                       "Frame trigger",
                                       "Frame Trigger：Only support QXK8300 series  or later"};

DialogTemplate TriggerTemplate(const TriggerTexts& t)
{
    DialogTemplate d;
    d.style = WS_CHILD;
    d.controls = {
        {IDC_STATIC, ControlKind::GroupBox, t.group},
        {IDC_STATIC, ControlKind::Static, t.data},
        {kTriggerData, ControlKind::Edit, ""},
        {kTriggerLabel, ControlKind::Static, ""},
        {IDC_STATIC, ControlKind::GroupBox, t.signal},
        {kTriggerMiso, ControlKind::RadioButton, "MISO", WS_GROUP},
        {kTriggerMosi, ControlKind::RadioButton, "MOSI"},
        {kFrameTrigger, ControlKind::CheckBox, t.frameTrigger},
        {IDC_STATIC, ControlKind::Static, t.the},
        {kFrameNumber, ControlKind::Edit, ""},
        {IDC_STATIC, ControlKind::Static, t.frame},
        {IDC_STATIC, ControlKind::Static, t.note},
    };
    return d;
}

}  // namespace

void CSpiTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterDialog(module, kPlugTriggerDialog, TriggerTemplate(kChineseTrigger));
    RegisterDialog(module, kPlugTriggerDialog + 1, TriggerTemplate(kEnglishTrigger));
}

CSpiTriggerDlg::CSpiTriggerDlg(CSpiSettings* settings, UINT templateId, CWnd* parent)
    : CPlugTriggerDlg(templateId, parent),
      m_settings(settings)
{}

void CSpiTriggerDlg::DoDataExchange(CDataExchange* dx)
{
    CPlugTriggerDlg::DoDataExchange(dx);
    DDX_Control(dx, kTriggerMosi, m_mosi);
    DDX_Control(dx, kTriggerMiso, m_miso);
    DDX_Control(dx, kFrameTrigger, m_frameTrigger);
    DDX_Control(dx, kTriggerLabel, m_label);
    DDX_Control(dx, kFrameNumber, m_frameNumber);
    DDX_Radio(dx, kTriggerMiso, m_settings->triggerSignal);
    DDX_Check(dx, kFrameTrigger, m_settings->frameTriggerOn);
    DDX_Text(dx, kTriggerData, m_settings->triggerText);
    DDX_Text(dx, kFrameNumber, m_settings->frameNumber);
}

BOOL CSpiTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    const bool chinese = m_language == kPlugLanguageChinese;
    const char* signalTip =
        chinese ? "选择SPI总线中的MOSI或MISO信号输入作为触发总线" : "Select MOSI or MISO as the trigger bus ";
    m_mosi.SetTipText(signalTip);
    m_miso.SetTipText(signalTip);
    m_frameTrigger.SetTipText(
        "帧触发：从CS下降沿开始起，第X个数据帧与触发数据相同时触发。\r\n"
        "      触发帧数：以SS信号变低为起始，变高为结束，SPI数据流可以为单帧，也可以是多帧（如8位的SPI，在一个低电平"
        "SS期间传输了32位，即是4帧）设置指定帧数据，可以更准确定位SPI数据的触发位置。");
    m_frameNumber.EnableWindow(m_settings->frameTriggerOn);
    if (!m_settings->triggerText.IsEmpty()) m_label.SetText(m_settings->triggerText);
    m_mosi.EnableWindow(m_settings->mosiUsed);
    m_miso.EnableWindow(m_settings->misoUsed);
    UpdateData(FALSE);
    return FALSE;
}

BOOL CSpiTriggerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (id == kFrameTrigger && code == BN_CLICKED) {
        UpdateData(TRUE);
        m_frameNumber.EnableWindow(m_settings->frameTriggerOn);
        UpdateData(FALSE);
        return TRUE;
    }
    if (id == kTriggerData && code == EN_CHANGE) {
        // Only the typed text: the other fields may still be half-filled while the page opens.
        GetDlgItemText(static_cast<int>(kTriggerData), m_settings->triggerText);
        m_label.SetText(m_settings->triggerText);
        return TRUE;
    }
    return CPlugTriggerDlg::OnCommand(wParam, lParam);
}

BOOL CSpiTriggerDlg::SaveTriggerSettings()
{
    int value = 0;
    switch (ParseTriggerText(m_settings->triggerText, m_settings->frameLength, &value)) {
    case TriggerTextResult::kRefused: return FALSE;
    case TriggerTextResult::kKeep: return TRUE;
    case TriggerTextResult::kValue: break;
    }
    m_settings->triggerValue = value;
    // The line and the frame come from the page as shown, when it is.
    if (GetSafeHwnd() != nullptr) {
        m_settings->triggerSignal =
            IsDlgButtonChecked(static_cast<int>(kTriggerMosi)) ? kSpiTriggerMosi : kSpiTriggerMiso;
        if (IsDlgButtonChecked(static_cast<int>(kFrameTrigger)))
            m_settings->frameNumber = static_cast<int>(GetDlgItemInt(static_cast<int>(kFrameNumber)));
    }
    return TRUE;
}
