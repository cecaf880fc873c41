#pragma once
// The numeric controls of the first-generation set-up pages: an edit box and a combo box that
// hold a number with two decimals inside an optional range. Typing accepts digits, backspace and
// one decimal point; leaving a typed value out of range puts the nearest bound in its place and
// says so.
#include "platform/ui/Controls.h"

namespace gen1 {

// Reads a control's text: cut two characters after its decimal point, then read as a number;
// with the range on, below the minimum gives the minimum (-1), above the maximum the maximum (1),
// else 0.
int ParseFloatText(const CString& text, double minimum, double maximum, bool rangeOn, double* value);
// Whether a typed character may join the text: digits, backspace, a first decimal point.
bool AcceptsFloatChar(const CString& text, UINT ch);
// "%-.2f"
CString FormatFloat(double value);

// What both controls keep: the value's range and whether it is checked.
class CFloatRange {
public:
    void Set(double minimum, double maximum, bool on);
    int Parse(const CString& text, double* value) const { return ParseFloatText(text, m_min, m_max, m_on, value); }
    // The number in a control's text, inside the range.
    double ValueOf(const CWnd& control) const;
    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }
    // When the control's text is out of range: the nearest bound in its place, and the range
    // message with the exclamation icon (the framework's real-number range text).
    void CorrectText(CWnd& control) const;

private:
    double m_min = 0;
    double m_max = 0;
    bool m_on = false;
};

class CFloatEdit : public CEdit {
public:
    // With the check on, the present value is clamped into the bounds and shown again.
    void SetRange(double minimum, double maximum, bool on = true);
    void SetValue(double value);
    double GetValue() const;
    // Hooks the character filter once the control is attached to its window.
    void Attach();

protected:
    void OnKillFocus(CWnd* newWnd) override;

private:
    CFloatRange m_range;
};

class CFloatComboBox : public CComboBox {
public:
    void SetRange(double minimum, double maximum, bool on = true);
    double GetValue() const;
    // A value chosen from the list is not checked when the focus leaves; a typed one is.
    void SetTyped(bool typed) { m_typed = typed; }
    bool Typed() const { return m_typed; }

protected:
    void OnKillFocus(CWnd* newWnd) override;

private:
    CFloatRange m_range;
    bool m_typed = false;
};

}  // namespace gen1
