#include "setup/SamplePage.h"

#include <mutex>

#include "ILogicDevice.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "triggeredit/EditorMessages.h"
#include "triggeredit/HelpTopic.h"
#include "triggeredit/SetupPageSize.h"

namespace {

using vyn::ui::ControlKind;

void RegisterSamplePage()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::DialogTemplate t;
        t.caption = "采样";
        t.style = WS_CHILD;
        t.width = kSetupPageWidth;
        t.height = kSetupPageHeight;
        t.controls = {
            {IDC_REPEAT_SAVE, ControlKind::CheckBox, "重复采集时保存成文件(&S)", WS_TABSTOP, {8, 8, 300, 30}},
            {IDC_FOLDER_LABEL, ControlKind::Static, "文件所在目录", 0, {8, 40, 120, 62}},
            {IDC_REPEAT_FOLDER, ControlKind::Edit, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, {125, 36, 620, 62}},
            {IDC_SAVE_WVX, ControlKind::CheckBox, "WVX格式", WS_TABSTOP, {640, 8, 780, 30}},
            {IDC_SAVE_BINARY, ControlKind::CheckBox, "二进制格式", WS_TABSTOP, {640, 36, 780, 58}},
            {IDC_SAVE_CSV, ControlKind::CheckBox, "CSV格式", WS_TABSTOP, {790, 8, 950, 30}},
            {IDC_DRIVER_PLACE, ControlKind::Static, "", 0, {8, 72, kSetupPageWidth - 8, kSetupPageHeight - 8}},
        };
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_SAMPLE_PAGE, t);
    });
}

}  // namespace

CSamplePage::CSamplePage(ILogicDevice* device)
    : CPropertyPage((RegisterSamplePage(), IDD_SAMPLE_PAGE), 0, AfxGetInstanceHandle()),
      m_device(device)
{
    MapCommand(IDC_REPEAT_SAVE, [this] { OnRepeatSave(); });
    MapCommand(ID_HELP_COMMAND, [this] { ShowHelpTopic(this, "sampleparticular.htm"); });
}

BOOL CSamplePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    EnableToolTips(TRUE);
    m_container.CreateOver(this, IDC_DRIVER_PLACE);
    if (m_device) {
        // The driver makes its window from its own resources, not from those of the page being
        // dispatched now.
        CResourceScope driverResources(nullptr);
        m_driverWindow = m_device->VLI_GetSetupWnd(&m_container, nullptr, 0);
    }
    if (!m_driverWindow) VYN_TRACE("setup", "the driver offers no settings window");
    m_container.Host(m_driverWindow);
    UpdateData(FALSE);
    GetDlgItem(static_cast<int>(IDC_REPEAT_FOLDER))->EnableWindow(m_repeatSave ? TRUE : FALSE);
    return TRUE;
}

void CSamplePage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_REPEAT_SAVE, m_repeatSave);
    DDX_Text(dx, IDC_REPEAT_FOLDER, m_folder);
    DDX_Check(dx, IDC_SAVE_WVX, m_saveWvx);
    DDX_Check(dx, IDC_SAVE_BINARY, m_saveBinary);
    DDX_Check(dx, IDC_SAVE_CSV, m_saveCsv);
}

BOOL CSamplePage::OnSetActive()
{
    m_container.Host(m_driverWindow);
    return CPropertyPage::OnSetActive();
}

void CSamplePage::OnRepeatSave()
{
    CWnd* folderEdit = GetDlgItem(static_cast<int>(IDC_REPEAT_FOLDER));
    CString folder;
    GetDlgItemText(IDC_REPEAT_FOLDER, folder);
    if (IsDlgButtonChecked(IDC_REPEAT_SAVE) && AfxBrowseForFolder(this, "Select Directory", folder)) {
        folderEdit->EnableWindow(TRUE);
        SetDlgItemText(IDC_REPEAT_FOLDER, folder);
        return;
    }
    // No folder chosen, or the box unticked: no saving.
    folderEdit->EnableWindow(FALSE);
    CheckDlgButton(IDC_REPEAT_SAVE, BST_UNCHECKED);
}

void CSamplePage::OnOK()
{
    if (m_driverWindow && m_driverWindow->m_hWnd) m_driverWindow->SendMessage(WM_COMMAND, IDOK);
    UpdateData(TRUE);
    CPropertyPage::OnOK();
}

void CSamplePage::OnCancel()
{
    if (m_driverWindow && m_driverWindow->m_hWnd) m_driverWindow->SendMessage(WM_COMMAND, IDCANCEL);
    CPropertyPage::OnCancel();
}
