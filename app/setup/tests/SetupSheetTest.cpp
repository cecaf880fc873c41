// The setup sheet's pages on a fake analyzer: what the user does on the bus, sample and trigger
// pages, and what the document holds after OK or Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/tests/DocumentHarness.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/Help.h"
#include "platform/ui/Menu.h"
#include "setup/SetupSheet.h"
#include "setup/tests/SheetDriving.h"
#include "triggeredit/EditorMessages.h"
#include "triggeredit/StateMachineArchive.h"
#include "triggeredit/TriggerEditStrings.h"

using namespace vyn::testing;

namespace {

// Runs the setup sheet on a scripted fake analyzer, with a lambda in the user's place, and then
// checks what the document holds. Each test calls MakeDocument first, because RunSheet works on
// the document it leaves in `doc`. A test that wants other analyzer properties changes the script
// before that call. Checks inside the lambda see the open sheet; checks after RunSheet see what OK
// or Cancel left behind.
class SetupSheetTest : public ::testing::Test {
protected:
    // The scripts are reached through a free function and are not members of the fixture, so a pod
    // mask or capability set by one test would otherwise still be there for the next.
    void SetUp() override { ResetFakeDevices(); }

    // A document on the fake analyzer with these buses (channel masks in word 0).
    void MakeDocument(std::vector<std::pair<const char*, DWORD>> buses)
    {
        // The script has to be complete before NewDocument, since the document gets its buses from
        // it. Clearing the list first leaves exactly the buses the test names, in its order, so
        // row numbers can be read off the call.
        FakeDeviceScript& s = Script("FakeA");
        s.buses.clear();
        for (const auto& [name, mask] : buses)
            s.buses.push_back(MakeBus(name, mask));
        doc = h.NewDocument();
        ASSERT_NE(doc, nullptr);
    }

    // Opens the sheet at `page`, lets `drive` act on it and returns how the sheet ended.
    INT_PTR RunSheet(int page, std::function<void(CSetupSheet&)> drive)
    {
        // The handler is queued before RunSetupSheet because that call is modal and returns only
        // when the sheet has ended. A button pressed in `drive` decides the result: tests that
        // press OK get IDOK although the handler returns IDCANCEL. That value serves when `drive`
        // leaves early, for instance at a failed ASSERT.
        h.modals.Then([drive](CWnd& window) -> INT_PTR {
            // The cast to a reference throws if the window that opened is not the setup sheet, so
            // `drive` never runs on the wrong window.
            drive(dynamic_cast<CSetupSheet&>(window));
            return IDCANCEL;
        });
        // Cleared on each run, so a second sheet in the same test cannot show the result of the
        // first.
        changed = FALSE;
        return RunSetupSheet(*doc, page, nullptr, &changed);
    }

    // Keeps the document's order, so comparisons with this list check the order of the buses as
    // well as their names.
    std::vector<CString> BusNames() const
    {
        std::vector<CString> names;
        for (const BusDef& bus : doc->Buses())
            names.push_back(bus.Name);
        return names;
    }

    // Declared before `doc` and therefore destroyed after it: the harness that made the document
    // outlives it.
    DocumentHarness h;
    std::unique_ptr<CVynTraceDoc> doc;
    BOOL changed = FALSE;
};

// ---- bus page -----------------------------------------------------------------------------------

TEST_F(SetupSheetTest, InsertTakesTheFirstFreeNumberAndEditsTheNewName)
{
    // Numbers 0 and 2 are taken, so the insert has to find 1 in the gap. The new row still goes to
    // the end, as row 2, and not between the two others.
    MakeDocument({{"MyBus0", 0x1}, {"MyBus2", 0x2}});
    ASSERT_EQ(RunSheet(kSetupBusPage,
                       [](CSetupSheet& sheet) {
                           CBusPage& page = sheet.BusPage();
                           vyn::testkit::Click(page, IDC_BUS_INSERT);
                           CReportControl& report = page.Report();
                           ASSERT_EQ(report.GetRowCount(), 3);
                           EXPECT_EQ(report.GetRecord(2)->GetItem(0)->GetCaption(), "MyBus1");
                           EXPECT_EQ(report.GetFocusedRow(), 2);
                           // Editing starts on the new row's name, wherever the rows are drawn.
                           CWnd* edit = report.GetInplaceEdit();
                           ASSERT_NE(edit, nullptr);
                           CRect editRect;
                           // GetWindowRect gives screen coordinates while GetCellRect counts from
                           // the report's own corner, so the rectangle is converted before the two
                           // are compared.
                           edit->GetWindowRect(&editRect);
                           report.ScreenToClient(&editRect);
                           EXPECT_EQ(editRect, report.GetCellRect(2, kBusNameColumn));
                           edit->SetWindowText("Addr");
                           // Ends the edit so that the typed name reaches the row; "Addr" in the
                           // document's list below shows that it did.
                           report.CommitEdit();
                           // The clicks set channels 3 and 5: 0x08 + 0x20 = 0x28, the mask
                           // expected after OK, and two set bits for the count column.
                           ClickCell(report, 2, ColumnOfChannel(page, 3));
                           ClickCell(report, 2, ColumnOfChannel(page, 5));
                           EXPECT_EQ(report.GetRecord(2)->GetItem(kBitCountColumn)->GetCaption(), "2");
                           sheet.PressButton(PSBTN_OK);
                       }),
              IDOK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(BusNames(), (std::vector<CString>{"MyBus0", "MyBus2", "Addr"}));
    EXPECT_EQ(doc->Buses()[2].Mask.Words[0], 0x28u);
    EXPECT_EQ(doc->Buses()[2].Flag, 1);
}

// Each case spoils one row and then tries both ways off the page, OK and another tab. Both must
// fail, put the focus on the offending row and leave the document's buses alone.
TEST_F(SetupSheetTest, RowsThatCannotBeBusesKeepThePageWithTheirMessage)
{
    struct Case {
        const char* what;
        std::function<void(CBusPage&)> edit;
        BusPageMessage message;
        // The row that must have the focus afterwards. For two equal names it is the first of the
        // pair, row 0, although the edit was made on row 1. The inserted row is 2 because it
        // follows the two existing ones.
        int row;
    };
    const Case cases[] = {
        {"two rows named alike", [](CBusPage& p) { p.Model().Rename(1, "Data"); }, kBusNameTwice, 0},
        {"a name of blanks", [](CBusPage& p) { p.Model().Rename(1, "   "); }, kBusNameEmpty, 1},
        {"a row without channels", [](CBusPage& p) { vyn::testkit::Click(p, IDC_BUS_INSERT); }, kBusWithoutChannel, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, not once for each case, so the loop resets the
        // devices itself.
        ResetFakeDevices();
        h.dialogs.AnswerNextBox(IDOK);
        MakeDocument({{"Data", 0xFF}, {"Clock", 0x100}});
        // The harness lives through all the cases and its list of boxes keeps growing, so each
        // case counts from where it started.
        const size_t boxesBefore = h.dialogs.Boxes().size();
        ASSERT_EQ(RunSheet(kSetupBusPage,
                           [&](CSetupSheet& sheet) {
                               c.edit(sheet.BusPage());
                               // A refused OK leaves the sheet open, which is why the lambda can
                               // go on to try the other page and must end the sheet with Cancel.
                               EXPECT_FALSE(sheet.PressButton(PSBTN_OK));
                               // Leaving for another page is refused the same way.
                               EXPECT_FALSE(sheet.SetActivePage(kSetupSamplePage));
                               EXPECT_EQ(sheet.GetActiveIndex(), kSetupBusPage);
                               EXPECT_EQ(sheet.BusPage().Report().GetFocusedRow(), c.row);
                               sheet.PressButton(PSBTN_CANCEL);
                           }),
                  IDCANCEL);
        const auto boxes = h.dialogs.Boxes();
        // One box for the refused OK and one for the refused page change.
        ASSERT_EQ(boxes.size(), boxesBefore + 2);
        EXPECT_EQ(boxes.back().text, BusPageMessageText(c.message));
        EXPECT_EQ(BusNames(), (std::vector<CString>{"Data", "Clock"}));
    }
}

TEST_F(SetupSheetTest, RightClicksFillChannelsOrOfferTheRowMenu)
{
    MakeDocument({{"Data", 0x0F}, {"Clock", 0x100}});
    std::vector<UINT> offered;
    // Stands in for the user at the popup menu: it notes the commands offered and returns the one
    // to carry out. The order in `offered` is the menu's order from top to bottom.
    vyn::ui::SetPopupMenuHook([&](CMenu& menu, int, int) -> UINT {
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            offered.push_back(menu.GetMenuItemID(i));
        return ID_BUS_DELETE;
    });
    ASSERT_EQ(RunSheet(kSetupBusPage,
                       [](CSetupSheet& sheet) {
                           CBusPage& page = sheet.BusPage();
                           CReportControl& report = page.Report();
                           // Channel 1 of Data is set: it and every column after it (channels 1
                           // and 0) become clear.
                           ClickCell(report, 0, ColumnOfChannel(page, 1), WM_RBUTTONDOWN);
                           // 0x0F without channels 1 and 0 is 0x0C, so two channels remain. The
                           // same mask is expected in the document after OK.
                           EXPECT_EQ(report.GetRecord(0)->GetItem(kBitCountColumn)->GetCaption(), "2");
                           // The column decides what a right click does: on a channel it fills, on
                           // the name it opens the menu. The hook answers with delete, so Clock
                           // goes and only Data is left.
                           ClickCell(report, 1, kBusNameColumn, WM_RBUTTONDOWN);  // the menu: delete
                           EXPECT_EQ(report.GetRowCount(), 1);
                           sheet.PressButton(PSBTN_OK);
                       }),
              IDOK);
    // The hook refers to `offered`, a local of this test, so it must not stay installed once the
    // test is over.
    vyn::ui::SetPopupMenuHook(nullptr);
    EXPECT_EQ(offered, (std::vector<UINT>{ID_BUS_RENAME, ID_BUS_INSERT, ID_BUS_DELETE}));
    ASSERT_EQ(BusNames(), (std::vector<CString>{"Data"}));
    EXPECT_EQ(doc->Buses()[0].Mask.Words[0], 0x0Cu);
}

TEST_F(SetupSheetTest, OnlyThePresentPodHasColumnsAndMovingRowsIsNoChange)
{
    Script("FakeA").podMask = 0x01;  // of the two pods of 16 channels, the first only
    // High uses 0x30000, channels 16 and 17, which lie on the second pod. Low and Mid use channels
    // 0, 1 and 4 on the first.
    MakeDocument({{"Low", 0x3}, {"High", 0x30000}, {"Mid", 0x10}});
    ASSERT_EQ(RunSheet(kSetupBusPage,
                       [](CSetupSheet& sheet) {
                           CBusPage& page = sheet.BusPage();
                           EXPECT_EQ(page.Model().GetColumnCount(), kFirstChannelColumn + 16);
                           // Channel columns run from the highest channel down. With 16 channels,
                           // channel c is in column kFirstChannelColumn + 15 - c, so the first one
                           // shows 15 and the last one 0.
                           EXPECT_EQ(page.Model().ChannelOfColumn(kFirstChannelColumn), 15);
                           EXPECT_EQ(page.Report().GetColumn(kFirstChannelColumn)->GetCaption(), "15");
                           // The bus on the absent pod is not offered.
                           ASSERT_EQ(page.Report().GetRowCount(), 2);
                           page.Report().SetFocusedRow(1);
                           // The first click moves Mid from row 1 to row 0 and the focus goes with
                           // it. Had the focus stayed on row 1, the second click would have moved
                           // Low back up and the final order would be Low, Mid.
                           vyn::testkit::Click(page, IDC_BUS_UP);
                           vyn::testkit::Click(page, IDC_BUS_UP);  // at the top: nothing
                           sheet.PressButton(PSBTN_OK);
                       }),
              IDOK);
    // Neither the new order nor the absence of High counts as a change, yet the order itself does
    // reach the document.
    EXPECT_FALSE(changed);
    EXPECT_EQ(BusNames(), (std::vector<CString>{"Mid", "Low"}));
}

TEST_F(SetupSheetTest, CancelLeavesTheDocumentAsItWas)
{
    MakeDocument({{"Data", 0xFF}});
    ASSERT_EQ(RunSheet(kSetupBusPage,
                       [](CSetupSheet& sheet) {
                           vyn::testkit::Click(sheet.BusPage(), IDC_BUS_INSERT);
                           // The inserted row still has no channel, which would hold up OK with a
                           // message; Cancel closes the sheet without that check.
                           sheet.PressButton(PSBTN_CANCEL);
                       }),
              IDCANCEL);
    EXPECT_EQ(BusNames(), (std::vector<CString>{"Data"}));
    EXPECT_FALSE(doc->IsModified());
    // The document's pointer to its sheet is cleared on closing, so it does not point to a window
    // that is gone.
    EXPECT_EQ(doc->SetupSheet(), nullptr);
}

// ---- sample page --------------------------------------------------------------------------------

TEST_F(SetupSheetTest, RepeatSavingNeedsAChosenFolder)
{
    MakeDocument({{"Data", 0xFF}});
    h.dialogs.AnswerNextFolder("");  // the first browse is cancelled
    h.dialogs.AnswerNextFolder("/data/runs");
    ASSERT_EQ(RunSheet(kSetupSamplePage,
                       [](CSetupSheet& sheet) {
                           CSamplePage& page = sheet.SamplePage();
                           CWnd* folder = page.GetDlgItem(IDC_REPEAT_FOLDER);
                           // The folder field is enabled only while repeat saving is ticked, and
                           // the tick holds only once a folder has been chosen.
                           EXPECT_FALSE(folder->IsWindowEnabled());
                           // The click opens the folder browse. As that is cancelled, the tick is
                           // taken back and the field stays disabled; the second click gets a
                           // folder and keeps both.
                           vyn::testkit::Click(page, IDC_REPEAT_SAVE);
                           EXPECT_FALSE(page.IsDlgButtonChecked(IDC_REPEAT_SAVE));
                           EXPECT_FALSE(folder->IsWindowEnabled());
                           vyn::testkit::Click(page, IDC_REPEAT_SAVE);
                           EXPECT_TRUE(page.IsDlgButtonChecked(IDC_REPEAT_SAVE));
                           EXPECT_TRUE(folder->IsWindowEnabled());
                           EXPECT_EQ(vyn::testkit::GetText(page, IDC_REPEAT_FOLDER), "/data/runs");
                           vyn::testkit::Click(page, IDC_SAVE_CSV);
                           sheet.PressButton(PSBTN_OK);
                       }),
              IDOK);
    EXPECT_EQ(doc->m_repeatSave, 1);
    EXPECT_EQ(doc->m_repeatFolder, "/data/runs");
    EXPECT_EQ(doc->m_saveCsvFile, 1);
    EXPECT_EQ(doc->m_saveBinaryFile, 0);
}

// ---- trigger page -------------------------------------------------------------------------------

TEST_F(SetupSheetTest, AnAnalyzerWithImmediatelyOnlyCompilesAnEarlierChoiceAsImmediately)
{
    // Set before MakeDocument, so the document starts out with the reduced capabilities.
    Script("FakeA").trigCaps = 0x0001;
    MakeDocument({{"Data", 0xFF}});
    doc->m_triggerTypeSelection = 18;  // a rising edge, chosen on another analyzer
    ASSERT_EQ(RunSheet(kSetupTriggerPage,
                       [](CSetupSheet& sheet) {
                           CTreeCtrl* tree = sheet.TriggerPage().Tree();
                           EXPECT_EQ(tree->GetCount(), 2u);  // the root and Immediately
                           EXPECT_EQ(sheet.TriggerPage().Container().Hosted(), &sheet.TriggerPage().SimplePage());
                           sheet.PressButton(PSBTN_OK);
                       }),
              IDOK);
    // OK replaces the stored 18, which has no item in this tree, with 1, so the selection and the
    // compiled program agree.
    EXPECT_EQ(doc->m_triggerTypeSelection, 1);
    EXPECT_EQ(doc->TriggerTable()[0].ProgramType, kTriggerImmediately);
}

TEST_F(SetupSheetTest, NewCapabilitiesWhileOpenRebuildTheTree)
{
    MakeDocument({{"Data", 0xFF}});
    ASSERT_EQ(RunSheet(kSetupTriggerPage,
                       [&](CSetupSheet& sheet) {
                           CTreeCtrl* tree = sheet.TriggerPage().Tree();
                           const UINT before = tree->GetCount();
                           // Changing the value alone does not tell the sheet; RefreshTriggerCaps
                           // does. The tree is refilled at once while the sheet is open, and the
                           // same tree control stays in use, so the pointer taken earlier still
                           // serves.
                           doc->RunState().triggerCaps = 0x0001;
                           doc->RefreshTriggerCaps();
                           // Makes sure the tree had more than the root and Immediately to begin
                           // with; otherwise the count of 2 afterwards would prove nothing.
                           EXPECT_GT(before, 2u);
                           EXPECT_EQ(tree->GetCount(), 2u);
                           sheet.PressButton(PSBTN_OK);
                       }),
              IDOK);
    EXPECT_EQ(doc->m_triggerTypeSelection, 1);
}

TEST_F(SetupSheetTest, AChoiceThatDoesNotCompileKeepsTheSheetAndTheOldProgram)
{
    MakeDocument({{"Data", 0xFF}});
    // A mark in the old program. The Count of 0 expected after the accepted OK shows that the
    // entry was written anew and not just given another type.
    doc->TriggerTable()[0].Count = 77;
    const CString textBefore = doc->TriggerText();
    ASSERT_EQ(RunSheet(kSetupTriggerPage,
                       [](CSetupSheet& sheet) {
                           CTriggerRootDlg& page = sheet.TriggerPage();
                           SelectTreeItem(page, 19);  // Data
                           vyn::testkit::SetText(page.SimplePage(), IDC_TEXT1, "twelve");
                           // The text is no number, so compiling fails, a box quotes the word and
                           // the sheet stays open. The corrected text then goes through without a
                           // second box, hence the single one counted below.
                           EXPECT_FALSE(sheet.PressButton(PSBTN_OK));
                           vyn::testkit::SetText(page.SimplePage(), IDC_TEXT1, "12");
                           EXPECT_TRUE(sheet.PressButton(PSBTN_OK));
                       }),
              IDOK);
    const auto boxes = h.dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.Find("twelve"), -1) << boxes[0].text.GetString();
    EXPECT_EQ(doc->m_triggerTypeSelection, 19);
    EXPECT_EQ(doc->m_texts[0], "12");
    // The test never chooses a bus: the form has already selected the only one there is.
    EXPECT_EQ(doc->m_selects[0], "Data");
    EXPECT_EQ(doc->TriggerTable()[0].ProgramType, kTriggerData);
    EXPECT_EQ(doc->TriggerTable()[0].Count, 0u);
    EXPECT_NE(CString(doc->TriggerText()), textBefore);
}

TEST_F(SetupSheetTest, AStateMachineRowOfADeletedBusIsClearedAndTheUserTold)
{
    MakeDocument({{"Data", 0xFF}, {"Clock", 0x100}});
    CStateMachineModel model;
    // For a bus condition nameIndex is a position in the bus list, here Data 0 and Clock 1. It
    // goes into the document's editor state before the sheet opens, because the sheet loads its
    // state machine from there.
    model.Step(0).rows[0].nameIndex = 1;  // "Clock"
    doc->SetEditorStateFile(SaveEditorStateFile(model, ""));
    ASSERT_EQ(RunSheet(kSetupBusPage,
                       [](CSetupSheet& sheet) {
                           CBusPage& bus = sheet.BusPage();
                           bus.Report().SetFocusedRow(1);
                           vyn::testkit::Click(bus, IDC_BUS_DELETE);
                           ASSERT_TRUE(sheet.SetActivePage(kSetupTriggerPage));
                           // With Clock deleted, index 1 would point past the end of the list.
                           // Showing the trigger page has brought the row up to date, and it now
                           // has no choice instead of another bus.
                           EXPECT_EQ(sheet.TriggerPage().m_stateMachine.Step(0).rows[0].nameIndex, kNoChoice);
                           sheet.PressButton(PSBTN_CANCEL);
                       }),
              IDCANCEL);
    EXPECT_EQ(h.dialogs.Boxes().size(), 1u);
}

// Rows keep their own bus and signal when other buses are deleted or moved on the bus page, also
// when OK comes from the bus page and the trigger page was never shown; the next open reads them.
TEST_F(SetupSheetTest, StateMachineRowsFollowTheirBusesWhenOthersAreDeletedOrMoved)
{
    MakeDocument({{"Data", 0xFF}, {"Clock", 0x100}, {"SCL", 0x200}, {"SDA", 0x400}});
    CStateMachineModel model;
    model.Step(0).rows[0].nameIndex = 3;  // "SDA"
    ASSERT_TRUE(model.AddConditionRow(0));
    // The kind decides what nameIndex counts: buses for row 0, single signals for this row. Both
    // kinds are used because a deletion shifts the two lists by different amounts when a bus has
    // several channels.
    model.SetRowKind(0, 1, kConditionSignal);
    // Data takes signals 0 to 7, Clock 8, SCL 9 and SDA 10, so 9 is SCL.
    model.Step(0).rows[1].nameIndex = 9;  // signals: Data[0]..Data[7], Clock, SCL, SDA
    doc->SetEditorStateFile(SaveEditorStateFile(model, ""));
    ASSERT_EQ(RunSheet(kSetupBusPage,
                       [](CSetupSheet& sheet) {
                           CBusPage& bus = sheet.BusPage();
                           bus.Report().SetFocusedRow(1);  // Clock
                           vyn::testkit::Click(bus, IDC_BUS_DELETE);
                           sheet.PressButton(PSBTN_OK);
                       }),
              IDOK);
    EXPECT_EQ(BusNames(), (std::vector<CString>{"Data", "SCL", "SDA"}));
    // No row used Clock, so its deletion needs no message; the indexes are just moved.
    EXPECT_TRUE(h.dialogs.Boxes().empty());
    CStateMachineModel saved;
    LoadEditorStateFile(saved, doc->EditorStateFile());
    // Without Clock the buses are Data 0, SCL 1, SDA 2, and the signals after Data[7] are SCL 8
    // and SDA 9. Each stored index therefore drops by one.
    EXPECT_EQ(saved.Step(0).rows[0].nameIndex, 2);  // SDA
    EXPECT_EQ(saved.Step(0).rows[1].nameIndex, 8);  // SCL

    // Moved, then seen on the trigger page: still SDA and SCL.
    ASSERT_EQ(RunSheet(kSetupBusPage,
                       [](CSetupSheet& sheet) {
                           CBusPage& bus = sheet.BusPage();
                           bus.Report().SetFocusedRow(2);
                           vyn::testkit::Click(bus, IDC_BUS_UP);  // Data, SDA, SCL
                           ASSERT_TRUE(sheet.SetActivePage(kSetupTriggerPage));
                           const StateStep& step = sheet.TriggerPage().m_stateMachine.Step(0);
                           // The buses are now Data 0, SDA 1, SCL 2, so the bus row goes from 2 to
                           // 1. Among the signals SDA takes 8 and SCL 9, so the signal row goes
                           // from 8 to 9.
                           EXPECT_EQ(step.rows[0].nameIndex, 1);
                           EXPECT_EQ(step.rows[1].nameIndex, 9);
                           sheet.PressButton(PSBTN_CANCEL);
                       }),
              IDCANCEL);
    EXPECT_TRUE(h.dialogs.Boxes().empty());
}

// The topic follows what is on view: the sheet passes F1 to its active page, and the trigger page
// has one topic for the simple form and another for the advanced editor. The four requests are
// compared in the order they were made.
TEST_F(SetupSheetTest, HelpOpensEachPagesTopic)
{
    MakeDocument({{"Data", 0xFF}});
    vyn::testkit::FakeHelp help;
    vyn::ui::SetApplicationHelpFile("/program/Language/English/vynTrace.chm");  // the language in force
    RunSheet(kSetupBusPage, [](CSetupSheet& sheet) {
        sheet.SendMessage(WM_COMMAND, ID_HELP);  // F1 on the sheet
        sheet.SetActivePage(kSetupSamplePage);
        sheet.SamplePage().SendMessage(WM_COMMAND, ID_HELP_COMMAND);
        sheet.SetActivePage(kSetupTriggerPage);
        CTriggerRootDlg& trigger = sheet.TriggerPage();
        trigger.SendMessage(WM_COMMAND, ID_HELP_COMMAND);  // the simple form is shown
        // Selecting the advanced trigger swaps the hosted form, so the same command on the same
        // page now asks for a different topic.
        SelectTreeItem(trigger, 8);
        trigger.SendMessage(WM_COMMAND, ID_HELP_COMMAND);
        sheet.PressButton(PSBTN_CANCEL);
    });
    std::vector<CString> topics;
    for (const auto& request : help.requests) {
        topics.push_back(request.topic);
        EXPECT_EQ(request.file, "/program/Language/English/vynTrace.chm");
    }
    EXPECT_EQ(topics, (std::vector<CString>{"/xiangxishuom/busparticular.htm", "/xiangxishuom/sampleparticular.htm",
                                            "/xiangxishuom/springparticular.htm", "/xiangxishuom/superspring.htm"}));
    // The help file is set for the whole application, not for this document, so it is taken back
    // for the tests that follow.
    vyn::ui::SetApplicationHelpFile("");
}

TEST_F(SetupSheetTest, StepButtonsAndTheLastTargetEntryChangeTheSteps)
{
    MakeDocument({{"Data", 0xFF}});
    ASSERT_EQ(RunSheet(kSetupTriggerPage,
                       [](CSetupSheet& sheet) {
                           CTriggerRootDlg& page = sheet.TriggerPage();
                           SelectTreeItem(page, 8);
                           CDrawWaveDlg& editor = page.Editor();
                           // "Step 1" in a one-step editor is a step still to make.
                           Choose(editor.StepWindow(0)->ElseRow(), IDC_ACTION_STEP, "Step 1");
                           // Choosing a target one past the last step has created that step, so
                           // the jump leads to a step that exists.
                           ASSERT_EQ(editor.GetStepWindowCount(), 2);
                           CComboBox* targets =
                               static_cast<CComboBox*>(editor.StepWindow(1)->ThenRow().GetDlgItem(IDC_ACTION_STEP));
                           // With two steps the list holds Step 0, Step 1 and again one entry for
                           // a step still to make.
                           EXPECT_EQ(targets->GetCount(), 3);
                           CString label;
                           editor.StepWindow(1)->GetDlgItemText(IDC_STEP_LABEL, label);
                           EXPECT_EQ(label, "Step 1:");
                           // The last step deletes itself from its own button; the only one stays.
                           vyn::testkit::Click(*editor.StepWindow(1), IDC_STEP_DELETE);
                           // The second step's window is gone from here on, so the remaining
                           // clicks use StepWindow(0) only.
                           ASSERT_EQ(editor.GetStepWindowCount(), 1);
                           vyn::testkit::Click(*editor.StepWindow(0), IDC_STEP_DELETE);
                           EXPECT_EQ(editor.GetStepWindowCount(), 1);
                           // "+" then "-": the second condition row comes and goes.
                           vyn::testkit::Click(*editor.StepWindow(0), IDC_STEP_ADD_ROW);
                           EXPECT_EQ(page.m_stateMachine.Step(0).rows.size(), 2u);
                           vyn::testkit::Click(editor.StepWindow(0)->ConditionRow(1), IDC_ROW_REMOVE);
                           EXPECT_EQ(page.m_stateMachine.Step(0).rows.size(), 1u);
                           // A value edit that holds no number keeps the sheet open.
                           Choose(editor.StepWindow(0)->ConditionRow(0), IDC_ROW_NAME, "Data");
                           editor.StepWindow(0)->ConditionRow(0).SetDlgItemText(IDC_ROW_VALUE1, "high");
                           EXPECT_FALSE(sheet.PressButton(PSBTN_OK));
                           sheet.PressButton(PSBTN_CANCEL);
                       }),
              IDCANCEL);
}

TEST_F(SetupSheetTest, TriggerTextDialogCopiesAndReplacesTheText)
{
    MakeDocument({{"Data", 0xFF}});
    doc->SetTriggerText("step0:if(true){goto trigger;}");
    // This dialog is not the setup sheet, so the handler is queued directly and not through
    // RunSheet, which casts to the sheet.
    h.modals.Then([](CWnd& window) -> INT_PTR {
        EXPECT_EQ(vyn::testkit::GetText(window, IDC_TRIGGER_TEXT), "step0:if(true){goto trigger;}");
        vyn::testkit::Click(window, IDC_TRIGGER_TEXT_COPY);
        // Copying is checked before the text is replaced, so the clipboard must hold the text the
        // dialog opened with.
        EXPECT_EQ(GetClipboardText(), "step0:if(true){goto trigger;}");
        vyn::testkit::SetText(window, IDC_TRIGGER_TEXT, "step0:if(true){goto external;}");
        vyn::testkit::Click(window, IDOK);
        return IDOK;
    });
    EXPECT_EQ(RunTriggerTextDialog(*doc, nullptr), IDOK);
    EXPECT_STREQ(doc->TriggerText(), "step0:if(true){goto external;}");
}

}  // namespace

namespace {

// The English fragments of the sheet's dialogs, joined as the program's language file joins
// them, replace the built-in texts they name.
TEST(SetupSheetLanguage, EnglishFragmentsReplaceTheBuiltInTexts)
{
    // The built-in texts are registered before the language file is loaded, so that there is
    // something for its entries to replace.
    RegisterTriggerEditStrings();
    CBusPage page;  // registers the bus page's texts
    const HINSTANCE module = AfxGetInstanceHandle();
    vyn::testkit::TempFolder folder;
    {
        // The block closes the stream, and so writes out its buffer, before LoadLanguageFile opens
        // the same file below.
        std::ofstream joined(folder / "English.lang");
        // The line break after each fragment keeps the last line of one from running into the
        // first line of the next when a fragment does not end in one.
        for (const char* fragment :
             {VYN_SOURCE_DIR "/app/setup/English.lang", VYN_SOURCE_DIR "/app/triggeredit/English.lang"})
            joined << std::ifstream(fragment).rdbuf() << "\n";
    }
    CString error;
    ASSERT_TRUE(vyn::ui::LoadLanguageFile(module, (folder / "English.lang").c_str(), &error)) << error.GetString();
    EXPECT_EQ(TriggerEditString(131), "Immediately");
    EXPECT_EQ(TriggerEditString(197), "Any condition");
    CString text;
    vyn::ui::LoadStringFrom(module, kBusNameTwice, text);
    EXPECT_EQ(text, "At least two buses have the same name; every bus name must be unique.");
    vyn::ui::DialogTemplate dialog;
    ASSERT_TRUE(vyn::ui::FindDialog(module, IDD_BUS_PAGE, dialog));
    EXPECT_EQ(dialog.caption, "Buses/Signals");
    // The replacements hold for the whole module and would reach later tests. The check that
    // follows shows that they only covered the built-in text, which comes back once they are
    // cleared.
    vyn::ui::ClearLanguageOverrides(module);
    EXPECT_EQ(TriggerEditString(131), "立即触发");
}

}  // namespace
