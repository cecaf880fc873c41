/*
 * Shows one step of the state machine as a window holding condition rows and two action rows, and
 * writes the user's choices straight into the shared model. The windows keep only step and row
 * numbers and look the data up at each use. A change that affects more than its own control
 * travels up by message: a row tells its step, the step refreshes and lays itself out, then tells
 * its own parent. Typed values are different, since they stay in the edits until KeepTexts or
 * SaveValues reads them, and a refresh overwrites the edits from the model. Each window needs
 * Create before its first Refresh does anything useful.
 */
#include "triggeredit/StateStepDlgs.h"

#include <mutex>

#include "triggeredit/EditorMessages.h"
#include "triggeredit/StateMachineProgram.h"
#include "triggeredit/TriggerEditStrings.h"

namespace {

using vyn::ui::ControlKind;

constexpr int kRowHeight = 24;
constexpr int kRowGap = 5;
// The left edge is shared by condition and action rows; the space before it holds the If, Then and
// Else labels and the join list. The step's width follows as 110 + 560 + 40 = 710.
constexpr int kRowsLeft = 110;  // where condition and action rows start in a step
constexpr int kJoinWidth = 64;
constexpr int kValueWidth = 95;
constexpr int kUnitWidth = 24;
constexpr int kStepTop = 34;
constexpr int kStepExtra = 35;  // a step's height beyond its rows
constexpr int kConditionRowWidth = 560;
constexpr int kActionRowWidth = 520;
constexpr int kStepWidth = kRowsLeft + kConditionRowWidth + 40;

// The position of a text here is the number stored in the row's operatorIndex, so reordering
// changes the meaning of existing steps. Refresh offers only the first OperatorChoiceCount
// entries, which is why an operator that some rows lack has to stand at the end.
constexpr const char* kBusOperators[] = {"=", ">", "<", ">=", "<=", "!=", "Is In", "Is Out", "Is Changed"};
constexpr const char* kSignalOperators[] = {"=", "Goes"};
constexpr const char* kLevels[] = {"Low", "High"};
constexpr const char* kCountComparisons[] = {">=", "<"};

void Combo(vyn::ui::DialogTemplate& t, UINT id, int x, int width)
{
    t.controls.push_back({id, ControlKind::ComboDropList, "", WS_TABSTOP, {x, 0, x + width, kRowHeight}});
}

// Each constructor calls this, so the templates are registered before any Create asks for them;
// the once flag makes the later calls do nothing.
void RegisterStepDialogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const HINSTANCE module = AfxGetInstanceHandle();
        vyn::ui::DialogTemplate row;
        row.style = WS_CHILD;
        row.width = kConditionRowWidth;
        row.height = kRowHeight;
        Combo(row, IDC_ROW_KIND, 0, 90);
        Combo(row, IDC_ROW_NAME, 95, 120);
        Combo(row, IDC_ROW_OPERATOR, 220, 100);
        Combo(row, IDC_ROW_LEVEL, 325, 70);
        // The places of the value edits and the unit are only a start, because Refresh moves them
        // according to whether the operator list is shown.
        row.controls.push_back({IDC_ROW_VALUE1,
                                ControlKind::Edit,
                                "",
                                WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                                {330, 0, 425, kRowHeight}});
        row.controls.push_back({IDC_ROW_VALUE2,
                                ControlKind::Edit,
                                "",
                                WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                                {430, 0, 525, kRowHeight}});
        // The timer's value is a time in nanoseconds, as its program text says ("timer[0] >= 1000 ns").
        row.controls.push_back({IDC_ROW_UNIT, ControlKind::Static, "ns", 0, {0, 4, kUnitWidth, kRowHeight}});
        row.controls.push_back({IDC_ROW_REMOVE, ControlKind::PushButton, "-", WS_TABSTOP, {534, 0, 558, kRowHeight}});
        vyn::ui::RegisterDialog(module, IDD_CONDITION_ROW, row);

        vyn::ui::DialogTemplate action;
        action.style = WS_CHILD;
        action.width = kActionRowWidth;
        action.height = kRowHeight;
        Combo(action, IDC_ACTION_TARGET_KIND, 0, 90);
        Combo(action, IDC_ACTION_COUNTER, 95, 120);
        Combo(action, IDC_ACTION_TIMER, 220, 120);
        action.controls.push_back({IDC_ACTION_GOTO, ControlKind::Static, "And Goto", 0, {348, 4, 420, kRowHeight}});
        Combo(action, IDC_ACTION_STEP, 425, 90);
        vyn::ui::RegisterDialog(module, IDD_ACTION_ROW, action);

        vyn::ui::DialogTemplate step;
        step.style = WS_CHILD | WS_BORDER;
        step.width = kStepWidth;
        // This height, and the places of the join list, the add button and the Then and Else
        // labels, hold only until Layout sets them from the number of rows.
        step.height = 150;
        step.controls = {
            {IDC_STEP_LABEL, ControlKind::Static, "Step 0:", 0, {8, 8, 100, 28}},
            {IDC_STEP_INSERT,
             ControlKind::PushButton,
             "插入(&A)",
             WS_TABSTOP,
             {kStepWidth - 190, 4, kStepWidth - 100, 28}},
            {IDC_STEP_DELETE,
             ControlKind::PushButton,
             "删除(&D)",
             WS_TABSTOP,
             {kStepWidth - 95, 4, kStepWidth - 5, 28}},
            {IDC_STEP_IF, ControlKind::Static, "If", 0, {8, kStepTop + 4, 36, kStepTop + kRowHeight}},
            {IDC_STEP_JOIN, ControlKind::ComboDropList, "", WS_TABSTOP, {0, 0, kJoinWidth, kRowHeight}},
            {IDC_STEP_ADD_ROW, ControlKind::PushButton, "+", WS_TABSTOP, {0, 0, 24, kRowHeight}},
            {IDC_STEP_THEN, ControlKind::Static, "Then", 0, {8, 0, 100, 20}},
            {IDC_STEP_ELSE, ControlKind::Static, "Else", 0, {8, 0, 100, 20}},
        };
        vyn::ui::RegisterDialog(module, IDD_STATE_STEP, step);
    });
}

CComboBox* ComboOf(CWnd* dialog, UINT id) { return static_cast<CComboBox*>(dialog->GetDlgItem(static_cast<int>(id))); }

// A selection outside the list, such as a row's missing choice, leaves the box blank instead of
// picking a neighbouring entry.
void FillCombo(CComboBox* combo, const std::vector<CString>& texts, int selection)
{
    combo->ResetContent();
    for (const CString& text : texts)
        combo->AddString(text);
    combo->SetCurSel(selection >= 0 && selection < static_cast<int>(texts.size()) ? selection : -1);
}

// Takes the first count texts; count must not exceed the array's size, and 0 gives an empty list.
template <size_t N>
std::vector<CString> Texts(const char* const (&texts)[N], int count = static_cast<int>(N))
{
    return {texts, texts + count};
}

template <size_t N>
std::vector<CString> StringTexts(const UINT (&ids)[N])
{
    std::vector<CString> texts;
    for (UINT id : ids)
        texts.push_back(TriggerEditString(id));
    return texts;
}

void Place(CWnd* dialog, UINT id, int x, int y, int width, int height)
{
    dialog->GetDlgItem(static_cast<int>(id))->MoveWindow(x, y, width, height);
}

void Show(CWnd* dialog, UINT id, bool show)
{
    dialog->GetDlgItem(static_cast<int>(id))->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

// ---- condition row ------------------------------------------------------------------------------
CIfStatementDlg::CIfStatementDlg(StateEditorContext& context, int step, int row)
    : CDialog(IDD_CONDITION_ROW, nullptr, AfxGetInstanceHandle()),
      m_context(context),
      m_step(step),
      m_row(row)
{
    RegisterStepDialogs();
    // Kind and operator go through the model and end in a refresh of the whole step, because they
    // decide which other controls the row has. Name and level change nothing else on screen and
    // are stored directly.
    MapControlNotify(CBN_SELCHANGE, IDC_ROW_KIND, [this] { ChosenKind(); });
    MapControlNotify(CBN_SELCHANGE, IDC_ROW_OPERATOR, [this] { ChosenOperator(); });
    MapControlNotify(CBN_SELCHANGE, IDC_ROW_NAME,
                     [this] { Row().nameIndex = ComboOf(this, IDC_ROW_NAME)->GetCurSel(); });
    MapControlNotify(CBN_SELCHANGE, IDC_ROW_LEVEL,
                     [this] { Row().levelIndex = ComboOf(this, IDC_ROW_LEVEL)->GetCurSel(); });
    MapCommand(IDC_ROW_REMOVE,
               [this] { GetParent()->SendMessage(WM_REMOVE_CONDITION_ROW, static_cast<WPARAM>(m_row)); });
}

BOOL CIfStatementDlg::Create(CWnd* parent)
{
    return CDialog::Create(IDD_CONDITION_ROW, parent, AfxGetInstanceHandle());
}

// Looked up at every use, since adding or removing steps and rows can move the model's data and
// leave a kept reference dangling. at() throws for a row the model does not have, so windows
// beyond the row count must not get here.
StateConditionRow& CIfStatementDlg::Row() { return m_context.model.Step(m_step).rows.at(static_cast<size_t>(m_row)); }

void CIfStatementDlg::ChosenKind()
{
    CComboBox* kinds = ComboOf(this, IDC_ROW_KIND);
    const int chosen = kinds->GetCurSel();
    if (chosen < 0) return;
    // The row's edits are read before the model changes, because the refresh that the message
    // below sets off writes the model's texts back into them.
    KeepTexts();
    // The kind comes from the entry's data and not from its position, as the list leaves out kinds
    // the row does not offer.
    m_context.model.SetRowKind(m_step, m_row, static_cast<int>(kinds->GetItemData(chosen)));
    GetParent()->SendMessage(WM_CONDITION_CHANGED);
}

void CIfStatementDlg::ChosenOperator()
{
    KeepTexts();
    m_context.model.SetRowOperator(m_step, m_row, ComboOf(this, IDC_ROW_OPERATOR)->GetCurSel());
    GetParent()->SendMessage(WM_CONDITION_CHANGED);
}

// Bus and signal names must come in the order CompilerSteps uses, since only the position is
// stored. For counter and timer rows the same box holds the comparison instead.
void CIfStatementDlg::FillNames()
{
    const StateConditionRow& row = Row();
    std::vector<CString> names;
    switch (row.kind) {
    case kConditionBus:
        for (int i = 0; i < m_context.buses.GetBusCount(); ++i)
            names.push_back(m_context.buses.GetBusName(i));
        break;
    case kConditionSignal: names = SignalNames(m_context.buses); break;
    case kConditionCounter:
    case kConditionTimer: names = Texts(kCountComparisons); break;
    default: break;
    }
    FillCombo(ComboOf(this, IDC_ROW_NAME), names, row.nameIndex);
}

void CIfStatementDlg::Refresh()
{
    if (!m_hWnd) return;
    const StateConditionRow& row = Row();
    CComboBox* kinds = ComboOf(this, IDC_ROW_KIND);
    kinds->ResetContent();
    for (int kind = 0; kind < kConditionKindCount; ++kind) {
        if (!row.OffersKind(kind)) continue;
        // If kind 1 is not offered, kind 2 stands at position 1, so each entry carries its kind as
        // data for ChosenKind to read.
        const int index = kinds->AddString(TriggerEditString(kConditionKindTexts[kind]));
        kinds->SetItemData(index, static_cast<DWORD_PTR>(kind));
        if (kind == row.kind) kinds->SetCurSel(index);
    }
    FillNames();
    const int operators = OperatorChoiceCount(row);
    std::vector<CString> operatorTexts =
        row.kind == kConditionBus ? Texts(kBusOperators, operators) : Texts(kSignalOperators, operators);
    FillCombo(ComboOf(this, IDC_ROW_OPERATOR), operatorTexts, row.operatorIndex);
    FillCombo(ComboOf(this, IDC_ROW_LEVEL), Texts(kLevels), row.levelIndex);

    // Counter and timer rows count as named here too, because their comparison is chosen in the
    // name box.
    const bool named = row.kind != kConditionAny;
    Show(this, IDC_ROW_NAME, named);
    Show(this, IDC_ROW_OPERATOR, operators > 0);
    Show(this, IDC_ROW_LEVEL, row.kind == kConditionSignal);
    // The value edits stand 10 pixels right of the box before them.
    const int valueLeft = operators > 0 ? 330 : 225;
    Place(this, IDC_ROW_VALUE1, valueLeft, 0, kValueWidth, kRowHeight);
    Place(this, IDC_ROW_VALUE2, valueLeft + kValueWidth + kRowGap, 0, kValueWidth, kRowHeight);
    Place(this, IDC_ROW_UNIT, valueLeft + kValueWidth + kRowGap, 4, kUnitWidth, kRowHeight - 4);
    Show(this, IDC_ROW_VALUE1, ShowsValue1(row));
    Show(this, IDC_ROW_VALUE2, ShowsValue2(row));
    Show(this, IDC_ROW_UNIT, row.kind == kConditionTimer);
    SetDlgItemText(IDC_ROW_VALUE1, row.text1);
    SetDlgItemText(IDC_ROW_VALUE2, row.text2);
}

void CIfStatementDlg::KeepTexts()
{
    if (!m_hWnd) return;
    GetDlgItemText(IDC_ROW_VALUE1, Row().text1);
    GetDlgItemText(IDC_ROW_VALUE2, Row().text2);
}

// Both texts are read first and handed over together; the model answers 0 when both were numbers,
// 1 when the first was not, and otherwise the second is returned. The window must exist, as there
// is no check for it here.
CWnd* CIfStatementDlg::SaveValues()
{
    CString text1, text2;
    GetDlgItemText(IDC_ROW_VALUE1, text1);
    GetDlgItemText(IDC_ROW_VALUE2, text2);
    const int bad = m_context.model.SaveRowValues(m_step, m_row, text1, text2);
    if (bad == 0) return nullptr;
    return GetDlgItem(static_cast<int>(bad == 1 ? IDC_ROW_VALUE1 : IDC_ROW_VALUE2));
}

// ---- action row ---------------------------------------------------------------------------------
CActionDlg::CActionDlg(StateEditorContext& context, int step, bool thenBranch)
    : CDialog(IDD_ACTION_ROW, nullptr, AfxGetInstanceHandle()),
      m_context(context),
      m_step(step),
      m_then(thenBranch)
{
    RegisterStepDialogs();
    // Selections are stored as they are, so the order of the text tables is the meaning of the
    // stored numbers. Only the target step takes its own path, because choosing it can add a step
    // to the model.
    MapControlNotify(CBN_SELCHANGE, IDC_ACTION_TARGET_KIND,
                     [this] { Action().targetKind = ComboOf(this, IDC_ACTION_TARGET_KIND)->GetCurSel(); });
    MapControlNotify(CBN_SELCHANGE, IDC_ACTION_COUNTER,
                     [this] { Action().counterAction = ComboOf(this, IDC_ACTION_COUNTER)->GetCurSel(); });
    MapControlNotify(CBN_SELCHANGE, IDC_ACTION_TIMER,
                     [this] { Action().timerAction = ComboOf(this, IDC_ACTION_TIMER)->GetCurSel(); });
    MapControlNotify(CBN_SELCHANGE, IDC_ACTION_STEP, [this] { ChosenTarget(); });
}

BOOL CActionDlg::Create(CWnd* parent) { return CDialog::Create(IDD_ACTION_ROW, parent, AfxGetInstanceHandle()); }

// Not to be held across ChooseTarget, which can insert a step and so move the steps in memory.
StateActionRow& CActionDlg::Action()
{
    StateStep& step = m_context.model.Step(m_step);
    return m_then ? step.thenRow : step.elseRow;
}

void CActionDlg::Refresh()
{
    if (!m_hWnd) return;
    const StateActionRow& action = Action();
    FillCombo(ComboOf(this, IDC_ACTION_TARGET_KIND), StringTexts(kTargetKindTexts), action.targetKind);
    FillCombo(ComboOf(this, IDC_ACTION_COUNTER), StringTexts(kCounterActionTexts), action.counterAction);
    FillCombo(ComboOf(this, IDC_ACTION_TIMER), StringTexts(kTimerActionTexts), action.timerAction);
    std::vector<CString> steps;
    // The entries go one past the existing steps: with three steps the list runs from Step 0 to
    // Step 3, and Step 3 stands for one still to be made.
    for (int n = 0; n < m_context.model.TargetEntryCount(); ++n) {
        CString entry;
        entry.Format("Step %d", n);
        steps.push_back(entry);
    }
    FillCombo(ComboOf(this, IDC_ACTION_STEP), steps, action.targetStep);
}

void CActionDlg::ChosenTarget()
{
    const int entry = ComboOf(this, IDC_ACTION_STEP)->GetCurSel();
    if (entry < 0) return;
    // ChooseTarget inserts the new step itself, so comparing the count before and after is how
    // this window learns of it. The message is then a notice to the step window, not a request to
    // insert.
    const int before = m_context.model.GetStepCount();
    m_context.model.ChooseTarget(m_step, m_then, entry);
    // The last entry is a step that does not exist yet: it was inserted after this one.
    if (m_context.model.GetStepCount() != before)
        GetParent()->SendMessage(WM_INSERT_STEP, static_cast<WPARAM>(m_step), 1);
}

// ---- step ---------------------------------------------------------------------------------------
CStataDlg::CStataDlg(StateEditorContext& context, int step)
    : CDialog(IDD_STATE_STEP, nullptr, AfxGetInstanceHandle()),
      m_context(context),
      m_step(step)
{
    RegisterStepDialogs();
    MapCommand(IDC_STEP_ADD_ROW, [this] {
        // All typed texts go into the model before the row is added, as Changed rewrites every
        // shown edit from there.
        KeepTexts();
        if (m_context.model.AddConditionRow(m_step)) Changed();
    });
    // Inserting and deleting steps is left to the parent, and the model is not touched here.
    MapCommand(IDC_STEP_INSERT, [this] { GetParent()->SendMessage(WM_INSERT_STEP, static_cast<WPARAM>(m_step)); });
    MapCommand(IDC_STEP_DELETE, [this] { GetParent()->SendMessage(WM_DELETE_STEP, static_cast<WPARAM>(m_step)); });
    MapControlNotify(CBN_SELCHANGE, IDC_STEP_JOIN, [this] {
        KeepTexts();
        m_context.model.SetJoin(m_step, ComboOf(this, IDC_STEP_JOIN)->GetCurSel());
        Changed();
    });
    MapMessage(WM_REMOVE_CONDITION_ROW, [this](WPARAM row, LPARAM) -> LRESULT {
        // Reading the edits has to come before the removal. When row 0 goes, row 1 takes its place
        // in the model, and the first window then shows the text that was typed in the second.
        KeepTexts();
        if (m_context.model.RemoveConditionRow(m_step, static_cast<int>(row))) Changed();
        return 0;
    });
    MapMessage(WM_CONDITION_CHANGED, [this](WPARAM, LPARAM) -> LRESULT {
        Changed();
        return 0;
    });
    // A target choice that made a new step: the editor rebuilds.
    MapMessage(WM_INSERT_STEP, [this](WPARAM, LPARAM) -> LRESULT {
        // The 1 in the last argument sets this apart from the plain notice sent by Changed.
        GetParent()->SendMessage(WM_CONDITION_CHANGED, 0, 1);
        return 0;
    });
}

CStataDlg::~CStataDlg() = default;

BOOL CStataDlg::Create(CWnd* parent)
{
    if (!CDialog::Create(IDD_STATE_STEP, parent, AfxGetInstanceHandle())) return FALSE;
    FillCombo(ComboOf(this, IDC_STEP_JOIN), {"AND", "OR"}, 0);
    // Windows for the greatest number of rows are made once and later only shown or hidden, so
    // adding or removing a row creates and destroys nothing. Creating one does not read the model,
    // which may have fewer rows at this point. The contents appear with the first Refresh.
    for (int r = 0; r < kMaxStepConditionRows; ++r) {
        m_rows[r] = std::make_unique<CIfStatementDlg>(m_context, m_step, r);
        m_rows[r]->Create(this);
    }
    m_then = std::make_unique<CActionDlg>(m_context, m_step, true);
    m_else = std::make_unique<CActionDlg>(m_context, m_step, false);
    m_then->Create(this);
    m_else->Create(this);
    return TRUE;
}

// The step is refreshed and resized before the parent hears of it, so the parent finds the new
// height in place.
void CStataDlg::Changed()
{
    Refresh(m_step);
    GetParent()->SendMessage(WM_CONDITION_CHANGED);
}

int CStataDlg::Refresh(int step)
{
    m_step = step;
    CString label;
    label.Format("Step %d:", step);
    SetDlgItemText(IDC_STEP_LABEL, label);
    const StateStep& s = m_context.model.Step(step);
    const int rowCount = static_cast<int>(s.rows.size());
    for (int r = 0; r < kMaxStepConditionRows; ++r) {
        // Hidden rows get their numbers as well, so that they are right when shown later, but only
        // rows the model has are refreshed, since Row() throws for the others.
        m_rows[r]->SetIndexes(step, r);
        if (r < rowCount) m_rows[r]->Refresh();
        m_rows[r]->ShowWindow(r < rowCount ? SW_SHOW : SW_HIDE);
    }
    ComboOf(this, IDC_STEP_JOIN)->SetCurSel(s.joinIndex);
    m_then->SetStep(step);
    m_else->SetStep(step);
    m_then->Refresh();
    m_else->Refresh();
    return Layout();
}

// For two rows, the conditions stand at 34 and 63, Then at 92 and Else at 121, ending at 145. The
// height is 96 for the four rows, plus 35 + 34 - 24, plus three gaps of 5, which makes 156. With
// one row Else ends at 116 and the height is 127, so 11 pixels remain below it either way.
int CStataDlg::Layout()
{
    const int rowCount = static_cast<int>(m_context.model.Step(m_step).rows.size());
    int y = kStepTop;
    int rowsHeight = 0;
    for (int r = 0; r < rowCount; ++r) {
        m_rows[r]->MoveWindow(kRowsLeft, y, kConditionRowWidth, kRowHeight);
        // The join list stands left of the second row, from 110 - 5 - 64 = 41 to 105, and is
        // hidden below when there is no second row to join.
        if (r == 1) Place(this, IDC_STEP_JOIN, kRowsLeft - kRowGap - kJoinWidth, y, kJoinWidth, kRowHeight);
        y += kRowHeight + kRowGap;
        rowsHeight += kRowHeight;
    }
    Show(this, IDC_STEP_JOIN, rowCount > 1);
    Place(this, IDC_STEP_ADD_ROW, kRowsLeft + kConditionRowWidth + kRowGap, kStepTop, 24, kRowHeight);
    Show(this, IDC_STEP_ADD_ROW, rowCount < kMaxStepConditionRows);
    Place(this, IDC_STEP_THEN, 8, y + 4, kRowsLeft - 16, kRowHeight - 4);
    m_then->MoveWindow(kRowsLeft, y, kActionRowWidth, kRowHeight);
    y += kRowHeight + kRowGap;
    Place(this, IDC_STEP_ELSE, 8, y + 4, kRowsLeft - 16, kRowHeight - 4);
    m_else->MoveWindow(kRowsLeft, y, kActionRowWidth, kRowHeight);
    rowsHeight += 2 * kRowHeight;
    // The rows, plus room for the label line, the gaps and the frame.
    const int height = rowsHeight + kStepExtra + kStepTop - kRowHeight + (rowCount + 1) * kRowGap;
    // Only the size is to change. GetWindowRect answers in screen coordinates while MoveWindow
    // takes the parent's, so without the conversion the step would jump.
    CRect rect;
    GetWindowRect(&rect);
    GetParent()->ScreenToClient(&rect);
    MoveWindow(rect.left, rect.top, kStepWidth, height);
    return height;
}

void CStataDlg::KeepTexts()
{
    const int rowCount = static_cast<int>(m_context.model.Step(m_step).rows.size());
    for (int r = 0; r < rowCount; ++r)
        m_rows[r]->KeepTexts();
}

CWnd* CStataDlg::SaveValues()
{
    const int rowCount = static_cast<int>(m_context.model.Step(m_step).rows.size());
    // Stops at the first edit without a number; the rows before it have already been handed to the
    // model.
    for (int r = 0; r < rowCount; ++r) {
        if (CWnd* bad = m_rows[r]->SaveValues()) return bad;
    }
    return nullptr;
}
