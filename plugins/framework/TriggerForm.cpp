#include "framework/TriggerForm.h"

#include <algorithm>

#include "framework/BusReader.h"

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

CString TriggerTextRefusal(const CString& text, int bits, int language)
{
    CString why;
    why.Format(InLanguage(language, "触发数据“%s”不是%d位以内的数值（十进制，或以0x开头的十六进制）。",
                          "The trigger data \"%s\" is no number of %d bits (decimal, or hexadecimal beginning with "
                          "0x)."),
               text.GetString(), std::clamp(bits, 0, 32));
    return why;
}

bool TriggerLineWord(const CBusReader& bus, const char* name, int language, DWORD* word, CString* why)
{
    const int channels = bus.ChannelCount();
    if (channels == 1 && bus.LowChannelWord(word)) return true;
    DWORD lowChannels = 0;
    const bool chinese = language == kPlugLanguageChinese;
    if (channels > 1 && bus.LowChannelWord(&lowChannels))
        why->Format(chinese ? "触发总线%s有%d个通道，触发只能用1个通道。"
                            : "The trigger bus %s has %d channels; a trigger line takes one.",
                    name, channels);
    else if (chinese)
        why->Format("触发总线%s%s，无法触发。", name, channels == 0 ? "不在当前采集中，请先分析" : "含有31以上的通道");
    else
        why->Format("The trigger bus %s %s, so it cannot be triggered on.", name,
                    channels == 0 ? "is not in the capture (analyze first)" : "holds a channel above 31");
    return false;
}
