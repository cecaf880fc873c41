#pragma once
// CTriggerRootDlg, dialog 187 "触发": the trigger page of the setup sheet. A tree of the trigger
// types the analyzer supports and, in a scrolling container beside it, the editor of the chosen
// type: the simple form, the state-machine editor or a plug-in's trigger window. OK compiles the
// choice into a trigger program; a choice that does not compile keeps the sheet open.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "triggeredit/ContainerDlg.h"
#include "triggeredit/SimpleTriggerDlg.h"
#include "triggeredit/StateMachineEditorDlg.h"
#include "triggeredit/StateMachineProgram.h"
#include "triggeredit/TriggerConfirm.h"
#include "triggeredit/TriggerTypeTree.h"

inline constexpr UINT IDD_TRIGGER_ROOT = 187;
inline constexpr UINT IDC_TRIGGER_TREE = 1052;
inline constexpr UINT IDC_TRIGGER_PLACE = 1059;

class CTriggerRootDlg : public CPropertyPage {
public:
    CTriggerRootDlg(const ITriggerBusList& buses, CString programFolder);
    ~CTriggerRootDlg() override;

    // Before the page opens: the analyzer's capability word, the document's plug-ins and what they
    // are shown, the remembered tree item.
    DWORD m_capabilities = 0x0001;
    std::vector<TriggerPlugIn> m_plugIns;
    const PlugCaptureInfo* m_plugInfo = nullptr;
    int m_itemData = kImmediatelyItem;
    CSimpleTriggerValues m_simple;
    CStateMachineModel m_stateMachine;
    // Why the analyzer in use cannot take a compiled program (empty: it can); unset when no
    // analyzer is known.
    std::function<CString(const TriggerProgram&)> m_analyzerRefusal;
    // Whether the analyzer takes its trigger as text, and the document's text: the trigger text's
    // item shows it, and OK on that item keeps it.
    bool m_takesText = false;
    CString m_text;

    // After OK: the compiled program, and whether the page compiled one.
    const TriggerProgram& Program() const { return m_program; }
    bool Compiled() const { return m_compiled; }

    // The editor's steps were chosen from the buses as they are now (the document's, as the sheet
    // opens): later changes on the bus page are followed by name.
    void TakeBusesOfSteps();
    // Points the steps' rows at their buses after changes on the bus page, and tells the user of
    // rows whose bus is gone (at the page, at OK, and for the document when the sheet closes).
    void FollowBusChanges();

    // New capabilities while the sheet is open: the tree is built again.
    void SetCapabilities(DWORD capabilities);
    // The tree item chosen, as the user clicks it.
    void SelectItemData(int itemData);
    CContainerDlg& Container() { return m_container; }
    CSimpleTriggerDlg& SimplePage() { return m_simplePage; }
    CDrawWaveDlg& Editor() { return m_editor; }
    CTreeCtrl* Tree() const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;

private:
    void BuildTree();
    void FitTree();
    void InsertItems(const TriggerTreeItem& item, HTREEITEM parent);
    HTREEITEM FindItem(HTREEITEM from, int itemData) const;
    void OnSelChanged();
    void ShowChoice(const TriggerPageChoice& choice);
    // OK cannot go on: this page comes forward, says `why` and gives `edit` (when given) the focus.
    void Refuse(const CString& why, CWnd* edit);

    const ITriggerBusList& m_buses;
    std::optional<RowNameLists> m_busesOfSteps;  // what the rows' choices were made from
    CString m_programFolder;
    TriggerTreeItem m_tree;
    bool m_treeBuilt = false;
    bool m_selecting = false;
    CContainerDlg m_container;
    CSimpleTriggerDlg m_simplePage;
    CDrawWaveDlg m_editor;
    CDialog m_textPage;  // the trigger text's item: the text Run uses, read-only
    TriggerProgram m_program;
    bool m_compiled = false;
};

// CSetupTLDlg, dialog 204 "TL触发": the trigger text itself, to read, edit and copy.
inline constexpr UINT IDD_TRIGGER_TEXT = 204;
inline constexpr UINT IDC_TRIGGER_TEXT = 1013;
inline constexpr UINT IDC_TRIGGER_TEXT_COPY = 1069;
inline constexpr UINT IDC_TRIGGER_TEXT_NOTE = 1070;
// The trigger page's view of the trigger text (dialog 208): the same edit, read-only, and its note.
inline constexpr UINT IDD_TRIGGER_TEXT_VIEW = 208;

class CSetupTLDlg : public CDialog {
public:
    explicit CSetupTLDlg(CWnd* parent = nullptr);
    CString m_text;
    // Shown under the text when not empty: what the analyzer in use does with the text.
    CString m_note;
    // Why the analyzer cannot take a text, or empty when it can; asked at OK, which a reason
    // refuses (the dialog stays, with the text, for the user to mend).
    std::function<CString(const CString&)> m_refusal;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
