#pragma once
// CSimpleTriggerDlg, dialog 105: the form of the simple trigger types inside the trigger page.
// Each type shows the named values it needs (SimpleTriggerForm.h); the values themselves live in
// CSimpleTriggerValues, so fields a type does not show keep what they held.
#include "platform/ui/CDialog.h"
#include "triggeredit/SimpleTriggerForm.h"
#include "triggeredit/SimpleTriggerValues.h"

inline constexpr UINT IDD_SIMPLE_TRIGGER = 105;
inline constexpr UINT IDC_SIMPLE_TITLE = 1100;
inline constexpr UINT IDC_SIMPLE_FIRST_LABEL = 1101;  // one label per shown field, in order
inline constexpr UINT IDC_SELECT1 = 1201, IDC_SELECT2 = 1202, IDC_SELECT3 = 1203;
inline constexpr UINT IDC_TEXT1 = 1211, IDC_TEXT2 = 1212, IDC_TEXT12 = 1222;

// The form control that shows a named value (0 for a name the form never shows).
UINT SimpleFieldControl(const CString& name);

class CSimpleTriggerDlg : public CDialog {
public:
    CSimpleTriggerDlg(CSimpleTriggerValues& values, const ITriggerBusList& buses);
    BOOL Create(CWnd* parent);

    // Writes "BusName.xml", shows the fields of the current type filled from the values and fits
    // the parent's client area (less one pixel at the right and bottom).
    void Load();
    // The shown fields back into the values.
    void ReadFields();
    const CString& BusFilePath() const { return m_busFile; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void ShowFields(const SimpleFormLayout& layout);

    CSimpleTriggerValues& m_values;
    const ITriggerBusList& m_buses;
    CString m_busFile;
    std::vector<CString> m_shown;  // names of the fields shown now
};
