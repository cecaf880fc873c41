#pragma once
// COneBusSetupDlg: the part that the settings dialogs of the single-wire plug-ins share: the data
// bus list, the decoded row's place before or after it, and the check on OK that the chosen bus
// exists and has one channel (refused with the reason in a message box).
#include "ILogicPlug.h"
#include "framework/PlugControls.h"
#include "platform/ui/CDialog.h"

class COneBusSetupDlg : public CDialog {
public:
    // busIndex and rowPosition are the record's fields the dialog edits.
    COneBusSetupDlg(const PlugCaptureInfo* info, int* busIndex, int* rowPosition, int language, UINT templateId,
                    CWnd* parent);
    // Why the bus cannot be confirmed against the capture's buses (empty when it can, and without
    // a bus list).
    static CString BusRefusal(int busIndex, const PlugCaptureInfo* info, int language);

protected:
    // The bus and position lists' controls and data; call from DoDataExchange.
    void ExchangeBus(CDataExchange* dx, UINT busId, UINT positionId);
    // Fills both lists; call from OnInitDialog before the data goes to the controls.
    void FillBusLists();
    // The position list follows a new bus; TRUE when the command was the bus list's change.
    BOOL OnBusCommand(UINT id, UINT code);
    // Checks the bus and sets the row position: FALSE (the reason shown) keeps the dialog open.
    BOOL ConfirmBus();
    // The save-file chooser for a CSV path; an empty path becomes the default one.
    void BrowseCsvPath(CString* path, const CString& defaultPath);
    int Language() const { return m_language; }
    CMyComboBox& BusList() { return m_bus; }
    CMyComboBox& PositionList() { return m_position; }

private:
    const PlugCaptureInfo* m_info;
    int* m_busIndex;
    int* m_rowPosition;
    int m_language;
    int m_after;  // the row goes after the data bus
    UINT m_busId = 0;
    CMyComboBox m_bus, m_position;
};
