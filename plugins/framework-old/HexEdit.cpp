/*
 * Filters typed characters before the edit handles them and reports text changes to the owner, if
 * one is set. A refused key is dropped by not calling the base OnChar.
 */
#include "framework-old/HexEdit.h"

CHexEdit::CHexEdit()
{
    MapReflectedCommand(EN_CHANGE, [this] { OnTextChanged(); });
}

void CHexEdit::OnTextChanged()
{
    if (Owner == nullptr) return;
    CString text;
    GetWindowText(text);
    Owner->ShowHexEditHint(text);
}

void CHexEdit::OnChar(UINT ch, UINT repeat, UINT flags)
{
    if (Filter == 1) {
        CString text;
        GetWindowText(text);
        const NumberKeyDecision decision = FilterNumberKey(text, ch);
        if (!decision.accept) return;
        // Cleared before the base inserts the key, so "0" followed by 7 gives "7", not "07".
        if (decision.clearFirst) SetWindowText("");
    }
    COldTipControl<CEdit>::OnChar(ch, repeat, flags);
}

CAddressEdit::CAddressEdit()
{
    MapReflectedCommand(EN_CHANGE, [this] { OnTextChanged(); });
}

void CAddressEdit::OnTextChanged()
{
    if (Owner == nullptr) return;
    CString text;
    GetWindowText(text);
    const int valid = AddressValidFlag(text);
    // Set before the message is posted, so the owner already has the flag when its window handles
    // it.
    Owner->SetAddressValid(valid);
    Owner->OwnerWindow().PostMessage(kAddressValidMessage, static_cast<WPARAM>(valid), 0);
}

void CAddressEdit::OnChar(UINT ch, UINT repeat, UINT flags)
{
    CString text;
    GetWindowText(text);
    if (FilterAddressKey(text, ch)) CEdit::OnChar(ch, repeat, flags);
}
