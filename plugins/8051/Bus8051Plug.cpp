/*
 * Lets the user choose which captured signals are ALE, PSEN, P0 and P2, and keeps the resulting
 * setup for the decoder. ShowSetup refreshes the signal list and runs the dialog; an accepted OK
 * fills the context's setup and colours, then Confirm stores the settings. A document load goes
 * first into separate loaded copies, which OnSectionLoaded puts in force. Loading also withdraws
 * the permission to write export files, and Confirm gives it back.
 */
#include "Bus8051Plug.h"

#include <cctype>

#include "PlugToolAccess.h"
#include "framework-old/OldForm.h"
#include "framework-old/TriggerBuilder.h"
#include "platform/core/Export.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace mcs51_ids;

namespace {

using namespace vyn::ui;

// Four hexadecimal digits reach FFFF at most, which is what the 16-bit entry address of the bus
// setup can hold.
constexpr int kMaxEntryDigits = 4;

// The Chinese NOP check box carries its text; the English one has a label beside it.
const LanguageText kNopFillText{"用NOP指令填充不连续部分", ""};
const LanguageText kNopLabel{"", "Fill discontinuous segment with NOP"};

// Text pairs are Chinese first, then English. The control ids here are the ones DoDataExchange
// binds, so a control removed here must leave the exchange as well.
OldForm MakeSetupForm(int language)
{
    OldForm form{SameText("8051"), 0, 560, 478, {}};
    form.controls = {
        Placed(IDC_STATIC, ControlKind::GroupBox, {"8051时序总线", "8051 Bus Setup"}, 12, 10, 536, 92),
        Placed(IDC_STATIC, ControlKind::Static, "ALE", 24, 37, 60, 20),
        Placed(kAle, ControlKind::ComboDropList, "", 90, 34, 170, 24),
        Placed(IDC_STATIC, ControlKind::Static, "PSEN", 290, 37, 60, 20),
        Placed(kPsen, ControlKind::ComboDropList, "", 356, 34, 180, 24),
        Placed(IDC_STATIC, ControlKind::Static, "PO", 24, 67, 60, 20),
        Placed(kP0, ControlKind::ComboDropList, "", 90, 64, 170, 24),
        Placed(IDC_STATIC, ControlKind::Static, "P2", 290, 67, 60, 20),
        Placed(kP2, ControlKind::ComboDropList, "", 356, 64, 180, 24),
        Placed(IDC_STATIC, ControlKind::GroupBox, {"选项", "Option"}, 12, 110, 536, 256),
        Placed(kShowCode, ControlKind::CheckBox, {"显示机器码", "display machine code"}, 24, 134, 250, 20),
        Placed(kShowAsm, ControlKind::CheckBox, {"显示反汇编", "display ASM code"}, 290, 134, 250, 20),
        Placed(kExportBin, ControlKind::CheckBox, {"导出BIN文件", "Export as a bin file"}, 24, 164, 512, 20),
        Placed(kBinPath, ControlKind::Edit, "", 44, 188, 492, 24),
        Placed(kExportTxt, ControlKind::CheckBox, {"导出反汇编文件(TXT格式)", "Export as a ASM file(TXT Format)"}, 24,
               222, 512, 20),
        Placed(kTxtPath, ControlKind::Edit, "", 44, 246, 492, 24),
        Placed(IDC_STATIC, ControlKind::Static, {"指令入口地址(HEX)", "Entry address(HEX)"}, 24, 283, 200, 20),
        Placed(kEntryAddress, ControlKind::Edit, "", 230, 280, 80, 24),
        Placed(kNopFill, ControlKind::CheckBox, kNopFillText, 330, 282, *kNopFillText.For(language) ? 206 : 20, 20),
        Placed(IDC_STATIC, ControlKind::Static,
               {"从ALE的第几个下降沿开始", "what's the count of ALE falling edges at the beginning"}, 24, 325, 410, 20),
        Placed(kAleEdge, ControlKind::Edit, "", 440, 322, 96, 24),
        Placed(IDC_STATIC, ControlKind::GroupBox, {"颜色设置", "Color Setup"}, 12, 374, 536, 52),
        Placed(IDC_STATIC, ControlKind::Static, {"机器码", "machine code"}, 24, 398, 120, 20),
        Placed(kCodeColour, ControlKind::OwnerDrawButton, "CODE", 150, 395, 80, 24),
        Placed(IDC_STATIC, ControlKind::Static, {"汇编指令", "ASM instruction"}, 290, 398, 130, 20),
        Placed(kAsmColour, ControlKind::OwnerDrawButton, "ASM", 426, 395, 80, 24),
        Placed(kHelp, ControlKind::PushButton, {"帮助", "Help"}, 12, 440, 90, 26),
        Placed(IDOK, ControlKind::DefPushButton, {"确定", "OK"}, 362, 440, 90, 26),
        Placed(IDCANCEL, ControlKind::PushButton, {"取消", "Cancel"}, 458, 440, 90, 26),
    };
    // A check box without text of its own is 20 wide and ends at 350, so the label starts at 352,
    // just right of it.
    if (*kNopLabel.For(language))
        form.controls.push_back(Placed(IDC_STATIC, ControlKind::Static, kNopLabel, 352, 276, 190, 36));
    return form;
}

// The cast matters for bytes above 7F, such as Chinese text typed into the edit: as a negative
// char they would be undefined input to isxdigit.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// One to four hexadecimal digits and nothing else.
bool IsEntryAddress(const CString& text)
{
    const std::string& s = text.str();
    // "1A0" passes; "10000" fails on length and "0x10" on its x.
    return !s.empty() && s.size() <= kMaxEntryDigits && std::all_of(s.begin(), s.end(), IsHexDigit);
}

// An empty list accepts whatever the choice is, since there is nothing to pick, and OnOK then
// leaves that mask at its default. With three entries 0 to 2 pass, while 3 and the -1 of a combo
// without a selection fail.
bool InList(int choice, const std::vector<int>& list)
{
    return list.empty() || (choice >= 0 && static_cast<size_t>(choice) < list.size());
}

}  // namespace

// The settings dialog.

void C8051SetupDialog::RegisterTemplates(HINSTANCE module)
{
    // The two languages differ in layout around the NOP check box: a form for each.
    RegisterDialog(module, kSetupChinese, OldFormTemplate(MakeSetupForm(kPlugLanguageChinese), kPlugLanguageChinese));
    RegisterDialog(module, kSetupEnglish, OldFormTemplate(MakeSetupForm(kPlugLanguageEnglish), kPlugLanguageEnglish));
}

C8051SetupDialog::C8051SetupDialog(UINT templateId, C8051Plug& plug)
    : CDialog(templateId, nullptr),
      settings(plug.Settings()),
      m_plug(plug)
{
    // Help (1003) has no topic of its own; the message 464H the address edit may post is not used.
}

void C8051SetupDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kAle, m_ale);
    DDX_Control(dx, kPsen, m_psen);
    DDX_Control(dx, kP0, m_p0);
    DDX_Control(dx, kP2, m_p2);
    DDX_Control(dx, kEntryAddress, m_entry);
    DDX_Control(dx, kCodeColour, m_codeColour);
    DDX_Control(dx, kAsmColour, m_asmColour);
    using S = C8051Settings;
    // The combo fields hold a row number within their own combo, not an index into the signal
    // list; OnOK translates them through m_oneChannel and m_wider.
    ExchangeOldFields<S>(dx, settings,
                         {{kAle, OldFieldKind::ComboIndex, &S::aleChoice},
                          {kPsen, OldFieldKind::ComboIndex, &S::psenChoice},
                          {kP0, OldFieldKind::ComboIndex, &S::p0Choice},
                          {kP2, OldFieldKind::ComboIndex, &S::p2Choice},
                          {kShowCode, OldFieldKind::Check, &S::showMachineCode},
                          {kShowAsm, OldFieldKind::Check, &S::showDisassembly},
                          {kNopFill, OldFieldKind::Check, &S::nopFill},
                          {kExportBin, OldFieldKind::Check, &S::exportBin},
                          {kExportTxt, OldFieldKind::Check, &S::exportTxt},
                          {kEntryAddress, OldFieldKind::Text, &S::entryAddressText},
                          {kBinPath, OldFieldKind::Text, &S::binPath},
                          {kTxtPath, OldFieldKind::Text, &S::txtPath},
                          {kAleEdge, OldFieldKind::Text, &S::aleEdgeNumber}});
}

BOOL C8051SetupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);  // subclasses the controls
    m_codeColour.SetColor(static_cast<COLORREF>(settings.machineCodeColour));
    m_asmColour.SetColor(static_cast<COLORREF>(settings.disassemblyColour));
    // ShowSetup has to rebuild this list before DoModal, because the combos are filled from it
    // here.
    const std::vector<SignalRecord>& signals = m_plug.Context().Signals;
    for (size_t i = 0; i < signals.size(); ++i) {
        // Single-channel signals are offered for ALE and PSEN, the others for P0 and P2. Names and
        // indices are added in step, so combo row n stands for entry n of its list and the combos
        // must keep insertion order. Signals of 1, 8, 1 and 8 channels give m_oneChannel {0, 2}
        // and m_wider {1, 3}.
        const bool oneChannel = signals[i].ChannelCount == 1;
        (oneChannel ? m_oneChannel : m_wider).push_back(static_cast<int>(i));
        (oneChannel ? m_ale : m_p0).AddString(signals[i].Name);
        (oneChannel ? m_psen : m_p2).AddString(signals[i].Name);
    }
    // The first transfer met empty combos, where no row could be selected; now that the names are
    // in, the stored choices take effect.
    UpdateData(FALSE);
    return TRUE;
}

// Clicks on the two export check boxes are taken here, before the base class routes them, because
// ticking one has to ask for a file at once.
BOOL C8051SetupDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && id == kExportBin) {
        ChooseExportPath(&C8051Settings::exportBin, &C8051Settings::binPath,
                         "BIN File (*.BIN)|*.BIN|All Files(*.*)|*.*||", ".BIN");
        return TRUE;
    }
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && id == kExportTxt) {
        ChooseExportPath(&C8051Settings::exportTxt, &C8051Settings::txtPath,
                         "Txt File (*.txt)|*.txt|All Files(*.*)|*.*||", ".TXT");
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Serves both exports through member pointers. The extension must be four characters with its dot,
// in upper case, to match the comparison below.
void C8051SetupDialog::ChooseExportPath(int C8051Settings::*flag, CString C8051Settings::*path, const char* filter,
                                        const char* extension)
{
    // Fetches the new state of the check box, and also keeps edits made in the other controls,
    // which the closing UpdateData(FALSE) would otherwise overwrite.
    UpdateData(TRUE);
    // The old path goes whether the box was ticked or cleared, so ticking it again asks afresh.
    settings.*path = CString();
    if (settings.*flag) {
        CFileDialog chooser(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
        if (chooser.DoModal() == IDOK) {
            CString chosen = chooser.GetPathName();
            CString ending = chosen.Right(4);
            ending.MakeUpper();
            // "code.bin" stays as it is, "code" becomes "code.BIN" and "code.hex" becomes
            // "code.hex.BIN".
            if (ending != extension) chosen += extension;
            settings.*path = chosen;
        } else {
            // Cancelling the file chooser unticks the box, so the export is not left switched on
            // with the path just cleared.
            settings.*flag = 0;
        }
    }
    UpdateData(FALSE);
}

// Gives the first reason to refuse the settings, or an empty string when they are acceptable. It
// reads the settings and not the controls, so UpdateData(TRUE) must come first.
CString C8051SetupDialog::Refusal() const
{
    const bool chinese = m_plug.Language() == kPlugLanguageChinese;
    const struct {
        const char* name;
        int choice;
        const std::vector<int>& list;
    } buses[] = {{"ALE", settings.aleChoice, m_oneChannel},
                 {"PSEN", settings.psenChoice, m_oneChannel},
                 {"P0", settings.p0Choice, m_wider},
                 {"P2", settings.p2Choice, m_wider}};
    CString why;
    for (const auto& bus : buses)
        if (!InList(bus.choice, bus.list)) {
            why.Format(chinese ? "请为%s选择一条总线。" : "Choose a bus for %s.", bus.name);
            return why;
        }
    if (!IsEntryAddress(settings.entryAddressText))
        why.Format(chinese ? "指令入口地址\"%s\"应为1到4位十六进制数。"
                           : "The entry address \"%s\" must be one to four hexadecimal digits.",
                   settings.entryAddressText.GetString());
    return why;
}

void C8051SetupDialog::OnOK()
{
    // A field that fails to convert keeps the dialog open with nothing applied.
    if (!UpdateData(TRUE)) return;
    // Everything is checked before anything changes: a refused OK leaves the bus setup and the
    // colours as they were.
    const CString why = Refusal();
    if (!why.IsEmpty()) {
        VYN_TRACE("8051", "settings refused: %s", why.GetString());
        AfxMessageBox(why);
        return;
    }
    C8051BusContext& context = m_plug.Context();
    // The lookups below still index context.Signals, so ClearAll has to leave that list in place.
    context.ClearAll();
    // Goes from combo row to signal index to record: with m_wider {1, 3}, choice 1 gives
    // Signals[3]. The indexing is unchecked and relies on Refusal having passed the choice.
    auto signal = [&](const std::vector<int>& list, int choice) -> const SignalRecord* {
        return list.empty() ? nullptr : &context.Signals[static_cast<size_t>(list[static_cast<size_t>(choice)])];
    };
    C8051BusSetup setup;
    if (const SignalRecord* s = signal(m_oneChannel, settings.aleChoice)) setup.aleMask = s->Mask;
    if (const SignalRecord* s = signal(m_oneChannel, settings.psenChoice)) setup.psenMask = s->Mask;
    if (const SignalRecord* s = signal(m_wider, settings.p0Choice)) {
        setup.p0Mask = s->Mask;
        // The decoded rows are placed by the P0 bus: Analyze puts the machine-code row at this
        // position and the disassembly row one after it.
        setup.outputPosition = s->BusIndex;
    }
    if (const SignalRecord* s = signal(m_wider, settings.p2Choice)) setup.p2Mask = s->Mask;
    setup.showMachineCode = settings.showMachineCode;
    setup.showDisassembly = settings.showDisassembly;
    setup.nopFill = settings.nopFill;
    setup.exportBin = settings.exportBin;
    setup.binPath = settings.binPath;
    setup.exportTxt = settings.exportTxt;
    setup.txtPath = settings.txtPath;
    // The decoder starts at this falling edge: 3 passes over two edges, 1 or less over none.
    setup.aleEdgeNumber = settings.aleEdgeNumber;
    settings.entryAddressText.MakeUpper();
    // Refusal has limited the text to four digits, so the mask cuts nothing off: "1a0" gives 01A0.
    // The decoder adds this value to each latched address, modulo 10000H.
    setup.entryAddress = static_cast<uint16_t>(ParseHexText(settings.entryAddressText) & 0xFFFF);
    context.setup = setup;
    // The colour buttons are not part of the field exchange, so their values are collected by
    // hand.
    settings.machineCodeColour = static_cast<int>(m_codeColour.GetColor());
    settings.disassemblyColour = static_cast<int>(m_asmColour.GetColor());
    context.KindColours.push_back({kMachineCodeKind, settings.machineCodeColour});
    context.KindColours.push_back({kDisassemblyKind, settings.disassemblyColour});
    // CDialog::OnOK would call UpdateData(TRUE) again and replace the upper-cased entry address
    // with the text as typed.
    EndDialog(IDOK);
}

// The plug-in object.

C8051Plug::C8051Plug()
{
    // The templates of the library the object comes from, registered with its first object.
    static const bool registered = [] {
        C8051SetupDialog::RegisterTemplates(AfxGetInstanceHandle());
        return true;
    }();
    (void)registered;
}

CEarlyBusAnalyzer& C8051Plug::Analyzer() { return m_analyzer; }

BOOL C8051Plug::ShowSetup(const PlugCaptureInfo* info)
{
    CResourceScope scope(AfxGetInstanceHandle());
    C8051SetupDialog dialog(m_language == kPlugLanguageChinese ? kSetupChinese : kSetupEnglish, *this);
    // The dialog object already exists, but it reads the signals in OnInitDialog, within DoModal,
    // so refreshing them here is early enough. The refreshed list remains even if the user
    // cancels.
    m_context.SetCaptureInfo(info);
    m_context.RebuildSignalList();
    if (dialog.DoModal() != IDOK) return FALSE;
    Confirm(dialog.settings);
    return TRUE;
}

// Accepting the dialog counts as agreeing to the export paths in it, so the next analysis may
// write those files.
void C8051Plug::Confirm(const C8051Settings& settings)
{
    m_settings = settings;
    m_analyzer.exportConfirmed = true;
}

BOOL C8051Plug::Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source)
{
    // Set before the run, because the export notices are shown during it and use this language.
    m_analyzer.language = m_language;
    return C8051PlugBase::Analyze(info, rows, source);
}

BOOL C8051Plug::SerializeTables(CArchive& ar, int)
{
    if (ar.IsStoring()) return SerializeBusContext(ar, m_context);
    // Loading starts from the present context, so whatever the archive does not fill keeps its
    // value, and a load that breaks off leaves m_context untouched.
    m_loadedContext = m_context;
    return SerializeBusContext(ar, m_loadedContext);
}

BOOL C8051Plug::SerializeSettings(CArchive& ar, int)
{
    // The leading :: is needed: the member of the same name hides the free function.
    if (ar.IsStoring()) return ::SerializeSettings(ar, m_settings);
    m_loadedSettings = m_settings;
    return ::SerializeSettings(ar, m_loadedSettings);
}

// Puts context and settings in force together, so both tables and settings must have been read by
// then.
void C8051Plug::OnSectionLoaded()
{
    m_context = m_loadedContext;
    m_settings = m_loadedSettings;
    // The export paths now come from the document: written once the user confirms them.
    m_analyzer.exportConfirmed = false;
}
