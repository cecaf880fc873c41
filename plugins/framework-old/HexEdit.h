#pragma once
// The older dialogs' number edits. Their dialogs are written for the older framework's tooltips
// (400 pixels wide at most); the key filters are those of HexEditKeys.h.
#include "framework-old/HexEditKeys.h"
#include "framework/PlugControls.h"

inline constexpr int kOldTipMaxWidth = 400;

// A control of the older dialogs, with their tooltip width.
template <class Control>
class COldTipControl : public CTipControl<Control> {
public:
    COldTipControl() { this->m_tips.SetMaxTipWidth(kOldTipMaxWidth); }
};

// Receives the edit's text on every change (the I2C trigger dialog shows it as a hint). The
// edits take their change notifications themselves: the owning dialog does not hear them.
class IHexEditOwner {
public:
    virtual void ShowHexEditHint(const CString& text) = 0;

protected:
    ~IHexEditOwner() = default;
};

// The number edit: with Filter 1 it holds a decimal number of up to 3 digits or "0x" and up to
// two hexadecimal digits; with Filter 0 every key reaches it.
class CHexEdit : public COldTipControl<CEdit> {
public:
    IHexEditOwner* Owner = nullptr;
    UINT TipStringId = 0;
    int Filter = 0;

    CHexEdit();

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override;

private:
    // The edit's own change notification, reflected back to it.
    void OnTextChanged();
};

// What the 8051 entry-address edit tells its owner.
class IAddressEditOwner {
public:
    virtual void SetAddressValid(int valid) = 0;
    virtual CWnd& OwnerWindow() = 0;

protected:
    ~IAddressEditOwner() = default;
};

// The 8051 build's entry-address edit: up to four hexadecimal digits; on every change the owner
// learns whether the address is at least 1 and its window gets kAddressValidMessage.
class CAddressEdit : public CEdit {
public:
    IAddressEditOwner* Owner = nullptr;

    CAddressEdit();

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override;

private:
    // The edit's own change notification, reflected back to it.
    void OnTextChanged();
};
