#pragma once
// The windows of one state-machine step: CStataDlg (dialog 191) with its label, up to two
// condition rows CIfStatementDlg (192) joined by AND or OR, and the then and else rows CActionDlg
// (196). They show a step of CStateMachineModel and send what the user chooses into it; the rules
// between the rows live in the model.
#include <memory>

#include "platform/ui/CDialog.h"
#include "trigger/TriggerBusList.h"
#include "triggeredit/StateMachineModel.h"

inline constexpr UINT IDD_STATE_STEP = 191, IDD_CONDITION_ROW = 192, IDD_ACTION_ROW = 196;
// Condition row controls.
inline constexpr UINT IDC_ROW_KIND = 1056, IDC_ROW_NAME = 1026, IDC_ROW_OPERATOR = 1027, IDC_ROW_LEVEL = 1029,
                      IDC_ROW_VALUE1 = 1013, IDC_ROW_VALUE2 = 1014, IDC_ROW_REMOVE = 1031, IDC_ROW_UNIT = 1016;
// Action row controls.
inline constexpr UINT IDC_ACTION_TARGET_KIND = 1026, IDC_ACTION_COUNTER = 1027, IDC_ACTION_TIMER = 1029,
                      IDC_ACTION_GOTO = 1028, IDC_ACTION_STEP = 1030;
// Step controls.
inline constexpr UINT IDC_STEP_LABEL = 1061, IDC_STEP_IF = 1058, IDC_STEP_THEN = 1063, IDC_STEP_ELSE = 1064,
                      IDC_STEP_JOIN = 1066, IDC_STEP_ADD_ROW = 1034, IDC_STEP_INSERT = 1062, IDC_STEP_DELETE = 1065;

// What every window of the editor works on.
struct StateEditorContext {
    CStateMachineModel& model;
    const ITriggerBusList& buses;
};

class CIfStatementDlg : public CDialog {
public:
    CIfStatementDlg(StateEditorContext& context, int step, int row);
    BOOL Create(CWnd* parent);
    // Shows the model's row: its kind list, names, operators, level and value edits.
    void Refresh();
    // The edits' texts into the row (not yet checked as numbers).
    void KeepTexts();
    // The edits into the row's values; the edit that holds no number, when one does (null when
    // both were read).
    CWnd* SaveValues();
    void SetIndexes(int step, int row) { m_step = step, m_row = row; }

protected:
    void OnOK() override {}
    void OnCancel() override {}

private:
    StateConditionRow& Row();
    void FillNames();
    void ChosenKind();
    void ChosenOperator();

    StateEditorContext& m_context;
    int m_step;
    int m_row;
};

class CActionDlg : public CDialog {
public:
    CActionDlg(StateEditorContext& context, int step, bool thenBranch);
    BOOL Create(CWnd* parent);
    // Shows the branch, with a "Step %d" entry for each number 0 to the step count.
    void Refresh();
    void SetStep(int step) { m_step = step; }

protected:
    void OnOK() override {}
    void OnCancel() override {}

private:
    StateActionRow& Action();
    void ChosenTarget();

    StateEditorContext& m_context;
    int m_step;
    bool m_then;
};

class CStataDlg : public CDialog {
public:
    CStataDlg(StateEditorContext& context, int step);
    ~CStataDlg() override;
    BOOL Create(CWnd* parent);
    int Index() const { return m_step; }
    // Renumbers (label "Step %d:") and shows the model's step; places the rows. Returns the height.
    int Refresh(int step);
    void KeepTexts();
    // Every row's edits into the model; the first edit that holds no number (null when none).
    CWnd* SaveValues();
    CIfStatementDlg& ConditionRow(int row) { return *m_rows[row]; }
    CActionDlg& ThenRow() { return *m_then; }
    CActionDlg& ElseRow() { return *m_else; }

protected:
    void OnOK() override {}
    void OnCancel() override {}

private:
    int Layout();
    void Changed();

    StateEditorContext& m_context;
    int m_step;
    std::unique_ptr<CIfStatementDlg> m_rows[kMaxStepConditionRows];
    std::unique_ptr<CActionDlg> m_then;
    std::unique_ptr<CActionDlg> m_else;
};
