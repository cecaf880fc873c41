#pragma once
// The controls the plug-ins' dialogs are built from: buttons, combo boxes and edits with a
// tooltip, a numeric edit that refuses values too wide for its bit width, and a yellow-on-black
// label. They are subclassed onto the template's controls through data exchange.
#include <memory>

#include "platform/core/CString.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/Controls.h"

inline constexpr int kTipMaxWidth = 1000;

// A control's tooltip: made inactive on first use, its text from the caller or the string table.
class CTipHolder {
public:
    // NULL clears the tip; otherwise the control's only tool gets the text.
    void SetTipText(CWnd& control, const char* text, BOOL activate);
    // The string-table text `id`; an empty or missing string leaves the control without a tip.
    void SetTipFromResource(CWnd& control, UINT id, BOOL activate);
    bool HasTip() const { return m_tipSet; }
    CString TipText() const { return m_text; }
    void Relay(MSG* msg);
    // Before the first tip: the widest a tip line may grow.
    void SetMaxTipWidth(int width) { m_maxWidth = width; }

private:
    std::unique_ptr<CToolTipCtrl> m_tip;
    int m_maxWidth = kTipMaxWidth;
    UINT m_tipId = 0;
    bool m_tipSet = false;
    CString m_text;
};

template <class Control>
class CTipControl : public Control {
public:
    void SetTipText(const char* text, BOOL activate = TRUE) { m_tips.SetTipText(*this, text, activate); }
    void SetTipFromResource(UINT id, BOOL activate = TRUE) { m_tips.SetTipFromResource(*this, id, activate); }
    bool HasTip() const { return m_tips.HasTip(); }
    CString TipText() const { return m_tips.TipText(); }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        m_tips.Relay(msg);
        return Control::PreTranslateMessage(msg);
    }

protected:
    CTipHolder m_tips;
};

using CMyButton = CTipControl<CButton>;
using CMyComboBox = CTipControl<CComboBox>;
using CMyStrEdit = CTipControl<CEdit>;

// The value of a numeric text for a field of `bits` bits: decimal digits, or "0x"/"0X" and hex
// digits; "0x" alone is accepted without a value (*value untouched) and so is an empty text
// (value 0). The value must be below 2^bits. FALSE refuses the text.
BOOL CheckNumText(const CString& text, int bits, int* value);

class CMyNumEdit : public CTipControl<CEdit> {
public:
    int bits = 8;
    int value = 0;

protected:
    // The edit applies the typed character first (Default); a text the field cannot hold is put
    // back with the caret where it was.
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
};

// The display's colour-picker button with a tooltip: SetColor before the dialog shows, GetColor on OK.
using CMyColorButton = CTipControl<CColorButton>;

// A label drawn yellow on black in its own 12-pixel font, whatever the dialog's colours.
class CMyStatic : public CStatic {
public:
    void SetText(const CString& text);
    CString Text() const { return m_text; }

protected:
    void OnPaint() override;

private:
    CString m_text;
};
