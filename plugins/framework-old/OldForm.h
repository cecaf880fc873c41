#pragma once
// An older-framework settings dialog described once: each control with its place and its text in
// both languages, and the record fields the controls exchange. The older dialogs keep the layouts
// they were placed with by hand; from the one description come both language templates and the
// data exchange, with the kit's language texts (LanguageText) for the wording.
#include <functional>
#include <initializer_list>
#include <variant>
#include <vector>

#include "framework/SetupForm.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Resources.h"

class CBusAnalyzerBase;
class CComboBox;

struct OldFormControl {
    UINT id = 0;
    vyn::ui::ControlKind kind = vyn::ui::ControlKind::Static;
    LanguageText text;
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
};

struct OldForm {
    LanguageText caption;
    DWORD style = 0;
    int width = 0, height = 0;
    std::vector<OldFormControl> controls;
};

// A control at its place; a text the same in both languages may be given as one string.
OldFormControl Placed(UINT id, vyn::ui::ControlKind kind, LanguageText text, int x, int y, int width, int height,
                      DWORD style = 0);
inline OldFormControl Placed(UINT id, vyn::ui::ControlKind kind, const char* text, int x, int y, int width, int height,
                             DWORD style = 0)
{
    return Placed(id, kind, SameText(text), x, y, width, height, style);
}

// The template of one language.
vyn::ui::DialogTemplate OldFormTemplate(const OldForm& form, int language);
// Both templates under the plug-in's ids.
void RegisterOldForm(HINSTANCE module, UINT chineseId, UINT englishId, const OldForm& form);

// The two entries of a location list for a row shown beside `bus`: above it, below it.
void FillLocationList(CComboBox& list, const CString& bus, int language);

// Rebuilds the analyzer's signal list and puts the name of each signal whose channel count `fits`
// (every signal without a test) into each of the lists, emptied first, in signal order. The
// indices of the signals listed.
std::vector<int> ListSignals(CBusAnalyzerBase& analyzer, std::initializer_list<CComboBox*> lists,
                             const std::function<bool(int channels)>& fits = nullptr);

// How a control exchanges a field of the dialog's record.
enum class OldFieldKind { ComboIndex, Text, Radio, Check };

template <class Record>
struct OldFormField {
    UINT id;
    OldFieldKind kind;
    std::variant<int Record::*, CString Record::*> member;
};

// The data exchange of the fields, in the order given.
template <class Record>
void ExchangeOldFields(CDataExchange* dx, Record& record, std::initializer_list<OldFormField<Record>> fields)
{
    for (const OldFormField<Record>& field : fields) {
        const int id = static_cast<int>(field.id);
        if (const auto* text = std::get_if<CString Record::*>(&field.member)) {
            DDX_Text(dx, id, record.*(*text));
            continue;
        }
        int& value = record.*std::get<int Record::*>(field.member);
        switch (field.kind) {
        case OldFieldKind::ComboIndex: DDX_CBIndex(dx, id, value); break;
        case OldFieldKind::Text: DDX_Text(dx, id, value); break;
        case OldFieldKind::Radio: DDX_Radio(dx, id, value); break;
        case OldFieldKind::Check: DDX_Check(dx, id, value); break;
        }
    }
}
