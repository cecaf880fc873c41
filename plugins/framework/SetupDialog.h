#pragma once
// CFormSetupDlg: the settings dialog of a plug-in whose dialog is a SetupForm. It edits the
// record it is given (the plug-in hands it a copy and keeps the copy on OK), fills the bus,
// choice and row-position lists, follows the enable rules, offers the file chooser for the CSV
// path, and on OK checks the buses and the form's own rule before it closes.
#include <map>
#include <memory>
#include <vector>

#include "framework/PlugControls.h"
#include "framework/SetupForm.h"
#include "platform/ui/CDialog.h"

class CFormSetupDlg : public CDialog {
public:
    CFormSetupDlg(const SetupForm& form, const CSettingsFields& fields, void* record, const PlugCaptureInfo* info,
                  int language, UINT templateId, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    int& Number(const char* field);
    CString& Text(const char* field);
    CComboBox& Combo(UINT id);
    CMyColorButton& ColourButton(UINT id);
    void FillLists();
    void FillPositions(const SetupRow& output);
    // The enable rules and the labels that follow a choice.
    void EnableRows();
    // Whether a change of the row's value can enable, disable or relabel other controls.
    bool ChangesOtherControls(const SetupRow& row) const;
    void ShowTips();  // the form's tooltips in the dialog's language
    void Exchange(CDataExchange* dx, const SetupRow& row, size_t index);
    void ExchangeChoiceValue(CDataExchange* dx, const SetupRow& row);
    void Browse(const SetupRow& row);
    void ClampTypedNumber(const SetupRow& row);
    void FillEmptyNumbers();
    // The output rows' "after the bus" choices and every colour button into the record.
    void StoreOutputRows();
    bool HasBus(int index) const;
    // Every bus list in use has a bus chosen (a list without one reads as -1); FALSE with the reason.
    BOOL EveryBusChosen(CString* why);

    const SetupForm& m_form;
    const CSettingsFields& m_fields;
    void* m_record;
    const PlugCaptureInfo* m_info;
    int m_language;
    std::map<UINT, std::unique_ptr<CWnd>> m_controls;
    std::vector<std::unique_ptr<CTipHolder>> m_tips;
    std::vector<int> m_after;  // per row: the output row's position choice (0 before, 1 after its bus),
                               // or the position row's entry
    int PositionChoice(const SetupRow& row);
};
