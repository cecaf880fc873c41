// Frames, documents and commands: routing view -> document -> child frame -> main frame ->
// application, update-UI with the indeterminate state, accelerators, context menus, documents
// new/save/open/close with their files, tabbed children and the status bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/testkit/MenuBar.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/internal/WndImpl.h"

namespace {

// ID_SHARED_CMD is mapped by both view and document to show which comes first. ID_ORPHAN_CMD is
// mapped by no class here, to show what happens to a command without a handler.
constexpr UINT ID_DOC_CMD = 500, ID_VIEW_CMD = 501, ID_CHILD_CMD = 502, ID_MAIN_CMD = 503, ID_APP_CMD = 504,
               ID_SHARED_CMD = 505, ID_ORPHAN_CMD = 506, ID_ACCEL_CMD = 507;

// Handlers append here in the order they run. It lives as long as the program, so the fixture
// empties it before a test.
std::vector<CString> g_log;

class TestDoc : public CDocument {
public:
    int value = 0;
    TestDoc()
    {
        MapCommand(ID_DOC_CMD, [] { g_log.push_back("doc"); });
        MapCommand(ID_SHARED_CMD, [] { g_log.push_back("doc-shared"); });
        // 2 is the indeterminate state, neither plainly on nor off.
        MapUpdateCommandUI(ID_DOC_CMD, [](CCmdUI* ui) { ui->SetCheck(2); });
    }
    // A fixed tag goes in front of the value, so that loading can tell a file of this document
    // from another one.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << static_cast<DWORD>(0x56594E31);
            ar << value;
        } else {
            DWORD magic = 0;
            ar >> magic;
            // Thrown before the value is read, so a foreign file leaves it as it was.
            if (magic != 0x56594E31) throw CArchiveException(CArchiveException::badSchema);
            ar >> value;
        }
    }
};

class TestView : public CView {
public:
    TestView()
    {
        MapCommand(ID_VIEW_CMD, [] { g_log.push_back("view"); });
        MapCommand(ID_SHARED_CMD, [] { g_log.push_back("view-shared"); });
        // Mapped here and nowhere else, so "accel" in the log proves that the key's command got as
        // far as the active view.
        MapCommand(ID_ACCEL_CMD, [] { g_log.push_back("accel"); });
    }
};

class TestChild : public CMDIChildWnd {
public:
    // Whether the children keep keys typed into their edit controls from the accelerators.
    static inline bool keepEditKeys = false;
    TestChild()
    {
        MapCommand(ID_CHILD_CMD, [] { g_log.push_back("child"); });
    }
    // The decision rests on the window the key was sent to, not on the key: with the switch on,
    // keys for an edit control are kept, and those for the view beside it are not. The switch is
    // static because the template makes the children and a test has no say in their construction.
    BOOL KeepsKeyFromAccelerators(const MSG& msg) const override
    {
        return keepEditKeys && IsEditControl(CWnd::FromHandle(msg.hwnd));
    }
};

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("FrameTest")
    {
        MapCommand(ID_APP_CMD, [] { g_log.push_back("app"); });
    }
};

// The main frame's tab handling as the program does it: a right click activates the document and
// shows its menu at the point, a double click closes it.
class TabbedFrame : public CMDIFrameWnd {
protected:
    void OnTabClick(CMDIChildWnd* child, UINT mouseMessage, CPoint screenPoint) override
    {
        if (mouseMessage == WM_LBUTTONDBLCLK) {
            // Closing can destroy the child, so the method returns without touching it again.
            child->SendMessage(WM_CLOSE);
            return;
        }
        // The menu's command is routed through the active child. Without this step, Close chosen
        // on a tab in the background would reach the document in front.
        child->MDIActivate();
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, ID_FILE_CLOSE, "Close");
        // There is no TPM_RETURNCMD, so a choice comes to this frame as WM_COMMAND and the return
        // value is not needed.
        menu.TrackPopupMenu(TPM_LEFTALIGN, screenPoint.x, screenPoint.y, this);
    }
};

struct FrameFixture : ::testing::Test {
    // The application is declared before the main frame, so it is constructed first and destroyed
    // last.
    TestApp app;
    TabbedFrame main;
    CDocTemplate* docs = nullptr;
    vyn::testkit::FakeDialogs dialogs;

    void SetUp() override
    {
        g_log.clear();
        // The switch is static and would otherwise carry over from a test that stopped while it
        // was on.
        TestChild::keepEditKeys = false;
        ASSERT_TRUE(main.Create(nullptr, "vynTrace", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 480)));
        main.ShowWindow(SW_SHOW);
        // Mapped on the object, since TabbedFrame itself maps no commands.
        main.MapCommand(ID_MAIN_CMD, [] { g_log.push_back("main"); });
        app.m_pMainWnd = &main;
        // Zero means that no recent files are kept.
        app.LoadStdProfileSettings(0);
        // The fields of the string reach the user: "Capture" becomes the title "Capture1", and the
        // last two become the file dialog's filter and default extension. The three functions make
        // a new document, child frame and view for each document opened.
        docs = new CDocTemplate(
            "\nCapture\nCapture\nCapture files (*.wvx)\n.wvx", [] { return std::make_unique<TestDoc>(); },
            [] { return std::make_unique<TestChild>(); }, [] { return std::make_unique<TestView>(); });
        app.AddDocTemplate(docs);
    }
    void TearDown() override
    {
        // Documents go first, while the frame that holds their children still exists.
        app.CloseAllDocuments(FALSE);
        main.DestroyWindow();
    }
    // Null when no child is active; the cast keeps it null.
    TestDoc* Active() const { return static_cast<TestDoc*>(main.GetActiveDocument()); }
};

TEST_F(FrameFixture, CommandsRouteFromTheViewToTheApplication)
{
    app.OnFileNew();
    ASSERT_NE(Active(), nullptr);
    // The commands are all sent to the main frame, though their handlers sit on five different
    // levels. The last one has two handlers.
    for (UINT id : {ID_VIEW_CMD, ID_DOC_CMD, ID_CHILD_CMD, ID_MAIN_CMD, ID_APP_CMD, ID_SHARED_CMD}) {
        main.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
    // Six commands give six entries: the view took ID_SHARED_CMD and the document's handler did
    // not run after it.
    EXPECT_EQ(g_log, (std::vector<CString>{"view", "doc", "child", "main", "app", "view-shared"}));
}

TEST_F(FrameFixture, MenusUpdateAsTheyOpenAndContextMenusReturnTheChoice)
{
    app.OnFileNew();
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_DOC_CMD, "Doc");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, ID_ORPHAN_CMD, "Nobody");
    popup.AppendMenu(MF_STRING, ID_APP_CMD, "App");
    // What a frame gets when a popup is about to open. Here wParam carries the address of the
    // CMenu, and the frame runs the update handlers for its items.
    main.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&popup), 0);
    EXPECT_TRUE(popup.GetMenuState(ID_DOC_CMD, MF_BYCOMMAND) & MF_CHECKED);    // indeterminate shows checked
    EXPECT_TRUE(popup.GetMenuState(ID_ORPHAN_CMD, MF_BYCOMMAND) & MF_GRAYED);  // no handler anywhere
    EXPECT_FALSE(popup.GetMenuState(ID_APP_CMD, MF_BYCOMMAND) & MF_GRAYED);

    // A radio mark keeps the item's text and enabled state.
    popup.AppendMenu(MF_STRING, ID_MAIN_CMD, "Main");
    auto mainIsRadio = std::make_shared<bool>(true);  // the handler may outlive this block
    // The command handler that SetUp mapped for this id makes the item count as handled, so the
    // update handler need only set the mark.
    main.MapUpdateCommandUI(ID_MAIN_CMD, [mainIsRadio](CCmdUI* ui) { ui->SetRadio(*mainIsRadio); });
    main.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&popup), 0);
    // MF_GRAYED is in the mask but not in the expected value, so the comparison also proves that
    // the item is enabled.
    EXPECT_EQ(popup.GetMenuState(ID_MAIN_CMD, MF_BYCOMMAND) & (MF_CHECKED | MFT_RADIOCHECK | MF_GRAYED),
              MF_CHECKED | MFT_RADIOCHECK);
    CString mainText;
    popup.GetMenuString(ID_MAIN_CMD, mainText, MF_BYCOMMAND);
    EXPECT_EQ(mainText, "Main");
    *mainIsRadio = false;
    // The handler reads the shared flag anew, so opening the menu again is enough to take the mark
    // away.
    main.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&popup), 0);
    EXPECT_FALSE(popup.GetMenuState(ID_MAIN_CMD, MF_BYCOMMAND) & MF_CHECKED);
    popup.DeleteMenu(ID_MAIN_CMD, MF_BYCOMMAND);

    // Used without a menu, the object keeps the raw result. This tells 2 from 1, which the menu
    // state above shows alike as checked.
    CCmdUI ui;
    ui.m_nID = ID_DOC_CMD;
    ui.DoUpdate(&main, TRUE);
    EXPECT_EQ(ui.m_check, 2);

    // Inserts in front of the named command. The order was Doc, separator, Nobody, App, so the new
    // item takes position 3 and App moves to 4.
    EXPECT_TRUE(popup.InsertMenu(ID_APP_CMD, MF_BYCOMMAND, 900, "Before app"));
    EXPECT_EQ(popup.GetMenuItemID(3), 900u);

    // The hook takes the user's place and picks the first item, ID_DOC_CMD, so that no popup has
    // to wait for a click.
    const auto previous = vyn::ui::SetPopupMenuHook([](CMenu& m, int, int) { return m.GetMenuItemID(0); });
    EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &main), static_cast<BOOL>(ID_DOC_CMD));
    popup.TrackPopupMenu(0, 10, 10, &main);  // without TPM_RETURNCMD the choice arrives as WM_COMMAND
    // The command may still be queued when TrackPopupMenu returns, so events are run before the
    // log is read.
    vyn::ui::ProcessPendingEvents();
    vyn::ui::SetPopupMenuHook(previous);
    // One entry for two calls: with TPM_RETURNCMD the id was only returned, and no handler ran for
    // it.
    EXPECT_EQ(g_log, (std::vector<CString>{"doc"}));
}

TEST_F(FrameFixture, AcceleratorsOfTheMainFrameReachTheActiveView)
{
    app.OnFileNew();
    // The table belongs to the main frame, while both commands that have a handler are mapped in
    // the view. A logged entry thus shows the key going up to the frame and its command coming
    // back down.
    const ACCEL table[] = {{FVIRTKEY, static_cast<WORD>(VK_F7), static_cast<WORD>(ID_ACCEL_CMD)},
                           {FVIRTKEY | FCONTROL, static_cast<WORD>('S'), static_cast<WORD>(ID_VIEW_CMD)},
                           {FVIRTKEY, static_cast<WORD>(VK_F8), static_cast<WORD>(ID_ORPHAN_CMD)}};
    main.SetAccelerators(table, 3);
    vyn::testkit::SendKey(*main.GetActiveView(), VK_F7);
    vyn::testkit::SendKey(*main.GetActiveView(), 'S', true, "s");  // no Ctrl: not the accelerator
    vyn::testkit::SendKey(*main.GetActiveView(), 'S', true, nullptr, MK_CONTROL);
    vyn::testkit::SendKey(*main.GetActiveView(), VK_F8);  // no handler: disabled, nothing runs
    // Four key presses, two entries: F7 and Ctrl+S.
    EXPECT_EQ(g_log, (std::vector<CString>{"accel", "view"}));
}

// A child frame may keep the keys typed into its edit controls from every accelerator table, the
// main frame's too; elsewhere in the child, and in frames that keep nothing, accelerators apply.
TEST_F(FrameFixture, AChildFrameKeepsKeysOfItsEditControlsFromTheAccelerators)
{
    app.OnFileNew();
    // The plain letter A is an accelerator here as well, so the same key could either be typed or
    // run a command.
    const ACCEL table[] = {{FVIRTKEY, static_cast<WORD>(VK_F7), static_cast<WORD>(ID_ACCEL_CMD)},
                           {FVIRTKEY | FCONTROL, static_cast<WORD>('S'), static_cast<WORD>(ID_VIEW_CMD)},
                           {FVIRTKEY, static_cast<WORD>('A'), static_cast<WORD>(ID_ACCEL_CMD)}};
    main.SetAccelerators(table, 3);
    CView* view = main.GetActiveView();
    CEdit edit;
    // A child of the view, and so inside the child frame that is asked about the key.
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 0, 100, 20), view, 100));

    TestChild::keepEditKeys = true;
    vyn::testkit::SendKey(edit, VK_F7);
    vyn::testkit::SendKey(edit, 'S', true, nullptr, MK_CONTROL);
    vyn::testkit::SendKey(edit, 'A', true, "a");
    // F7, Ctrl+S and A are all in the table, yet none of them ran a command while the edit control
    // had them.
    EXPECT_TRUE(g_log.empty());
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "a");  // the letter reached the edit, not the accelerator

    vyn::testkit::SendKey(*view, VK_F7);  // outside the edit control
    TestChild::keepEditKeys = false;
    vyn::testkit::SendKey(edit, VK_F7);  // a child that keeps nothing
    // The first entry is from F7 in the view with the switch on, the second from F7 in the edit
    // control with it off.
    EXPECT_EQ(g_log, (std::vector<CString>{"accel", "accel"}));
}

TEST_F(FrameFixture, DocumentsNewSaveOpenAndCloseWithTheirFiles)
{
    const std::string path = testing::TempDir() + "/frame-test.wvx";
    // A file left by an earlier run must not be there when saving begins.
    std::remove(path.c_str());
    app.OnFileNew();
    TestDoc* doc = Active();
    ASSERT_NE(doc, nullptr);
    // The template's name for documents with a running number, as nothing has been saved yet.
    EXPECT_EQ(doc->GetTitle(), "Capture1");
    doc->value = 1234;
    // Makes the later check of IsModified mean something: saving has to clear the flag.
    doc->SetModifiedFlag();
    // Queued beforehand, because SendMessage does not return until the file dialog has been
    // answered.
    dialogs.AnswerNextFile(path.c_str());
    main.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_SAVE, 0), 0);  // untitled: asks for a name
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path.c_str());
    EXPECT_EQ(doc->GetTitle(), "frame-test.wvx");
    // Fatal on purpose: the next lines read element 0.
    ASSERT_EQ(dialogs.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs.FileRequests()[0].defaultExt, "wvx");
    // Built from the template's two fields: the description, then the extension with a star before
    // it, each ended by a bar and the whole by a second one.
    EXPECT_EQ(dialogs.FileRequests()[0].filter, "Capture files (*.wvx)|*.wvx||");

    // Opening the same file shows the document already open.
    EXPECT_EQ(app.OpenDocumentFile(path.c_str()), doc);
    // Modified again, so that closing has to ask first.
    doc->SetModifiedFlag();
    dialogs.AnswerNextBox(IDCANCEL);
    main.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_CLOSE, 0), 0);
    EXPECT_EQ(docs->GetDocuments().size(), 1u);  // the user cancelled
    // No closes without saving; the file keeps what was written before.
    dialogs.AnswerNextBox(IDNO);
    main.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_CLOSE, 0), 0);
    EXPECT_TRUE(docs->GetDocuments().empty());
    // The child frame went with its document.
    EXPECT_EQ(main.MDIGetActive(), nullptr);

    TestDoc* again = static_cast<TestDoc*>(app.OpenDocumentFile(path.c_str()));
    ASSERT_NE(again, nullptr);
    // 1234 comes from the file, as the first document is closed by now.
    EXPECT_EQ(again->value, 1234);

    // A damaged file is reported and opens nothing.
    const std::string bad = testing::TempDir() + "/bad.wvx";
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the open. Two bytes are fewer than the four of the tag, so loading cannot get as far as the
    // value.
    std::ofstream(bad, std::ios::binary) << "xx";
    // Counted just before the open, since the boxes answered earlier are in the list too.
    const size_t boxes = dialogs.Boxes().size();
    EXPECT_EQ(app.OpenDocumentFile(bad.c_str()), nullptr);
    EXPECT_EQ(dialogs.Boxes().size(), boxes + 1);
    std::remove(bad.c_str());
    std::remove(path.c_str());
}

TEST_F(FrameFixture, EachChildHasATabAndOnlyTheActiveOneShows)
{
    app.OnFileNew();
    app.OnFileNew();
    ASSERT_EQ(main.GetChildren().size(), 2u);
    CMDIChildWnd* first = main.GetChildren()[0];
    CMDIChildWnd* second = main.GetChildren()[1];
    // A new document becomes the active one, so the second hides the first.
    EXPECT_EQ(main.MDIGetActive(), second);
    EXPECT_FALSE(first->IsWindowVisible());
    first->MDIActivate();
    EXPECT_EQ(main.MDIGetActive(), first);
    EXPECT_TRUE(first->IsWindowVisible());
    EXPECT_FALSE(second->IsWindowVisible());
    CTabCtrl* tabs = main.GetTabCtrl();
    EXPECT_EQ(tabs->GetItemCount(), 2);
    // The number goes up with each new document of the template, and tab 1 belongs to the second.
    EXPECT_EQ(tabs->GetItemText(1), "Capture2");
    // The selected tab followed MDIActivate, although no tab was clicked.
    EXPECT_EQ(tabs->GetCurSel(), 0);
}

TEST_F(FrameFixture, ARightClickOnATabOpensItsMenuAndADoubleClickClosesIt)
{
    app.OnFileNew();
    app.OnFileNew();
    CMDIChildWnd* first = main.GetChildren()[0];
    std::vector<CString> shown;
    // Notes the text of the menu's first item and returns 0, meaning that nothing was chosen. The
    // right click therefore closes nothing.
    vyn::ui::SetPopupMenuHook([&](CMenu& menu, int, int) {
        CString text;
        menu.GetMenuString(0, text, MF_BYPOSITION);
        shown.push_back(text);
        return 0u;
    });
    CTabCtrl* tabs = main.GetTabCtrl();
    CRect tab;
    ASSERT_TRUE(tabs->GetItemRect(0, &tab));
    // Tab 0 belongs to the first child while the second is active, so the click has to change the
    // active child for the check below to hold.
    vyn::testkit::SendMouse(*tabs, WM_RBUTTONDOWN, tab.CenterPoint(), MK_RBUTTON);
    vyn::testkit::SendMouse(*tabs, WM_RBUTTONUP, tab.CenterPoint());
    EXPECT_EQ(main.MDIGetActive(), first);
    EXPECT_EQ(shown, std::vector<CString>{"Close"});
    vyn::testkit::SendMouse(*tabs, WM_LBUTTONDBLCLK, tab.CenterPoint(), MK_LBUTTON);
    // The hook refers to the local vector and must be gone before that is.
    vyn::ui::SetPopupMenuHook(nullptr);
    ASSERT_EQ(main.GetChildren().size(), 1u);
    // Compares the pointers only; the first child has been closed and must not be used through
    // this one.
    EXPECT_NE(main.GetChildren()[0], first);
}

TEST_F(FrameFixture, StatusBarPanesTakeTheirWidthsTextsAndControls)
{
    // The ids 601 and 602 name panes 1 and 2. SetPaneInfo takes position and id together, while
    // the reading calls use the position.
    const UINT indicators[] = {ID_SEPARATOR, 601, 602};
    CStatusBar* status = main.CreateStatusBar(indicators, 3);
    ASSERT_NE(status, nullptr);
    status->SetPaneInfo(1, 601, CStatusBar::SBPS_NORMAL, 120);
    status->SetPaneInfo(2, 602, CStatusBar::SBPS_NORMAL, 60);
    CRect client, pane1, pane2;
    status->GetClientRect(&client);
    status->GetItemRect(1, &pane1);
    status->GetItemRect(2, &pane2);
    EXPECT_EQ(pane2.Width(), 60);
    EXPECT_EQ(pane1.Width(), 120);
    EXPECT_LT(pane1.right, pane2.left);
    // A pane is updated like a menu item, with its id in the place of the command's. The text
    // appears once OnUpdateFrameUI has run.
    main.MapUpdateCommandUI(602, [](CCmdUI* ui) { ui->SetText("1 MHz"); });
    main.OnUpdateFrameUI();
    EXPECT_EQ(status->GetPaneText(2), "1 MHz");
    CProgressCtrl progress;
    // The pane's rectangle is in the status bar's coordinates, so the bar is the parent and the
    // control covers pane 1.
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, pane1, status, 700));
    progress.SetRange32(0, 10);
    progress.SetPos(4);
    EXPECT_EQ(progress.GetPos(), 4);
}

TEST(RecentFiles, MostRecentFirstWithoutDuplicatesAndBounded)
{
    CRecentFileList list(3);
    // Traced with room for three: a; b, a; then /A.WVX replaces /a.wvx, since case does not count,
    // and gives A, b; then c, A, b; and /d.wvx pushes out b, leaving d, c, A.
    for (const char* f : {"/a.wvx", "/b.wvx", "/A.WVX", "/c.wvx", "/d.wvx"})
        list.Add(f);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[0], "/d.wvx");
    EXPECT_EQ(list[1], "/c.wvx");
    EXPECT_EQ(list[2], "/A.WVX");
    CMenu menu;
    menu.CreateMenu();
    CMenu file;
    file.CreatePopupMenu();
    file.AppendMenu(MF_STRING, ID_FILE_OPEN, "Open");
    file.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
    file.AppendMenu(MF_STRING, ID_APP_EXIT, "Exit");
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&file), "File");
    list.UpdateMenu(menu);
    CMenu* sub = menu.GetSubMenu(0);
    // The one placeholder grew into three files, which with Open and Exit makes five.
    ASSERT_EQ(sub->GetMenuItemCount(), 5);
    CString text;
    sub->GetMenuString(2, text, MF_BYPOSITION);
    // Position 2 is the second file, after Open and the first one. The entry shows its number as
    // the access key and the name without its folder.
    EXPECT_EQ(text, "&2 c.wvx");
    // Entries take ids upwards from ID_FILE_MRU_FILE1, so the id tells which file was clicked.
    EXPECT_EQ(sub->GetMenuItemID(3), ID_FILE_MRU_FILE1 + 2);
    EXPECT_EQ(sub->GetMenuItemID(4), ID_APP_EXIT);

    // Without files the item keeps the menu's own text, grayed.
    CMenu empty;
    empty.CreatePopupMenu();
    empty.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "最近的文件");
    CRecentFileList(3).UpdateMenu(empty);
    empty.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "最近的文件");
    EXPECT_NE(empty.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, 0u);
}

TEST(RecentFiles, TheListOfNComesBackFromTheProfileAtTheNextStart)
{
    const std::string profile = testing::TempDir() + "/recent-profile.ini";
    std::remove(profile.c_str());
    // The profile is shared by the whole process, so the test gives it a file of its own.
    vyn::AppProfile().SetFilePath(profile.c_str());
    {
        TestApp first;
        // Room for two: of the three files added below, /a.wvx drops out.
        first.LoadStdProfileSettings(2);
        for (const char* f : {"/a.wvx", "/b.wvx", "/c.wvx"})
            first.AddToRecentFileList(f);
        // Writes the list to the profile, so it must come before the second application loads it.
        first.ExitInstance();
    }
    TestApp second;
    second.LoadStdProfileSettings(2);
    const CRecentFileList* list = second.GetRecentFileList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ((*list)[0], "/c.wvx");
    EXPECT_EQ((*list)[1], "/b.wvx");
    std::remove(profile.c_str());
    // Points the shared profile elsewhere, so that later writes do not bring the removed file
    // back.
    vyn::AppProfile().SetFilePath((testing::TempDir() + "/unused-profile.ini").c_str());
}

// A file saved after the menu was made is in the File menu the next time it opens.
TEST(RecentFiles, AFileAddedShowsWhenTheMenuOpensNext)
{
    const std::string profile = testing::TempDir() + "/recent-menu-profile.ini";
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath(profile.c_str());
    {
        TestApp app;
        app.LoadStdProfileSettings(4);
        CFrameWnd frame;
        ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
        CMenu file;
        file.CreatePopupMenu();
        file.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
        file.AppendMenu(MF_STRING, ID_APP_EXIT, "Exit");
        for (const char* saved : {"/work/first.wvx", "/work/second.wvx"}) {
            app.AddToRecentFileList(saved);
            // The second round meets a menu that already shows a file. The entries have to be
            // replaced and not added to: one file and Exit, then two files and Exit.
            frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&file), 0);
        }
        ASSERT_EQ(file.GetMenuItemCount(), 3);
        CString text;
        file.GetMenuString(0, text, MF_BYPOSITION);
        EXPECT_EQ(text, "&1 second.wvx");
        file.GetMenuString(1, text, MF_BYPOSITION);
        EXPECT_EQ(text, "&2 first.wvx");
        // The placeholder is grayed without files, so the real entry has to be enabled again.
        EXPECT_EQ(file.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, 0u);
        frame.DestroyWindow();
        app.ExitInstance();
    }
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath((testing::TempDir() + "/unused-profile.ini").c_str());
}

// A recent file that can no longer be opened leaves the list; once the list is empty the menu shows
// its own text for the entry again, grayed, not the last file's name. A menu made anew in another
// language (a language change) gives that language's text.
TEST(RecentFiles, AnEmptiedListShowsTheMenusOwnTextAgain)
{
    const std::string profile = testing::TempDir() + "/recent-emptied-profile.ini";
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath(profile.c_str());
    {
        TestApp app;  // opens nothing: every recent file fails
        app.LoadStdProfileSettings(4);
        CFrameWnd frame;
        ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
        // Each round has a new menu with its own text for the entry, while application and frame
        // stay. A text remembered from the first menu would show up in the second round.
        for (const char* own : {"最近的文件", "Recent File"}) {
            CMenu file;
            file.CreatePopupMenu();
            file.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, own);
            // Comparing with a std::string compares the characters, not the pointers.
            file.AppendMenu(MF_STRING, ID_APP_EXIT, own == std::string("Recent File") ? "Exit" : "退出");
            // The list is empty again at the start of the second round, so the file is always
            // entry 1.
            app.AddToRecentFileList("/work/gone.wvx");
            frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&file), 0);
            CString text;
            file.GetMenuString(0, text, MF_BYPOSITION);
            ASSERT_EQ(text, "&1 gone.wvx");
            frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_MRU_FILE1, 0), 0);  // clicked: it cannot be opened
            // Opening failed because the application has no document template, and the failure
            // took the file off the list.
            ASSERT_EQ(app.GetRecentFileList()->GetCount(), 0);
            frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&file), 0);
            // The placeholder stays as one item beside Exit; an empty list does not remove it.
            ASSERT_EQ(file.GetMenuItemCount(), 2);
            file.GetMenuString(0, text, MF_BYPOSITION);
            EXPECT_EQ(text, own);
            EXPECT_NE(file.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, 0u);
        }
        frame.DestroyWindow();
        app.ExitInstance();
    }
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath((testing::TempDir() + "/unused-profile.ini").c_str());
}

}  // namespace

namespace {

TEST(ToolBar, ButtonsFollowUpdateUiAndProgramControlsSitInARowAndSpeakToTheFrame)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400)));
    std::vector<CString> log;
    frame.MapCommand(ID_FILE_NEW, [&] { log.push_back("new"); });
    frame.MapUpdateCommandUI(ID_FILE_NEW, [](CCmdUI* ui) { ui->SetCheck(1); });
    // New has a handler in this frame and Open has none, which decides below which button is
    // enabled.
    const UINT tools[] = {ID_FILE_NEW, ID_SEPARATOR, ID_FILE_OPEN};
    CToolBar* bar = frame.CreateToolBar(tools, 3, {"New", "", "Open"});
    ASSERT_NE(bar, nullptr);

    CComboBox rate;
    // The parent and the small rectangle are only a start: AddControl moves the combo box into the
    // bar and gives it a width of 90.
    ASSERT_TRUE(rate.Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(0, 0, 10, 10), &frame, 650));
    for (const char* s : {"1 MHz", "2 MHz"})
        rate.AddString(s);
    bar->AddControl(rate, 90);
    bar->AddLabel("Rate", 40);
    frame.MapControlNotify(CBN_SELCHANGE, 650, [&] { log.push_back("rate changed"); });
    // Mapped under the same id to show the difference: a selection change must reach the
    // notification handler and not this one.
    frame.MapCommand(650, [&] { log.push_back("rate as a command"); });

    // Window rectangles are in screen coordinates, so buttons, combo box and label can be compared
    // directly.
    CRect open, combo, label;
    bar->GetButton(ID_FILE_OPEN)->GetWindowRect(&open);
    rate.GetWindowRect(&combo);
    bar->GetDlgItem(IDC_STATIC)->GetWindowRect(&label);
    EXPECT_EQ(rate.GetParent(), bar);
    EXPECT_LT(open.right, combo.left);
    EXPECT_LT(combo.right, label.left);  // the label comes after the program's control

    frame.OnUpdateFrameUI();
    auto* newButton = static_cast<CButton*>(bar->GetButton(ID_FILE_NEW));
    EXPECT_EQ(newButton->GetCheck(), BST_CHECKED);
    EXPECT_FALSE(bar->GetButton(ID_FILE_OPEN)->IsWindowEnabled());  // nobody handles it
    EXPECT_TRUE(newButton->IsWindowEnabled());

    vyn::testkit::Click(*bar, ID_FILE_NEW);
    rate.SetCurSel(1);  // and the combo tells its parent, the bar, as on a user's choice
    // The high word carries CBN_SELCHANGE. The bar has no handler of its own mapped here, so the
    // message must get through to the frame.
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(650, CBN_SELCHANGE), reinterpret_cast<LPARAM>(rate.m_hWnd));
    EXPECT_EQ(log, (std::vector<CString>{"new", "rate changed"}));
}

TEST(DockingPanes, DockFloatHideToggleAndRestoreFromTheProfile)
{
    const std::string profile = testing::TempDir() + "/dock-profile.ini";
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath(profile.c_str());
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400)));
    frame.ShowWindow(SW_SHOW);
    CWnd view;
    // The client window fills what toolbar and panes leave free; its position is used below to
    // measure them.
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame, AFX_IDW_PANE_FIRST));
    frame.SetClient(&view);
    const UINT tools[] = {ID_FILE_NEW, ID_SEPARATOR, ID_FILE_OPEN};
    ASSERT_NE(frame.CreateToolBar(tools, 3, {"New", "", "Open"}), nullptr);

    CDockingPaneManager panes;
    ASSERT_TRUE(panes.InstallDockingPanes(&frame));
    ASSERT_NE(panes.CreatePane(10, "Rows", DockPosition::Left, 120), nullptr);
    CWnd content;
    // Created under the frame at first; AttachWindow makes the pane its parent.
    ASSERT_TRUE(content.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 5, 5), &frame, 11));
    ASSERT_TRUE(panes.AttachWindow(10, &content));
    // The layout is worked out anew before any position is read.
    frame.RecalcLayout();

    CRect v;
    view.GetWindowRect(&v);
    frame.ScreenToClient(&v);
    EXPECT_EQ(v.left, 120);  // the docked pane takes the left strip
    EXPECT_EQ(v.top, CToolBar::kHeight);
    EXPECT_EQ(content.GetParent(), panes.GetPane(10));
    CString title;
    panes.SetPaneTitle(10, "Measurements");  // a language change names the pane anew
    panes.GetPane(10)->GetWindowText(title);
    EXPECT_EQ(title, "Measurements");

    // The pane was open, so toggling closes it, and the view gets the left strip back.
    panes.TogglePane(10);
    EXPECT_TRUE(panes.IsPaneClosed(10));
    view.GetWindowRect(&v);
    frame.ScreenToClient(&v);
    EXPECT_EQ(v.left, 0);

    // Saved now, with the pane docked and closed. The toolbar is then hidden and saved under a
    // name of its own.
    panes.SaveState("Panes");
    frame.ShowControlBar(frame.GetToolBar(), FALSE);
    frame.SaveBarState("Bars");
    view.GetWindowRect(&v);
    frame.ScreenToClient(&v);
    EXPECT_EQ(v.top, 0);

    // Show and float bring the pane into the opposite of the saved state, so that loading has
    // something to undo.
    panes.ShowPane(10);
    panes.FloatPane(10, CRect(700, 100, 900, 300));
    EXPECT_TRUE(panes.IsPaneFloating(10));
    // A floating pane is a top-level window and has no parent.
    EXPECT_EQ(panes.GetPane(10)->GetParent(), nullptr);
    panes.LoadState("Panes");  // back as saved: docked and closed
    EXPECT_FALSE(panes.IsPaneFloating(10));
    EXPECT_TRUE(panes.IsPaneClosed(10));
    // Shown again first, so that only LoadBarState can be the reason it is hidden afterwards.
    frame.ShowControlBar(frame.GetToolBar(), TRUE);
    frame.LoadBarState("Bars");
    EXPECT_FALSE(frame.GetToolBar()->GetStyle() & WS_VISIBLE);
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath((testing::TempDir() + "/unused-profile.ini").c_str());
}

}  // namespace

namespace {

TEST_F(FrameFixture, MenuBarFromTheModulesResourcesUpdatesAndSendsCommands)
{
    vyn::ui::MenuTemplate t;
    t.items = {{0, "&File", MF_POPUP, {{ID_APP_CMD, "App"}, {ID_ORPHAN_CMD, "Nobody"}}}};
    // LoadMenu below finds the menu by this module and number, so registering comes first.
    vyn::ui::RegisterMenu(AfxGetInstanceHandle(), 128, t);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(128));
    ASSERT_TRUE(main.SetMenu(&menu));
    // Goes to the Qt widgets behind the frame, to check what the user would really see and click.
    auto* bar = vyn::ui::WidgetOf(&main)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QMenu* file = bar->actions().at(0)->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();  // as when the user opens it: update-UI first
    ASSERT_EQ(file->actions().size(), 2);
    EXPECT_TRUE(file->actions().at(0)->isEnabled());
    // No class maps ID_ORPHAN_CMD, so the update on opening disables it.
    EXPECT_FALSE(file->actions().at(1)->isEnabled());
    // Acts as a click on the item; the command then goes through the frame to the application.
    file->actions().at(0)->trigger();
    EXPECT_EQ(g_log, (std::vector<CString>{"app"}));
}

// A command chosen from the menu bar may replace the menu (a language change) or close the frame
// (Exit): the popup that delivered the click lives until its handling has returned, and goes after.
TEST(FrameMenuBar, ACommandChosenWithTheMouseMayReplaceTheMenuOrCloseTheFrame)
{
    constexpr UINT ID_REBUILD = 600, ID_CLOSE = 601;
    CMenu file;
    file.CreatePopupMenu();
    file.AppendMenu(MF_STRING, ID_REBUILD, "Rebuild");
    file.AppendMenu(MF_STRING, ID_CLOSE, "Close");
    // Made outside the loop, so that both frames, and the rebuilding command, can use the same
    // menu.
    CMenu menu;
    menu.CreateMenu();
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&file), "&File");

    for (const UINT command : {ID_REBUILD, ID_CLOSE}) {
        SCOPED_TRACE(command);
        CFrameWnd frame;
        ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
        frame.ShowWindow(SW_SHOW);
        ASSERT_TRUE(frame.SetMenu(&menu));
        // A QPointer turns null when its object is deleted, so it can be asked about the popup
        // without touching it.
        QPointer<QMenu> chosenFrom;
        int handled = 0;
        bool popupLivedThroughTheCommand = false;
        frame.MapCommand(command, [&] {
            ++handled;
            if (command == ID_REBUILD)
                frame.SetMenu(&menu);
            else
                frame.SendMessage(WM_CLOSE);
            // Read after the menu was replaced or the frame closed, but still inside the handler,
            // while the popup's click is being delivered.
            popupLivedThroughTheCommand = !chosenFrom.isNull();
        });
        auto* bar = vyn::ui::WidgetOf(&frame)->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        // Has to be set before the item is chosen, because the handler reads it.
        chosenFrom = bar->actions().at(0)->menu();
        EXPECT_TRUE(vyn::testkit::ChooseMenuBarItem(frame, 0, command));
        EXPECT_EQ(handled, 1);
        EXPECT_TRUE(popupLivedThroughTheCommand);
        // The popup's deletion waits for the event loop, so events are run before the pointer is
        // checked.
        vyn::ui::ProcessPendingEvents();
        EXPECT_TRUE(chosenFrom.isNull());  // nothing is kept once the click is over
        if (command == ID_REBUILD) {
            // The new menu answers the mouse as the old one did.
            EXPECT_TRUE(vyn::testkit::ChooseMenuBarItem(frame, 0, command));
            // The count goes on from 1, so the same handler ran again through the new popup.
            EXPECT_EQ(handled, 2);
        } else {
            // WM_CLOSE destroyed the window; the frame object itself is local and lives to the end
            // of the round.
            EXPECT_EQ(frame.m_hWnd, nullptr);
        }
    }
}

}  // namespace
