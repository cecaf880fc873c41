/*
 * Runs the trigger page and the separate trigger-text dialog. A click in the tree goes through
 * ChooseTriggerItem to a TriggerPageChoice, whose kind decides which child window the container
 * hosts; m_itemData remembers the item in effect. OnApply brings the editors' pending input into
 * m_simple and m_stateMachine before ConfirmTrigger turns the choice into m_program. Since buses
 * can change on another page, the name lists behind the state machine's rows are kept and compared
 * when the page shows and at OK. The text dialog hands back a text once it is accepted.
 */
#include "triggeredit/TriggerRootDlg.h"

#include <algorithm>
#include <mutex>

#include "ILogicPlug.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "triggeredit/EditorMessages.h"
#include "triggeredit/SetupPageSize.h"
#include "triggeredit/StateMachineProgram.h"
#include "triggeredit/TriggerCheckWait.h"
#include "triggeredit/TriggerEditStrings.h"

namespace {

using vyn::ui::ControlKind;

constexpr int kPageMargin = 8;
constexpr int kTreeWidth = 200;  // the narrowest tree; it widens to show its longest name whole
// Beside the tree, the place of the chosen editor keeps the state-machine editor's width.
constexpr int kEditorRoom = kSetupPageWidth - 3 * kPageMargin - kTreeWidth - kLongestNameRoom;
// Fits the place even with the tree at its widest: on a page of the template's size the place is
// then exactly kEditorRoom wide, which leaves two margins free.
constexpr int kTextViewWidth = kEditorRoom - 2 * kPageMargin;
constexpr int kTextViewHeight = kSetupPageHeight - 3 * kPageMargin;

// Both dialog classes call this as they are constructed; whichever comes first registers the
// templates for the whole process.
void RegisterTriggerDialogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const HINSTANCE module = AfxGetInstanceHandle();
        vyn::ui::DialogTemplate page;
        page.caption = "触发";
        page.style = WS_CHILD;
        page.width = kSetupPageWidth;
        page.height = kSetupPageHeight;
        // The place starts at x = 216 (8 + 200 + 8), one margin right of the narrowest tree.
        // FitTree later moves that boundary to suit the names.
        page.controls = {
            {IDC_TRIGGER_TREE,
             ControlKind::TreeCtrl,
             "",
             WS_BORDER | WS_TABSTOP,
             {kPageMargin, kPageMargin, kPageMargin + kTreeWidth, kSetupPageHeight - kPageMargin}},
            {IDC_TRIGGER_PLACE,
             ControlKind::Static,
             "",
             0,
             {2 * kPageMargin + kTreeWidth, kPageMargin, kSetupPageWidth - kPageMargin,
              kSetupPageHeight - kPageMargin}},
        };
        vyn::ui::RegisterDialog(module, IDD_TRIGGER_ROOT, page);

        vyn::ui::DialogTemplate text;
        text.caption = "TL触发";
        text.width = 560;
        text.height = 380;
        text.controls = {
            {IDC_TRIGGER_TEXT, ControlKind::Edit, "", WS_BORDER | ES_MULTILINE | ES_WANTRETURN, {10, 10, 550, 292}},
            {IDC_TRIGGER_TEXT_NOTE, ControlKind::Static, "", 0, {10, 298, 550, 334}},
            {IDC_TRIGGER_TEXT_COPY, ControlKind::PushButton, "复制", WS_TABSTOP, {10, 340, 100, 368}},
            {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "确定", WS_TABSTOP, {360, 340, 450, 368}},
            {static_cast<UINT>(IDCANCEL), ControlKind::PushButton, "取消", WS_TABSTOP, {460, 340, 550, 368}},
        };
        vyn::ui::RegisterDialog(module, IDD_TRIGGER_TEXT, text);

        // Reuses the control ids of the dialog above. Ids need to differ only within one parent
        // window, and the page reaches these through m_textPage.
        vyn::ui::DialogTemplate view;
        view.style = WS_CHILD;
        view.width = kTextViewWidth;
        view.height = kTextViewHeight;
        view.controls = {
            {IDC_TRIGGER_TEXT_NOTE, ControlKind::Static, "", 0, {0, 0, kTextViewWidth, 40}},
            {IDC_TRIGGER_TEXT,
             ControlKind::Edit,
             "",
             WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
             {0, 46, kTextViewWidth, kTextViewHeight}},
        };
        vyn::ui::RegisterDialog(module, IDD_TRIGGER_TEXT_VIEW, view);
        RegisterTriggerCheckDialog();
    });
}

}  // namespace

// The comma expression registers the templates before the base class is given the id. m_simple and
// m_stateMachine are declared ahead of the two editors, so they exist when the editors are built
// with them. m_buses is a reference: the bus list must outlive the page.
CTriggerRootDlg::CTriggerRootDlg(const ITriggerBusList& buses, CString programFolder)
    : CPropertyPage((RegisterTriggerDialogs(), IDD_TRIGGER_ROOT), 0, AfxGetInstanceHandle()),
      m_buses(buses),
      m_programFolder(std::move(programFolder)),
      m_simplePage(m_simple, buses),
      m_editor(m_stateMachine, buses)
{
    MapNotify(TVN_SELCHANGED, IDC_TRIGGER_TREE, [this](NMHDR*, LRESULT*) { OnSelChanged(); });
    MapCommand(ID_HELP_COMMAND, [this] {
        if (CWnd* shown = m_container.Hosted()) shown->SendMessage(WM_COMMAND, ID_HELP_COMMAND);
    });
}

CTriggerRootDlg::~CTriggerRootDlg() = default;

CTreeCtrl* CTriggerRootDlg::Tree() const
{
    return static_cast<CTreeCtrl*>(GetDlgItem(static_cast<int>(IDC_TRIGGER_TREE)));
}

BOOL CTriggerRootDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    RegisterTriggerEditStrings();
    // The container is the editors' parent, so it comes first. The editors are created hidden, and
    // BuildTree runs last because its selection hosts one of them.
    m_container.CreateOver(this, IDC_TRIGGER_PLACE);
    FollowBusChanges();
    m_editor.Create(&m_container);
    m_editor.ShowWindow(SW_HIDE);
    m_simplePage.Create(&m_container);
    m_simplePage.ShowWindow(SW_HIDE);
    m_textPage.Create(IDD_TRIGGER_TEXT_VIEW, &m_container, AfxGetInstanceHandle());
    m_textPage.SetDlgItemText(IDC_TRIGGER_TEXT_NOTE, TriggerEditString(IDS_TRIGGER_TEXT_IN_USE));
    // Filled here for display; OnApply passes m_text itself, not what this edit holds.
    m_textPage.SetDlgItemText(IDC_TRIGGER_TEXT, m_text);
    m_textPage.ShowWindow(SW_HIDE);
    BuildTree();
    return TRUE;
}

void CTriggerRootDlg::BuildTree()
{
    CTreeCtrl* tree = Tree();
    // Deleting and inserting items can send selection changes. Without the flag OnSelChanged would
    // take them for clicks and overwrite m_itemData before it is selected again below.
    m_selecting = true;
    tree->DeleteAllItems();
    m_tree = BuildTriggerTree(m_capabilities, m_plugIns, m_plugInfo, &m_container, m_takesText);
    const HTREEITEM root = tree->InsertItem(TriggerEditString(kTriggerTreeRootText));
    tree->SetItemData(root, 0);
    InsertItems(m_tree, root);
    tree->Expand(root, TVE_EXPAND);
    FitTree();
    m_treeBuilt = true;
    m_selecting = false;
    // After a change of capabilities the remembered item may be gone; this call then puts the
    // fallback item into m_itemData.
    SelectItemData(m_itemData);
}

// The tree is as wide as its longest name (a plug-in's English name is long: "IIC/SMBus BUS
// analyzer"), as far as the editor's place keeps its room; the place moves aside.
void CTriggerRootDlg::FitTree()
{
    CTreeCtrl* tree = Tree();
    CRect page;
    GetClientRect(&page);
    // On a page of the template's size this comes to kTreeWidth + kLongestNameRoom. The max keeps
    // the upper bound from falling below kTreeWidth on a narrower page, which std::clamp does not
    // allow.
    const int widest = std::max(kTreeWidth, page.Width() - 3 * kPageMargin - kEditorRoom);
    const int width = std::clamp(tree->GetFittingWidth(), kTreeWidth, widest);
    CRect treeRect;
    tree->GetWindowRect(&treeRect);
    ScreenToClient(&treeRect);
    treeRect.right = treeRect.left + width;
    tree->MoveWindow(treeRect);
    if (!m_container.m_hWnd) return;
    CRect place;
    m_container.GetWindowRect(&place);
    ScreenToClient(&place);
    // Only the left edge moves, so the place gives up the width that the tree gains.
    place.left = treeRect.right + kPageMargin;
    m_container.MoveWindow(place);
}

void CTriggerRootDlg::InsertItems(const TriggerTreeItem& item, HTREEITEM parent)
{
    CTreeCtrl* tree = Tree();
    for (const TriggerTreeItem& child : item.children) {
        const CString text = child.textStringId ? TriggerEditString(child.textStringId) : child.text;
        const HTREEITEM inserted = tree->InsertItem(text, parent);
        tree->SetItemData(inserted, static_cast<DWORD_PTR>(child.itemData));
        InsertItems(child, inserted);
        // Expanding has to follow the recursive insert, as a tree item without children has
        // nothing to expand.
        if (child.expanded) tree->Expand(inserted, TVE_EXPAND);
    }
}

// Searches depth first through `from`, its later siblings and their subtrees; the first match
// wins. A null `from` ends the recursion at items without children.
HTREEITEM CTriggerRootDlg::FindItem(HTREEITEM from, int itemData) const
{
    CTreeCtrl* tree = Tree();
    for (HTREEITEM item = from; item; item = tree->GetNextSiblingItem(item)) {
        if (static_cast<int>(tree->GetItemData(item)) == itemData) return item;
        if (HTREEITEM found = FindItem(tree->GetChildItem(item), itemData)) return found;
    }
    return nullptr;
}

// Before the tree is built the word is just stored, and OnInitDialog builds from it.
void CTriggerRootDlg::SetCapabilities(DWORD capabilities)
{
    if (capabilities == m_capabilities) return;
    m_capabilities = capabilities;
    if (m_treeBuilt) BuildTree();
}

void CTriggerRootDlg::SelectItemData(int itemData)
{
    // An item the tree does not hold falls back to Immediately (or whatever stands for it).
    const TriggerPageChoice choice = ChooseTriggerItem(m_tree, itemData);
    if (!m_hWnd) {
        m_itemData = choice.itemData;
        return;
    }
    HTREEITEM item = FindItem(Tree()->GetRootItem(), choice.itemData);
    // SelectItem sends TVN_SELCHANGED, which would lead back here through OnSelChanged. The flag
    // stops that, and ShowChoice is called directly, so it also runs when the item was already
    // selected.
    m_selecting = true;
    if (item) Tree()->SelectItem(item);
    m_selecting = false;
    ShowChoice(choice);
}

void CTriggerRootDlg::OnSelChanged()
{
    if (m_selecting) return;
    const HTREEITEM item = Tree()->GetSelectedItem();
    if (!item) return;
    SelectItemData(static_cast<int>(Tree()->GetItemData(item)));
}

void CTriggerRootDlg::ShowChoice(const TriggerPageChoice& choice)
{
    m_itemData = choice.itemData;
    CWnd* shown = nullptr;
    switch (choice.kind) {
    case TriggerPageKind::Simple:
        // The form still shows the previous type's fields, so they are read before SetType changes
        // the type; Load then fills the form for the new one.
        m_simplePage.ReadFields();
        m_simple.SetType(choice.typeString);
        m_simplePage.Load();
        shown = &m_simplePage;
        break;
    case TriggerPageKind::StateMachine: shown = &m_editor; break;
    case TriggerPageKind::Text: shown = &m_textPage; break;
    case TriggerPageKind::PlugIn:
        // The index comes from the tree as it was last built, while m_plugIns is public and may
        // have changed since. An index out of range or a null plug-in leaves `shown` null.
        if (choice.plugInIndex >= 0 && choice.plugInIndex < static_cast<int>(m_plugIns.size())) {
            ILogicPlug* plug = m_plugIns[static_cast<size_t>(choice.plugInIndex)].plug;
            shown = plug ? plug->ShowTrigger(m_plugInfo, &m_container) : nullptr;
        }
        break;
    }
    m_container.Host(shown);
}

void CTriggerRootDlg::TakeBusesOfSteps() { m_busesOfSteps = NameListsOf(m_buses); }

void CTriggerRootDlg::FollowBusChanges()
{
    // With no lists kept yet, the present ones serve as both old and new, so the first call finds
    // no change.
    if (!m_busesOfSteps) TakeBusesOfSteps();
    const std::vector<CString> messages = FollowBuses(m_stateMachine, *m_busesOfSteps, m_buses);
    // The rows now follow the present buses, so the kept lists must too; otherwise the next call
    // would compare the rows with outdated names and could report the same lost bus again.
    TakeBusesOfSteps();
    if (messages.empty()) return;
    CString text;
    for (const CString& message : messages)
        text += message + "\n";
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    m_editor.Rebuild();
}

BOOL CTriggerRootDlg::OnSetActive()
{
    // The buses may have changed on the bus page meanwhile.
    FollowBusChanges();
    // Comes after FollowBusChanges, so that the editor is rebuilt from rows already pointed at the
    // present buses.
    m_editor.Rebuild();
    if (m_container.Hosted() == &m_simplePage) {
        // Reading before loading keeps what the user typed while the form is filled again.
        m_simplePage.ReadFields();
        m_simplePage.Load();
    }
    m_container.RecalcScroll();
    return CPropertyPage::OnSetActive();
}

// Leaving the page is not refused over a bad value; state-machine values are checked at OnApply.
BOOL CTriggerRootDlg::OnKillActive()
{
    m_simplePage.ReadFields();
    // The editor is rebuilt when the page shows again: what the value edits hold goes with it.
    m_editor.KeepTexts();
    return TRUE;
}

void CTriggerRootDlg::Refuse(const CString& why, CWnd* edit)
{
    // The sheet's OK reaches this page while another may be showing.
    if (CPropertySheet* sheet = GetSheet(); sheet && sheet->GetActivePage() != this) sheet->SetActivePage(this);
    if (edit) m_container.ScrollIntoView(*edit);
    AfxMessageBox(why, MB_OK | MB_ICONWARNING);
    // Focus is set after the message box closes, so that the user lands in the edit to correct.
    if (edit) edit->SetFocus();
}

BOOL CTriggerRootDlg::OnApply()
{
    m_simplePage.ReadFields();
    const TriggerPageChoice choice = ChooseTriggerItem(m_tree, m_itemData);
    if (choice.kind == TriggerPageKind::StateMachine) {
        // OK may come from the bus page, after a change there.
        FollowBusChanges();
        // A null fault.edit means that the values were saved. The check sits inside the
        // state-machine branch, so a bad number left in that editor does not block another trigger
        // type.
        if (const CDrawWaveDlg::ValueFault fault = m_editor.SaveValues(); fault.edit) {
            VYN_TRACE("trigger", "a value edit of state-machine step %d holds no number", fault.step);
            CString why;
            why.Format(TriggerEditString(IDS_STATE_VALUE_NOT_NUMBER), fault.step);
            Refuse(why, fault.edit);
            return FALSE;
        }
    }
    // Holds references to members and a span over m_plugIns, so it is meant for this one call.
    const TriggerPageState state{m_tree,         m_itemData,      m_plugIns, m_buses,          m_simple,
                                 m_stateMachine, m_programFolder, m_text,    m_analyzerRefusal};
    CString error;
    int used = m_itemData;
    // A refusal leaves m_program as it was, and m_compiled too: after an earlier successful OK,
    // Program() still gives that earlier result.
    if (!ConfirmTrigger(state, m_program, used, error)) {
        VYN_TRACE("trigger", "item %d does not compile: %s", m_itemData, error.GetString());
        Refuse(error, nullptr);
        return FALSE;
    }
    // May differ from the item asked for, for instance when the chosen plug-in is no longer in the
    // list and the default choice was compiled.
    m_itemData = used;
    m_compiled = true;
    return CPropertyPage::OnApply();
}

// ---- trigger text dialog ------------------------------------------------------------------------
CSetupTLDlg::CSetupTLDlg(CWnd* parent)
    : CDialog((RegisterTriggerDialogs(), IDD_TRIGGER_TEXT), parent, AfxGetInstanceHandle())
{
    MapCommand(IDC_TRIGGER_TEXT_COPY, [this] {
        auto* edit = static_cast<CEdit*>(GetDlgItem(static_cast<int>(IDC_TRIGGER_TEXT)));
        // Copy takes the selection, so the whole text is selected first: 0 to -1 means from start
        // to end.
        edit->SetSel(0, -1);
        edit->Copy();
    });
}

BOOL CSetupTLDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_TRIGGER_TEXT, m_text);
    SetDlgItemText(IDC_TRIGGER_TEXT_NOTE, m_note);
    return TRUE;
}

void CSetupTLDlg::OnOK()
{
    CString text;
    GetDlgItemText(IDC_TRIGGER_TEXT, text);
    // An unset m_refusal counts as no objection; calling an empty std::function would throw.
    if (const CString why = m_refusal ? m_refusal(text) : CString(); !why.IsEmpty()) {
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        GetDlgItem(static_cast<int>(IDC_TRIGGER_TEXT))->SetFocus();
        return;
    }
    // Stored only after acceptance, so Cancel or a refused OK leaves the caller's text unchanged.
    m_text = text;
    CDialog::OnOK();
}
