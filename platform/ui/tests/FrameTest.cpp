// Menus, command routing, update-UI, accelerators, documents and frames of a small program.
#include <sys/stat.h>

#include "FrameFixture.h"
#include "platform/ui/Print.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/CDialog.h"

using namespace frametest;

namespace {

CMenu* RunMenuOf(CFrameWnd* frame) { return frame->GetMenu()->GetSubMenu(1); }

}  // namespace

TEST(Menu, LoadsFromItsModuleAndEditsItems)
{
    vyn::ui::EnsureApplication();
    RegisterTestResources();
    // The same menu id in another module is another menu.
    const auto otherModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x5000));
    vyn::ui::MenuTemplate other;
    other.items = {Item(7, "Other")};
    vyn::ui::RegisterMenu(otherModule, IDR_MAINFRAME, other);

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MAINFRAME));
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    CMenu* run = menu.GetSubMenu(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetMenuItemID(0), ID_RUN_ONCE);
    CMenu foreign;
    ASSERT_TRUE(foreign.LoadMenuFrom(otherModule, IDR_MAINFRAME));
    EXPECT_EQ(foreign.GetMenuItemCount(), 1);

    // Inserting before an id searches the sub-menus.
    EXPECT_TRUE(menu.InsertMenu(ID_STOP, MF_BYCOMMAND | MF_STRING, 40500, "Pause"));
    EXPECT_EQ(run->GetMenuItemID(2), 40500u);
    EXPECT_EQ(run->GetMenuItemID(3), ID_STOP);
    EXPECT_FALSE(menu.InsertMenu(55555, MF_BYCOMMAND, 1, "nowhere"));

    EXPECT_EQ(menu.CheckMenuItem(ID_STOP, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(menu.GetMenuState(ID_STOP, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    menu.EnableMenuItem(ID_RUN_ONCE, MF_GRAYED);
    EXPECT_EQ(menu.GetMenuState(ID_RUN_ONCE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_TRUE(menu.CheckMenuRadioItem(ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST, ID_LANGUAGE_FIRST + 1, MF_BYCOMMAND));
    EXPECT_TRUE(IsMenuRadioItem(menu, ID_LANGUAGE_FIRST + 1));
    EXPECT_EQ(menu.GetMenuState(ID_LANGUAGE_FIRST, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(menu.GetMenuState(99999, MF_BYCOMMAND), kNoSuchMenuItem);

    // A popup built by code, then removed again.
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 41000, "Extra");
    const HMENU handle = popup.Detach();
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(handle), "&Extra"));
    EXPECT_EQ(menu.GetSubMenu(3)->GetMenuItemID(0), 41000u);
    EXPECT_TRUE(menu.DeleteMenu(3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(handle));
}

TEST_F(FrameFixture, CommandsRouteViewDocumentChildMainApplication)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    struct Case {
        UINT id;
        const char* handler;
    };
    const Case cases[] = {{ID_ROUTE_VIEW, "view"}, {ID_ROUTE_DOC, "doc"}, {ID_ROUTE_CHILD, "child"},
                          {ID_ROUTE_MAIN, "main"}, {ID_ROUTE_APP, "app"}};
    for (const Case& c : cases) {
        RouteLog().clear();
        Command(c.id);
        ASSERT_EQ(RouteLog().size(), 1u) << c.id;
        EXPECT_EQ(RouteLog()[0], c.handler) << c.id;
    }
    // Without a document the child's part of the route is gone.
    app->CloseAllDocuments(FALSE);
    RouteLog().clear();
    Command(ID_ROUTE_VIEW);
    ASSERT_EQ(RouteLog().size(), 1u);
    EXPECT_EQ(RouteLog()[0], "main");
}

TEST_F(FrameFixture, UpdateUiRunsWhenMenusOpenWithIndeterminateAndRadioStates)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    CMenu* run = RunMenuOf(main);  // the document's menu shows while it is active
    ASSERT_NE(run, nullptr);

    struct Case {
        int runRequest;
        bool ready;
        bool runEnabled;
        int runCheck;
        bool stopEnabled;
    };
    const Case cases[] = {{0, true, true, 0, false}, {1, true, false, 1, true}, {2, true, false, 2, true}, {0, false, false, 0, false}};
    for (const Case& c : cases) {
        doc->runRequest = c.runRequest;
        doc->deviceReady = c.ready;
        main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(run->m_hMenu), 1);
        EXPECT_EQ((run->GetMenuState(ID_RUN_ONCE, MF_BYCOMMAND) & MF_GRAYED) == 0, c.runEnabled) << c.runRequest;
        EXPECT_EQ(GetMenuItemCheckState(*run, ID_RUN_REPEAT), c.runCheck) << c.runRequest;
        EXPECT_EQ((run->GetMenuState(ID_STOP, MF_BYCOMMAND) & MF_GRAYED) == 0, c.stopEnabled) << c.runRequest;
    }
    // An item that no target handles is grayed.
    EXPECT_NE(run->GetMenuState(ID_NOBODY, MF_BYCOMMAND) & MF_GRAYED, 0u);

    CMenu* languages = main->GetMenu()->GetSubMenu(2);
    app->language = ID_LANGUAGE_FIRST + 2;
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(languages->m_hMenu), 2);
    EXPECT_TRUE(IsMenuRadioItem(*languages, ID_LANGUAGE_LAST));
    EXPECT_EQ(GetMenuItemCheckState(*languages, ID_LANGUAGE_FIRST), 0);

    // The recent-file item shows the newest file once there is one.
    app->AddToRecentFileList("/data/first.tdoc");
    CMenu* file = main->GetMenu()->GetSubMenu(0);
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    EXPECT_EQ(file->GetMenuString(ID_FILE_MRU_FILE1, MF_BYCOMMAND), CString("&1 /data/first.tdoc"));
}

TEST_F(FrameFixture, AcceleratorsRunOnlyEnabledCommands)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    MSG stop{main->m_hWnd, WM_KEYDOWN, VK_F7, 1, 0, {}};
    // Stop is disabled while nothing runs: the key is eaten, the command does not run.
    doc->runRequest = 0;
    EXPECT_TRUE(main->PreTranslateMessage(&stop));
    MSG run{main->m_hWnd, WM_KEYDOWN, VK_F5, 1, 0, {}};
    EXPECT_TRUE(main->PreTranslateMessage(&run));
    EXPECT_EQ(doc->runRequest, 1);
    doc->deviceReady = true;
    EXPECT_TRUE(main->PreTranslateMessage(&stop));
    EXPECT_EQ(doc->runRequest, 0);
    MSG other{main->m_hWnd, WM_KEYDOWN, VK_F9, 1, 0, {}};
    EXPECT_FALSE(main->PreTranslateMessage(&other));
}

TEST_F(FrameFixture, ContextMenuUpdatesThenReportsTheChoice)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_DOCTYPE));
    CMenu* popup = menu.GetSubMenu(1);
    bool stopGrayedWhenShown = false;
    vyn::ui::SetPopupMenuChooser([&](CMenu& shown, CPoint) {
        stopGrayedWhenShown = (shown.GetMenuState(ID_STOP, MF_BYCOMMAND) & MF_GRAYED) != 0;
        return ID_RUN_REPEAT;
    });
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 10, 10, main), static_cast<BOOL>(ID_RUN_REPEAT));
    EXPECT_TRUE(stopGrayedWhenShown);
    EXPECT_EQ(doc->runRequest, 0);  // returned, not sent

    EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN, 10, 10, main));
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(doc->runRequest, 2);
    vyn::ui::SetPopupMenuChooser({});
}

TEST_F(FrameFixture, ChildFramesAreTabsAndTheActiveOneServesCommands)
{
    TestDoc* first = NewDocument();
    TestDoc* second = NewDocument();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTitle(), CString("TestDoc1"));
    EXPECT_EQ(main->GetTabCount(), 2);
    EXPECT_EQ(main->GetTabText(1), CString("TestDoc2"));
    EXPECT_EQ(main->GetActiveDocument(), second);
    EXPECT_EQ(ViewOf(first)->initialUpdates, 1);

    Command(ID_RUN_ONCE);
    EXPECT_EQ(second->runRequest, 1);
    EXPECT_EQ(first->runRequest, 0);
    main->MDINext();
    EXPECT_EQ(main->GetActiveDocument(), first);
    Command(ID_RUN_REPEAT);
    EXPECT_EQ(first->runRequest, 2);

    second->SetTitle("Renamed");
    EXPECT_EQ(main->GetTabText(1), CString("Renamed"));
}

TEST_F(FrameFixture, SaveAndOpenRoundTripThroughSerialize)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    doc->value = 4711;
    doc->text = "采样 data";
    doc->SetModifiedFlag();
    const std::string path = folder.File("capture.tdoc");
    app->fileNames.push_back(path.c_str());
    Command(ID_FILE_SAVE);  // no file yet: asks for a name
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), CString(path.c_str()));
    EXPECT_EQ(doc->GetTitle(), CString("capture.tdoc"));
    ASSERT_EQ(app->GetRecentFileList()->GetCount(), 1);
    EXPECT_EQ((*app->GetRecentFileList())[0], CString(path.c_str()));
    for (const std::string& name : FolderEntries(folder.Path())) EXPECT_EQ(name.find(".tmp"), std::string::npos);

    // Opening the open file again hands back the same document.
    EXPECT_EQ(app->OpenDocumentFile(path.c_str()), doc);
    doc->OnFileClose();
    EXPECT_EQ(main->GetTabCount(), 0);

    auto* reopened = static_cast<TestDoc*>(app->OpenDocumentFile(path.c_str()));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->value, 4711);
    EXPECT_EQ(reopened->text, CString("采样 data"));
    EXPECT_FALSE(reopened->IsModified());
    EXPECT_EQ(main->GetTabText(0), CString("capture.tdoc"));

    // The recent-file list survives in the profile.
    CRecentFileList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);
    list.ReadList();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0], CString(path.c_str()));
}

TEST_F(FrameFixture, FailedSaveKeepsThePreviousFileAndTheModifiedFlag)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    const std::string path = folder.File("keep.tdoc");
    doc->value = 1;
    doc->text = "first version";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    const std::string before = ReadFile(path);
    ASSERT_FALSE(before.empty());

    doc->value = 2;
    doc->SetModifiedFlag();
    doc->failWhileSaving = true;
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(app->questions.size(), 1u);
    EXPECT_NE(app->questions[0].Find("keep.tdoc"), -1);
    const auto entries = FolderEntries(folder.Path());
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const std::string& n) { return n.find(".tmp") != std::string::npos; }), 0);

    // A folder that does not exist fails the same way.
    doc->failWhileSaving = false;
    EXPECT_FALSE(doc->DoSave(folder.File("missing/x.tdoc").c_str()));
    // The permissions of the replaced file stay.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    struct stat info{};
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(FrameFixture, OpeningABadFileMakesNoDocument)
{
    const std::string path = folder.File("bad.tdoc");
    std::ofstream(path, std::ios::binary) << "\x01\x00";
    EXPECT_EQ(app->OpenDocumentFile(path.c_str()), nullptr);
    EXPECT_EQ(app->GetDocTemplates().front()->GetDocuments().size(), 0u);
    EXPECT_EQ(main->GetTabCount(), 0);
    EXPECT_EQ(app->questions.size(), 1u);
    EXPECT_EQ(app->OpenDocumentFile(folder.File("absent.tdoc").c_str()), nullptr);
}

TEST_F(FrameFixture, ClosingAModifiedDocumentAsksFirst)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag();
    CFrameWnd* child = ViewOf(doc)->GetParentFrame();
    app->answers = {IDCANCEL};
    child->SendMessage(WM_CLOSE);
    EXPECT_EQ(main->GetTabCount(), 1);
    app->answers = {IDNO};
    child->SendMessage(WM_CLOSE);
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(main->GetTabCount(), 0);
    EXPECT_EQ(app->questions.size(), 2u);
}

TEST_F(FrameFixture, DroppedFilesOpenAsDocuments)
{
    TestDoc* doc = NewDocument();
    const std::string path = folder.File("dropped.tdoc");
    doc->value = 9;
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    doc->OnCloseDocument();
    main->DragAcceptFiles();
    vyn::ui::DropFiles(main->m_hWnd, {CString(path.c_str())});
    ASSERT_EQ(main->GetTabCount(), 1);
    EXPECT_EQ(static_cast<TestDoc*>(main->GetActiveDocument())->value, 9);
}

TEST_F(FrameFixture, StatusBarPanesHaveFixedWidthsTextsAndAProgressBar)
{
    constexpr UINT kProgressPane = 59142, kRatePane = 59145;
    CStatusBar status;
    ASSERT_TRUE(status.Create(main));
    const UINT indicators[] = {ID_SEPARATOR, kRatePane};
    ASSERT_TRUE(status.SetIndicators(indicators, 2));
    status.SetPaneInfo(1, kRatePane, SBPS_NORMAL, 180);
    ASSERT_TRUE(status.AddIndicator(kProgressPane, 1, 150));
    EXPECT_EQ(status.CommandToIndex(kRatePane), 2);
    ASSERT_TRUE(status.ShowProgress(1, 0, 100));
    status.SetProgressPos(1, 40);
    EXPECT_EQ(status.GetProgressPos(1), 40);
    status.SetProgressPos(1, 400);
    EXPECT_EQ(status.GetProgressPos(1), 100);

    main->MapUpdateCommandUI(kRatePane, [](CCmdUI* ui) { ui->SetText("Demo : 100.00MHz"); });
    vyn::ui::RunIdleHandlers();
    EXPECT_EQ(status.GetPaneText(2), CString("Demo : 100.00MHz"));
    main->SetMessageText("Ready");
    EXPECT_EQ(status.GetPaneText(0), CString("Ready"));
    vyn::ui::ProcessPendingEvents();
    CRect progress, rate;
    status.GetItemRect(1, &progress);
    status.GetItemRect(2, &rate);
    EXPECT_EQ(progress.Width(), 150);
    EXPECT_EQ(rate.Width(), 180);

    EXPECT_TRUE(status.RemoveIndicator(kProgressPane));
    EXPECT_EQ(status.GetProgressPos(1), -1);
    status.DestroyWindow();
}

TEST_F(FrameFixture, PrintWritesAPdfAndPreviewAnImage)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    const std::string pdf = folder.File("print.pdf");
    const std::string png = folder.File("preview.png");
    vyn::ui::SetPrintTarget(pdf.c_str());
    vyn::ui::SetPrintPreviewTarget(png.c_str());
    ViewOf(doc)->OnFilePrint();
    ViewOf(doc)->OnFilePrintPreview();
    vyn::ui::SetPrintTarget(nullptr);
    vyn::ui::SetPrintPreviewTarget(nullptr);
    const std::string pdfBytes = ReadFile(pdf);
    ASSERT_GT(pdfBytes.size(), 100u);
    EXPECT_EQ(pdfBytes.substr(0, 5), "%PDF-");
    const std::string pngBytes = ReadFile(png);
    ASSERT_GT(pngBytes.size(), 8u);
    EXPECT_EQ(pngBytes.substr(1, 3), "PNG");
    // Without a target the user is asked; cancelling prints nothing.
    EXPECT_FALSE(vyn::ui::PrintView(ViewOf(doc), FALSE));
}

namespace {

constexpr UINT IDD_FORM = 101, IDC_DISPLAY = 1037, IDC_NAME = 1000;
constexpr UINT IDR_FORMTYPE = 130;

// The window a program puts where the form's custom control was.
class DisplayWnd : public CWnd {
protected:
    bool ReplacesWidgetOnSubclass() const override { return true; }
};

class TestFormView : public CFormView {
public:
    DisplayWnd display;
    CString name = "first";
    TestFormView() : CFormView(IDD_FORM) {}
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, IDC_DISPLAY, display);
        DDX_Text(dx, IDC_NAME, name);
    }
};

}  // namespace

TEST_F(FrameFixture, FormViewBuildsItsTemplateAndTakesOverTheCustomControl)
{
    vyn::ui::DialogTemplate form;
    form.width = 300;
    form.height = 200;
    vyn::ui::DialogControl display;
    display.id = IDC_DISPLAY;
    display.kind = vyn::ui::ControlKind::Custom;
    display.text = "WavePane";
    display.rect = CRect(0, 30, 300, 200);
    vyn::ui::DialogControl edit;
    edit.id = IDC_NAME;
    edit.kind = vyn::ui::ControlKind::Edit;
    edit.rect = CRect(0, 0, 100, 24);
    form.controls = {display, edit};
    vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_FORM, form);
    vyn::ui::RegisterString(AfxGetInstanceHandle(), IDR_FORMTYPE, "\nForm\nForm");
    app->AddDocTemplate(MakeMultiDocTemplate<TestDoc, TestChildFrame, TestFormView>(IDR_FORMTYPE));

    CDocument* doc = app->GetDocTemplates().back()->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    auto* view = static_cast<TestFormView*>(doc->GetViews().front());
    ASSERT_NE(view->GetFormWindow(), nullptr);
    EXPECT_EQ(view->GetDlgItem(IDC_DISPLAY), &view->display);
    CString text;
    view->GetDlgItemText(IDC_NAME, text);
    EXPECT_EQ(text, CString("first"));
    view->SetDlgItemText(IDC_NAME, "second");
    EXPECT_TRUE(view->UpdateData(TRUE));
    EXPECT_EQ(view->name, CString("second"));
    // Commands of the form's controls reach the view's routing (view, then document).
    RouteLog().clear();
    view->GetFormWindow()->SendMessage(WM_COMMAND, MAKEWPARAM(ID_ROUTE_DOC, 0), 0);
    ASSERT_EQ(RouteLog().size(), 1u);
    EXPECT_EQ(RouteLog()[0], "doc");
}
