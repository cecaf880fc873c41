/*
 * Turns a typed word into trigger records and runs the page where it is typed. The dialog works on
 * the plug-in's settings through the pointers in SerialTriggerFields, so typed text reaches them
 * at once, while the parsed value is set on saving. For the trigger itself, FrameWordIndex picks
 * the word of the frame, StepsFindFrameWord accepts just the first, TriggerMasks supplies channel
 * masks and BuildSerialTriggerChain writes the records. The chain waits for the select line to
 * turn active and then checks one data bit per clock edge; a wrong bit sends it back to wait for
 * another select edge.
 */
#include "SerialWordTrigger.h"

#include <algorithm>
#include <cstring>

#include "ILogicPlug.h"
#include "platform/core/Trace.h"

using namespace serial_trigger_ids;

TriggerTextResult ParseTriggerText(const CString& text, int bits, int* value)
{
    const bool hex = text.GetLength() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // A bare "0x" is caught before the number check, so a half-typed hex value leaves the stored
    // word alone instead of being refused.
    if (hex && text.GetLength() == 2) return TriggerTextResult::kKeep;
    return CheckNumText(text, std::min(bits, 32), value) ? TriggerTextResult::kValue : TriggerTextResult::kRefused;
}

// With the frame trigger on, 300 becomes 255 and -1 becomes 0; with it off, the stored number is
// ignored.
int FrameWordIndex(int frameTriggerOn, int frameNumber) { return frameTriggerOn ? std::clamp(frameNumber, 0, 255) : 0; }

bool StepsFindFrameWord(int frameWord, const char* bus, const char* selectChinese, const char* selectEnglish,
                        CString* why, int language)
{
    if (frameWord == 0) return true;
    // why may be null here, unlike in TriggerMasks. Both language formats take the bus first and
    // the select phrase second, so a changed text must keep that order.
    if (why)
        why->Format(InLanguage(language, "%s触发步骤只比较%s之后的第一个字，无法在帧触发所选的字上触发。",
                               "The %s trigger steps compare the first word after %s only; they cannot trigger on "
                               "the word the frame trigger chooses."),
                    bus, InLanguage(language, selectChinese, selectEnglish).GetString());
    VYN_TRACE("trigger", "%s trigger records refused: frame word %d", bus, frameWord);
    return false;
}

DWORD ReverseBits(DWORD value, int count)
{
    // Shifting a 32-bit value by 32 or more is undefined, so such counts are turned away first.
    // For value 0xB (1011) and count 4, bits 0, 1 and 3 move to 3, 2 and 0, giving 0xD (1101).
    if (count > 32 || count < 0) return 0;
    DWORD reversed = 0;
    for (int i = 0; i < count; ++i)
        if ((value >> i) & 1u) reversed |= DWORD{1} << (count - 1 - i);
    return reversed;
}

bool TriggerMasks(const std::vector<TriggerBus>& buses, std::vector<DWORD>* masks, CString* why, int language)
{
    // Sized and zeroed up front, since the loop writes by index. After a refusal, the buses before
    // the refused one already have their masks, so use the result only on true.
    masks->assign(buses.size(), 0);
    for (size_t i = 0; i < buses.size(); ++i) {
        const CBusReader& reader = *buses[i].reader;
        // A trigger on no channel would never fire, and the run would wait for it forever.
        if (reader.Mask().none() && !buses[i].optional) {
            why->Format(InLanguage(language, "%s总线尚未确定：请先用当前设置分析一次采集数据。",
                                   "The %s bus is not resolved: analyse a capture with these settings first."),
                        buses[i].name);
            return false;
        }
        if (reader.LowChannelWord(&(*masks)[i])) continue;
        why->Format(InLanguage(language, "%s总线有高于31的通道，分析仪无法在其上触发。",
                               "The %s bus holds a channel above 31, which the analyzer cannot trigger on."),
                    buses[i].name);
        return false;
    }
    return true;
}

namespace {

// Byte offsets of the fields the chain writes in a trigger record.
constexpr int kMaskOffset = 0;
// Just the first four bytes of the mask area and of the level area are written; the rest of a
// record stays zero.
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

// The record goes on to next when the masked channels are at levels, and to otherwise when they
// are not. The kind byte is assigned whole, so flag bits must be OR-ed in after this call. memcpy
// lets the DWORDs be stored in a byte buffer without alignment concerns.
void WriteStep(BYTE* step, DWORD mask, DWORD levels, BYTE kind, BYTE next, BYTE otherwise)
{
    std::memcpy(step + kMaskOffset, &mask, sizeof mask);
    std::memcpy(step + kLevelsOffset, &levels, sizeof levels);
    step[kKindOffset] = kind;
    step[kNextOffset] = next;
    step[kElseOffset] = otherwise;
}

}  // namespace

// Two select records, three per bit and one final record make (n + 1) * 3: an 8-bit word takes 27,
// numbered 0 to 26. With room for 256 records the longest word is 84 bits (255 records), and each
// record number fits the BYTE links. A refusal leaves table untouched.
int BuildSerialTriggerChain(const SerialTriggerChain& c, BYTE* table)
{
    const size_t n = c.bits.size();
    const size_t count = (n + 1) * 3;
    if (n == 0 || count > kPlugMaxTriggerSteps) {
        VYN_TRACE("trigger", "trigger records refused: a %zu-bit word needs %zu records, the table holds %d", n, count,
                  kPlugMaxTriggerSteps);
        return 0;
    }
    std::vector<BYTE> steps(count * kTriggerStepBytes, 0);
    auto step = [&](size_t i) { return steps.data() + i * kTriggerStepBytes; };
    // For an active-low select line this is 0, so record 0 waits for high and record 1 for low;
    // active-high swaps the two.
    const DWORD active = c.selectActiveHigh ? c.selectMask : 0;
    WriteStep(step(0), c.selectMask, c.selectMask & ~active, kKindCompare, 1, 0);  // select idle ...
    WriteStep(step(1), c.selectMask, active, kKindCompare, 2, 1);                  // ... then active: the edge
    step(1)[kKindOffset] |= kFlagBit7;
    for (size_t k = 0; k < n; ++k) {
        // Bit 0 uses records 2, 3 and 4, bit 1 uses 5, 6 and 7. The level and edge records link to
        // themselves on a mismatch, which makes them wait. A data record goes on to data + 1, the
        // next bit's level record or, after the last bit, the final one.
        const size_t level = 3 * k + 2, edge = level + 1, data = level + 2;
        // The clock at the level before the sampling edge, then after it.
        WriteStep(step(level), c.clockMask, c.fallingEdge ? c.clockMask : 0, kKindCompare, BYTE(edge), BYTE(level));
        if (k > 0) step(level)[kKindOffset] |= kFlagBit7;
        WriteStep(step(edge), c.clockMask, c.fallingEdge ? 0 : c.clockMask, kKindCompare, BYTE(data), BYTE(edge));
        // The select line still active and the data line at the expected level, else start over.
        WriteStep(step(data), c.selectMask | c.dataMask, active | (c.bits[k] ? c.dataMask : 0), kKindCompare,
                  BYTE(data + 1), 0);
    }
    const size_t last = 3 * n + 2;
    WriteStep(step(last), 0, 0, kKindFinal, BYTE(last), BYTE(last));
    // Each link that points to the final record carries this flag: the next link of the last data
    // record and both links of the final record, which points to itself. The last data record's
    // else link leads to record 0 and stays unflagged.
    step(last - 1)[kNextFlagsOffset] |= kLastStepFlag;
    step(last)[kNextFlagsOffset] |= kLastStepFlag;
    step(last)[kElseFlagsOffset] |= kLastStepFlag;
    // Copies count * 116 bytes; anything in table beyond them is left as it was.
    std::memcpy(table, steps.data(), steps.size());
    return static_cast<int>(count);
}

namespace {

using namespace vyn::ui;

// The order of the two radios matters: MISO opens the group with WS_GROUP, so DDX_Radio counts it
// as 0 and the first line as 1, the values the signal field holds. Swapping them would reverse
// stored settings.
TriggerForm SerialWordTriggerForm(const SerialTriggerLook& look)
{
    const CString bus = look.busName;
    return {
        0,
        0,
        {
            {IDC_STATIC, ControlKind::GroupBox, bus + "触发设置", bus + " Trigger Setup"},
            {IDC_STATIC, ControlKind::Static, "特定数据", "Data:"},
            {look.dataEdit, ControlKind::Edit, "", ""},
            {look.label, ControlKind::Static, "", ""},
            {IDC_STATIC, ControlKind::GroupBox, "触发信号输入", "Trigger Signal"},
            {kMiso, ControlKind::RadioButton, "MISO", "MISO", WS_GROUP},
            {kFirstLine, ControlKind::RadioButton, look.firstLine, look.firstLine},
            {kFrameTrigger, ControlKind::CheckBox, "帧触发", "FrameTrigger"},
            {IDC_STATIC, ControlKind::Static, "第", "the"},
            {kFrameNumber, ControlKind::Edit, "", ""},
            {IDC_STATIC, ControlKind::Static, "帧触发", "Frame trigger"},
            // The word's number counts from 1; TFRAME, which the record keeps, from 0.
            {IDC_STATIC, ControlKind::Static, "（从1数起：1是每帧的第一个字）", "(from 1: 1 is a frame's first word)"},
            {IDC_STATIC, ControlKind::Static, "帧触发仅适合QXK8300以及更高版本的硬件",
             "Frame Trigger：Only support QXK8300 series  or later"},
            // Without the frame trigger a user would wait for a later word of the frame.
            {IDC_STATIC, ControlKind::Static, "不选帧触发时只比较每帧的第一个字。",
             "No frame trigger: only a frame's first word."},
        }};
}

}  // namespace

void CSerialWordTriggerDlg::RegisterTemplates(HINSTANCE module, const SerialTriggerLook& look, UINT chineseId,
                                              UINT englishId)
{
    RegisterTriggerForm(module, SerialWordTriggerForm(look), chineseId, englishId);
}

// look is kept by reference and fields holds pointers, so both the look and the settings record
// must outlive the dialog.
CSerialWordTriggerDlg::CSerialWordTriggerDlg(const SerialTriggerLook& look, SerialTriggerFields fields, UINT templateId,
                                             CWnd* parent)
    : CTriggerFormPage(templateId, parent),
      m_look(look),
      m_fields(fields)
{}

void CSerialWordTriggerDlg::DoDataExchange(CDataExchange* dx)
{
    CTriggerFormPage::DoDataExchange(dx);
    DDX_Control(dx, kFirstLine, m_firstLine);
    DDX_Control(dx, kMiso, m_miso);
    DDX_Control(dx, kFrameTrigger, m_frameTrigger);
    DDX_Control(dx, m_look.label, m_label);
    DDX_Control(dx, kFrameNumber, m_frameNumber);
    DDX_Radio(dx, kMiso, *m_fields.signal);
    DDX_Check(dx, kFrameTrigger, *m_fields.frameTriggerOn);
    DDX_Text(dx, m_look.dataEdit, *m_fields.text);
    // The page counts the frame's words from 1, as its texts do; the record keeps TFRAME's count
    // from 0.
    int shownWord = *m_fields.frameNumber + 1;
    DDX_Text(dx, kFrameNumber, shownWord);
    // Typing 3 stores 2, and a stored 0 is shown as 1.
    if (dx->m_bSaveAndValidate) *m_fields.frameNumber = shownWord - 1;
}

BOOL CSerialWordTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The exchange binds the control members to their windows, so it has to come before the tips
    // and EnableWindow below use them.
    UpdateData(FALSE);
    CString signalTip;
    if (m_language == kPlugLanguageChinese)
        signalTip.Format("选择%s总线中的%s或MISO信号输入作为触发总线", m_look.busName, m_look.firstLine);
    else
        signalTip.Format("Select %s or MISO as the trigger bus ", m_look.firstLine);
    m_firstLine.SetTipText(signalTip);
    m_miso.SetTipText(signalTip);
    CString frameTip =
        "帧触发：从CS下降沿开始起，第X个数据帧与触发数据相同时触发。\r\n"
        "      触发帧数：以SS信号变低为起始，变高为结束，SPI数据流可以为单帧，也可以是多帧（如8位的SPI，在一个低电平"
        "SS期间传输了32位，即是4帧）设置指定帧数据，可以更准确定位SPI数据的触发位置。";
    // The tip is written for SPI, and the replacement puts in the name of the plug-in's own bus.
    frameTip.Replace("SPI", m_look.busName);
    m_frameTrigger.SetTipText(frameTip);
    m_frameNumber.EnableWindow(*m_fields.frameTriggerOn);
    if (!m_fields.text->IsEmpty()) m_label.SetText(*m_fields.text);
    m_firstLine.EnableWindow(FirstLineEnabled());
    m_miso.EnableWindow(MisoEnabled());
    UpdateData(FALSE);
    // FALSE keeps Windows from giving the keyboard focus to the page's default control.
    return FALSE;
}

BOOL CSerialWordTriggerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (id == kFrameTrigger && code == BN_CLICKED) {
        // Reads the whole page into the record, not just the tick, so the other fields are stored
        // at this point too. The number edit then follows the new tick.
        UpdateData(TRUE);
        m_frameNumber.EnableWindow(*m_fields.frameTriggerOn);
        UpdateData(FALSE);
        return TRUE;
    }
    if (id == m_look.dataEdit && code == EN_CHANGE) {
        // Only the typed text: the other fields may still be half-filled while the page opens.
        GetDlgItemText(static_cast<int>(m_look.dataEdit), *m_fields.text);
        m_label.SetText(*m_fields.text);
        return TRUE;
    }
    return CTriggerFormPage::OnCommand(wParam, lParam);
}

// Both checks that can refuse, the word's and the frame number's, run before anything is stored,
// so a refusal here changes no field. A page that is not shown updates just the value, parsed from
// the stored text.
BOOL CSerialWordTriggerDlg::SaveTriggerSettings()
{
    int value = 0;
    switch (ParseTriggerText(*m_fields.text, WordBits(), &value)) {
    case TriggerTextResult::kRefused: return RefuseValue(TriggerTextRefusal(*m_fields.text, WordBits(), m_language));
    // Returns before the line and the frame are read, so they stay as they were along with the
    // value.
    case TriggerTextResult::kKeep: return TRUE;
    case TriggerTextResult::kValue: break;
    }
    // The line and the frame come from the page as shown, when it is: the frame trigger unticked
    // keeps the word number stored but compares the first word, as the page says.
    int frameWord = *m_fields.frameNumber;
    // Shown() is tested first because the controls can be read only while the page has them.
    const bool frameTrigger = Shown() && IsDlgButtonChecked(static_cast<int>(kFrameTrigger));
    if (frameTrigger) {
        // GetDlgItemInt gives 0 for an empty or unreadable edit, which becomes -1 and is refused
        // just like a typed 0.
        frameWord = static_cast<int>(GetDlgItemInt(static_cast<int>(kFrameNumber))) - 1;
        if (frameWord < 0)
            return RefuseValue(InLanguage(m_language, "帧触发的字从1数起：1是每帧的第一个字。",
                                          "The frame trigger counts a frame's words from 1: 1 is its first word."));
    }
    *m_fields.value = value;
    if (Shown()) {
        *m_fields.signal = IsDlgButtonChecked(static_cast<int>(kFirstLine)) ? 1 : 0;
        *m_fields.frameTriggerOn = frameTrigger ? 1 : 0;
        *m_fields.frameNumber = frameWord;
    }
    return TRUE;
}
