#include "framework/TriggerForm.h"

using namespace vyn::ui;

DialogTemplate TriggerFormTemplate(const TriggerForm& form, int language)
{
    const bool chinese = language == kPlugLanguageChinese;
    DialogTemplate page;
    page.style = WS_CHILD;
    page.width = form.width;
    page.height = form.height;
    for (const TriggerFormControl& c : form.controls) {
        if (c.chineseOnly && !chinese) continue;
        page.controls.push_back({c.id, c.kind, chinese ? c.chinese : c.english, c.style, c.rect});
    }
    return page;
}

void RegisterTriggerForm(HINSTANCE module, const TriggerForm& form, UINT chineseId, UINT englishId)
{
    RegisterDialog(module, chineseId, TriggerFormTemplate(form, kPlugLanguageChinese));
    RegisterDialog(module, englishId, TriggerFormTemplate(form, kPlugLanguageEnglish));
}

bool CTriggerFormPage::ReadRadioIndex(UINT first, UINT last, int* index) const
{
    const int checked = GetCheckedRadioButton(static_cast<int>(first), static_cast<int>(last));
    if (checked == 0) return false;
    *index = checked - static_cast<int>(first);
    return true;
}

void CTriggerFormPage::EnableControls(std::initializer_list<UINT> ids, bool enable)
{
    for (UINT id : ids)
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(enable);
}

void CTriggerFormPage::ShowText(UINT id, const CString& text)
{
    if (Shown()) SetDlgItemText(static_cast<int>(id), text);
}

CString InLanguage(int language, const char* chinese, const char* english)
{
    return language == kPlugLanguageChinese ? chinese : english;
}
