/*
 * Provides the SSI settings dialog and the trigger page, and builds the trigger either as a
 * command text or as a chain of step records. The dialog's OK declares the output rows and buses
 * on the analyzer; ShareTriggerChannels later resolves them and passes their channel masks to the
 * trigger page. There SaveToBuilder checks the chosen line and the typed value and hands them to
 * the builder, whose two Build methods work from those fields alone. Masks of 0 make SaveToBuilder
 * refuse, so the channels have to be shared before it runs.
 */
#include "SsiDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "LinesPicture.h"
#include "PlugTriggerCommand.h"
#include "framework-old/HelpTopics.h"
#include "framework-old/OldForm.h"
#include "framework/PlugRows.h"
#include "framework/TriggerForm.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace ssi_ids;
using namespace vyn::ui;

namespace {

// Byte offsets of what the chain writes in a trigger record.
constexpr int kMaskOffset = 0, kLevelsOffset = 32, kConditionOffset = 100;
// The numbers of the following steps are single bytes, so a chain can address steps 0 to 255 only.
constexpr int kMatchOffset = 102, kMatchFlagsOffset = 103, kElseOffset = 104, kElseFlagsOffset = 105;
constexpr BYTE kCompare = 2, kFinal = 1, kTriggerFlag = 0x10;

// Sets the compared lines, the levels wanted on them, the condition and the two following steps:
// `match` when the levels agree, `otherwise` when they do not. The flag bytes are left alone, so
// the caller adds them separately and relies on the record having been zeroed.
void WriteStep(BYTE* step, DWORD mask, DWORD levels, BYTE condition, int match, int otherwise)
{
    std::memcpy(step + kMaskOffset, &mask, sizeof mask);
    std::memcpy(step + kLevelsOffset, &levels, sizeof levels);
    step[kConditionOffset] = condition;
    step[kMatchOffset] = static_cast<BYTE>(match);
    step[kElseOffset] = static_cast<BYTE>(otherwise);
}

// One data line's group: enable, source bus, name, location, colour.
void AddLine(std::vector<OldFormControl>& c, LanguageText title, int y, std::initializer_list<UINT> ids)
{
    // The ids are taken by position: enable box, source bus, name, location, colour. The list must
    // hold all five, since nothing checks its length.
    const UINT* id = ids.begin();
    c.push_back(Placed(IDC_STATIC, ControlKind::GroupBox, title, 20, y, 480, 84));
    c.push_back(Placed(id[0], ControlKind::CheckBox, {"使用", "Enable"}, 32, y + 24, 90, 20));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"数据总线", "Source Signal:"}, 130, y + 26, 110, 20));
    c.push_back(Placed(id[1], ControlKind::ComboDropList, "", 244, y + 22, 240, 24));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"名称", "Result Name:"}, 32, y + 56, 90, 20));
    c.push_back(Placed(id[2], ControlKind::Edit, "", 124, y + 52, 110, 24));
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"显示位置", "Location:"}, 244, y + 56, 70, 20));
    c.push_back(Placed(id[3], ControlKind::ComboDropList, "", 316, y + 52, 120, 24));
    c.push_back(Placed(id[4], ControlKind::OwnerDrawButton, "", 444, y + 52, 40, 24));
}

OldForm MakeSetupForm()
{
    OldForm form{{"SSI设置", "SSI Setup"}, WS_POPUP | WS_CAPTION, 520, 470, {}};
    std::vector<OldFormControl>& c = form.controls;
    c.push_back(Placed(IDC_STATIC, ControlKind::GroupBox, {"SSI总线信号设置", "SSI Bus Property"}, 8, 8, 504, 124));
    // The three rows land at y 34, 66 and 98, inside the group box that ends at 132.
    int y = 34;
    for (const auto& [label, id, kind] :
         {std::tuple{LanguageText{"串行时钟", "Clock Signal:"}, kClock, ControlKind::ComboDropList},
          std::tuple{LanguageText{"从机选择总线", "FS Signal:"}, kSync, ControlKind::ComboDropList},
          std::tuple{LanguageText{"数据帧位数", "Frame Length:"}, kFrameLength, ControlKind::ComboEditable}}) {
        c.push_back(Placed(IDC_STATIC, ControlKind::Static, label, 20, y + 3, 150, 20));
        c.push_back(Placed(id, kind, "", 176, y, 240, 24));
        y += 32;
    }
    c.push_back(
        Placed(IDC_STATIC, ControlKind::GroupBox, {"SSI虚拟总线设置", "SSI Analysis Result Setup"}, 8, 140, 504, 260));
    AddLine(c, {"DX总线", "DX"}, 164, {kDxUsed, kDxBus, kDxName, kDxLocation, kDxColour});
    AddLine(c, {"DR总线", "DR"}, 256, {kDrUsed, kDrBus, kDrName, kDrLocation, kDrColour});
    c.push_back(Placed(IDC_STATIC, ControlKind::Static, {"显示方式", "Displaying Format:"}, 20, 362, 150, 20));
    // WS_GROUP starts the radio group here. The choice is exchanged as one index counted from
    // kDecimal, so the buttons have to stay in the order of SsiDisplayFormat: 0 decimal, 1
    // hexadecimal, 2 character.
    c.push_back(Placed(kDecimal, ControlKind::RadioButton, {"十进制", "Decimal"}, 176, 360, 100, 20, WS_GROUP));
    c.push_back(Placed(kHexadecimal, ControlKind::RadioButton, {"十六进制", "Hex"}, 280, 360, 100, 20));
    c.push_back(Placed(kCharacter, ControlKind::RadioButton, {"字符", "Ascii"}, 384, 360, 100, 20));
    c.push_back(Placed(IDOK, ControlKind::DefPushButton, {"确定", "OK"}, 224, 420, 90, 26));
    c.push_back(Placed(IDCANCEL, ControlKind::PushButton, {"取消", "Cancel"}, 322, 420, 90, 26));
    c.push_back(Placed(kHelp, ControlKind::PushButton, {"帮助", "Help"}, 420, 420, 90, 26));
    return form;
}

// The picture of a frame the trigger looks for: FS high, then low as the frame starts; CLK; the
// data line's bits (1 0 1 1 0), each read while CLK is high.
constexpr UINT kFramePicture = 2017;
// FrameLines has to supply this many lines with this many levels each, because the size of the
// picture control is derived from the two numbers.
constexpr int kFrameSteps = 12, kFrameLines = 3;
constexpr int kFramePictureWidth = kFrameSteps * kLinesPictureStep;
constexpr int kFramePictureHeight = kFrameLines * kLinesPictureLineHeight;

// Made when asked for: the templates are registered while libraries load, in no set order.
std::vector<std::vector<int>> FrameLines()
{
    // The lines are FS, CLK and data, one level per column. CLK is high in columns 2, 4, 6, 8 and
    // 10 counted from 0, and the data line reads 1, 0, 1, 1, 0 there.
    return {
        {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
        {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0},
    };
}

const OldForm& TriggerPageForm()
{
    // The picture control's "#2017" refers to the number under which RegisterTemplates registers
    // the frame picture, so it has to change together with kFramePicture.
    static const OldForm form{
        {},
        WS_CHILD,
        460,
        186,
        {
            Placed(IDC_STATIC, ControlKind::GroupBox, {"SSI触发设置", "SSI Trigger Setup"}, 8, 8, 444, 170),
            Placed(IDC_STATIC, ControlKind::Static, {"特定数据", "Data:"}, 20, 36, 100, 20),
            Placed(kTriggerValue, ControlKind::Edit, "", 124, 32, 180, 24),
            Placed(kTriggerHint, ControlKind::Static, "", 312, 34, 130, 20),
            Placed(IDC_STATIC, ControlKind::GroupBox, {"触发信号输入", "Trigger Signal"}, 20, 72, 420, 94),
            Placed(kTriggerDx, ControlKind::RadioButton, "DX", 36, 108, 80, 20, WS_GROUP),
            Placed(kTriggerDr, ControlKind::RadioButton, "DR", 120, 108, 80, 20),
            Placed(kTriggerPicture, ControlKind::Picture, "#2017", 224, 92, kFramePictureWidth, kFramePictureHeight),
        }};
    return form;
}

}  // namespace

// ---- trigger builder

bool CSsiTriggerBuilder::LengthFits() const
{
    // Bits() limits the length only from above, so both Build methods ask here first. With 0 bits
    // the record chain would have no data step, and the trigger flag meant for the last one would
    // land on step 0.
    if (frameLength >= 1) return true;
    VYN_TRACE("ssi", "trigger refused: a frame of %d bits", frameLength);
    return false;
}

// A longer frame is triggered on as 32 bits, the same limit the decoder applies when it reads a
// frame.
int CSsiTriggerBuilder::Bits() const { return std::min(frameLength, kSsiMaxFrameBits); }

// Returns 1 with the command in `buffer`, or 0 with the buffer left as it was when the length is
// refused.
int CSsiTriggerBuilder::BuildTriggerProgram(char* buffer)
{
    if (!LengthFits()) return 0;
    CopyText(buffer, kPlugTriggerTextBytes, BuildSsiTriggerCommand(clock, data, sync, Bits(), 0, value));
    return 1;
}

// Two steps find the frame start, three serve each bit (CLK high, data, CLK low) and one ends the
// chain. For 2 bits and the value 2 that makes 9 records: 0 and 1 for FS, data steps 3 (expects 1)
// and 6 (expects 0), and 8 as the last.
int CSsiTriggerBuilder::BuildTriggerRecords(BYTE* table)
{
    // Reset before the length check, so that a refused build does not leave the count of an
    // earlier one.
    m_recordsBuilt = 0;
    if (!LengthFits()) return 0;
    const int n = Bits();
    const int count = 3 * n + 3;  // at most 99 of the table's 256
    // The chain is put together in a zeroed buffer, so the bytes WriteStep does not touch are 0
    // whatever the caller's table held. Only `count` records are copied; the rest of the table
    // keeps its contents.
    std::vector<BYTE> steps(static_cast<size_t>(count) * kPlugTriggerStepSize, 0);
    auto step = [&](int i) { return steps.data() + static_cast<size_t>(i) * kPlugTriggerStepSize; };
    const int last = 3 * n + 2;
    WriteStep(step(0), sync, sync, kCompare, 1, 0);  // FS high ...
    WriteStep(step(1), sync, 0, kCompare, 2, 1);     // ... then low: the frame starts
    for (int k = 0; k < n; ++k) {
        // Bit n - 1 is compared first. With 4 bits and the value 10 the data steps expect 1, 0, 1,
        // 0.
        const bool one = (static_cast<DWORD>(value) >> (n - 1 - k)) & 1u;          // most significant first
        // A clock step that does not match names itself as the next one, so the chain waits there
        // for the level.
        WriteStep(step(2 + 3 * k), clock, clock, kCompare, 3 + 3 * k, 2 + 3 * k);  // CLK high
        // A wrong data level goes back to step 0 and looks for the next FS pulse. The last bit
        // leads straight to the final step without waiting for CLK to fall.
        WriteStep(step(3 + 3 * k), data, one ? data : 0, kCompare, k == n - 1 ? last : 4 + 3 * k, 0);
        WriteStep(step(4 + 3 * k), clock, 0, kCompare, 5 + 3 * k, 4 + 3 * k);  // CLK low
    }
    // Of the data steps only the last carries the flag, and only on its match side, so the bits
    // before it do not trigger.
    step(3 + 3 * (n - 1))[kMatchFlagsOffset] |= kTriggerFlag;
    // The final step compares no line, and both its exits lead to itself, so the chain stays there
    // once it has matched.
    WriteStep(step(last), 0, 0, kFinal, last, last);
    step(last)[kMatchFlagsOffset] |= kTriggerFlag;
    step(last)[kElseFlagsOffset] |= kTriggerFlag;
    std::memcpy(table, steps.data(), steps.size());
    m_recordsBuilt = count;
    return count;
}

// ---- trigger page

CSsiTriggerDlg::CSsiTriggerDlg()
{
    m_value.Owner = this;
    UseHelpTopic(kSsiTriggerTopic);
}

void CSsiTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterOldForm(module, kSsiTriggerChinese, kSsiTriggerEnglish, TriggerPageForm());
    RegisterLinesPicture(module, kFramePicture, FrameLines());
}

// When just one line is decoded the choice is forced to it, and with none it becomes kSsiNoLine.
// When both are decoded the earlier choice stays, even if that was kSsiNoLine.
void CSsiTriggerDlg::SetDataLinesAvailable(int dx, int dr)
{
    m_dxAvailable = dx;
    m_drAvailable = dr;
    if (dx && !dr) triggerLine = kSsiTriggerDx;
    if (dr && !dx) triggerLine = kSsiTriggerDr;
    if (!dx && !dr) triggerLine = kSsiNoLine;
}

// Both data masks are kept because the user may still switch between DX and DR on the page;
// SaveToBuilder picks the one for the final choice.
void CSsiTriggerDlg::SetChannels(DWORD clock, DWORD sync, DWORD dx, DWORD dr, int frameLength)
{
    m_builder.clock = clock;
    m_builder.sync = sync;
    m_builder.frameLength = frameLength;
    m_dxWord = dx;
    m_drWord = dr;
    if (triggerLine == kSsiTriggerDx) m_builder.data = dx;
    if (triggerLine == kSsiTriggerDr) m_builder.data = dr;
}

// SaveToBuilder calls this only after TriggerRefusal has accepted the text. Upper case lets one
// search find both 0x and 0X: "0x1f" becomes "0X1F", and the part after the prefix gives 31. An
// empty text is 0.
int CSsiTriggerDlg::ParseValue(CString text)
{
    text.MakeUpper();
    if (text.IsEmpty()) return 0;
    const int prefix = text.Find("0X");
    if (prefix >= 0) return static_cast<int>(ParseHexText(text.Mid(2)));
    return std::atoi(text.GetString());
}

BOOL CSsiTriggerDlg::SaveToBuilder()
{
    // Without a window the stored text and line are used as they are. With one, a checked button
    // counts only if its line is decoded; otherwise the earlier choice stands.
    if (GetSafeHwnd() != nullptr) {
        GetDlgItemText(static_cast<int>(kTriggerValue), valueText);
        if (IsDlgButtonChecked(static_cast<int>(kTriggerDr)) && m_drAvailable) triggerLine = kSsiTriggerDr;
        if (IsDlgButtonChecked(static_cast<int>(kTriggerDx)) && m_dxAvailable) triggerLine = kSsiTriggerDx;
    }
    if (triggerLine == kSsiNoLine) {
        VYN_TRACE("ssi", "no trigger: neither DX nor DR is decoded");
        m_builder.Refuse(InLanguage(m_language, "没有可触发的数据线：请在设置中使用DX或DR。",
                                    "There is no data line to trigger on: decode DX or DR in the settings."));
        return FALSE;
    }
    // Set before TriggerRefusal is asked, because that check looks at the builder's data mask.
    m_builder.data = triggerLine == kSsiTriggerDx ? m_dxWord : m_drWord;
    const CString why = TriggerRefusal();
    if (!why.IsEmpty()) {
        VYN_TRACE("ssi", "no trigger: %s", why.GetString());
        m_builder.Refuse(why);
        return FALSE;
    }
    // Converted only once the text has been accepted, so a refusal leaves the previous value in
    // the builder.
    m_builder.value = ParseValue(valueText);
    return TRUE;
}

// Returns the first reason found, or an empty text when the trigger can be built. The length is
// tested before the value because it sets the width the value has to fit. A mask is also 0 for a
// bus whose channel lies above 31, as only the first mask word is passed on.
CString CSsiTriggerDlg::TriggerRefusal() const
{
    const bool chinese = m_language == kPlugLanguageChinese;
    CString why;
    int value = 0;
    if (m_builder.clock == 0 || m_builder.sync == 0 || m_builder.data == 0)
        why = chinese ? "CLK、FS和数据总线尚未确定：请先确认设置并分析一次采集数据。"
                      : "The CLK, FS and data buses are not resolved: confirm the settings and analyse a capture "
                        "first.";
    else if (m_builder.frameLength < 1)
        why.Format(chinese ? "数据帧位数%d小于1。" : "The frame length %d is below 1.", m_builder.frameLength);
    // A value wider than the frame would arm the trigger on its low bits alone, another value.
    else if (!CheckNumText(valueText, std::min(m_builder.frameLength, kSsiMaxFrameBits), &value))
        why.Format(chinese ? "触发数据“%s”不是%d位帧能容纳的数值（十进制，或以0x开头的十六进制）。"
                           : "The trigger data \"%s\" is no number a frame of %d bits holds (decimal, or "
                             "hexadecimal beginning with 0x).",
                   valueText.GetString(), std::min(m_builder.frameLength, kSsiMaxFrameBits));
    return why;
}

// The masks travel as signed ints, so a bus on channel 31 is stored as a negative number and
// regains its bit pattern in the cast back. The parsed value and the separate DX and DR masks are
// not stored: SaveToBuilder parses the text again, and SetChannels has to supply the masks before
// it.
void CSsiTriggerDlg::SerializeTrigger(CArchive& ar)
{
    int clock = static_cast<int>(m_builder.clock), sync = static_cast<int>(m_builder.sync);
    int data = static_cast<int>(m_builder.data);
    if (ar.IsStoring()) {
        ar << triggerLine << clock << sync << data << m_builder.frameLength << valueText;
        return;
    }
    int line = 0;
    ar >> line >> clock >> sync >> data >> m_builder.frameLength >> valueText;
    // The number comes from the archive and is brought to the nearest valid line, so `triggerLine`
    // does not leave its range.
    triggerLine = std::clamp(line, static_cast<int>(kSsiNoLine), static_cast<int>(kSsiTriggerDr));
    m_builder.clock = static_cast<DWORD>(clock);
    m_builder.sync = static_cast<DWORD>(sync);
    m_builder.data = static_cast<DWORD>(data);
}

void CSsiTriggerDlg::ShowHexEditHint(const CString& text) { m_hint.SetText(text); }

void CSsiTriggerDlg::DoDataExchange(CDataExchange* dx)
{
    COldTriggerDlg::DoDataExchange(dx);
    DDX_Control(dx, kTriggerValue, m_value);
    DDX_Control(dx, kTriggerHint, m_hint);
    DDX_Text(dx, kTriggerValue, valueText);
}

BOOL CSsiTriggerDlg::OnInitDialog()
{
    COldTriggerDlg::OnInitDialog();
    UpdateData(FALSE);
    if (m_language == kPlugLanguageChinese)
        m_value.SetTipText(
            "当SSI总线遇到输入的值开始触发\n如果输入的值有\"0x\"前缀,则被认为是十六进制的\n否则被认为是十进制");
    GetDlgItem(static_cast<int>(kTriggerDx))->EnableWindow(m_dxAvailable);
    GetDlgItem(static_cast<int>(kTriggerDr))->EnableWindow(m_drAvailable);
    // DX is also checked when no line is available; SaveToBuilder then still refuses, because it
    // accepts a button only for a decoded line.
    CheckRadioButton(static_cast<int>(kTriggerDx), static_cast<int>(kTriggerDr),
                     static_cast<int>(triggerLine == kSsiTriggerDr ? kTriggerDr : kTriggerDx));
    if (!valueText.IsEmpty()) m_hint.SetText(valueText);
    // FALSE tells the system not to move the focus to the page's first control.
    return FALSE;
}

// ---- settings dialog

CSsiSetupDlg::CSsiSetupDlg(CSsiAnalyzer& analyzer) : COldAnalyzerDlg(analyzer), m_analyzer(analyzer)
{
    UseHelpTopic(kSsiSetupTopic, kHelp);
}

void CSsiSetupDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterOldForm(module, kSsiSetupChinese, kSsiSetupEnglish, MakeSetupForm());
}

void CSsiSetupDlg::DoDataExchange(CDataExchange* dx)
{
    COldAnalyzerDlg::DoDataExchange(dx);
    DDX_Control(dx, kClock, m_clock);
    DDX_Control(dx, kSync, m_sync);
    DDX_Control(dx, kFrameLength, m_frame);
    DDX_Control(dx, kDxBus, m_dxBus);
    DDX_Control(dx, kDrBus, m_drBus);
    DDX_Control(dx, kDxLocation, m_dxLocation);
    DDX_Control(dx, kDrLocation, m_drLocation);
    DDX_Control(dx, kDxName, m_dxName);
    DDX_Control(dx, kDrName, m_drName);
    DDX_Control(dx, kDxColour, m_dxColour);
    DDX_Control(dx, kDrColour, m_drColour);
    using D = CSsiSetupDlg;
    // One table serves both directions. Buses and locations are exchanged as list positions, so
    // their combos have to be filled before an index can show as a selection.
    ExchangeOldFields<D>(dx, *this,
                         {{kClock, OldFieldKind::ComboIndex, &D::clockIndex},
                          {kSync, OldFieldKind::ComboIndex, &D::syncIndex},
                          {kFrameLength, OldFieldKind::Text, &D::frameLength},
                          {kDxUsed, OldFieldKind::Check, &D::dxUsed},
                          {kDxBus, OldFieldKind::ComboIndex, &D::dxIndex},
                          {kDxName, OldFieldKind::Text, &D::dxName},
                          {kDrUsed, OldFieldKind::Check, &D::drUsed},
                          {kDrBus, OldFieldKind::ComboIndex, &D::drIndex},
                          {kDrName, OldFieldKind::Text, &D::drName},
                          {kDecimal, OldFieldKind::Radio, &D::displayFormat},
                          {kDxLocation, OldFieldKind::ComboIndex, &D::dxLocation},
                          {kDrLocation, OldFieldKind::ComboIndex, &D::drLocation}});
}

BOOL CSsiSetupDlg::OnInitDialog()
{
    COldAnalyzerDlg::OnInitDialog();
    UpdateData(FALSE);
    ListSignals(m_analyzer, {&m_clock, &m_sync, &m_dxBus, &m_drBus});
    m_frame.ResetContent();
    // These lengths are only suggestions, as the box can be typed into. Refusal rejects anything
    // below 1 and OnOK passes at most 32 to the analyzer.
    for (int bits = 4; bits <= 16; ++bits) {
        CString text;
        text.Format("%d", bits);
        m_frame.AddString(text);
    }
    // Both lines show green until an OK has set `settingsApplied`; from then on the stored colours
    // are used.
    m_dxColour.SetColor(static_cast<COLORREF>(settingsApplied ? dxColour : 0x00FF00));
    m_drColour.SetColor(static_cast<COLORREF>(settingsApplied ? drColour : 0x00FF00));
    if (m_language == kPlugLanguageChinese) {
        m_clock.SetTipText("选择串行时钟信号输入总线(CLK)");
        m_frame.SetTipText("选择或者输入数据帧的位数（4－32）");
        m_sync.SetTipText("选择片选信号总线");
        m_dxBus.SetTipText("选择输出数据信号总线");
        m_drBus.SetTipText("选择输入数据信号总线");
        m_dxName.SetTipText("设置输出虚拟总线的标识名称");
        m_drName.SetTipText("设置输入虚拟总线的标识名称");
    }
    FillLocations();
    // The fields are transferred a second time because a combo can only select an entry it already
    // holds, and emptying the frame list also cleared its typed text.
    UpdateData(FALSE);
    EnableLines();
    return TRUE;
}

// The offered locations depend on the bus chosen for each line, so they are listed anew from its
// name; the selections are then put back from the stored indices.
void CSsiSetupDlg::FillLocations()
{
    for (auto [combo, index] : {std::pair{&m_drLocation, drIndex}, std::pair{&m_dxLocation, dxIndex}})
        FillLocationList(*combo, m_analyzer.GetSignalName(index), m_language);
    m_dxLocation.SetCurSel(dxLocation);
    m_drLocation.SetCurSel(drLocation);
}

void CSsiSetupDlg::EnableLines()
{
    for (UINT id : {kDxBus, kDxName, kDxLocation, kDxColour})
        GetDlgItem(static_cast<int>(id))->EnableWindow(dxUsed);
    for (UINT id : {kDrBus, kDrName, kDrLocation, kDrColour})
        GetDlgItem(static_cast<int>(id))->EnableWindow(drUsed);
}

BOOL CSsiSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code == BN_CLICKED && (id == kDxUsed || id == kDrUsed)) {
        dxUsed = IsDlgButtonChecked(static_cast<int>(kDxUsed)) ? 1 : 0;
        drUsed = IsDlgButtonChecked(static_cast<int>(kDrUsed)) ? 1 : 0;
        EnableLines();
        return TRUE;
    }
    if (code == CBN_SELCHANGE && (id == kDxBus || id == kDrBus)) {
        // The location selections are saved before FillLocations, which rebuilds those lists and
        // selects from the fields. Otherwise changing a bus would discard a location the user had
        // just picked.
        dxIndex = m_dxBus.GetCurSel();
        drIndex = m_drBus.GetCurSel();
        dxLocation = m_dxLocation.GetCurSel();
        drLocation = m_drLocation.GetCurSel();
        FillLocations();
        return TRUE;
    }
    return COldAnalyzerDlg::OnCommand(wParam, lParam);
}

// The bus of a line that is not in use is not checked. A combo without a selection gives -1 and
// counts as missing.
CString CSsiSetupDlg::Refusal() const
{
    const bool chinese = m_language == kPlugLanguageChinese;
    CString why;
    const int signals = m_analyzer.GetSignalCount();
    auto missing = [signals](int index) { return index < 0 || index >= signals; };
    if (frameLength < 1)
        why.Format(chinese ? "数据帧位数%d小于1。" : "The frame length %d is below 1.", frameLength);
    else if (missing(clockIndex) || missing(syncIndex) || (dxUsed && missing(dxIndex)) || (drUsed && missing(drIndex)))
        why = chinese ? "请为CLK、FS和所用的数据线各选一条单通道总线。"
                      : "Choose a one-channel bus for CLK, FS and each data line in use.";
    return why;
}

void CSsiSetupDlg::OnOK()
{
    // A failed exchange keeps the dialog open with the analyzer unchanged.
    if (!UpdateData(TRUE)) return;
    // Checked before ClearAll, so refused settings do not cost the analyzer its present rows.
    const CString why = Refusal();
    if (!why.IsEmpty()) {
        VYN_TRACE("ssi", "settings not confirmed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    m_analyzer.ClearAll();
    settingsApplied = 1;
    dxColour = static_cast<int>(m_dxColour.GetColor() & 0xFFFFFF);
    drColour = static_cast<int>(m_drColour.GetColor() & 0xFFFFFF);
    outputRows = 0;
    // The position is the source bus's index plus the chosen location: bus 2 with location 1 gives
    // 3. The bus name is stored along with the mask so that the row can be found again in another
    // capture.
    auto declare = [this](int index, const CString& name, int location, int colour) {
        m_analyzer.AddOutputRow({m_analyzer.GetSignalMask(index), name, m_analyzer.GetSignalBusIndex(index) + location,
                                 colour, m_analyzer.GetSignalName(index)});
        ++outputRows;
    };
    // DX has to be declared before DR, since ShareTriggerChannels tells the two apart by row
    // order.
    if (dxUsed) declare(dxIndex, dxName, dxLocation, dxColour);
    if (drUsed) declare(drIndex, drName, drLocation, drColour);
    // The analyzer gets at most 32 bits while the dialog keeps the length as typed: 40 stays 40
    // here and becomes 32 there.
    m_analyzer.SetBuses(m_analyzer.GetSignalMask(clockIndex), m_analyzer.GetSignalMask(syncIndex),
                        std::min(frameLength, kSsiMaxFrameBits), displayFormat, m_analyzer.GetSignalName(clockIndex),
                        m_analyzer.GetSignalName(syncIndex));
    COldAnalyzerDlg::OnOK();
}

void CSsiSetupDlg::SerializeSettings(CArchive& ar, int version)
{
    if (ar.IsStoring()) {
        ar << settingsApplied << clockIndex << syncIndex << frameLength << dxUsed << dxIndex << dxName << dxColour
           << drUsed << drIndex << drName << displayFormat << drColour << outputRows << dxLocation << drLocation;
    } else {
        ar >> settingsApplied >> clockIndex >> syncIndex >> frameLength >> dxUsed >> dxIndex >> dxName >> dxColour >>
            drUsed >> drIndex >> drName >> displayFormat >> drColour >> outputRows;
        // Version 0 records hold no locations, so the present ones stay. Reading them anyway would
        // eat into the analyzer's section, which follows directly.
        if (version != 0) ar >> dxLocation >> drLocation;
    }
    // `outputRows` tells the analyzer how many row records to expect, so on loading it has to be
    // read before this call.
    m_analyzer.SerializeState(&ar, 0, outputRows);
}

void CSsiSetupDlg::ShareTriggerChannels(COldTriggerDlg& trigger)
{
    // Channels 0 to 31 of the buses; all 0 while the buses do not resolve.
    DWORD words[4] = {};
    if (m_analyzer.ResolveOutputRows()) {
        words[0] = m_analyzer.ClockMask().Words[0];
        words[1] = m_analyzer.SyncMask().Words[0];
        const int rows = m_analyzer.GetOutputRowCount();
        // With a single row both words get its mask; a second row then replaces the DR word.
        if (rows > 0) words[2] = words[3] = m_analyzer.GetOutputRowMask(0).Words[0];
        if (rows > 1) words[3] = m_analyzer.GetOutputRowMask(1).Words[0];
    }
    // With one line decoded the first row is that line.
    const DWORD dx = dxUsed ? words[2] : 0;
    // With only DR in use its mask is in row 0, hence words[2]; with both in use it is in row 1,
    // hence words[3]. A line not in use is passed as 0.
    const DWORD dr = drUsed ? (dxUsed ? words[3] : words[2]) : 0;
    static_cast<CSsiTriggerDlg&>(trigger).SetChannels(words[0], words[1], dx, dr, frameLength);
}

// This may change the page's chosen line. It can run before or after ShareTriggerChannels, because
// SaveToBuilder takes the data mask again from the line finally chosen.
void CSsiSetupDlg::PrepareTriggerPage(COldTriggerDlg& trigger)
{
    static_cast<CSsiTriggerDlg&>(trigger).SetDataLinesAvailable(dxUsed, drUsed);
}
