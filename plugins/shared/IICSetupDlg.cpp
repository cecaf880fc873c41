/*
 * Builds the setup dialog of the two bus plug-ins and edits a settings record through it. CLayout
 * computes the control positions for a dialog kind and language, and RegisterIicSetupTemplates
 * registers the results, which must happen before a dialog is opened from those template ids.
 * CIICSetupDlg works directly on the caller's record: DoDataExchange carries texts, checks and
 * radios, while bus lists and colours are loaded in OnInitDialog and read back in OnOK. Colours
 * pair up by position, so ColourIds and the two field arrays must keep the same order.
 */
#include "IICSetupDlg.h"

#include <vector>

#include "TwoBusCombos.h"
#include "framework/PlacedControl.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace iic_setup_ids;

namespace {

using namespace vyn::ui;

// The statics and the frame of the SMBus label part, hidden with it.
constexpr UINT kSmbusGroup = 4050, kCmdLabel = 4051, kLengthLabel = 4052, kPecLabel = 4053, kHighLabel = 4054,
               kLowLabel = 4055;
// The labels of this part have ids of their own because ShowSmbusPart finds controls through
// GetDlgItem, which could not tell several IDC_STATIC controls apart. A control added to the part
// must be listed here too, or it stays visible when the part is hidden.
constexpr UINT kSmbusPart[] = {kSmbusGroup, kHavePec,        kNoPec,         kCmdColour, kDataLengthColour,
                               kPecColour,  kWordHighColour, kWordLowColour, kCmdLabel,  kLengthLabel,
                               kPecLabel,   kHighLabel,      kLowLabel};

// Two columns, a gap of 8 and both margins fill the width exactly: 12 + 364 + 8 + 364 + 12 = 760.
constexpr int kWidth = 760;
constexpr int kMargin = 12;
constexpr int kColumn = 364;  // each of the two columns
constexpr int kLine = 30;
constexpr int kTitle = 22;
constexpr int kLabel = 110;
constexpr int kField = 226;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr int kColourWidth = 70;

// The position in this list is the value DDX_CBIndex stores in protocolType, with the "Others"
// entry appended as index 5. Reordering the strings changes the meaning of stored settings.
const char* const kProtocols[] = {"Block Write/Read Protocol", "Block Write-Block Read Process Call",
                                  "Extended Command Write/Read byte Protocol", "Process Call",
                                  "Write/Read Word Protocol"};

// Lays out one template from top to bottom, each part returning the height where the next may
// begin. Write appends to m_template, so an object serves for a single call.
class CLayout {
public:
    CLayout(IICDialogKind kind, int language) : m_kind(kind), m_chinese(language == kPlugLanguageChinese) {}

    DialogTemplate Write()
    {
        const bool smbus = m_kind == IICDialogKind::kSmbus;
        m_template.caption = smbus ? T("SMBus设置", "SMBusSetup") : T("PMBus设置", "PMBusSetup");
        const int left = LeftColumn();
        const int right = RightColumn();
        int bottom = std::max(left, right);
        if (smbus) bottom = SmbusPart(bottom + 8);
        // The buttons go below the taller column. For PMBus the columns end at 484 and 508, so the
        // buttons sit at 518 and the height is 518 + 26 + 12 = 556. For SMBus the label part runs
        // from 492 to 580, which gives 590 and 628.
        const int buttons = bottom + 10;
        Add(IDOK, ControlKind::DefPushButton, "OK", kWidth - kMargin - 2 * kButtonWidth - 8, buttons, kButtonWidth,
            kButtonHeight);
        Add(IDCANCEL, ControlKind::PushButton, "Cancel", kWidth - kMargin - kButtonWidth, buttons, kButtonWidth,
            kButtonHeight);
        m_template.width = kWidth;
        m_template.height = buttons + kButtonHeight + kMargin;
        return m_template;
    }

private:
    const char* T(const char* chinese, const char* english) const { return m_chinese ? chinese : english; }

    void Add(UINT id, ControlKind kind, const char* text, int x, int y, int width, int height, DWORD style = 0)
    {
        m_template.controls.push_back(PlacedControl(id, kind, text, x, y, width, height, style));
    }
    // A group frame from y over `lines` lines; returns the first line's top.
    int Group(UINT id, const char* title, int x, int y, int width, int lines)
    {
        // The frame covers its title, its lines and 4 units below them: two lines make 22 + 60 + 4
        // = 86.
        Add(id, ControlKind::GroupBox, title, x, y, width, kTitle + lines * kLine + 4);
        return y + kTitle;
    }
    void Labelled(const char* label, UINT id, ControlKind kind, int x, int y)
    {
        Add(IDC_STATIC, ControlKind::Static, label, x + 10, y + 3, kLabel, 20);
        Add(id, kind, "", x + 10 + kLabel, y, kField, 24);
    }
    void ColourPair(UINT labelId, const char* label, UINT id, int x, int y)
    {
        Add(labelId, ControlKind::Static, label, x, y + 3, kColourWidth + 20, 20);
        Add(id, ControlKind::OwnerDrawButton, "", x + kColourWidth + 22, y, 60, 24);
    }
    // Takes the top of a group's first line, as returned by Group, not the top of its frame. The
    // frame ends 4 below the last line, so 14 leaves a gap of 10 before the next group.
    static int Next(int top, int lines) { return top + lines * kLine + 14; }

    int LeftColumn()
    {
        const int x = kMargin;
        int y = Group(IDC_STATIC, T("总线设置", "Bus Property"), x, kMargin, kColumn, 2);
        Labelled(T("时钟总线", "SMBCLK"), kSclBus, ControlKind::ComboDropList, x, y);
        Labelled(T("数据总线", "SMBDAT"), kSdaBus, ControlKind::ComboDropList, x, y + kLine);
        y = Group(IDC_STATIC, T("虚拟总线设置", "Result Setup"), x, Next(y, 2), kColumn, 2);
        Labelled(T("总线名称", "Result Name"), kRowName, ControlKind::Edit, x, y);
        Labelled(T("显示位置", "Location"), kLocation, ControlKind::ComboDropList, x, y + kLine);
        y = Group(IDC_STATIC, T("显示方式", "Displaying Format"), x, Next(y, 2), kColumn, 1);
        // WS_GROUP marks the first radio of a set, and DDX_Radio numbers the set in the order the
        // buttons are added. That order must stay hexadecimal, decimal, character to match
        // displayFormat 0, 1, 2.
        Add(kHex, ControlKind::RadioButton, T("十六进制", "Hex"), x + 10, y, 110, 20, WS_GROUP);
        Add(kDecimal, ControlKind::RadioButton, T("十进制", "Decimal"), x + 125, y, 110, 20);
        Add(kAscii, ControlKind::RadioButton, T("字符", "ASCII"), x + 240, y, 110, 20);
        y = Group(IDC_STATIC, T("分组设置", "Classification Setup"), x, Next(y, 1), kColumn, 2);
        Add(kAddressClass, ControlKind::CheckBox, T("按地址分组", "Address Classifcation"), x + 10, y, 330, 20);
        Add(kRwClass, ControlKind::CheckBox, T("按读写分组", "Read /Write Classification"), x + 10, y + kLine, 330, 20);
        y = Group(IDC_STATIC, T("地址段末尾", "End of Address"), x, Next(y, 2), kColumn, 3);
        // The order gives addressMode its values: 0 for seven bits, 1 for an added 0 and 2 for the
        // added R/W bit.
        Add(kNoPush, ControlKind::RadioButton, T("不补", "No Push bit 0"), x + 10, y, 330, 20, WS_GROUP);
        Add(kPushZero, ControlKind::RadioButton, T("补0", "Push bit 0"), x + 10, y + kLine, 330, 20);
        Add(kPushRw, ControlKind::RadioButton, T("补读写位", "Push bit \"W/R\""), x + 10, y + 2 * kLine, 330, 20);
        // Taking 8 off the usual step leaves 2 units under the last frame: it ends at 482 and the
        // column reports 484.
        return Next(y, 3) - 8;
    }

    int RightColumn()
    {
        const int x = kMargin + kColumn + 8;
        int y = Group(IDC_STATIC, T("颜色设置", "Color Setup"), x, kMargin, kColumn, 3);
        ColourPair(IDC_STATIC, "START", kStartColour, x + 10, y);
        ColourPair(IDC_STATIC, "ADDRESS", kAddressColour, x + 185, y);
        ColourPair(IDC_STATIC, "R/W", kRwColour, x + 10, y + kLine);
        ColourPair(IDC_STATIC, "DATA", kDataColour, x + 185, y + kLine);
        ColourPair(IDC_STATIC, "ACK", kAckColour, x + 10, y + 2 * kLine);
        ColourPair(IDC_STATIC, "STOP", kStopColour, x + 185, y + 2 * kLine);
        y = Group(IDC_STATIC, T("保存", "Save"), x, Next(y, 3), kColumn, 3);
        Add(kSaveCsv, ControlKind::CheckBox, T("保存数据为csv", "Save as csv"), x + 10, y, 330, 20);
        Add(kExportPath, ControlKind::Edit, "", x + 10, y + kLine, 260, 24);
        Add(kBrowse, ControlKind::PushButton, "······", x + 276, y + kLine, 76, 26);
        Add(kDataOnly, ControlKind::CheckBox, T("是否只保存数据", "Only Save Data"), x + 10, y + 2 * kLine, 330, 20);
        y = Next(y, 3);
        // The SMBus dialog gets just the decode check here, since its label colours go across the
        // full width in SmbusPart. The PMBus dialog keeps them in this column, permanently
        // visible.
        if (m_kind == IICDialogKind::kSmbus) {
            Add(kSmbusDecode, ControlKind::CheckBox, T("SMBus解码", "SMBus decode"), x + 10, y, 330, 20);
            return y + kLine;
        }
        y = Group(IDC_STATIC, T("封包方式", "Packet Kinds "), x, y, kColumn, 2);
        Add(IDC_STATIC, ControlKind::Static, T("总线协议", "Bus Protocols"), x + 10, y + 3, 330, 20);
        Add(kProtocol, ControlKind::ComboDropList, "", x + 10, y + kLine, 340, 24);
        y = Group(IDC_STATIC, T("数据意义", "Data Mean"), x, Next(y, 2), kColumn, 4);
        PecRadios(x, y);
        ColourPair(kCmdLabel, T("指令", "CMD"), kCmdColour, x + 10, y + kLine);
        ColourPair(IDC_STATIC, T("扩展指令", "ExtendCMD"), kExtendCmdColour, x + 185, y + kLine);
        ColourPair(kLengthLabel, T("数据长度", "Lenth"), kDataLengthColour, x + 10, y + 2 * kLine);
        ColourPair(kPecLabel, "PEC", kPecColour, x + 185, y + 2 * kLine);
        ColourPair(kHighLabel, T("高字节", "Word High"), kWordHighColour, x + 10, y + 3 * kLine);
        ColourPair(kLowLabel, T("低字节", "Word Low"), kWordLowColour, x + 185, y + 3 * kLine);
        return Next(y, 4) - 8;
    }

    void PecRadios(int x, int y)
    {
        // "Have PEC" comes first so that the radio index equals noPec: 0 with a PEC byte, 1
        // without.
        Add(kHavePec, ControlKind::RadioButton, "Have PEC", x + 10, y, 150, 20, WS_GROUP);
        Add(kNoPec, ControlKind::RadioButton, "No PEC", x + 185, y, 150, 20);
    }

    // Below both columns, across the dialog.
    int SmbusPart(int top)
    {
        const int x = kMargin;
        const int y = Group(kSmbusGroup, T("数据意义", "Data Mean"), x, top, kWidth - 2 * kMargin, 2);
        PecRadios(x, y);
        ColourPair(kCmdLabel, T("指令", "CMD"), kCmdColour, x + 370, y);
        ColourPair(kLengthLabel, T("数据长度", "Lenth"), kDataLengthColour, x + 560, y);
        ColourPair(kPecLabel, "PEC", kPecColour, x + 10, y + kLine);
        ColourPair(kHighLabel, T("高字节", "Word High"), kWordHighColour, x + 185, y + kLine);
        ColourPair(kLowLabel, T("低字节", "Word Low"), kWordLowColour, x + 370, y + kLine);
        return Next(y, 2) - 8;
    }

    IICDialogKind m_kind;
    bool m_chinese;
    DialogTemplate m_template;
};

// Ids in the order of the field arrays in OnInitDialog and OnOK. The PMBus colour comes last, so
// for SMBus the list has 11 entries and the twelfth array element, a null pointer there, is not
// touched. A PMBus dialog therefore needs extendCmdColour set.
std::vector<UINT> ColourIds(IICDialogKind kind)
{
    std::vector<UINT> ids{kStartColour, kAddressColour, kRwColour,       kDataColour,    kAckColour,       kStopColour,
                          kCmdColour,   kPecColour,     kWordHighColour, kWordLowColour, kDataLengthColour};
    if (kind == IICDialogKind::kPmbus) ids.push_back(kExtendCmdColour);
    return ids;
}

}  // namespace

void RegisterIicSetupTemplates(HINSTANCE module, IICDialogKind kind)
{
    RegisterDialog(module, kPlugSetupDialog, CLayout(kind, kPlugLanguageChinese).Write());
    RegisterDialog(module, kPlugSetupDialog + 1, CLayout(kind, kPlugLanguageEnglish).Write());
}

// The record and the extras' pointers are kept, not copied, so their targets must outlive the
// dialog. The colour buttons are created here because DoDataExchange attaches them during the
// first exchange.
CIICSetupDlg::CIICSetupDlg(IICDialogKind kind, const PlugCaptureInfo* info, IICCommonSettings* settings,
                           IICDialogExtras extras, int language, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_kind(kind),
      m_info(info),
      m_settings(settings),
      m_extras(std::move(extras)),
      m_language(language)
{
    for (UINT id : ColourIds(kind))
        m_colours[id] = std::make_unique<CMyColorButton>();
    // The row goes after the data bus when its position is not the data bus's own index.
    m_location = settings->rowPosition != settings->sdaBus ? 1 : 0;
    // The radios work on this copy, and noPec itself is written in OnOK.
    m_pecChoice = settings->noPec != 0 ? 1 : 0;
}

CIICSetupDlg::~CIICSetupDlg() = default;

// Runs in both directions. The controls are attached before any value moves, and values go
// straight into the caller's record. The bus and location lists are attached but their selections
// are not exchanged; OnInitDialog and OnOK handle them. The extras' pointers decide whether the
// decode flag and the protocol take part.
void CIICSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kSclBus, m_scl);
    DDX_Control(dx, kSdaBus, m_sda);
    DDX_Control(dx, kLocation, m_locationList);
    DDX_Control(dx, kRowName, m_rowName);
    DDX_Control(dx, kExportPath, m_exportPath);
    DDX_Control(dx, kHex, m_hex);
    DDX_Control(dx, kDecimal, m_decimal);
    DDX_Control(dx, kAscii, m_ascii);
    if (m_kind == IICDialogKind::kPmbus) DDX_Control(dx, kProtocol, m_protocol);
    for (auto& [id, button] : m_colours)
        DDX_Control(dx, static_cast<int>(id), *button);
    IICCommonSettings& s = *m_settings;
    DDX_Text(dx, kRowName, s.rowName);
    DDX_Radio(dx, kHex, s.displayFormat);
    DDX_Check(dx, kAddressClass, s.addressClass);
    DDX_Check(dx, kRwClass, s.rwClass);
    DDX_Radio(dx, kHavePec, m_pecChoice);
    DDX_Radio(dx, kNoPush, s.addressMode);
    DDX_Check(dx, kSaveCsv, s.saveCsv);
    DDX_Text(dx, kExportPath, s.exportPath);
    DDX_Check(dx, kDataOnly, s.dataOnlyCsv);
    if (m_extras.smbusDecode != nullptr) DDX_Check(dx, kSmbusDecode, *m_extras.smbusDecode);
    if (m_extras.protocolType != nullptr) DDX_CBIndex(dx, kProtocol, *m_extras.protocolType);
}

BOOL CIICSetupDlg::OnInitDialog()
{
    // The base call performs the first exchange, which attaches the member controls; the calls on
    // them below depend on it.
    CDialog::OnInitDialog();
    RECT window{};
    GetWindowRect(&window);
    // Measured while the window still has the template's full size, label part included.
    // ShowSmbusPart derives both of its heights from this value.
    m_fullHeight = window.bottom - window.top;
    IICCommonSettings& s = *m_settings;
    const std::vector<UINT> ids = ColourIds(m_kind);
    const int* fields[] = {&s.startColour,    &s.addressColour, &s.rwColour,         &s.dataColour,
                           &s.ackColour,      &s.stopColour,    &s.cmdColour,        &s.pecColour,
                           &s.wordHighColour, &s.wordLowColour, &s.dataLengthColour, m_extras.extendCmdColour};
    for (size_t i = 0; i < ids.size(); ++i)
        Colour(ids[i]).SetColor(static_cast<COLORREF>(*fields[i]));
    // When the lists cannot be filled nothing is selected, and OnOK then keeps the stored bus
    // numbers.
    if (FillBusCombos(m_info, m_scl, m_sda, m_locationList, m_language)) {
        m_scl.SetCurSel(s.sclBus);
        m_sda.SetCurSel(s.sdaBus);
        m_locationList.SetCurSel(m_location);
    }
    if (m_kind == IICDialogKind::kPmbus) {
        for (const char* protocol : kProtocols)
            m_protocol.AddString(protocol);
        m_protocol.AddString(m_language == kPlugLanguageChinese ? "其他" : "Others");
    }
    // Values the controls cannot show open as the first choice.
    if (s.displayFormat < 0 || s.displayFormat > 2) s.displayFormat = 0;
    if (s.addressMode < 0 || s.addressMode > 2) s.addressMode = kIicSevenBit;
    // A second exchange is needed because the protocol list was empty during the first one, and
    // because the two values above may have been corrected.
    UpdateData(FALSE);
    EnableExport();
    SetTips();
    // Comes last, as it moves the buttons and resizes the window. An SMBus dialog needs
    // smbusDecode set, since it is read here without a check.
    if (m_kind == IICDialogKind::kSmbus) ShowSmbusPart(*m_extras.smbusDecode != 0);
    return TRUE;
}

void CIICSetupDlg::SetTips()
{
    // The tips exist in Chinese only; with another language the controls stay without them.
    if (m_language != kPlugLanguageChinese) return;
    m_scl.SetTipText("请选择时钟信号总线");
    m_sda.SetTipText("请选择数据信号总线");
    m_rowName.SetTipText("请输入虚拟总线的名称");
    m_locationList.SetTipText("请选择虚拟总线的显示位置");
    for (CMyButton* format : {&m_hex, &m_decimal, &m_ascii})
        format->SetTipText("请选择分析后数据显示类型");
    m_exportPath.SetTipText(
        "将解码后的数据保存到指定文件中\r\n保存的文件名后面会根据设置的总线名称自动完成保存文件名称\r\n"
        "连续保存中通过数字后缀代表其保存的先后，各个文件间数据并不连续");
}

void CIICSetupDlg::EnableExport()
{
    // Reads the check box itself, because a click has not reached saveCsv until the next exchange.
    // In OnInitDialog this must therefore follow UpdateData(FALSE).
    const BOOL on = IsDlgButtonChecked(static_cast<int>(kSaveCsv)) != 0;
    m_exportPath.EnableWindow(on);
    if (CWnd* browse = GetDlgItem(static_cast<int>(kBrowse))) browse->EnableWindow(on);
}

// Shows or hides the label colours and fits the buttons and window height to the result. It is for
// the SMBus dialog only, as the group frame and the decode check are used without a null test.
// Calling it again with the same value changes nothing, since positions come from the frame and
// m_fullHeight.
void CIICSetupDlg::ShowSmbusPart(bool show)
{
    m_smbusShown = show;
    for (UINT id : kSmbusPart)
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    // The dialog ends below the last control shown, with OK and Cancel under it.
    RECT group{}, decode{};
    GetDlgItem(static_cast<int>(kSmbusGroup))->GetWindowRect(&group);
    GetDlgItem(static_cast<int>(kSmbusDecode))->GetWindowRect(&decode);
    ScreenToClient(&group);
    ScreenToClient(&decode);
    // The frame plus the gap of 8 above it. In layout units that is 86 + 8 = 94.
    const int hiddenHeight = group.bottom - group.top + 8;
    // A hidden frame keeps its rectangle, so it serves for both states. In layout units the frame
    // spans 492 to 578, which puts the buttons at 588 when shown and 494 when hidden. The
    // difference of 94 equals the height taken off the window.
    const int buttonsTop = (show ? group.bottom : group.top - 8) + 10;
    for (int id : {IDOK, IDCANCEL}) {
        CWnd* button = GetDlgItem(id);
        RECT r{};
        button->GetWindowRect(&r);
        // MoveWindow places a child in its parent's client coordinates, while GetWindowRect
        // reports screen coordinates.
        ScreenToClient(&r);
        button->MoveWindow(r.left, buttonsTop, r.right - r.left, r.bottom - r.top);
    }
    RECT window{};
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, window.right - window.left, show ? m_fullHeight : m_fullHeight - hiddenHeight);
}

void CIICSetupDlg::Browse()
{
    // Takes in what the user has typed so far; otherwise the UpdateData(FALSE) at the end would
    // overwrite it with the old values.
    UpdateData(TRUE);
    CFileDialog chooser(FALSE, "csv", m_settings->exportPath, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        "CSV Files (*.csv)|*.csv||", this);
    if (chooser.DoModal() == IDOK) m_settings->exportPath = chooser.GetPathName();
    // Reached after a cancelled chooser as well: an existing path stays, and an empty one gets the
    // plug-in's default.
    if (m_settings->exportPath.IsEmpty()) m_settings->exportPath = vyn::DefaultDocumentPath(m_extras.defaultExportPath);
    UpdateData(FALSE);
}

BOOL CIICSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the control id and the high word the notification code. Clicks not
    // handled here, OK and Cancel among them, go on to the base class.
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code == BN_CLICKED && id == kSaveCsv) {
        EnableExport();
        return TRUE;
    }
    if (code == BN_CLICKED && id == kBrowse) {
        Browse();
        return TRUE;
    }
    if (code == BN_CLICKED && id == kSmbusDecode && m_kind == IICDialogKind::kSmbus) {
        ShowSmbusPart(IsDlgButtonChecked(static_cast<int>(kSmbusDecode)) != 0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CIICSetupDlg::OnOK()
{
    IICCommonSettings& s = *m_settings;
    if (!UpdateData(TRUE)) return;
    // GetCurSel gives -1 without a selection, and the stored value is then kept.
    if (m_scl.GetCurSel() >= 0) s.sclBus = m_scl.GetCurSel();
    if (m_sda.GetCurSel() >= 0) s.sdaBus = m_sda.GetCurSel();
    if (m_locationList.GetCurSel() >= 0) m_location = m_locationList.GetCurSel();
    // With the data bus at 3, "before" stores 3 and "after" stores 4. The constructor turns this
    // back into the list choice by comparing the two numbers.
    s.rowPosition = s.sdaBus + (m_location == 1 ? 1 : 0);
    s.noPec = m_pecChoice == 1 ? 1 : 0;
    const std::vector<UINT> ids = ColourIds(m_kind);
    int* fields[] = {&s.startColour,    &s.addressColour, &s.rwColour,         &s.dataColour,
                     &s.ackColour,      &s.stopColour,    &s.cmdColour,        &s.pecColour,
                     &s.wordHighColour, &s.wordLowColour, &s.dataLengthColour, m_extras.extendCmdColour};
    // The mask keeps the 24 colour bits and drops the high byte of the COLORREF.
    for (size_t i = 0; i < ids.size(); ++i)
        *fields[i] = static_cast<int>(Colour(ids[i]).GetColor() & 0xFFFFFF);
    // A confirmed dialog starts export numbering again at 0.
    s.fileCounter = 0;
    CString why;
    // Without the capture's bus list (no document yet) the buses are checked when decoding.
    const PlugBusArray* buses = m_info ? m_info->Buses : nullptr;
    // The callback receives the bus list but not the chosen numbers, so the record is filled
    // before this call. A refusal shows the reason and leaves the dialog open.
    if (buses != nullptr && m_extras.checkBuses && !m_extras.checkBuses(buses, &why)) {
        VYN_TRACE("iic", "settings not confirmed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    EndDialog(IDOK);
}
