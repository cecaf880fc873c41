/*
 * Lets the user enter contact and computer details, checks them and saves them. One table,
 * kFieldLayouts, drives the template, the choice strings and the kind of data exchange, all
 * indexed by the field number that also selects the control id and the stored value. The
 * constructor registers the template and loads the saved details; OnInitDialog then fills the
 * drop-downs before the exchange shows those details. OnOK closes the dialog only when the contact
 * details are complete.
 */
#include "mail/UserInfoDlg.h"

#include <mutex>
#include <vector>

#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

namespace {

// Describes one field's controls; whether choices is empty decides between edit and drop-down
// wherever IsDropDown is asked.
struct FieldLayout {
    const char* label;                 // empty: shares the line's label
    std::vector<const char*> choices;  // empty: an edit
};

// In field order (kUserFieldControls).
const FieldLayout kFieldLayouts[kUserFieldCount] = {
    {"公司/单位名称", {}},
    {"公司/单位地址", {}},
    {"联系人", {}},
    {"", {"先生", "女士", "工程师"}},
    {"电话", {}},
    {"电子邮箱", {}},
    {"计算机平台", {"台式机", "笔记本", "上网本"}},
    {"CPU", {"Intel", "AMD"}},
    {"", {"单核", "双核", "三核", "四核"}},
    {"内存", {}},
    {"操作系统", {"WindowsXP", "WinsowsVista", "Windows7", "Windows2000"}},
    {"", {"32", "64"}},
    {"", {"中文版", "English"}},
    {"", {"Professional", "Home"}},
    {"杀毒软件", {"无", "卡巴斯基", "瑞星", "金山", "江民", "360", "诺盾"}},
    {"其他信息", {}},
};

bool IsDropDown(int field) { return !kFieldLayouts[field].choices.empty(); }
// Relies on the enum order: kComputerType is the first system field, and every field after it
// belongs to that group.
bool IsSystemField(int field) { return field >= kComputerType; }

// Joins the choices of a field with '\n' into one string, which OnInitDialog splits again. Field
// 11 has "32\n64" under IDS_USER_CHOICES_FIRST + 11, so the ids from that base on have to stay
// free for all fields.
void RegisterUserInfoStrings()
{
    const HINSTANCE module = AfxGetInstanceHandle();
    vyn::ui::RegisterString(module, IDS_INCOMPLETE_CONTACT, "请完全填写客户联系方式，以免影响您的工作。");
    for (int field = 0; field < kUserFieldCount; ++field) {
        CString lines;
        for (const char* choice : kFieldLayouts[field].choices)
            lines += CString(lines.IsEmpty() ? "" : "\n") + choice;
        // Edit fields register no string, which leaves gaps in the ids; the reader skips the same
        // fields.
        if (!lines.IsEmpty()) vyn::ui::RegisterString(module, IDS_USER_CHOICES_FIRST + static_cast<UINT>(field), lines);
    }
}

CString UserInfoString(UINT id) { return LoadModuleString(id); }

}  // namespace

void RegisterUserInfoDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using vyn::ui::ControlKind;
        vyn::ui::DialogTemplate t;
        t.caption = "用户信息信息";
        t.controls.push_back({IDC_STATIC, ControlKind::GroupBox, "用户联系方式"});
        for (int field = 0; field < kUserFieldCount; ++field) {
            // Reached once, between the last contact field and the first system field, so both
            // check boxes and the second group box land between the two groups.
            if (field == kComputerType) {
                t.controls.push_back(
                    {IDC_USE_SENDER_ADDRESS, ControlKind::CheckBox, "使用发件地址", BS_AUTOCHECKBOX | WS_TABSTOP});
                t.controls.push_back(
                    {IDC_DO_NOT_SEND_SYSTEM, ControlKind::CheckBox, "不发送以下信息", BS_AUTOCHECKBOX | WS_TABSTOP});
                t.controls.push_back({IDC_STATIC, ControlKind::GroupBox, "用户环境信息"});
            }
            const FieldLayout& layout = kFieldLayouts[field];
            if (*layout.label) t.controls.push_back({IDC_STATIC, ControlKind::Static, layout.label});
            const UINT id = kUserFieldControls[static_cast<size_t>(field)];
            if (IsDropDown(field))
                t.controls.push_back({id, ControlKind::ComboEditable, "", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP});
            else
                t.controls.push_back(
                    {id, ControlKind::Edit, "", (field == kOtherInfo ? ES_MULTILINE : 0u) | WS_TABSTOP});
            // The unit is a label beside the edit, so the field holds the number alone and
            // InfoText adds its own "G".
            if (field == kMemorySize) t.controls.push_back({IDC_STATIC, ControlKind::Static, "G"});
        }
        t.controls.push_back({static_cast<UINT>(IDOK), ControlKind::DefPushButton, "确定"});
        t.controls.push_back({static_cast<UINT>(IDCANCEL), ControlKind::PushButton, "取消"});
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_USER_INFO, t);
        RegisterUserInfoStrings();
    });
}

CUserInfoDlg::CUserInfoDlg(CString path, CWnd* parent)
    : CDialog(IDD_USER_INFO, parent, AfxGetInstanceHandle()),
      m_path(std::move(path)),
      m_details(LoadUserDetails(m_path))
{
    RegisterUserInfoDialog();
    // Both boxes share one handler, which works out the state of all fields anew.
    for (UINT box : {IDC_USE_SENDER_ADDRESS, IDC_DO_NOT_SEND_SYSTEM})
        MapControlNotify(BN_CLICKED, box, [this] { UpdateEnabledFields(); });
}

BOOL CUserInfoDlg::OnInitDialog()
{
    for (int field = 0; field < kUserFieldCount; ++field) {
        if (!IsDropDown(field)) continue;
        // m_combos is indexed by field number, so the slots of edit fields are passed over.
        CComboBox& combo = m_combos[static_cast<size_t>(field)];
        combo.SubclassDlgItem(kUserFieldControls[static_cast<size_t>(field)], this);
        const CString choices = UserInfoString(IDS_USER_CHOICES_FIRST + static_cast<UINT>(field));
        int start = 0;
        // Each pass adds the text before a line break: for "32\n64" the break is at 2, "32" is
        // added and start becomes 3. The last choice has no break after it and is added below the
        // loop.
        for (int end; (end = choices.Find('\n', start)) >= 0; start = end + 1)
            combo.AddString(choices.Mid(start, end - start));
        combo.AddString(choices.Mid(start));
    }
    // The base call runs the data exchange, so the lists are filled before it and the saved text
    // is set afterwards.
    const BOOL result = CDialog::OnInitDialog();
    // Has to follow the base call, because it reads the check boxes that the exchange has just
    // set.
    UpdateEnabledFields();
    return result;
}

void CUserInfoDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    for (int field = 0; field < kUserFieldCount; ++field) {
        const int id = static_cast<int>(kUserFieldControls[static_cast<size_t>(field)]);
        CString& value = m_details.fields[static_cast<size_t>(field)];
        if (IsDropDown(field))
            DDX_CBString(dx, id, value);
        else
            DDX_Text(dx, id, value);
    }
    // DDX_Check works on an int, so the flags pass through locals. When the exchange fills the
    // controls, the locals come back unchanged and the assignments below have no effect.
    int useSender = m_details.useSenderAddress ? 1 : 0;
    int doNotSend = m_details.doNotSendSystem ? 1 : 0;
    DDX_Check(dx, IDC_USE_SENDER_ADDRESS, useSender);
    DDX_Check(dx, IDC_DO_NOT_SEND_SYSTEM, doNotSend);
    m_details.useSenderAddress = useSender != 0;
    m_details.doNotSendSystem = doNotSend != 0;
}

// Reads the check boxes themselves, since a click does not update m_details until the next
// UpdateData(TRUE).
void CUserInfoDlg::UpdateEnabledFields()
{
    const bool useSender = IsDlgButtonChecked(IDC_USE_SENDER_ADDRESS) != 0;
    const bool doNotSend = IsDlgButtonChecked(IDC_DO_NOT_SEND_SYSTEM) != 0;
    for (int field = 0; field < kUserFieldCount; ++field) {
        bool enabled = true;
        // The two rules do not overlap: the e-mail is a contact field, so it follows the first box
        // alone and the system fields follow the second.
        if (field == kContactEmail) enabled = !useSender;
        if (IsSystemField(field)) enabled = !doNotSend;
        if (CWnd* control = GetDlgItem(static_cast<int>(kUserFieldControls[static_cast<size_t>(field)])))
            control->EnableWindow(enabled);
    }
}

void CUserInfoDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    // The exchange has already stored the typed values, so the check sees the current input. On
    // failure the dialog stays open with that input and nothing is saved.
    if (!m_details.ContactComplete()) {
        AfxMessageBox(UserInfoString(IDS_INCOMPLETE_CONTACT), MB_OK);
        return;
    }
    SaveUserDetails(m_details, m_path);
    EndDialog(IDOK);
}
