// Dialog data exchange: controls to members and back, with the class library's messages when a
// field does not hold what its member needs.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/ui/CDialog.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

namespace {

constexpr const char* kEnterInteger = "Please enter an integer.";
constexpr const char* kEnterPositiveInteger = "Please enter a positive integer.";
constexpr const char* kEnterNumber = "Please enter a number.";
constexpr size_t kMaxIntegerDigits = 24;  // a sign and the 20 digits of a 64-bit integer, with room

// Going through PrepareCtrl also records the id, which Fail needs to find the field. A missing
// control reads as empty text, so a numeric field without its control is refused on saving.
CString FieldText(CDataExchange* dx, int id)
{
    CString text;
    if (CWnd* control = dx->PrepareCtrl(id)) control->GetWindowText(text);
    return text.Trim();
}

void SetFieldText(CDataExchange* dx, int id, const CString& text)
{
    if (CWnd* control = dx->PrepareCtrl(id)) control->SetWindowText(text);
}

// Whole-field parse in the "C" locale; a leading '+' is allowed as the system's scanner allows it.
template <typename T>
bool ParseWhole(const CString& text, T& value)
{
    const char* first = text.GetString();
    const char* last = first + text.GetLength();
    // Skipped by hand because from_chars accepts no plus sign: "+42" gives 42, while "+" alone is
    // refused as empty.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    const auto [end, error] = std::from_chars(first, last, value);
    // The second test refuses trailing text: "12a" parses as 12 but stops before the end. Numbers
    // too large for the type come back as an error.
    return error == std::errc() && end == last;
}

// Integers are written with to_chars: CString's printf forms read "%ld" as a 32-bit long.
template <typename T>
void ExchangeInteger(CDataExchange* dx, int id, T& value, const char* complaint)
{
    if (!dx->m_bSaveAndValidate) {
        char digits[kMaxIntegerDigits];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
        // to_chars writes no terminating zero, so the string is bounded by the end pointer it
        // returns.
        SetFieldText(dx, id, CString(std::string(digits, written.ptr)));
        return;
    }
    // Parsed into a local first: Fail throws, so on bad input the member keeps its old value.
    T parsed{};
    if (!ParseWhole(FieldText(dx, id), parsed)) {
        AfxMessageBox(complaint, MB_ICONEXCLAMATION);
        dx->Fail();
    }
    value = parsed;
}

// Shows the value with the given number of significant digits: a float of 3.14159265 appears as
// 3.14159 with FLT_DIG, which is 6. Saving the untouched field stores that rounded number.
template <typename T>
void ExchangeReal(CDataExchange* dx, int id, T& value, int digits)
{
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format("%.*g", digits, static_cast<double>(value));
        SetFieldText(dx, id, text);
        return;
    }
    // Always parsed as a double, even for a float member, so that the range can be checked before
    // narrowing: 1e39 is a valid double but exceeds the float maximum of about 3.4e38.
    double parsed = 0;
    // "nan", "inf" and values beyond the member's range parse but are no number the field can hold.
    if (!ParseWhole(FieldText(dx, id), parsed) || !std::isfinite(parsed) ||
        std::fabs(parsed) > static_cast<double>(std::numeric_limits<T>::max())) {
        AfxMessageBox(kEnterNumber, MB_ICONEXCLAMATION);
        dx->Fail();
    }
    value = static_cast<T>(parsed);
}

// Gives null for a null window as well as for one of another class, so callers test only the
// result.
CButton* AsButton(CWnd* w) { return dynamic_cast<CButton*>(w); }

}  // namespace

CUserException::~CUserException() = default;

CWnd* CDataExchange::PrepareCtrl(int id)
{
    // Remembered even when the control is not found; Fail uses it to return the user to the field
    // last exchanged.
    m_idLastControl = id;
    return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
}

void CDataExchange::Fail()
{
    if (m_pDlgWnd && m_bSaveAndValidate) {
        if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
            control->SetFocus();
            if (auto* edit = As<QLineEdit>(control)) edit->selectAll();
        }
    }
    // Thrown in every case, with or without a field to focus. Callers count on it and do not
    // return after calling Fail.
    throw CUserException();
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    if (dx->m_bSaveAndValidate) {
        CString text;
        if (CWnd* control = dx->PrepareCtrl(id)) control->GetWindowText(text);
        // The text is stored as typed, outer blanks included, unlike in the numeric fields, which
        // are trimmed.
        value = text;
    } else {
        SetFieldText(dx, id, value);
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) { ExchangeInteger(dx, id, value, kEnterInteger); }
// For an unsigned type from_chars accepts no minus sign, so "-1" brings up the complaint instead
// of wrapping round to a huge value.
void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeInteger(dx, id, value, kEnterPositiveInteger); }
void DDX_Text(CDataExchange* dx, int id, LONGLONG& value) { ExchangeInteger(dx, id, value, kEnterInteger); }
void DDX_Text(CDataExchange* dx, int id, float& value) { ExchangeReal(dx, id, value, FLT_DIG); }
void DDX_Text(CDataExchange* dx, int id, double& value) { ExchangeReal(dx, id, value, DBL_DIG); }

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    CButton* button = AsButton(dx->PrepareCtrl(id));
    // Without a fitting control the member is left as it was; the index, string and slider
    // exchanges below do the same.
    if (!button) return;
    if (dx->m_bSaveAndValidate)
        value = button->GetCheck();
    else
        button->SetCheck(value);
}

void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    // The radio buttons of this one's group from it on: the dialog made the group from a control
    // with WS_GROUP to the next one, whatever lies between, and lists its radios in template order.
    CWnd* first = dx->PrepareCtrl(id);
    std::vector<CButton*> group;
    if (auto* radio = As<QRadioButton>(first); radio && radio->group()) {
        const QList<QAbstractButton*> radios = radio->group()->buttons();
        // Counting starts at the given radio, not at the group's first. With radios A, B, C and
        // the id of B, a checked C is stored as 1, and a checked A as -1.
        for (qsizetype i = radios.indexOf(radio); i < radios.size(); ++i)
            group.push_back(AsButton(WndFromWidget(radios[i])));
    } else if (radio) {
        // A radio outside any group stands alone, with index 0.
        group.push_back(AsButton(first));
    }
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i) {
            // A null entry is passed over but keeps its place, so the indices of the others do not
            // shift.
            if (group[i] && group[i]->GetCheck()) value = static_cast<int>(i);
        }
    } else {
        for (size_t i = 0; i < group.size(); ++i) {
            // A value that matches no index, such as -1, unchecks each radio in turn.
            if (group[i]) group[i]->SetCheck(static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    auto* combo = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
    if (!combo) return;
    if (dx->m_bSaveAndValidate)
        index = combo->GetCurSel();
    else
        combo->SetCurSel(index);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    auto* combo = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
    if (!combo) return;
    if (dx->m_bSaveAndValidate) {
        combo->GetWindowText(value);
        return;
    }
    // An entry of the list is preferred; only when none is found is the text set directly.
    if (combo->SelectString(-1, value) == CB_ERR) combo->SetWindowText(value);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index)
{
    auto* list = dynamic_cast<CListBox*>(dx->PrepareCtrl(id));
    if (!list) return;
    if (dx->m_bSaveAndValidate)
        index = list->GetCurSel();
    else
        list->SetCurSel(index);
}

void DDX_Slider(CDataExchange* dx, int id, int& value)
{
    auto* slider = dynamic_cast<CSliderCtrl*>(dx->PrepareCtrl(id));
    if (!slider) return;
    if (dx->m_bSaveAndValidate)
        value = slider->GetPos();
    else
        slider->SetPos(value);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // Attaches the member on the first exchange only. The exchange runs again on later passes,
    // when the control already has its window.
    if (!control.m_hWnd) control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

// Call right after the field's own DDX call, since Fail focuses the control exchanged last. Both
// limits are allowed: for 1 to 10, 10 passes and 11 is refused.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue)
{
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
    CString text;
    text.Format("Please enter an integer between %d and %d.", minValue, maxValue);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
}

// Kept apart from the signed check so that limits above 2147483647 compare and print correctly.
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue)
{
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
    CString text;
    text.Format("Please enter an integer between %u and %u.", minValue, maxValue);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minValue, double maxValue)
{
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
    CString text;
    // %g prints six significant digits, so a limit of 1234567 reads 1.23457e+06 in the message,
    // while the comparison uses the full value.
    text.Format("Please enter a number between %g and %g.", minValue, maxValue);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars)
{
    // A text of exactly maxChars passes. DDX_Text does not trim, so outer blanks count towards the
    // length.
    if (!dx->m_bSaveAndValidate || value.GetLength() <= maxChars) return;
    CString text;
    text.Format("Please enter no more than %d characters.", maxChars);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
}

BOOL vyn::ui::RunDataExchange(CWnd* window, BOOL saveAndValidate, const std::function<void(CDataExchange*)>& exchange)
{
    CDataExchange dx(window, saveAndValidate);
    try {
        exchange(&dx);
    } catch (const CUserException&) {
        // Members exchanged before the failure keep their new values, and a value refused by a
        // range check has already been stored. Exceptions of other types pass through to the
        // caller.
        return FALSE;
    }
    return TRUE;
}
