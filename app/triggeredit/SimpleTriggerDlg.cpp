/*
 * Builds a small form whose labels and controls are made once, then moved, filled and shown to
 * suit the current trigger type. Load writes the bus file, takes the layout for the type and
 * passes it to ShowFields, which fills the controls from m_values and notes their names in
 * m_shown. ReadFields goes the other way and stores just the noted fields. Call it before a new
 * Load to keep what the user typed, since ShowFields overwrites the controls with the stored
 * values.
 */
#include "triggeredit/SimpleTriggerDlg.h"

#include <algorithm>
#include <mutex>

#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "triggeredit/BusNameFile.h"
#include "triggeredit/EditorMessages.h"
#include "triggeredit/HelpTopic.h"

namespace {

constexpr int kMargin = 10;
constexpr int kRowHeight = 24;
constexpr int kRowGap = 8;
constexpr int kLabelWidth = 110;
constexpr int kFieldWidth = 200;
constexpr int kQueueWidth = 320;
// Also the number of label controls, whose ids run on from IDC_SIMPLE_FIRST_LABEL; a layout's
// fields past the sixth are not shown.
constexpr int kMaxFields = 6;

struct FieldControl {
    const char* name;
    UINT id;
};
// ShowFields hides controls by walking this table, so a control missing here would stay visible
// when the type changes.
constexpr FieldControl kFieldControls[] = {
    {"Select1", IDC_SELECT1}, {"Select2", IDC_SELECT2}, {"Select3", IDC_SELECT3},
    {"Text1", IDC_TEXT1},     {"Text2", IDC_TEXT2},     {"Text12", IDC_TEXT12},
};

void RegisterSimpleTriggerDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using vyn::ui::ControlKind;
        vyn::ui::DialogTemplate t;
        t.style = WS_CHILD;
        t.width = 440;
        t.height = 240;
        // Placed when a type is shown; made at a field's size.
        const RECT none{0, 0, kFieldWidth, kRowHeight};
        t.controls.push_back({IDC_SIMPLE_TITLE, ControlKind::Static, "", 0, {kMargin, kMargin, 430, 30}});
        for (int i = 0; i < kMaxFields; ++i)
            t.controls.push_back({IDC_SIMPLE_FIRST_LABEL + static_cast<UINT>(i), ControlKind::Static, "", 0, none});
        for (UINT id : {IDC_SELECT1, IDC_SELECT2, IDC_SELECT3})
            t.controls.push_back({id, ControlKind::ComboDropList, "", WS_TABSTOP, none});
        for (UINT id : {IDC_TEXT1, IDC_TEXT2, IDC_TEXT12})
            t.controls.push_back({id, ControlKind::Edit, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, none});
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_SIMPLE_TRIGGER, t);
    });
}

}  // namespace

UINT SimpleFieldControl(const CString& name)
{
    for (const FieldControl& field : kFieldControls) {
        if (name == field.name) return field.id;
    }
    return 0;
}

CSimpleTriggerDlg::CSimpleTriggerDlg(CSimpleTriggerValues& values, const ITriggerBusList& buses)
    : CDialog(IDD_SIMPLE_TRIGGER, nullptr, AfxGetInstanceHandle()),
      m_values(values),
      m_buses(buses)
{
    RegisterSimpleTriggerDialog();
    MapCommand(ID_HELP_COMMAND, [this] { ShowHelpTopic(this, "springparticular.htm"); });
}

BOOL CSimpleTriggerDlg::Create(CWnd* parent)
{
    return CDialog::Create(IDD_SIMPLE_TRIGGER, parent, AfxGetInstanceHandle());
}

BOOL CSimpleTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Load();
    return TRUE;
}

void CSimpleTriggerDlg::Load()
{
    try {
        // Written before the window is checked, so the file is renewed even when the form has no
        // window yet. After a failure m_busFile keeps its former path.
        m_busFile = WriteBusNameFile(m_buses, vyn::GetTempFolder());
    } catch (const CException& e) {
        // The native form reads the buses directly; the file is for a form from outside the program.
        VYN_TRACE("trigger", "BusName.xml not written: %s", e.what());
    }
    if (!m_hWnd) return;
    ShowFields(SimpleFormLayoutFor(m_values.GetType(), m_buses));
    if (CWnd* parent = GetParent()) {
        CRect client;
        parent->GetClientRect(&client);
        // Stays one pixel short of the parent's client area; the bound of 0 covers a parent of no
        // size.
        MoveWindow(0, 0, std::max(client.Width() - 1, 0), std::max(client.Height() - 1, 0));
    }
}

void CSimpleTriggerDlg::ShowFields(const SimpleFormLayout& layout)
{
    SetDlgItemText(IDC_SIMPLE_TITLE, layout.title);
    for (const FieldControl& field : kFieldControls)
        GetDlgItem(static_cast<int>(field.id))->ShowWindow(SW_HIDE);
    // Restarted together with the hiding above, so ReadFields does not take text from controls of
    // the former type.
    m_shown.clear();
    // The first row starts at 10 + 24 + 8 = 42 and each next one 32 lower.
    int y = kMargin + kRowHeight + kRowGap;
    for (int i = 0; i < kMaxFields; ++i) {
        CWnd* label = GetDlgItem(static_cast<int>(IDC_SIMPLE_FIRST_LABEL) + i);
        // Labels are not in kFieldControls, so the unused ones are hidden here: with two fields,
        // labels 2 to 5.
        if (i >= static_cast<int>(layout.fields.size())) {
            label->ShowWindow(SW_HIDE);
            continue;
        }
        const SimpleFormField& field = layout.fields[static_cast<size_t>(i)];
        label->SetWindowText(field.label);
        label->MoveWindow(kMargin, y + 3, kLabelWidth, kRowHeight - 3);
        label->ShowWindow(SW_SHOW);
        const UINT id = SimpleFieldControl(field.name);
        CWnd* control = GetDlgItem(static_cast<int>(id));
        const int width = id == IDC_TEXT12 ? kQueueWidth : kFieldWidth;
        control->MoveWindow(kMargin + kLabelWidth, y, width, kRowHeight);
        CString value;
        m_values.GetValue(field.name, value);
        if (!field.options.empty()) {
            // The cast relies on the layout giving options only to the Select fields, which are
            // the combo boxes.
            auto* combo = static_cast<CComboBox*>(control);
            combo->ResetContent();
            for (const CString& option : field.options)
                combo->AddString(option);
            // A stored text the select does not offer (or none) shows its first option, as a form's
            // select does; that is then the value.
            int chosen = combo->FindStringExact(-1, value);
            if (chosen < 0) chosen = 0;
            combo->SetCurSel(chosen);
            CString shown;
            // Read back from the list so that the stored text is exactly the option on display.
            combo->GetLBText(chosen, shown);
            m_values.SetValue(field.name, shown);
        } else {
            control->SetWindowText(value);
        }
        control->ShowWindow(SW_SHOW);
        m_shown.push_back(field.name);
        y += kRowHeight + kRowGap;
    }
}

void CSimpleTriggerDlg::ReadFields()
{
    if (!m_hWnd) return;
    // Values of fields that are not on display stay as they are in m_values.
    for (const CString& name : m_shown) {
        CString value;
        GetDlgItemText(static_cast<int>(SimpleFieldControl(name)), value);
        // The form trims the value list before splitting it.
        if (name == "Text12") value.Trim();
        m_values.SetValue(name, value);
    }
}
