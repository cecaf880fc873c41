/*
 * Builds the settings dialog's templates in two languages and runs the dialog on a settings record
 * owned by the caller. DoDataExchange moves values between controls and record, and EnableControls
 * then works from the record, so handlers call UpdateData(TRUE) before it. Choices are stored as
 * list or radio indexes, which ties the order of the rows and strings to the numbers in the
 * settings. OK closes the dialog after both the exchange and the bus check succeed.
 */
#include "MonowireSetupDlg.h"

#include "DialogRows.h"
#include "MonowireCustomDlg.h"
#include "MonowireDocuments.h"
#include "framework/PlugDialogs.h"
#include "platform/ui/Services.h"

using namespace monowire_ids;
using namespace vyn::ui;

namespace {

// Both languages go through the same calls and differ just in their texts, so they share control
// ids and one DoDataExchange serves both.
DialogTemplate SetupTemplate(bool chinese)
{
    auto t = [chinese](const char* zh, const char* en) { return chinese ? zh : en; };
    CDialogRows rows(t("Monowire设置", "Monowire Setup"), chinese);
    rows.Group(t("总线设置", "Bus Property"));
    rows.Field(t("名称", "Name"), kBus, ControlKind::ComboDropList);
    rows.Field(t("数据宽度", "DataLen"), kDataWidth, ControlKind::ComboEditable);
    rows.Field(t("速度", "Speed"), kSpeed, ControlKind::ComboDropList);
    rows.Field("", kSetupCustom, ControlKind::PushButton, t("设置速度", "SetupCustom"));
    rows.Check(kRomCommands, t("ROM指令", "ROM CMD"));
    // The button order gives the stored number: LSB is index 0, which bitOrder uses for least
    // significant bit first.
    rows.Radios(t("传输方式", "TransMod"), {kLsb, kMsb}, {"LSB", "MSB"});
    rows.Group(t("虚拟总线设置", "Result Setup"));
    rows.Field(t("名称", "Name"), kName, ControlKind::Edit);
    rows.Field(t("显示位置", "Location"), kPosition, ControlKind::ComboDropList);
    rows.Group(t("显示方式", "Displaying Format"));
    rows.Radios("", {kHex, kDecimal, kAscii}, {t("十六进制", "Hex"), t("十进制", "Decimal"), t("字符", "ASCII")});
    rows.Group(t("保存", "Save"));
    rows.SavePath(kSaveCsv, t("存储", "Save"), kCsvPath, kBrowse);
    return rows.Finish();
}

}  // namespace

void CMonowireSetupDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterDialog(module, kPlugSetupDialog, SetupTemplate(true));
    // The English template's id is the Chinese one plus 1; the caller picks the language through
    // templateId.
    RegisterDialog(module, kPlugSetupDialog + 1, SetupTemplate(false));
    CCustomDlg::RegisterTemplate(module);
}

// The base gets pointers into the record for the bus and row position, so the record must outlive
// the dialog.
CMonowireSetupDlg::CMonowireSetupDlg(const PlugCaptureInfo* info, CMonowireSettings* settings, int language,
                                     UINT templateId, CWnd* parent)
    : COneBusSetupDlg(info, &settings->busIndex, &settings->rowPosition, language, templateId, parent),
      m_settings(settings)
{}

void CMonowireSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    ExchangeBus(dx, kBus, kPosition);
    DDX_Control(dx, kDataWidth, m_dataWidth);
    DDX_Control(dx, kSpeed, m_speed);
    DDX_Control(dx, kName, m_name);
    DDX_Control(dx, kCsvPath, m_csvPath);
    DDX_Control(dx, kRomCommands, m_romCommands);
    DDX_Control(dx, kSetupCustom, m_setupCustom);
    DDX_Text(dx, kName, m_settings->rowName);
    DDX_Text(dx, kDataWidth, m_settings->dataWidth);
    // MFC requires this check right after the exchange of the same control. An entry of 9 brings
    // up a message and makes UpdateData return FALSE, which keeps OnOK from closing the dialog.
    DDV_MinMaxInt(dx, m_settings->dataWidth, 1, kMonowireMaxDataWidth);
    // DDX_Radio takes the first button of the group and stores the checked one's offset: hex 0,
    // decimal 1, ASCII 2.
    DDX_Radio(dx, kHex, m_settings->displayFormat);
    DDX_Check(dx, kRomCommands, m_settings->romCommands);
    DDX_Radio(dx, kLsb, m_settings->bitOrder);
    DDX_CBIndex(dx, kSpeed, m_settings->speed);
    DDX_Check(dx, kSaveCsv, m_settings->saveCsv);
    DDX_Text(dx, kCsvPath, m_settings->csvPath);
}

BOOL CMonowireSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);  // subclasses the controls
    const bool chinese = Language() == kPlugLanguageChinese;
    FillBusLists();
    for (int width = 1; width <= kMonowireMaxDataWidth; ++width) {
        CString text;
        text.Format("%d", width);
        m_dataWidth.AddString(text);
    }
    // Both languages offer the custom speed, so confirming the dialog never loses it.
    static const char* const kChineseSpeeds[] = {"标准", "高速", "自定义"};
    static const char* const kEnglishSpeeds[] = {"standard", "High", "Custom"};
    // The position in the list is the stored speed, so both arrays must keep the order of
    // MonowireSpeed, and the list must stay unsorted.
    for (const char* speed : chinese ? kChineseSpeeds : kEnglishSpeeds)
        m_speed.AddString(speed);
    if (chinese) {
        m_dataWidth.SetTipText("请输入解码数据的宽度");
        m_romCommands.SetTipText("选中表示解码出ROM命令，否则按照用户输入的数据宽度解码");
        m_speed.SetTipText("请选择解码速度");
        m_setupCustom.SetTipText("点击设置自定义速度");
    } else {
        m_dataWidth.SetTipText("Please input the datalength");
        m_romCommands.SetTipText("Decode all data after reset as normal data or as ROM commond");
    }
    EnableControls();
    // The earlier exchange ran while the speed list was still empty and could select nothing in
    // it. This second one shows the stored speed now that its entries exist.
    UpdateData(FALSE);
    return TRUE;
}

// Reads the record, not the controls: after a click or a new selection, call UpdateData(TRUE)
// first, or the old state decides.
void CMonowireSetupDlg::EnableControls()
{
    m_setupCustom.EnableWindow(m_settings->speed == kMonowireCustom);
    m_csvPath.EnableWindow(m_settings->saveCsv != 0);
    if (CWnd* browse = GetDlgItem(static_cast<int>(kBrowse))) browse->EnableWindow(m_settings->saveCsv != 0);
}

BOOL CMonowireSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    // The comma expression runs the handler and then returns TRUE, which marks the message as
    // handled.
    if (id == kSpeed && code == CBN_SELCHANGE) return OnSpeedChange(), TRUE;
    if (id == kSetupCustom && code == BN_CLICKED) return OnSetupCustom(), TRUE;
    if (id == kBrowse && code == BN_CLICKED) return OnBrowse(), TRUE;
    if (id == kSaveCsv && code == BN_CLICKED) {
        // Brings the new check state into saveCsv, which EnableControls uses for the path field
        // and the browse button.
        UpdateData(TRUE);
        EnableControls();
        return TRUE;
    }
    // Commands not taken above go to the bus controls first and then to CDialog, which also routes
    // OK and Cancel.
    if (OnBusCommand(id, code)) return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

void CMonowireSetupDlg::OnSpeedChange()
{
    UpdateData(TRUE);
    // A new custom set starts from the standard one.
    if (m_settings->speed == kMonowireCustom && m_settings->customTiming.IsEmpty())
        m_settings->customTiming = MonowireStandardTiming();
    EnableControls();
}

// The custom timing dialog gets the same record, so nothing is copied back here and DoModal's
// result is not needed.
void CMonowireSetupDlg::OnSetupCustom()
{
    CCustomDlg dialog(this);
    dialog.SetSettings(m_settings, Language());
    dialog.DoModal();
}

// A default-constructed record supplies the default path as the second argument.
void CMonowireSetupDlg::OnBrowse() { BrowseCsvPath(&m_settings->csvPath, CMonowireSettings().csvPath); }

// ConfirmBus runs only after a successful exchange, so it sees current values. If either fails,
// the dialog stays open. EndDialog is called directly because CDialog::OnOK would run the exchange
// a second time.
void CMonowireSetupDlg::OnOK()
{
    if (!UpdateData(TRUE) || !ConfirmBus()) return;
    EndDialog(IDOK);
}
