/*
 * Creates the trigger page in the current language, fills the bus and row-position lists and
 * registers the empty page's templates. The templates must be registered before an empty page can
 * be created from them.
 */
#include "framework/PlugDialogs.h"

#include "platform/ui/Resources.h"

BOOL CPlugTriggerDlg::CreatePage(UINT chineseTemplate, CWnd* parent)
{
    // An existing window is destroyed first, so the page can be shown again under another parent
    // or language.
    if (GetSafeHwnd() != nullptr) DestroyWindow();
    return Create(PlugDialogResource(static_cast<int>(chineseTemplate), m_language), parent, AfxGetResourceHandle());
}

BOOL CPlugTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    // FALSE tells the dialog manager not to set the default focus itself.
    return FALSE;
}

BOOL FillBusCombo(const PlugCaptureInfo* info, CComboBox& buses, CComboBox& positions, int language)
{
    if (info == nullptr || info->Buses == nullptr) return FALSE;
    int index = 0;
    // InsertString does not sort, so a list index stays equal to the bus index.
    for (const PlugBusEntry& bus : *info->Buses)
        buses.InsertString(index++, bus.Name);
    const bool chinese = language == kPlugLanguageChinese;
    positions.AddString(chinese ? "在数据总线上面" : "Before DATA Bus");
    positions.AddString(chinese ? "在数据总线下面" : "After DATA Bus");
    return TRUE;
}

void FillRowPositions(CComboBox& positions, const CString& busName, int language)
{
    // Emptying the list first lets this be called again when the bus name changes.
    positions.ResetContent();
    if (language == kPlugLanguageChinese) {
        positions.AddString("在" + busName + "的上面");
        positions.AddString("在" + busName + "的下面");
    } else {
        positions.AddString("Before " + busName);
        positions.AddString("After " + busName);
    }
}

void RegisterEmptyTriggerTemplates(HINSTANCE module)
{
    using namespace vyn::ui;
    for (const auto& [id, text] : {std::pair<UINT, const char*>{kPlugTriggerDialog, "触发"},
                                   std::pair<UINT, const char*>{kPlugTriggerDialog + 1, "Trigger"}}) {
        DialogTemplate page;
        // The child style lets the page sit inside the parent's window.
        page.style = WS_CHILD;
        page.controls.push_back({IDC_STATIC, ControlKind::Static, text});
        RegisterDialog(module, id, page);
    }
}
