/*
 * Lays out the I2C settings dialog and trigger page as bilingual forms and carries their values
 * between controls, stored records, analyzer and trigger builder. In the settings dialog the
 * controls work on an edit copy; a confirmed OK makes that copy the record and declares the buses,
 * result row and colours to the analyzer anew. The trigger page gathers its choice in a setup that
 * it hands to its builder, which turns it into records or program text or gives a reason for
 * refusing. The two meet when the settings dialog resolves its buses and passes the SCL and SDA
 * masks to the page, which must happen before the page saves to its builder for those masks to
 * count.
 */
#include "IICDialogs.h"

#include "framework-old/HelpTopics.h"
#include "framework-old/OldForm.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace i2c_ids;

namespace {

using namespace vyn::ui;

// Each caption pair holds the Chinese text first and the English second, so this one layout serves
// the templates of both languages.
const OldForm& SetupDialogForm()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order Decimal, Hex, Ascii must follow IICOldFormat (0, 1, 2), because the
    // radio group is exchanged as an index into the format field.
    static const OldForm form{
        {"IIC设置", "IIC Setup"},
        0,
        520,
        420,
        {
            Placed(IDC_STATIC, ControlKind::GroupBox, {"总线/信号属性", "IIC Bus Property"}, 12, 10, 496, 90),
            Placed(IDC_STATIC, ControlKind::Static, {"时钟总线", "SCL Signal:"}, 24, 37, 140, 20),
            Placed(kScl, ControlKind::ComboDropList, "", 170, 34, 320, 24),
            Placed(IDC_STATIC, ControlKind::Static, {"数据总线", "SDA Signal:"}, 24, 67, 140, 20),
            Placed(kSda, ControlKind::ComboDropList, "", 170, 64, 320, 24),
            Placed(IDC_STATIC, ControlKind::GroupBox, {"IIC虚拟总线属性", "IIC Analysis Result Setup"}, 12, 108, 496,
                   150),
            Placed(IDC_STATIC, ControlKind::Static, {"名称", "Result Name:"}, 24, 135, 140, 20),
            Placed(kName, ControlKind::Edit, "", 170, 132, 320, 24),
            Placed(IDC_STATIC, ControlKind::Static, {"显示位置", "Location:"}, 24, 165, 140, 20),
            Placed(kLocation, ControlKind::ComboDropList, "", 170, 162, 320, 24),
            Placed(kByAddress, ControlKind::CheckBox, {"按地址分行显示", "Address Classification"}, 24, 196, 230, 20),
            Placed(kByDirection, ControlKind::CheckBox, {"按读/写分行显示", "Read/Write Classification"}, 260, 196, 240,
                   20),
            Placed(IDC_STATIC, ControlKind::Static, {"数据颜色", "Data"}, 24, 227, 140, 20),
            Placed(kDataColour, ControlKind::OwnerDrawButton, "", 170, 224, 80, 24),
            Placed(IDC_STATIC, ControlKind::GroupBox, {"显示方式", "Displaying Format"}, 12, 266, 496, 50),
            Placed(kDecimal, ControlKind::RadioButton, {"十进制", "Decimal"}, 24, 288, 150, 20, WS_GROUP),
            Placed(kHex, ControlKind::RadioButton, {"十六进制", "Hex"}, 184, 288, 150, 20),
            Placed(kAscii, ControlKind::RadioButton, {"字符", "Ascii"}, 344, 288, 150, 20),
            Placed(IDC_STATIC, ControlKind::GroupBox, {"颜色设置", "Color Setup"}, 12, 324, 496, 50),
            Placed(IDC_STATIC, ControlKind::Static, {"起始位颜色", "Start Bit"}, 24, 349, 80, 20),
            Placed(kStartColour, ControlKind::OwnerDrawButton, "", 106, 346, 60, 24),
            Placed(IDC_STATIC, ControlKind::Static, {"应答位颜色", "Response"}, 180, 349, 80, 20),
            Placed(kResponseColour, ControlKind::OwnerDrawButton, "", 262, 346, 60, 24),
            Placed(IDC_STATIC, ControlKind::Static, {"结束位颜色", "Stop Bit"}, 336, 349, 80, 20),
            Placed(kStopColour, ControlKind::OwnerDrawButton, "", 418, 346, 60, 24),
            Placed(kHelp, ControlKind::PushButton, {"帮助", "Help"}, 12, 384, 90, 26),
            Placed(IDOK, ControlKind::DefPushButton, {"确定", "OK"}, 322, 384, 90, 26),
            Placed(IDCANCEL, ControlKind::PushButton, {"取消", "Cancel"}, 418, 384, 90, 26),
        }};
    return form;
}

const OldForm& TriggerPageForm()
{
    // Each WS_GROUP starts a new radio group, so the kind, direction and response are chosen
    // independently. The order inside a group is the stored value: Start, Stop, Address give kinds
    // 0, 1, 2, Read and Write give 0 and 1, and so do ACK and NACK. Moving a radio button changes
    // the meaning of saved triggers.
    static const OldForm form{
        {},
        WS_CHILD,
        470,
        230,
        {
            Placed(IDC_STATIC, ControlKind::GroupBox, {"IIC触发设置", "IIC Trigger Setup"}, 8, 6, 454, 216),
            Placed(IDC_STATIC, ControlKind::GroupBox, {"触发类型", "Trigger Type"}, 18, 28, 200, 110),
            Placed(kStart, ControlKind::RadioButton, {"起始位触发", "Start Condition"}, 28, 52, 180, 20, WS_GROUP),
            Placed(kStop, ControlKind::RadioButton, {"停止位触发", "Stop Condition"}, 28, 78, 180, 20),
            Placed(kAddress, ControlKind::RadioButton, {"特定地址触发", "Specified Address"}, 28, 104, 180, 20),
            Placed(kAddressLabel, ControlKind::Static, {"地址值", "Address:"}, 18, 150, 80, 20),
            Placed(kAddressText, ControlKind::Edit, "", 100, 147, 118, 24),
            Placed(kHint, ControlKind::Static, "", 100, 178, 118, 20),
            Placed(kDirectionGroup, ControlKind::GroupBox, {"数据方向", "W/R"}, 230, 28, 222, 50),
            Placed(kRead, ControlKind::RadioButton, {"读", "Read"}, 240, 50, 90, 20, WS_GROUP),
            Placed(kWrite, ControlKind::RadioButton, {"写", "Write"}, 340, 50, 90, 20),
            Placed(kResponseGroup, ControlKind::GroupBox, {"响应类型", "Response"}, 230, 86, 222, 50),
            Placed(kAck, ControlKind::RadioButton, "ACK", 240, 108, 90, 20, WS_GROUP),
            Placed(kNack, ControlKind::RadioButton, "NACK", 340, 108, 90, 20),
            Placed(kPicture, ControlKind::Picture, "#5004", 240, 146, 210, 70),
        }};
    return form;
}

// Gives the checked button's distance from the first by control id, not by tab order, so the ids
// from first to last must be consecutive. Returns -1 when no button is checked, which
// GetCheckedRadioButton reports as 0.
int RadioIndex(CWnd& dialog, UINT first, UINT last)
{
    const int checked = dialog.GetCheckedRadioButton(static_cast<int>(first), static_cast<int>(last));
    return checked == 0 ? -1 : checked - static_cast<int>(first);
}

// Succeeds only if the mask has no channel beyond its first word. On failure *word is left
// untouched, so a caller must test the result before using it.
bool LowWord(const ChannelMask& mask, DWORD* word)
{
    for (size_t i = 1; i < std::size(mask.Words); ++i)
        if (mask.Words[i] != 0) return false;
    *word = mask.Words[0];
    return true;
}

}  // namespace

// The settings dialog.

void CIICSetupDialog::RegisterTemplates(HINSTANCE module)
{
    RegisterOldForm(module, kSetupChinese, kSetupEnglish, SetupDialogForm());
}

// The analyzer is kept by reference and must outlive the dialog.
CIICSetupDialog::CIICSetupDialog(CIICAnalyzer& analyzer) : COldAnalyzerDlg(analyzer), m_analyzer(analyzer)
{
    UseHelpTopic(kI2cSetupTopic, kI2cSetupHelpButton);
}

// Attaches the controls before any field is moved. The colours and the location are not exchanged
// here: OnInitDialog and FillLocations set them, and OnOK reads them from the controls.
void CIICSetupDialog::DoDataExchange(CDataExchange* dx)
{
    COldAnalyzerDlg::DoDataExchange(dx);
    DDX_Control(dx, kScl, m_scl);
    DDX_Control(dx, kSda, m_sda);
    DDX_Control(dx, kLocation, m_location);
    DDX_Control(dx, kName, m_name);
    DDX_Control(dx, kDataColour, m_data);
    DDX_Control(dx, kStartColour, m_start);
    DDX_Control(dx, kResponseColour, m_response);
    DDX_Control(dx, kStopColour, m_stop);
    DDX_Control(dx, kDecimal, m_decimal);
    DDX_Control(dx, kHex, m_hex);
    DDX_Control(dx, kAscii, m_ascii);
    using R = IICSetupRecord;
    // The fields go to m_edit and not to m_record, so Cancel or a refused OK leaves the confirmed
    // settings as they were.
    ExchangeOldFields<R>(dx, m_edit,
                         {{kScl, OldFieldKind::ComboIndex, &R::sclIndex},
                          {kSda, OldFieldKind::ComboIndex, &R::sdaIndex},
                          {kName, OldFieldKind::Text, &R::name},
                          {kDecimal, OldFieldKind::Radio, &R::format},
                          {kByAddress, OldFieldKind::Check, &R::byAddress},
                          {kByDirection, OldFieldKind::Check, &R::byDirection}});
}

BOOL CIICSetupDialog::OnInitDialog()
{
    // Done before the controls are filled, so that edits left from a cancelled opening are
    // dropped.
    m_edit = m_record;
    COldAnalyzerDlg::OnInitDialog();
    // The lists can be filled only once the base call has attached the combo boxes, and the stored
    // indices can be selected only once the lists have entries; hence the UpdateData further down.
    ListSignals(m_analyzer, {&m_scl, &m_sda});
    // Until OK stored colours, the defaults show.
    const IICSetupRecord defaults;
    const IICSetupRecord& colours = m_record.coloursValid ? m_record : defaults;
    // A COLORREF keeps red in its lowest byte: the default start colour 0x00FFFF is yellow and the
    // default response colour 0x0000FF is red.
    m_data.SetColor(static_cast<COLORREF>(colours.dataColour));
    m_start.SetColor(static_cast<COLORREF>(colours.startColour));
    m_response.SetColor(static_cast<COLORREF>(colours.responseColour));
    m_stop.SetColor(static_cast<COLORREF>(colours.stopColour));
    if (m_language == kPlugLanguageChinese) {
        m_scl.SetTipText("选择IIC总线的时钟信号输入总线(SCL)");
        m_sda.SetTipText("选择IIC总线的数据信号输入总线(SDA)");
        m_data.SetTipText("设置虚拟总线的数据显示颜色");
        m_location.SetTipText(
            "选择虚拟总线的显示位置\n1、在数据信号输入总线显示位置的上方\n2、在数据信号输入总线显示位置的下方");
        for (CMyButton* format : {&m_decimal, &m_hex, &m_ascii})
            format->SetTipText("选择数据的显示格式\n1、十进制\n2、十六进制\n3、ASCII字符类型");
        m_start.SetTipText("设置虚拟总线的起始位显示颜色");
        m_response.SetTipText("设置虚拟总线的响应位显示颜色");
        m_stop.SetTipText("设置虚拟总线的结束显示颜色");
        m_name.SetTipText("设置虚拟总线的标识名称");
    }
    // A loaded format is not range-checked by SerializeSettings, and a value outside 0 to 2
    // matches no radio button. Only the edit copy is corrected; the record follows at OK.
    if (m_edit.format < 0 || m_edit.format > 2) m_edit.format = kIicOldCharacter;
    UpdateData(FALSE);
    // Comes after UpdateData, because the list is worded with the name of the SDA bus now
    // selected.
    FillLocations();
    return TRUE;
}

void CIICSetupDialog::FillLocations()
{
    const int sda = m_sda.GetCurSel();
    // Without a selection GetCurSel returns -1, and the index in the edit copy is used instead.
    const CString name = m_analyzer.GetSignalName(sda >= 0 ? sda : m_edit.sdaIndex);
    FillLocationList(m_location, name, m_language);
    m_location.SetCurSel(m_edit.location == 0 ? 0 : 1);
}

BOOL CIICSetupDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The location entries name the SDA bus, so another SDA choice needs the list built again.
    if (LOWORD(static_cast<DWORD>(wParam)) == kSda && HIWORD(static_cast<DWORD>(wParam)) == CBN_SELCHANGE) {
        FillLocations();
        return TRUE;
    }
    return COldAnalyzerDlg::OnCommand(wParam, lParam);
}

// Checks everything before changing anything: up to the assignment to m_record, a return leaves
// the record and the analyzer as they were and the dialog open.
void CIICSetupDialog::OnOK()
{
    if (!UpdateData(TRUE)) return;
    const bool chinese = m_language == kPlugLanguageChinese;
    // Both lines must be one-channel buses of the capture; otherwise the settings stay as they were.
    const int count = m_analyzer.GetSignalCount();
    // An empty combo box gives -1, which the lower bounds catch. With two signals only the indices
    // 0 and 1 pass.
    if (count == 0 || m_edit.sclIndex < 0 || m_edit.sclIndex >= count || m_edit.sdaIndex < 0 ||
        m_edit.sdaIndex >= count) {
        const char* why = chinese ? "没有可用的单通道总线：请先在采集设置中为SCL和SDA各定义一个单通道总线。"
                                  : "There is no one-channel bus for SCL and SDA: define a one-channel bus for each "
                                    "in the capture settings first.";
        VYN_TRACE("iic", "settings not confirmed: no one-channel bus for SCL and SDA");
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    // The mask keeps the 24 colour bits and drops the high byte of the COLORREF.
    m_edit.dataColour = static_cast<int>(m_data.GetColor() & 0xFFFFFF);
    m_edit.startColour = static_cast<int>(m_start.GetColor() & 0xFFFFFF);
    m_edit.responseColour = static_cast<int>(m_response.GetColor() & 0xFFFFFF);
    m_edit.stopColour = static_cast<int>(m_stop.GetColor() & 0xFFFFFF);
    // From now on OnInitDialog shows the record's colours and no longer the defaults.
    m_edit.coloursValid = 1;
    m_edit.location = m_location.GetCurSel() == 0 ? 0 : 1;
    // These counts must equal the number of AddKindColour and AddOutputRow calls below, since
    // SerializeSettings passes them to the analyzer as the sizes of its lists.
    m_edit.markCount = 3;
    m_edit.rowCount = 1;
    m_record = m_edit;
    // The row and colours of an earlier OK have to go first, or the Add calls below would add to
    // them.
    m_analyzer.ClearAll();
    // The name goes along with the mask because ResolveOutputRows later refreshes the SCL mask
    // from the bus of that name.
    m_analyzer.SetSelectedBus(m_analyzer.GetSignalMask(m_record.sclIndex), m_record.format,
                              m_analyzer.GetSignalName(m_record.sclIndex), m_record.byAddress, m_record.byDirection);
    OutputRowInfo row;
    row.Mask = m_analyzer.GetSignalMask(m_record.sdaIndex);
    row.Name = m_record.name;
    // For an SDA bus at index 4, location 0 gives position 4, above the bus, and location 1 gives
    // 5, just below it.
    row.Position = m_analyzer.GetSignalBusIndex(m_record.sdaIndex) + m_record.location;
    row.Colour = m_record.dataColour;
    row.BusName = m_analyzer.GetSignalName(m_record.sdaIndex);
    m_analyzer.AddOutputRow(row);
    m_analyzer.AddKindColour(kIicTextStart, m_record.startColour);
    m_analyzer.AddKindColour(kIicTextAck, m_record.responseColour);
    m_analyzer.AddKindColour(kIicTextStop, m_record.stopColour);
    COldAnalyzerDlg::OnOK();
}

// The order of the fields is the file format, so storing and loading must list them alike, and the
// analyzer's part comes last.
void CIICSetupDialog::SerializeSettings(CArchive& ar, int version)
{
    if (ar.IsStoring()) {
        const IICSetupRecord& r = m_record;
        ar << r.coloursValid << r.dataColour << r.startColour << r.responseColour << r.stopColour << r.markCount
           << r.rowCount << r.byAddress << r.byDirection << r.sclIndex << r.sdaIndex << r.name << r.format
           << r.location;
        m_analyzer.SerializeSettings(ar, r.markCount, r.rowCount);
        return;
    }
    // Loading fills a local record, so an archive that ends early or throws leaves m_record
    // unchanged.
    IICSetupRecord r;
    ar >> r.coloursValid >> r.dataColour >> r.startColour >> r.responseColour >> r.stopColour >> r.markCount >>
        r.rowCount >> r.byAddress >> r.byDirection >> r.sclIndex >> r.sdaIndex >> r.name >> r.format;
    // For version 0 the location keeps its default of 1, below the SDA bus.
    if (version != 0) ar >> r.location;  // the first sections had no location
    // The analyzer throws on counts out of bounds without changing itself. As the record is taken
    // over only afterwards, the two stay in step.
    m_analyzer.SerializeSettings(ar, r.markCount, r.rowCount);
    m_record = r;
}

void CIICSetupDialog::GetLineMasks(DWORD* scl, DWORD* sda)
{
    *scl = *sda = 0;
    // Resolving comes first because it refreshes the masks read below. Both results are already 0
    // here, so each early return reports no lines.
    if (!m_analyzer.ResolveOutputRows() || m_analyzer.GetOutputRowCount() == 0) return;
    DWORD clock = 0, data = 0;
    // Both masks go to locals first, so the caller never gets one line without the other.
    if (!LowWord(m_analyzer.GetSelectedBusMask(), &clock) || !LowWord(m_analyzer.GetOutputRowMask(0), &data)) {
        VYN_TRACE("iic", "trigger: a bus holds a channel above 31, which the analyzer cannot trigger on");
        return;
    }
    *scl = clock;
    *sda = data;
}

// Passes the masks on even when they are 0, so the page does not keep lines of buses that no
// longer resolve. The unchecked cast relies on CIICPlug pairing this dialog with CTrigerDlg.
void CIICSetupDialog::ShareTriggerChannels(COldTriggerDlg& trigger)
{
    DWORD scl = 0, sda = 0;
    GetLineMasks(&scl, &sda);
    static_cast<CTrigerDlg&>(trigger).SetLineMasks(scl, sda);
}

// The trigger.

void CIICTriggerBuilder::SetTriggerSettings(const IICTriggerSetup& setup, const IICTriggerMasks& masks, int language)
{
    m_setup = setup;
    m_masks = masks;
    m_language = language;
}

// A count of 0 means failure, and only then is the reason passed to Refuse.
int CIICTriggerBuilder::BuildTriggerRecords(BYTE* table)
{
    CString why;
    const int count = BuildIicTriggerRecords(m_setup, m_masks, table, &why, m_language);
    if (count == 0) Refuse(why);
    return count;
}

int CIICTriggerBuilder::BuildTriggerProgram(char* buffer)
{
    CString text, why;
    if (!BuildIicTriggerProgram(m_setup, m_masks, &text, &why, m_language)) {
        Refuse(why);
        // The buffer belongs to the host, so it is ended at once to keep old program text from
        // being read after a refusal.
        buffer[0] = '\0';
        return 0;
    }
    return CopyProgram(buffer, text.GetString());
}

void CTrigerDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterOldForm(module, kTriggerChinese, kTriggerEnglish, TriggerPageForm());
    // ShowKind loads these three pictures by their ids.
    RegisterIicTriggerPictures(module, kStartBitmap, kStopBitmap, kAddressBitmap);
}

CTrigerDlg::CTrigerDlg()
{
    m_setup.kind = kIicTriggerStart;
    m_setup.eightBitAddress = true;  // the address is typed in its 8-bit form
    // Every key reaches the address as typed: OK refuses a text that is no address, with the
    // reason, where a key dropped on the way would arm the trigger on another address unseen.
    m_addressEdit.Owner = this;
    m_addressEdit.Filter = 0;
    UseHelpTopic(kI2cTriggerTopic);
}

// Reached through IHexEditOwner, since the constructor makes this page the owner of the address
// edit.
void CTrigerDlg::ShowHexEditHint(const CString& text) { m_hint.SetText(text); }

// The builder sees new masks only at the next SaveToBuilder.
void CTrigerDlg::SetLineMasks(DWORD scl, DWORD sda) { m_masks = {scl, sda}; }

void CTrigerDlg::DoDataExchange(CDataExchange* dx)
{
    COldTriggerDlg::DoDataExchange(dx);
    DDX_Control(dx, kAddressText, m_addressEdit);
    DDX_Control(dx, kHint, m_hint);
    DDX_Control(dx, kPicture, m_picture);
    // DDX_Radio counts buttons in tab order within the group, so Stop is 1 and Address 2 here,
    // while RadioIndex counts by id.
    DDX_Radio(dx, kStart, m_setup.kind);
    DDX_Radio(dx, kRead, m_setup.direction);
    DDX_Radio(dx, kAck, m_setup.response);
    DDX_Text(dx, kAddressText, m_setup.addressText);
}

BOOL CTrigerDlg::OnInitDialog()
{
    COldTriggerDlg::OnInitDialog();
    if (m_language == kPlugLanguageChinese) {
        m_addressEdit.SetTipText(
            "当遇到输入的地址值并满足数据方向和响应条件时开始触发\n如果输入的地址值有\"0x\"前缀，则被认为是十六进制的\n"
            "否则被认为是十进制。");
    }
    UpdateData(FALSE);
    // Sets the picture and the enabled controls to match the kind just shown, as no click has done
    // so yet.
    ShowKind(m_setup.kind);
    if (m_setup.kind == kIicTriggerAddress) m_hint.SetText(m_setup.addressText);
    // FALSE keeps the focus that ShowKind may have given to the address edit; TRUE would let the
    // dialog manager move it to the first control.
    return FALSE;
}

void CTrigerDlg::ShowKind(int kind)
{
    const UINT bitmap = kind == kIicTriggerStart  ? kStartBitmap
                        : kind == kIicTriggerStop ? kStopBitmap
                                                  : kAddressBitmap;
    // The one bitmap object is reused, so the old picture is released before the next is loaded.
    m_bitmap.DeleteObject();
    if (m_bitmap.LoadBitmap(bitmap, AfxGetInstanceHandle())) m_picture.SetBitmap(&m_bitmap);
    const BOOL address = kind == kIicTriggerAddress;
    // Disabled controls keep their contents, so an address typed earlier is there again when the
    // user returns to that kind.
    for (UINT id : {kAddressLabel, kAddressText, kDirectionGroup, kResponseGroup, kRead, kWrite, kAck, kNack})
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(address);
    m_hint.ShowWindow(address ? SW_SHOW : SW_HIDE);
    // Must follow the enabling above, because a disabled window cannot take the focus.
    if (address) m_addressEdit.SetFocus();
}

BOOL CTrigerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if ((id == kStart || id == kStop || id == kAddress) && code == BN_CLICKED) {
        // Only the display changes here; m_setup.kind is read from the radio buttons in
        // SaveToBuilder.
        ShowKind(id == kStart ? kIicTriggerStart : id == kStop ? kIicTriggerStop : kIicTriggerAddress);
        return TRUE;
    }
    return COldTriggerDlg::OnCommand(wParam, lParam);
}

// Checks nothing itself and returns TRUE in every case; an unusable address shows up when the
// builder is asked for records or a program.
BOOL CTrigerDlg::SaveToBuilder()
{
    // Without a window there are no controls to read, and the setup from the constructor or
    // SerializeTrigger goes to the builder.
    if (GetSafeHwnd() != nullptr) {
        GetDlgItemText(static_cast<int>(kAddressText), m_setup.addressText);
        // The radios' ids run START, address, STOP; their tab order gives the kinds 0, 1, 2.
        const int checked = RadioIndex(*this, kStart, kStop);
        // With Stop checked the id distance is 2, which would mean the address kind if it were
        // stored directly, so it is translated. With nothing checked the earlier kind stays.
        if (checked >= 0)
            m_setup.kind = checked == 0 ? kIicTriggerStart : checked == 1 ? kIicTriggerAddress : kIicTriggerStop;
        const int direction = RadioIndex(*this, kRead, kWrite);
        if (direction >= 0) m_setup.direction = direction;
        const int response = RadioIndex(*this, kAck, kNack);
        if (response >= 0) m_setup.response = response;
    }
    // Also changes the prefix: "0xa0" reaches the builder as "0XA0".
    m_setup.addressText.MakeUpper();
    m_builder.SetTriggerSettings(m_setup, m_masks, m_language);
    return TRUE;
}

// Loaded values reach the controls and the builder only through a later OnInitDialog or
// SaveToBuilder.
void CTrigerDlg::SerializeTrigger(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_setup.kind << m_setup.addressText << m_setup.direction << m_setup.response;
        return;
    }
    // Starts from the present setup so that eightBitAddress, which is not stored, survives
    // loading. A failed read leaves m_setup whole.
    IICTriggerSetup setup = m_setup;
    ar >> setup.kind >> setup.addressText >> setup.direction >> setup.response;
    m_setup = setup;
}
