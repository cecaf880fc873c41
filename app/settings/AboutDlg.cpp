/*
 * Shows the about box from versions and contact details its caller collected, and supplies the
 * texts it shares with the program-wide commands. The constructor registers the template and hooks
 * the mail link; once the window opens, OnInitDialog attaches the list, fills it, and shows or
 * hides the two links. The device and the settings are not asked here, so the box shows what it
 * was given.
 */
#include "settings/AboutDlg.h"

#include <mutex>

#include "platform/ui/DialogRegistration.h"
#include "platform/ui/FrameStrings.h"
#include "platform/ui/Resources.h"
#include "settings/AppCommandIds.h"

namespace {

// Wide enough for the longest label and version in either language ("USB通信协议版本").
constexpr int kItemColumnWidth = 160;
constexpr int kVersionColumnWidth = 160;

}  // namespace

void RegisterAppCommandStrings()
{
    // The CAppCommands constructor and each AppCommandString call come through here; the flag lets
    // only the first of them register the table.
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                                 {
                                     {IDS_ABOUT_VERSION_COLUMN, "版本"},
                                     {IDS_ABOUT_SOFTWARE_VERSION, "软件版本"},
                                     {IDS_ABOUT_USB_VERSION, "USB通信协议版本"},
                                     {IDS_ABOUT_FIRMWARE_VERSION, "固件版本"},
                                     {IDS_ABOUT_ALGORITHM_VERSION, "算法版本"},
                                     {IDS_ABOUT_SERIAL_NUMBER, "序列号"},
                                     {IDS_ABOUT_ITEM_COLUMN, "项目"},
                                     {IDS_DEVICE_NOT_CONNECTED, "设备没有连接"},
                                     {IDS_NO_CALCULATOR, "没有找到计算器程序，请安装桌面的计算器。"},
                                     {IDS_NO_TEXT_EDITOR, "没有找到文本编辑器，请安装桌面的文本编辑器。"},
                                     {IDS_NO_PAINT_PROGRAM, "没有找到画图程序，请安装桌面的画图程序。"},
                                     {IDS_PROGRAM_NOT_STARTED, "程序无法启动："},
                                     {IDS_NO_QUICK_START, "快速入门没有安装。"},
                                     {IDS_NO_UPDATE_PROGRAM, "更新程序没有安装。"},
                                     {AFX_IDP_FAILED_TO_LAUNCH_HELP, "无法打开帮助页面："},
                                 });
    });
}

CString AppCommandString(UINT id)
{
    // Registering first makes the lookup work whether or not a CAppCommands was built before.
    RegisterAppCommandStrings();
    return LoadModuleString(id);
}

void RegisterAboutDialog()
{
    using vyn::ui::ControlKind;
    // Rectangles are left, top, right, bottom: labels end at 130, where their links begin, and the
    // right edge at 428 leaves the same margin of 12 in the width of 440 as the left. The mail
    // link's text is only a hint; OnInitDialog puts the address before it.
    vyn::ui::RegisterDialogOnce(
        AfxGetInstanceHandle(), IDD_ABOUTBOX, "关于vynTrace", 440, 250,
        {
            {IDC_STATIC, ControlKind::Static, "vynTrace 逻辑分析仪", 0, {12, 10, 428, 30}},
            {IDC_ABOUT_VERSIONS, ControlKind::ListCtrl, "", WS_BORDER, {12, 36, 428, 150}},
            {IDC_ABOUT_WEB_LABEL, ControlKind::Static, "网址：", 0, {12, 160, 130, 180}},
            {IDC_ABOUT_WEB_PAGE, ControlKind::HyperLink, "", 0, {130, 160, 428, 180}},
            {IDC_ABOUT_SUPPORT_LABEL, ControlKind::Static, "技术支持：", 0, {12, 184, 130, 204}},
            {IDC_ABOUT_SUPPORT_MAIL, ControlKind::HyperLink, "(点击发送邮件)", 0, {130, 184, 428, 204}},
            {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "确定", 0, {348, 214, 428, 240}},
        });
}

CAboutDlg::CAboutDlg(AboutContent content, std::function<void(HWND)> sendMail, CWnd* parent)
    : CDialog(IDD_ABOUTBOX, parent, AfxGetInstanceHandle()),
      m_content(std::move(content)),
      m_sendMail(std::move(sendMail))
{
    RegisterAboutDialog();
    // The link only notifies: the mail is composed here, from the user's saved details.
    MapControlNotify(STN_CLICKED, IDC_ABOUT_SUPPORT_MAIL, [this] {
        // The dialog's window goes along as the owner for what the callback opens; with an empty
        // callback the click does nothing.
        if (m_sendMail) m_sendMail(m_hWnd);
    });
}

BOOL CAboutDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    // The list must be attached to its control before FillVersions can insert columns and rows.
    m_versions.SubclassDlgItem(IDC_ABOUT_VERSIONS, this);
    FillVersions();

    // The addresses are the installer's or the user's settings; an empty one shows neither its
    // link nor its label.
    const bool hasWeb = !m_content.contact.webPage.IsEmpty(), hasMail = !m_content.contact.address.IsEmpty();
    if (auto* web = dynamic_cast<CHyperLink*>(GetDlgItem(IDC_ABOUT_WEB_PAGE))) {
        web->SetWindowText(m_content.contact.webPage);
        web->SetURL(m_content.contact.webPage);
    }
    if (auto* mail = dynamic_cast<CHyperLink*>(GetDlgItem(IDC_ABOUT_SUPPORT_MAIL))) {
        mail->EnableShellExecute(FALSE);
        if (hasMail) {
            // The template's hint has to be read before the text is replaced; the link then reads
            // as the address, a space and the hint. Without an address the text stays as it was.
            CString hint;
            mail->GetWindowText(hint);
            mail->SetWindowText(m_content.contact.address + " " + hint);
        }
    }
    // Nothing moves up into a hidden row: with only a mail address set, its row stays at 184 and
    // the one at 160 is blank.
    for (const auto& [id, shown] :
         {std::pair{IDC_ABOUT_WEB_PAGE, hasWeb}, std::pair{IDC_ABOUT_WEB_LABEL, hasWeb},
          std::pair{IDC_ABOUT_SUPPORT_MAIL, hasMail}, std::pair{IDC_ABOUT_SUPPORT_LABEL, hasMail}})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    return result;
}

void CAboutDlg::FillVersions()
{
    m_versions.InsertColumn(0, AppCommandString(IDS_ABOUT_ITEM_COLUMN), LVCFMT_CENTER, kItemColumnWidth);
    m_versions.InsertColumn(1, AppCommandString(IDS_ABOUT_VERSION_COLUMN), LVCFMT_CENTER, kVersionColumnWidth);
    const CString notConnected = AppCommandString(IDS_DEVICE_NOT_CONNECTED);
    const struct {
        UINT label;
        CString value;
    } rows[] = {
        {IDS_ABOUT_SOFTWARE_VERSION, m_content.versionText},
        {IDS_ABOUT_USB_VERSION, m_content.device.fields[kUsbVersion]},
        {IDS_ABOUT_FIRMWARE_VERSION, m_content.device.fields[kFirmVersion]},
        {IDS_ABOUT_ALGORITHM_VERSION, m_content.device.fields[kArithmeticVersion]},
        {IDS_ABOUT_SERIAL_NUMBER, m_content.device.fields[kSerialNum]},
    };
    int row = 0;
    for (const auto& [label, value] : rows) {
        m_versions.InsertItem(row, AppCommandString(label));
        const bool software = label == IDS_ABOUT_SOFTWARE_VERSION;
        // The condition groups as (software || connected) ? value : notConnected. Without a device
        // the first row still shows the program's version and the other four the not-connected
        // text; a connected device's empty field gives an empty cell.
        m_versions.SetItemText(row, 1, software || m_content.deviceConnected ? value : notConnected);
        ++row;
    }
}
