/*
 * Turns a form description into dialog templates and fills the lists such dialogs show.
 * RegisterOldForm builds one template per language from the same OldForm through OldFormTemplate,
 * so both share one layout and differ only in text. The list helpers work on combo boxes that
 * already exist, and empty them before adding rows.
 */
#include "OldForm.h"

#include "framework-old/BusAnalyzer.h"
#include "platform/ui/ItemListControls.h"

using namespace vyn::ui;

OldFormControl Placed(UINT id, ControlKind kind, LanguageText text, int x, int y, int width, int height, DWORD style)
{
    return {id, kind, text, x, y, width, height, style};
}

DialogTemplate OldFormTemplate(const OldForm& form, int language)
{
    DialogTemplate d;
    d.caption = form.caption.For(language);
    d.style = form.style;
    d.width = form.width;
    d.height = form.height;
    for (const OldFormControl& c : form.controls) {
        DialogControl control;
        control.id = c.id;
        control.kind = c.kind;
        control.text = c.text.For(language);
        control.style = c.style;
        // The template wants edges, not sizes: x 10 with width 50 gives a right edge of 60.
        control.rect = RECT{c.x, c.y, c.x + c.width, c.y + c.height};
        d.controls.push_back(control);
    }
    return d;
}

void RegisterOldForm(HINSTANCE module, UINT chineseId, UINT englishId, const OldForm& form)
{
    RegisterDialog(module, chineseId, OldFormTemplate(form, kPlugLanguageChinese));
    RegisterDialog(module, englishId, OldFormTemplate(form, kPlugLanguageEnglish));
}

void FillLocationList(CComboBox& list, const CString& bus, int language)
{
    list.ResetContent();
    // Any language value other than Chinese gets the English wording.
    if (language == kPlugLanguageChinese) {
        list.AddString("在" + bus + "上面");
        list.AddString("在" + bus + "下面");
    } else {
        list.AddString("Before " + bus);
        list.AddString("After " + bus);
    }
}

std::vector<int> ListSignals(CBusAnalyzerBase& analyzer, std::initializer_list<CComboBox*> lists,
                             const std::function<bool(int channels)>& fits)
{
    for (CComboBox* list : lists)
        list->ResetContent();
    analyzer.RebuildSignalList();
    std::vector<int> listed;
    for (int i = 0; i < analyzer.GetSignalCount(); ++i) {
        if (fits && !fits(analyzer.GetSignalChannelCount(i))) continue;
        // Rows and returned indices run in parallel: if only signals 0 and 2 fit, row 1 of an
        // unsorted list stands for listed[1], which is signal 2.
        listed.push_back(i);
        for (CComboBox* list : lists)
            list->AddString(analyzer.GetSignalName(i));
    }
    return listed;
}
