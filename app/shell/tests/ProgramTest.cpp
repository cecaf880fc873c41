// The program driven as a user drives it, headless, on the simulated QX5532 and its real driver:
// start, a new document, Run once, the capture in the view, marks and a measurement, save, close,
// reopen, export to CSV; and the frame's side of it (status panes, frequency meter, tabs).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "AcquisitionThread.h"
#include "CXmlDoc.h"
#include "CaptureDocument.h"
#include "CaptureView.h"
#include "ChildFrame.h"
#include "ExportFileDlg.h"
#include "FakeInstallation.h"
#include "MainFrame.h"
#include "MarkToMarkDlg.h"
#include "MeasureWnd.h"
#include "PlatformSetup.h"
#include "PlugManagerDlg.h"
#include "ShellIds.h"
#include "VynTraceApp.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CustomizeBars.h"
#include "platform/ui/Resources.h"
#include "platform/usb/UsbSimBus.h"
#include "wavepane/WavePaneCtrl.h"

using vyn::testing::DeviceEntry;
using vyn::testing::FakeInstallation;
using vyn::testkit::ScopedEnv;

namespace {

constexpr DWORD kCaptureWaitMs = 60000;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program names its own things to the layers below it, and shows the texts that do not parse.
TEST(ProgramStartUp, NamesTheProductsFormatsAndShowsTextsThatDoNotParse)
{
    vyn::testkit::FakeDialogs dialogs;
    ConnectProgramToPlatform();
    EXPECT_EQ(vyn::ui::CommandDragFormat(), kProgramCommandDragFormat);
    CXmlDoc doc("Keep");
    EXPECT_FALSE(doc.LoadXml("<a>\n<b></a>"));
    const auto boxes = dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.Find("line 2"), -1) << boxes[0].text.GetString();
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = vynsim::CQX5200Model::Attach("QX5532");
        ASSERT_NE(sim, nullptr);
        sim->SetSamplesPerPoll(65536);
        ASSERT_TRUE(app.InitInstance());
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        if (frame && frame->m_hWnd) frame->SendMessage(WM_CLOSE);
        app.ExitInstance();
        CSimUsbBus::Instance().DetachAll();
    }

    CCaptureDocument* ActiveDocument() const { return dynamic_cast<CCaptureDocument*>(frame->GetActiveDocument()); }
    CVynTraceView* ActiveView() const { return dynamic_cast<CVynTraceView*>(frame->GetActiveView()); }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    CCmdUI StateOf(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui;
    }
    bool RunOnce(CCaptureDocument& doc)
    {
        Command(ID_RUN_ONCE);
        return vyn::ui::WaitServingSends(
            [&] {
                return doc.RunState().runRequest == kRunNone && doc.RunState().lastRunState == kRunNone &&
                       doc.SampleSource().GetEnd() > 0;
            },
            kCaptureWaitMs);
    }

    std::shared_ptr<vynsim::CQX5200Model> sim;
    FakeInstallation install{std::vector<DeviceEntry>{{"QX5532", "libQX5532.so"}}};
    const std::string home = install.MakeFolder("home");
    ScopedEnv config{"XDG_CONFIG_HOME", (home + "/config").c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (home + "/data").c_str()};
    vyn::testkit::FakeDialogs dialogs;
    // Test processes run side by side: each claims a name of its own.
    const CString instanceName = CString(CVynTraceApp::kInstanceName) + "." + std::to_string(getpid()).c_str();
    CVynTraceApp app{instanceName};
    CMainFrame* frame = nullptr;
};

TEST_F(ProgramTest, CaptureMarkMeasureSaveReopenAndExport)
{
    // Start-up made a new document on the one installed analyzer, served by the acquisition thread.
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "QX5532");
    EXPECT_EQ(frame->ServedDocument(), doc);
    EXPECT_EQ(frame->GetTabCtrl()->GetItemCount(), 1);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));

    // Run once: the capture arrives in the view, the trigger mark at the trigger, rows shown.
    ASSERT_TRUE(RunOnce(*doc));
    CVynTraceView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    auto* display = dynamic_cast<CWavePaneCtrl*>(view->Display());
    ASSERT_NE(display, nullptr);
    const LONGLONG end = doc->SampleSource().GetEnd();
    EXPECT_GT(end, 1000);
    EXPECT_EQ((*display->GetMarks())[kTriggerMarkIndex].position, doc->SampleSource().GetTriggerPos());
    EXPECT_GE(display->GetZoom(), display->GetFitZoom());
    EXPECT_GE(display->Rows().Count(), 2);
    EXPECT_EQ(StateOf(ID_RUN_STOP).m_check, 1);  // stop shows checked while nothing runs
    frame->SendMessage(WM_UPDATE_STATUS);
    CStatusBar& status = *frame->GetStatusBar();
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(ID_INDICATOR_ONLINE)), "在线");
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(ID_INDICATOR_RATE)).Left(9), "QX5532 : ");

    // Marks: M1 and M2 a little apart; a measurement between them is added in dialog 184.
    WaveMarkArray& marks = *display->GetMarks();
    const LONGLONG m1 = end / 2, m2 = end / 2 + 3000;
    marks[1].position = m1;
    marks[2].position = m2;
    const size_t measurements = doc->Measurements().size();
    {
        vyn::testkit::ModalDriver modals;
        modals.Then([](CWnd& dialog) -> INT_PTR {
            static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, IDC_MEASURE_FROM))->SetCurSel(1);
            vyn::testkit::Click(dialog, IDOK);
            return IDOK;
        });
        Command(ID_VIEW_ADD_MEASUREMENT);
    }
    ASSERT_EQ(doc->Measurements().size(), measurements + 1);
    EXPECT_EQ(doc->Measurements().back().fromMark, "M1");
    EXPECT_EQ(doc->Measurements().back().toMark, "M2");
    auto* child = dynamic_cast<CChildFrame*>(frame->MDIGetActive());
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->MeasureWindow(), nullptr);
    EXPECT_TRUE(child->IsMeasurePaneShown());

    // Save through the file chooser, close, reopen: the same capture, marks and measurements.
    const std::string path = install.Folder() + "/bus.wvx";
    dialogs.AnswerNextFile(path.c_str());
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_FALSE(doc->IsModified());
    Command(ID_FILE_CLOSE);
    EXPECT_EQ(frame->GetActiveDocument(), nullptr);
    EXPECT_EQ(frame->ServedDocument(), nullptr);
    ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
    doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "bus.wvx");
    EXPECT_EQ(doc->SampleSource().GetEnd(), end);
    EXPECT_EQ(doc->Measurements().size(), measurements + 1);
    const WaveMarkArray& loaded = *ActiveView()->Display()->GetMarks();
    ASSERT_GE(loaded.size(), 3u);
    EXPECT_EQ(loaded[1].position, m1);
    EXPECT_EQ(loaded[2].position, m2);

    // Export to CSV from M1 to M2 (after the data start and end, the marks in order): a header
    // and one line per change.
    const std::string csv = install.Folder() + "/bus.csv";
    dialogs.AnswerNextFile(csv.c_str(), [](CWnd& extra) {
        static_cast<CComboBox*>(vyn::testkit::FindControl(extra, IDC_EXPORT_FROM_MARK))->SetCurSel(2);
        static_cast<CComboBox*>(vyn::testkit::FindControl(extra, IDC_EXPORT_TO_MARK))->SetCurSel(3);
    });
    vyn::testkit::ModalDriver progress;
    progress.Then([](CWnd&) -> INT_PTR {
        vyn::testkit::FakeClock clock;
        clock.Advance(1);
        vyn::ui::ProcessPendingEvents();
        return IDOK;
    });
    Command(ID_EXPORT_CSV);
    const std::string table = ReadText(csv);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.substr(0, table.find('\n')).find(doc->Buses()[0].Name.GetString()) != std::string::npos, true)
        << table.substr(0, 200);
    EXPECT_GT(std::count(table.begin(), table.end(), '\n'), 2);
}

// The view's answers to the display: a quick trigger from a selection, and find from a selection
// placing one "Find" mark that later searches move; the frequency meter shows the thread's counts.
TEST_F(ProgramTest, SelectionsBecomeTriggersAndSearchesAndTheMeterShowsCounts)
{
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    ASSERT_TRUE(RunOnce(*doc));
    CVynTraceView* view = ActiveView();
    ASSERT_NE(view, nullptr);

    WaveSelection quick;
    quick.mask.Words[0] = 0xF;
    quick.wordCount = 3;
    for (int i = 0; i < 3; ++i)
        quick.words[i].Words[0] = static_cast<DWORD>(5 + i);
    view->SendMessage(WM_SET_QUICK_TRIGGER, reinterpret_cast<WPARAM>(&quick));
    EXPECT_STREQ(doc->TriggerText(), "//QUEUE/MASK(15);DATA(5 6 7 )\n");
    EXPECT_GT(doc->TriggerCount(), 0);

    // A transition of the first bus: its value at the trigger, then at its next change.
    ISampleSource& source = doc->SampleSource();
    const ChannelMask mask = doc->Buses()[0].Mask;
    WaveSelection find;
    find.mask = mask;
    find.start = source.GetTriggerPos();
    LONGLONG change = find.start;
    find.words[0] = source.GetSample(change) & mask;
    find.words[1] = source.NextChange(&change, mask) & mask;
    find.wordCount = 2;
    auto findMarks = [&] {
        const WaveMarkArray& marks = *view->Display()->GetMarks();
        return std::count_if(marks.begin(), marks.end(), [](const WaveMark& m) { return m.name == "Find"; });
    };
    view->SendMessage(WM_FIND_NEXT, reinterpret_cast<WPARAM>(&find));
    ASSERT_EQ(findMarks(), 1) << "no match after the trigger";
    const LONGLONG first = view->Request().Position;
    EXPECT_GT(first, find.start);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_FIND_NEXT, 0), 0);
    EXPECT_EQ(findMarks(), 1);
    EXPECT_GE(view->Request().Position, first);

    frame->SendMessage(WM_UPDATE_CYMOMETER, 99, 100);
    EXPECT_EQ(frame->Cymometer().FirstText(), "990 Hz");
    EXPECT_EQ(frame->Cymometer().SecondText(), " 1.000 KHz");
}

// While a run is requested the commands that the acquisition thread could disturb are disabled
// and the tabs do not switch; Stop ends the run and gives them back.
TEST_F(ProgramTest, ARunningCaptureHoldsTheDocumentCommands)
{
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    Command(ID_RUN_REPEATED);
    EXPECT_EQ(doc->RunState().runRequest.load(), kRunRepeated);
    EXPECT_EQ(StateOf(ID_RUN_ONCE).m_check, kIndeterminate);
    for (UINT id : {ID_RUN_ONCE, ID_EXPORT_CSV, ID_EXPORT_BINARY, ID_SAVE_COPY, ID_PLUG_MANAGER, ID_SETUP_BUSES})
        EXPECT_FALSE(StateOf(id).m_enabled) << id;
    EXPECT_TRUE(StateOf(ID_RUN_STOP).m_enabled);
    EXPECT_FALSE(frame->m_canSwitchChildren());
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_GE(frame->GetStatusBar()->CommandToIndex(ID_INDICATOR_PROGRESS), 0);

    Command(ID_RUN_STOP);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return doc->RunState().lastRunState == kRunNone; }, kCaptureWaitMs));
    for (UINT id : {ID_RUN_ONCE, ID_EXPORT_CSV, ID_SAVE_COPY, ID_PLUG_MANAGER})
        EXPECT_TRUE(StateOf(id).m_enabled) << id;
    EXPECT_TRUE(frame->m_canSwitchChildren());
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_LT(frame->GetStatusBar()->CommandToIndex(ID_INDICATOR_PROGRESS), 0);
}

// "Save a copy" leaves the user's file and unsaved changes alone; a second start hands its file
// to the running program, which opens it.
TEST_F(ProgramTest, ACopyLeavesTheFileAloneAndASecondStartOpensItsFile)
{
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    const std::string path = install.Folder() + "/own.wvx", copy = install.Folder() + "/copy.wvx";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    const std::string saved = ReadText(path);
    const size_t measurements = doc->Measurements().size();
    doc->Measurements().push_back({"M2", "M1", "", 0});
    doc->SetModifiedFlag(TRUE);
    dialogs.AnswerNextFile(copy.c_str());
    Command(ID_SAVE_COPY);
    EXPECT_EQ(ReadText(path), saved);
    EXPECT_NE(ReadText(copy), saved);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path.c_str());

    doc->SetModifiedFlag(FALSE);
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    CSingleInstance second;
    EXPECT_FALSE(second.Claim(instanceName, {"-nologo", copy.c_str()}));
    ASSERT_TRUE(vyn::ui::WaitServingSends(
        [&] {
            vyn::ui::ProcessPendingEvents();
            return frame->GetActiveDocument() != nullptr;
        },
        kCaptureWaitMs));
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), copy.c_str());
    EXPECT_EQ(ActiveDocument()->Measurements().size(), measurements + 1);  // the copy holds the change
}

// Keys typed into a field of a document go to the field: F5 does not run, Ctrl+N makes no
// document, letters are typed; the same keys elsewhere in the document run their commands.
TEST_F(ProgramTest, KeysTypedIntoAFieldOfTheDocumentStayInIt)
{
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    CVynTraceView* view = ActiveView();
    CEdit field;
    ASSERT_TRUE(field.Create(WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 0, 120, 20), view, 1));
    vyn::testkit::SendKey(field, VK_F5);
    vyn::testkit::SendKey(field, 'N', true, nullptr, MK_CONTROL);
    vyn::testkit::SendKey(field, 'A', true, "a");
    vyn::testkit::SendKey(field, 'B', true, "b");
    vyn::testkit::SendKey(field, VK_LEFT);
    vyn::testkit::SendKey(field, VK_DELETE);
    EXPECT_EQ(doc->RunState().runRequest.load(), kRunNone);
    EXPECT_EQ(frame->GetChildren().size(), 1u);
    EXPECT_EQ(vyn::testkit::GetText(*view, 1), "a");

    vyn::testkit::SendKey(*view, 'N', true, nullptr, MK_CONTROL);
    EXPECT_EQ(frame->GetChildren().size(), 2u);
}

// Printing the dark waveform asks first; the page holds the window's picture below the title.
TEST_F(ProgramTest, PrintingADarkBackgroundAsksFirst)
{
    vyn::testkit::FakePrinting printing;
    dialogs.AnswerNextBox(IDCANCEL);
    Command(ID_FILE_PRINT);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text, "底色为深色,这样会很耗墨,是否继续?");
    EXPECT_TRUE(printing.printed.empty());

    dialogs.AnswerNextBox(IDOK);
    Command(ID_FILE_PRINT);
    ASSERT_EQ(printing.printed.size(), 1u);
    ASSERT_EQ(printing.printed[0].pages.size(), 1u);
    const vyn::testkit::Image& page = printing.printed[0].pages[0];
    EXPECT_GT(page.Count(RGB(0, 0, 0), CRect(0, page.height / 8, page.width, page.height)), 0);  // the waveform
    Command(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(printing.previewed.size(), 1u);
    EXPECT_EQ(dialogs.Boxes().size(), 2u);  // the preview asks nothing
}

// Under a display (QT_QPA_PLATFORM=xcb), VYN_PROGRAM_PICTURE=<file.png> saves the main window
// with a capture: xvfb-run -a build/tests/program_tests --gtest_filter=*Picture*; with
// VYN_PROGRAM_ENGLISH=1 in the program's English texts.
TEST_F(ProgramTest, Picture)
{
    const char* picture = std::getenv("VYN_PROGRAM_PICTURE");
    if (!picture) GTEST_SKIP() << "VYN_PROGRAM_PICTURE names no file";
    if (std::getenv("VYN_PROGRAM_ENGLISH")) {
        ASSERT_TRUE(vyn::ui::LoadLanguageFile(AfxGetInstanceHandle(), VYN_SHELL_DIR "/English.lang"));
        frame->RebuildCommandBars();
        for (CMDIChildWnd* child : frame->GetChildren())
            if (auto* childFrame = dynamic_cast<CChildFrame*>(child)) childFrame->ApplyLanguage();
    }
    frame->MoveWindow(0, 0, 1280, 800);
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    ASSERT_TRUE(RunOnce(*doc));
    frame->SendMessage(WM_UPDATE_CYMOMETER, 1250000, 312);
    vyn::ui::ProcessEventsFor(500);
    frame->OnUpdateFrameUI();
    vyn::ui::ProcessEventsFor(200);
    EXPECT_TRUE(vyn::testkit::RenderToPng(*frame, picture));

    // Beside it, each page of the customisation sheet: <picture>-customize<n>.png.
    const std::string base = std::string(picture).substr(0, std::string(picture).rfind('.'));
    vyn::testkit::ModalDriver sheet;
    sheet.Then([&](CWnd& window) -> INT_PTR {
        auto& pages = dynamic_cast<CPropertySheet&>(window);
        for (int i = 0; i < pages.GetPageCount(); ++i) {
            pages.SetActivePage(i);
            vyn::ui::ProcessEventsFor(200);
            const std::string page = base + "-customize" + std::to_string(i) + ".png";
            EXPECT_TRUE(vyn::testkit::RenderToPng(window, page.c_str()));
        }
        return IDOK;
    });
    Command(ID_VIEW_CUSTOMIZE);
    EXPECT_TRUE(sheet.AllUsed());
    vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
}

}  // namespace
