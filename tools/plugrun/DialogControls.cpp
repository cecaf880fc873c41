/*
 * Checks a text value against a dialog control, applies it, and lists what the controls accept.
 * Two sources are combined: the live window, which gives the control objects and the items in a
 * list, and the template the dialog was made from, which gives kinds and texts. A window without a
 * template is judged by its control objects alone. SetControl reports no failure, so
 * CheckControlValue is to be called first with the same value; its refusal of an unknown id
 * includes the list from DescribeSettableControls.
 */
#include "DialogControls.h"

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

using vyn::ui::ControlKind;

namespace {

// The template the window was made from (its controls' kinds and texts), when it was.
bool FindTemplate(CWnd& dialog, vyn::ui::DialogTemplate* found)
{
    // Null for a window that is not a CDialog, which then counts as having no template.
    const auto* window = dynamic_cast<CDialog*>(&dialog);
    return window != nullptr && vyn::ui::FindDialog(window->m_hTemplateModule, window->m_nIDTemplate, *found);
}

// The result points into form.controls, so it is valid only while the caller's form lives
// unchanged.
const vyn::ui::DialogControl* TemplateControl(const vyn::ui::DialogTemplate& form, unsigned id)
{
    for (const vyn::ui::DialogControl& control : form.controls)
        if (control.id == id) return &control;
    return nullptr;
}

bool IsButton(ControlKind kind)
{
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::OwnerDrawButton || kind == ControlKind::CheckBox || kind == ControlKind::ThreeState ||
           kind == ControlKind::RadioButton;
}

// Null marks a kind that cannot be set; CheckControlValue refuses such a control and
// DescribeSettableControls leaves it out.
const char* KindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::CheckBox:
    case ControlKind::ThreeState: return "check box (click)";
    case ControlKind::RadioButton: return "radio button (click)";
    case ControlKind::Edit: return "text";
    case ControlKind::ComboDropList: return "list (#n or an item)";
    case ControlKind::ComboEditable: return "list or text";
    case ControlKind::ListBox: return "list (#n or an item)";
    default: return IsButton(kind) ? "button (click)" : nullptr;
    }
}

std::string ListItems(const CComboBox& list)
{
    std::string items;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetLBText(i, text);
        items += (i == 0 ? "" : "|") + std::string(text.GetString());
    }
    return items;
}

}  // namespace

bool CheckControlValue(CWnd& dialog, unsigned id, const std::string& value, std::string* why)
{
    CWnd* control = vyn::testkit::FindControl(dialog, id);
    vyn::ui::DialogTemplate form;
    const vyn::ui::DialogControl* made = FindTemplate(dialog, &form) ? TemplateControl(form, id) : nullptr;
    // Without a template, made is null, and a control that exists passes this test whatever its
    // kind.
    if (control == nullptr || id == IDC_STATIC || (made != nullptr && KindName(made->kind) == nullptr)) {
        *why = "the settings dialog has no control " + std::to_string(id) + " to set; it has:\n" +
               DescribeSettableControls(dialog);
        return false;
    }
    const std::string name = "control " + std::to_string(id);
    if (dynamic_cast<CButton*>(control) != nullptr || (made != nullptr && IsButton(made->kind))) {
        if (value == "click") return true;
        *why = name + " is a button: it takes \"click\", not \"" + value + "\"";
        return false;
    }
    if (auto* list = dynamic_cast<CComboBox*>(control)) {
        const bool typed = made != nullptr && made->kind == ControlKind::ComboEditable;
        // With three items, #2 passes, while #3 drops to the refusal below, which names #0..#2. A
        // value such as #abc is refused too, even by a list that takes typed text, as it is not
        // looked up as an item.
        if (value.size() > 1 && value[0] == '#') {
            const std::string index = value.substr(1);
            if (index.find_first_not_of("0123456789") == std::string::npos && std::stoll(index) < list->GetCount())
                return true;
        } else if (list->FindStringExact(-1, value.c_str()) >= 0 || typed) {
            return true;
        }
        // A list the dialog filled with nothing for this capture (no bus of the kind it lists).
        if (list->GetCount() == 0) {
            *why = name + " is a list that holds no items for this capture: " +
                   (typed ? "it takes a text, not \"" + value + "\"" : "nothing can be chosen in it");
            return false;
        }
        *why = name + " is a list: it takes #0..#" + std::to_string(list->GetCount() - 1) + " or one of " +
               ListItems(*list) + ", not \"" + value + "\"";
        return false;
    }
    if (value == "click") {
        *why = name + " is a text field: it takes a text, not a click";
        return false;
    }
    return true;
}

void SetControl(CWnd& dialog, unsigned id, const std::string& value)
{
    if (value == "click") {
        vyn::testkit::Click(dialog, id);
        return;
    }
    if (auto* list = dynamic_cast<CComboBox*>(vyn::testkit::FindControl(dialog, id))) {
        // For an empty string value[0] is the terminating null, so an empty text goes on to the
        // item search.
        if (value[0] == '#') {
            list->SetCurSel(std::atoi(value.c_str() + 1));
            return;
        }
        // The search covers the whole list; a text that matches no item leaves this block for
        // SetText below, which enters it as typed.
        const int item = list->FindStringExact(-1, value.c_str());
        if (item >= 0) {
            list->SetCurSel(item);
            return;
        }
    }
    vyn::testkit::SetText(dialog, id, value.c_str());
}

std::string DescribeSettableControls(CWnd& dialog)
{
    vyn::ui::DialogTemplate form;
    if (!FindTemplate(dialog, &form)) return "  (the dialog's controls are not listed)\n";
    std::string lines;
    CString label;  // a static text names the control after it
    for (const vyn::ui::DialogControl& control : form.controls) {
        if (control.kind == ControlKind::Static) label = control.text;
        const char* kind = KindName(control.kind);
        // Skipping a static text here leaves its label in place for the next control listed.
        if (kind == nullptr || control.id == IDC_STATIC || control.id == IDOK || control.id == IDCANCEL) continue;
        lines += "  " + std::to_string(control.id) + "  " + kind;
        // The reference may be to label itself, so the name is added to the line before label is
        // cleared.
        const CString& name = control.text.IsEmpty() ? label : control.text;
        if (!name.IsEmpty()) lines += "  \"" + name.str() + "\"";
        // One label names one control: after a static "Clock" and two lists without text, only the
        // first list is shown as "Clock".
        label = "";
        if (auto* list = dynamic_cast<CComboBox*>(vyn::testkit::FindControl(dialog, control.id)))
            lines += "  " + ListItems(*list);
        lines += "\n";
    }
    return lines;
}
