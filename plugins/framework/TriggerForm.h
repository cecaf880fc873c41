#pragma once
// The kit's trigger page: its controls listed once, each with its texts in both languages (and, on
// pages laid out by hand, its rectangle), registered as the page's Chinese and English templates;
// and the base the pages share for reading their controls back into the settings record.
#include <initializer_list>
#include <vector>

#include "framework/PlugDialogs.h"
#include "platform/ui/Resources.h"

struct TriggerFormControl {
    UINT id = IDC_STATIC;
    vyn::ui::ControlKind kind = vyn::ui::ControlKind::Static;
    CString chinese;
    CString english;
    DWORD style = 0;
    RECT rect{};               // empty: the layer lays the control out
    bool chineseOnly = false;  // left out of the English page
};

struct TriggerForm {
    int width = 0;  // pixels; 0: as the layout needs
    int height = 0;
    std::vector<TriggerFormControl> controls;
};

// The page's template in one language: a child window holding the form's controls in their order
// (their order is the tab order).
vyn::ui::DialogTemplate TriggerFormTemplate(const TriggerForm& form, int language);
// Both templates: the Chinese one under chineseId, the English one under englishId.
void RegisterTriggerForm(HINSTANCE module, const TriggerForm& form, UINT chineseId = kPlugTriggerDialog,
                         UINT englishId = kPlugTriggerDialog + 1);

class CTriggerFormPage : public CPlugTriggerDlg {
public:
    using CPlugTriggerDlg::CPlugTriggerDlg;

protected:
    // A page that was never shown has no controls to read: the record keeps what it holds.
    bool Shown() const { return GetSafeHwnd() != nullptr; }
    // The place of the checked radio among first..last into *index; false, *index kept, when none
    // of them is checked.
    bool ReadRadioIndex(UINT first, UINT last, int* index) const;
    // Enables or greys the controls of one trigger kind together.
    void EnableControls(std::initializer_list<UINT> ids, bool enable);
    // A text into a control of the page, when it is shown (why no trigger was built, for example).
    void ShowText(UINT id, const CString& text);
};

// A text of the page's language: a trigger's refusals are shown on the page and said in its language.
CString InLanguage(int language, const char* chinese, const char* english);
// Why a typed trigger value that CheckNumText refuses for a field of `bits` bits makes no trigger.
CString TriggerTextRefusal(const CString& text, int bits, int language);

class CBusReader;
// The channel word of the one-line trigger bus `name` (a channel 0..31, the only ones a trigger
// can name); false with the reason in the language when the bus is not loaded (no analysis yet),
// holds more than one channel, or holds a channel above 31.
bool TriggerLineWord(const CBusReader& bus, const char* name, int language, DWORD* word, CString* why);
