/*
 * Both controls put their text through one parse, which cuts it, reads it as a number and clamps
 * it when the range is on. Reading a value clamps only the number returned. The text shown changes
 * when a checked range is set on a live window, when the edit box is given a value, or when focus
 * leaves an out-of-range entry. The combo box makes that last check only for typed text.
 */
#include "FloatControls.h"

#include <cstdlib>

#include "platform/ui/Services.h"

namespace gen1 {

int ParseFloatText(const CString& text, double minimum, double maximum, bool rangeOn, double* value)
{
    CString cut = text;
    const int point = cut.Find('.');
    // The cut drops digits rather than rounding: 3.14159 has its point at index 1, so the first 4
    // characters stay and 3.14 is read.
    if (point >= 0 && cut.GetLength() > point + 3) cut = cut.Left(point + 3);
    *value = std::strtod(cut.GetString(), nullptr);
    if (!rangeOn) return 0;
    // Text that does not start with a number has been read as 0, so a range of 1 to 5 gives 1 and
    // the result -1.
    if (*value < minimum) {
        *value = minimum;
        return -1;
    }
    if (*value > maximum) {
        *value = maximum;
        return 1;
    }
    return 0;
}

bool AcceptsFloatChar(const CString& text, UINT ch)
{
    constexpr UINT kBackspace = 8;
    if ((ch >= '0' && ch <= '9') || ch == kBackspace) return true;
    return ch == '.' && text.Find('.') < 0;
}

CString FormatFloat(double value)
{
    CString text;
    text.Format("%-.2f", value);
    return text;
}

void CFloatRange::Set(double minimum, double maximum, bool on)
{
    m_on = on;
    m_min = on ? minimum : 0;
    m_max = on ? maximum : 0;
}

double CFloatRange::ValueOf(const CWnd& control) const
{
    CString text;
    control.GetWindowText(text);
    double value = 0;
    Parse(text, &value);
    return value;
}

void CFloatRange::CorrectText(CWnd& control) const
{
    CString typed;
    control.GetWindowText(typed);
    double value = 0;
    if (Parse(typed, &value) == 0) return;
    // The bound replaces the text before the message box opens, so the control already holds it
    // while the user reads.
    control.SetWindowText(FormatFloat(value));
    CString text;
    text.Format("Please enter a number between %s and %s.", FormatFloat(m_min).GetString(),
                FormatFloat(m_max).GetString());
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

// ---- CFloatEdit --------------------------------------------------------------------------------

void CFloatEdit::Attach()
{
    SetCharFilter([this](UINT ch) {
        CString text;
        GetWindowText(text);
        return AcceptsFloatChar(text, ch);
    });
}

void CFloatEdit::SetRange(double minimum, double maximum, bool on)
{
    m_range.Set(minimum, maximum, on);
    // Without a window only the bounds are kept.
    if (on && GetSafeHwnd()) SetValue(GetValue());
}

void CFloatEdit::SetValue(double value)
{
    if (GetSafeHwnd()) SetWindowText(FormatFloat(value));
}

double CFloatEdit::GetValue() const { return m_range.ValueOf(*this); }

void CFloatEdit::OnKillFocus(CWnd* newWnd)
{
    CEdit::OnKillFocus(newWnd);
    m_range.CorrectText(*this);
}

// ---- CFloatComboBox ----------------------------------------------------------------------------

void CFloatComboBox::SetRange(double minimum, double maximum, bool on)
{
    m_range.Set(minimum, maximum, on);
    if (on && GetSafeHwnd()) SetWindowText(FormatFloat(GetValue()));
}

double CFloatComboBox::GetValue() const { return m_range.ValueOf(*this); }

void CFloatComboBox::OnKillFocus(CWnd* newWnd)
{
    CComboBox::OnKillFocus(newWnd);
    if (m_typed) m_range.CorrectText(*this);
}

}  // namespace gen1
