// Frames and documents beyond the basics: saves that never destroy the previous file or touch
// another, a progress pane in the status bar, and the application's exit.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Frame.h"
#include "platform/ui/StatusProgress.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.' || std::string(entry->d_name).size() > 2) names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

class ValueDoc : public CDocument {
public:
    int value = 0;
    bool failWhileSaving = false;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << value;
            if (failWhileSaving) throw CArchiveException(CArchiveException::genericException);
        } else {
            ar >> value;
        }
    }
};

class PlainView : public CView {};
class PlainChild : public CMDIChildWnd {};

struct AdditionsFixture : ::testing::Test {
    CWinApp app{"FrameAdditions"};
    CMDIFrameWnd main;
    CDocTemplate* docs = nullptr;
    vyn::testkit::FakeDialogs dialogs;
    vyn::testkit::TempFolder scratch;
    const std::string folder = scratch.Path();

    void SetUp() override
    {
        ASSERT_TRUE(main.Create(nullptr, "vynTrace", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 480)));
        main.ShowWindow(SW_SHOW);
        app.m_pMainWnd = &main;
        docs = new CDocTemplate(
            "\nCapture\nCapture\nCapture files (*.wvx)\n.wvx", [] { return std::make_unique<ValueDoc>(); },
            [] { return std::make_unique<PlainChild>(); }, [] { return std::make_unique<PlainView>(); });
        app.AddDocTemplate(docs);
    }
    void TearDown() override
    {
        app.CloseAllDocuments(FALSE);
        main.DestroyWindow();
    }
    std::string File(const char* name) const { return folder + "/" + name; }
};

}  // namespace

TEST_F(AdditionsFixture, AFailedSaveKeepsThePreviousFileAndTouchesNoOther)
{
    app.OnFileNew();
    auto* doc = static_cast<ValueDoc*>(main.GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    const std::string path = File("keep.wvx");
    doc->value = 1;
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    const std::string before = ReadFile(path);
    ASSERT_EQ(before.size(), 4u);

    // A file of the user's that happens to have the name an older scheme used stays untouched.
    const std::string bystander = path + ".saving";
    std::ofstream(bystander) << "mine";
    doc->value = 2;
    doc->SetModifiedFlag();
    doc->failWhileSaving = true;
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(ReadFile(bystander), "mine");
    for (const std::string& name : FolderEntries(folder))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    EXPECT_FALSE(dialogs.Boxes().empty());  // the failure was reported

    // The replaced file keeps its permissions; a missing folder fails the same safe way.
    doc->failWhileSaving = false;
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(doc->DoFileSave());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadFile(path).substr(0, 1), std::string(1, '\x02'));
    EXPECT_FALSE(doc->DoSave(File("missing/x.wvx").c_str()));
}

TEST_F(AdditionsFixture, ProgressPaneExistsOnlyWhileShown)
{
    const UINT indicators[] = {ID_SEPARATOR, 59145, 59143};
    CStatusBar* status = main.CreateStatusBar(indicators, 3);
    ASSERT_NE(status, nullptr);
    status->SetPaneInfo(1, 59145, CStatusBar::SBPS_NORMAL, 180);
    status->SetPaneText(1, "Demo : 100.00MHz");
    CStatusBarProgress progress;
    ASSERT_TRUE(progress.Show(*status, 1, 59142, 150, 0, 100));
    EXPECT_EQ(status->CommandToIndex(59142), 1);
    EXPECT_EQ(status->CommandToIndex(59145), 2);
    EXPECT_EQ(status->GetPaneText(2), "Demo : 100.00MHz");  // the other panes keep their texts
    CRect pane;
    status->GetItemRect(1, &pane);
    EXPECT_EQ(pane.Width(), 150);
    progress.SetPos(40);
    EXPECT_EQ(progress.GetPos(), 40);
    progress.SetPos(400);
    EXPECT_EQ(progress.GetPos(), 100);
    progress.Hide();
    EXPECT_FALSE(progress.IsShown());
    EXPECT_EQ(status->CommandToIndex(59142), -1);
    EXPECT_EQ(status->GetCount(), 3);
    EXPECT_EQ(progress.GetPos(), -1);
}

namespace {
class CountingApp : public CWinApp {
public:
    int exits = 0;
    int ExitInstance() override
    {
        ++exits;
        return 3;
    }
};
}  // namespace

TEST(AppRun, ExitInstanceRunsOnceAndGivesTheExitCode)
{
    CountingApp app;
    CWnd quitter;
    ASSERT_TRUE(quitter.CreateEx(0, nullptr, "quit", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    quitter.MapMessage(WM_USER + 1, [](WPARAM, LPARAM) -> LRESULT {
        vyn::ui::QuitEventLoop(0);
        return 0;
    });
    quitter.PostMessage(WM_USER + 1);
    EXPECT_EQ(app.Run(), 3);
    EXPECT_EQ(app.exits, 1);
    quitter.DestroyWindow();
}

// Whole-process start-up timing: asked by the environment, a program says on its standard output
// when its main window is shown and usable, then closes that window as the user would.
TEST(AppRun, SaysWhenUsableAndClosesWhenAsked)
{
    CountingApp app;
    CMDIFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "usable"));
    app.m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOW);
    // Without the answer the loop would run on: it ends after a while, and the test fails.
    CWnd quitter;
    ASSERT_TRUE(quitter.CreateEx(0, nullptr, "quit", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    quitter.MapMessage(WM_TIMER, [](WPARAM, LPARAM) -> LRESULT {
        vyn::ui::QuitEventLoop(0);
        return 0;
    });
    constexpr UINT kLongestWaitMs = 10'000;
    quitter.SetTimer(1, kLongestWaitMs);
    setenv("VYN_EXIT_WHEN_USABLE", "1", 1);
    testing::internal::CaptureStdout();
    app.Run();
    const std::string said = testing::internal::GetCapturedStdout();
    unsetenv("VYN_EXIT_WHEN_USABLE");
    EXPECT_EQ(said, "usable\n");
    EXPECT_EQ(frame.m_hWnd, nullptr) << "the main window closes";
    EXPECT_EQ(app.exits, 1);
    app.m_pMainWnd = nullptr;
    quitter.DestroyWindow();
}

namespace {
// A document that saves in its own way: its mapping of the save command replaces the base's.
class OwnSaveDoc : public CDocument {
public:
    int ownSaves = 0;
    OwnSaveDoc()
    {
        MapCommand(ID_FILE_SAVE, [this] { ++ownSaves; });
        MapUpdateCommandUI(ID_FILE_SAVE, [](CCmdUI* ui) { ui->Enable(FALSE); });
    }
};
}  // namespace

TEST(CommandMaps, ADerivedClassOverridesWhatItsBaseMapped)
{
    OwnSaveDoc doc;
    EXPECT_TRUE(doc.OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(doc.ownSaves, 1);
    CCmdUI ui;
    ui.m_nID = ID_FILE_SAVE;
    EXPECT_TRUE(ui.DoUpdate(&doc, TRUE));
    EXPECT_FALSE(ui.m_enabled);
}
