#pragma once
// The pieces the plug-ins' settings and trigger dialogs share: the trigger dialog base (also the
// empty page of plug-ins without a trigger), filling the bus and row-position lists from the
// capture info, and the empty trigger templates.
#include "ILogicPlug.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

class CPlugTriggerDlg : public CDialog {
public:
    CPlugTriggerDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
    void SetLanguage(int codePage) { m_language = codePage; }
    int Language() const { return m_language; }
    // The page's controls into the settings record; the empty page has none and returns 1.
    virtual BOOL SaveTriggerSettings() { return TRUE; }
    // Why the last SaveTriggerSettings refused a value the page holds, in the page's language:
    // no trigger is built from it. Empty when nothing was refused.
    const CString& ValueRefusal() const { return m_valueRefusal; }
    void ClearValueRefusal() { m_valueRefusal.Empty(); }
    // The page as a modeless child of parent from the template of the current language.
    BOOL CreatePage(UINT chineseTemplate, CWnd* parent);
    BOOL OnInitDialog() override;

protected:
    // A value of the page cannot make a trigger: FALSE, with the reason kept for the program.
    BOOL RefuseValue(const CString& why)
    {
        m_valueRefusal = why;
        return FALSE;
    }

    int m_language = kPlugLanguageChinese;

private:
    CString m_valueRefusal;
};

// Every bus name of the capture info into `buses` at its own index, and the two position choices
// (before, after the data bus) into `positions`. FALSE, both untouched, without capture info.
BOOL FillBusCombo(const PlugCaptureInfo* info, CComboBox& buses, CComboBox& positions, int language);
// "Before <bus>" / "After <bus>" (Chinese: "在<bus>的上面" / "在<bus>的下面") of a row's data bus.
void FillRowPositions(CComboBox& positions, const CString& busName, int language);

// Registers the empty trigger page (4002 "触发", 4003 "Trigger") in `module`.
void RegisterEmptyTriggerTemplates(HINSTANCE module);
