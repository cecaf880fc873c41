// The program driven as a user drives it, headless, on the simulated QX5532 and its real driver:
// start, a new document, Run once, the capture in the view, marks and a measurement, save, close,
// reopen, export to CSV; and the frame's side of it (status panes, frequency meter, tabs).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include <sys/inotify.h>
#include <unistd.h>

#include "CXmlDoc.h"
#include "PlugToolAccess.h"
#include "acquisition/AcquisitionThread.h"
#include "drivers/sim/QX5200Model.h"
#include "export/ExportFileDlg.h"
#include "measure/MarkToMarkDlg.h"
#include "measure/MeasureWnd.h"
#include "platform/core/DynamicLibrary.h"
#include "platform/core/Profile.h"
#include "platform/testkit/ClickReach.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/Layout.h"
#include "platform/testkit/MenuBar.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CustomizeBars.h"
#include "platform/ui/Help.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Resources.h"
#include "platform/ui/StatusNotice.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"
#include "plughost/PlugManagerDlg.h"
#include "search/FindDlg.h"
#include "search/GotoMarkDlg.h"
#include "settings/AppCommandIds.h"
#include "settings/LanguageCommands.h"
#include "settings/SettingFile.h"
#include "shell/CaptureDocument.h"
#include "shell/CaptureView.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/PlatformSetup.h"
#include "shell/ShellIds.h"
#include "shell/VynTraceApp.h"
#include "testing/FakeInstallation.h"
#include "wavepane/Dialogs.h"
#include "wavepane/WavePaneCtrl.h"
#include "wavepane/WavePaneIds.h"
#include "wavepane/WaveRow.h"

using vyn::testing::DeviceEntry;
using vyn::testing::FakeInstallation;
using vyn::testkit::ScopedEnv;

namespace {

constexpr DWORD kCaptureWaitMs = 60000;

// The SPI lines of the simulated analyzers' traffic and the words they carry, over and over.
const std::pair<const char*, int> kSimulatedSpiLines[] = {{"CS", 11}, {"SCK", 12}, {"MOSI", 13}, {"MISO", 14}};
const std::vector<int> kSimulatedSpiMosi = {0x9F, 0x00, 0x55};
const std::vector<int> kSimulatedSpiMiso = {0xFF, 0xC2, 0xAA};

// Answers the export's progress dialog once its writer has put the file in place (the export
// starts from the dialog's first timer tick, so the answer waits for it rather than guessing).
vyn::testkit::ModalDriver::Handler AnswerProgressOnceWritten(std::string path)
{
    return [path = std::move(path)](CWnd&) -> INT_PTR {
        vyn::ui::ProcessEventsFor(10000, [&] { return std::filesystem::is_regular_file(path); });
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
        return IDOK;
    };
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
    vyn::ui::ShowStatusNotice("SPI: waiting");  // a plug-in's line reaches the first pane
    EXPECT_EQ(status.GetPaneText(0), "SPI: waiting");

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
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(ID_INDICATOR_TRIGGER)), "");  // nothing of the closed one
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(ID_INDICATOR_ONLINE)), "");
    ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
    doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "bus.wvx");
    frame->SendMessage(WM_UPDATE_STATUS);
    const CString triggered = status.GetPaneText(status.CommandToIndex(ID_INDICATOR_TRIGGER));
    EXPECT_EQ(triggered.Find("已触发1次"), 0) << triggered.GetString();  // the file's capture was triggered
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
    progress.Then(AnswerProgressOnceWritten(csv));
    Command(ID_EXPORT_CSV);
    const std::string table = vyn::testkit::ReadFileText(csv);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.substr(0, table.find('\n')).find(doc->Buses()[0].Name.GetString()) != std::string::npos, true)
        << table.substr(0, 200);
    EXPECT_GT(std::count(table.begin(), table.end(), '\n'), 2);
}

// The names the go-to-mark dialog offers when the view's command opens it; the row named `choose`
// is chosen and OK pressed (none when it is not offered).
std::vector<CString> GotoMarkOffers(CMainFrame& frame, const char* choose)
{
    std::vector<CString> names;
    vyn::testkit::ModalDriver driver;
    driver.Then([&](CWnd& window) -> INT_PTR {
        auto* list = static_cast<CListCtrl*>(vyn::testkit::FindControl(window, IDC_MARK_LIST));
        for (int row = 0; row < list->GetItemCount(); ++row) {
            names.push_back(list->GetItemText(row, 0));
            if (names.back() == choose) list->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        }
        vyn::testkit::Click(window, IDOK);
        return IDOK;
    });
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_GOTO_MARK, 0), 0);
    EXPECT_EQ(driver.Unexpected(), 0);
    return names;
}

// A new document has no capture, so no trigger: the status bar says so, its trigger mark marks no
// sample (none drawn), Go to Trigger is off and Go to mark offers no T. Its first capture
// triggers: T is at the trigger, offered, and Go to mark goes there. A capture stopped before its
// trigger, as the acquisition thread hands it over, takes T back out.
TEST_F(ProgramTest, TheTriggerMarkIsOfferedOnlyWhileTheCaptureHoldsATrigger)
{
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* display = dynamic_cast<CWavePaneCtrl*>(ActiveView()->Display());
    ASSERT_NE(display, nullptr);
    const WaveMarkArray& marks = *display->GetMarks();
    CStatusBar& status = *frame->GetStatusBar();
    const std::vector<CString> withoutT = {"M1", "M2"};
    const std::vector<CString> withT = {kTriggerMarkName, "M1", "M2"};

    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(ID_INDICATOR_TRIGGER)), "没有触发");
    EXPECT_EQ(marks[kTriggerMarkIndex].position, kNoTriggerPos);
    EXPECT_FALSE(display->IsVisible(marks[kTriggerMarkIndex]));
    EXPECT_FALSE(StateOf(ID_GO_TRIGGER).m_enabled);
    EXPECT_EQ(GotoMarkOffers(*frame, kTriggerMarkName), withoutT);

    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    ASSERT_TRUE(RunOnce(*doc));
    const LONGLONG trigger = doc->SampleSource().GetTriggerPos();
    ASSERT_TRUE(IsTriggerSample(trigger));
    EXPECT_EQ(marks[kTriggerMarkIndex].position, trigger);
    EXPECT_TRUE(StateOf(ID_GO_TRIGGER).m_enabled);
    display->SetZoom(display->GetMaxZoom());  // the capture far wider than the window
    display->GotoEnd();
    ASSERT_FALSE(display->IsVisible(marks[kTriggerMarkIndex]));
    EXPECT_EQ(GotoMarkOffers(*frame, kTriggerMarkName), withT);
    EXPECT_TRUE(display->IsVisible(marks[kTriggerMarkIndex]));

    doc->SampleSource().SetTriggerPos(kNoTriggerPos);
    ActiveView()->SendMessage(WM_NEW_DATA);
    EXPECT_EQ(marks[kTriggerMarkIndex].position, kNoTriggerPos);
    EXPECT_FALSE(StateOf(ID_GO_TRIGGER).m_enabled);
    EXPECT_EQ(GotoMarkOffers(*frame, kTriggerMarkName), withoutT);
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
    const std::string saved = vyn::testkit::ReadFileText(path);
    const size_t measurements = doc->Measurements().size();
    doc->Measurements().push_back({"M2", "M1", "", 0});
    doc->SetModifiedFlag(TRUE);
    dialogs.AnswerNextFile(copy.c_str());
    Command(ID_SAVE_COPY);
    EXPECT_EQ(vyn::testkit::ReadFileText(path), saved);
    EXPECT_NE(vyn::testkit::ReadFileText(copy), saved);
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

// The running program says which display it shows on; a second start on another display is told
// where its file went, one on the same display or beside an unknown one is not (there the running
// window comes forward).
TEST_F(ProgramTest, ASecondStartOnAnotherDisplayIsToldWhereItsFileWent)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    const std::string shown = wayland && *wayland ? wayland : x11 && *x11 ? x11 : "";
    EXPECT_EQ(CVynTraceApp::RunningProgramDisplay(instanceName), shown);
    EXPECT_EQ(CVynTraceApp::RunningProgramDisplay(instanceName + ".none"), std::nullopt);

    struct Case {
        std::optional<std::string> running;
        std::vector<CString> arguments;
        bool chinese;
        const char* notice;
    };
    const Case cases[] = {
        {":0",
         {"-nologo", "/data/a.wvx"},
         true,
         "vynTrace 已在显示器 :0 上运行，文件“/data/a.wvx”已交给它，在那里打开。"},
        {":0", {}, true, "vynTrace 已在显示器 :0 上运行，请在那里使用它。"},
        {"",
         {"/data/a.wvx"},
         false,
         "vynTrace is already running on display (none); the file \"/data/a.wvx\" was handed to it and opens there."},
        {":1", {"/data/a.wvx"}, true, ""},          // this start's own display
        {std::nullopt, {"/data/a.wvx"}, true, ""},  // not known
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandOverNotice(c.running, ":1", c.arguments, c.chinese), c.notice) << c.running.value_or("(unknown)");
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

// Every kind of change a user makes to a document marks it modified: closing asks first, Ctrl+S
// writes it, and the reopened file holds the change.
TEST_F(ProgramTest, EveryEditIsAskedAboutSavedAndKept)
{
    install.LinkBuiltFolder("Plug");
    const std::string path = install.Folder() + "/edits.wvx";
    ASSERT_TRUE(ActiveDocument()->DoSave(path.c_str()));
    auto display = [&] { return dynamic_cast<CWavePaneCtrl*>(ActiveView()->Display()); };
    int gridAfter = 0;
    struct Edit {
        const char* what;
        std::function<void()> change;
        std::function<bool()> kept;
    };
    const Edit edits[] = {
        {"a signal added with the row menu",
         [&] {
             vyn::testkit::ModalDriver modals;
             modals.Then([](CWnd& dialog) -> INT_PTR {
                 vyn::testkit::SetText(dialog, wavepane::dlg::kName, "MOSI");
                 dialog.CheckDlgButton(static_cast<int>(wavepane::dlg::kFirstChannelBox) + 13, 1);
                 vyn::testkit::Click(dialog, IDOK);
                 return IDOK;
             });
             display()->Tree().SendMessage(WM_COMMAND, MAKEWPARAM(wavepane::kCmdAddAfter, 0), 0);
         },
         [&] { return ActiveDocument()->Buses().back().Name == "MOSI"; }},
        {"a mark moved", [&] { (*display()->GetMarks())[1].position = 1234; },
         [&] { return (*display()->GetMarks())[1].position == 1234; }},
        {"a row's colour", [&] { display()->Rows().BusAt(0)->SetColour(RGB(1, 2, 3)); },
         [&] { return display()->Rows().BusAt(0)->GetColour() == RGB(1, 2, 3); }},
        {"the grid",
         [&] {
             gridAfter = display()->GetGridFlags() ^ kGridHorizontal;
             display()->SetGridFlags(gridAfter);
         },
         [&] { return display()->GetGridFlags() == gridAfter; }},
        {"a plug-in taken into use",
         [&] {
             vyn::testkit::ModalDriver modals;
             modals.Then([](CWnd& window) -> INT_PTR {
                 CReportControl& report = static_cast<CPlugManagerDlg&>(window).Report();
                 EXPECT_GE(report.GetRowCount(), 1);
                 if (report.GetRowCount() > 0) report.GetRecord(0)->GetItem(0)->SetChecked(TRUE);
                 vyn::testkit::Click(window, IDOK);
                 return IDOK;
             });
             Command(ID_PLUG_MANAGER);
         },
         [&] { return ActiveDocument()->PlugHost().GetCount() == 1; }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        CCaptureDocument* doc = ActiveDocument();
        ASSERT_NE(doc, nullptr);
        const std::string before = vyn::testkit::ReadFileText(path);
        edit.change();

        const size_t boxes = dialogs.Boxes().size();
        dialogs.AnswerNextBox(IDCANCEL);
        Command(ID_FILE_CLOSE);
        ASSERT_EQ(dialogs.Boxes().size(), boxes + 1) << "closed without asking";
        EXPECT_EQ(ActiveDocument(), doc);

        vyn::testkit::SendKey(display()->Tree(), 'S', true, nullptr, MK_CONTROL);
        EXPECT_TRUE(vyn::testkit::ReadFileText(path) != before) << "Ctrl+S wrote nothing";
        EXPECT_FALSE(doc->HasUnsavedChanges());
        Command(ID_FILE_CLOSE);
        EXPECT_EQ(dialogs.Boxes().size(), boxes + 1) << "asked again after saving";
        ASSERT_EQ(frame->GetActiveDocument(), nullptr);
        ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
        EXPECT_TRUE(edit.kept());
        EXPECT_FALSE(ActiveDocument()->HasUnsavedChanges()) << "a document just opened counts as changed";
    }
}

// A file opened, shown and looked at, then closed: nothing was edited, so nothing is asked; the
// same file with a mark moved asks.
TEST_F(ProgramTest, ClosingAFileJustOpenedAsksNothing)
{
    frame->MoveWindow(0, 0, 1280, 800);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    ASSERT_TRUE(RunOnce(*ActiveDocument()));
    const std::string path = install.Folder() + "/opened.wvx";
    ASSERT_TRUE(ActiveDocument()->DoSave(path.c_str()));
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    for (const bool markMoved : {false, true}) {
        SCOPED_TRACE(markMoved ? "a mark moved" : "nothing edited");
        ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
        vyn::ui::ProcessEventsFor(1000);  // laid out, shown and served as on the screen
        frame->SendMessage(WM_UPDATE_STATUS);
        if (markMoved) (*ActiveView()->Display()->GetMarks())[1].position += 10;
        const size_t boxes = dialogs.Boxes().size();
        dialogs.AnswerNextBox(IDNO);
        Command(ID_FILE_CLOSE);
        EXPECT_EQ(dialogs.Boxes().size(), boxes + (markMoved ? 1 : 0));
        ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    }
}

// `file` with AD's settings (the older framework's record: its version, then whether settings and a
// trigger follow) as a document holds them when AD never analyzed before the save, in 12 bytes.
std::string WithAdNeverAnalyzed(const std::string& file)
{
    const std::string id(
        "\x02"
        "AD",
        3);
    const size_t at = file.rfind(id);
    if (at == std::string::npos || at + 3 + 4 + 4 > file.size()) return {};
    int size = 0;
    std::memcpy(&size, file.data() + at + 3, 4);
    const size_t settings = at + 3 + 4;
    if (size < 12 || settings + static_cast<size_t>(size) > file.size()) return {};
    const int shortSize = 12;
    std::string record = file.substr(settings, 4) + std::string(8, '\0');
    return file.substr(0, at + 3) + std::string(reinterpret_cast<const char*>(&shortSize), 4) + record +
           file.substr(settings + static_cast<size_t>(size));
}

// A document with AD in use whose settings the view's rows rewrite (AD had not analyzed when it was
// saved) opened as the program opens it and saved with nothing changed is the file byte for byte,
// saved twice; so is one with bytes after its last plug-in block, which the open reads around and
// tells.
TEST_F(ProgramTest, ADocumentOpenedAndSavedUnchangedIsTheFile)
{
    install.LinkBuiltFolder("Plug");
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    {
        vyn::testkit::ModalDriver modals;
        modals.Then([&](CWnd& window) -> INT_PTR {
            CReportControl& report = static_cast<CPlugManagerDlg&>(window).Report();
            for (int i = 0; i < doc->PlugHost().GetCount(); ++i) {
                const CString id = doc->PlugHost().GetEntry(i).GetId();
                if (id == "AD" || id == "SPI") report.GetRecord(i)->GetItem(0)->SetChecked(TRUE);
            }
            vyn::testkit::Click(window, IDOK);
            return IDOK;
        });
        Command(ID_PLUG_MANAGER);
    }
    ASSERT_EQ(doc->PlugHost().GetCount(), 2);
    const std::string path = install.Folder() + "/plain.wvx";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    Command(ID_FILE_CLOSE);
    const std::string saved = WithAdNeverAnalyzed(vyn::testkit::ReadFileText(path));
    ASSERT_FALSE(saved.empty());
    for (const std::string& after : {std::string(), std::string("\x01\x02\x03\x04\x05")}) {
        SCOPED_TRACE(after.size());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << saved << after;
        const size_t boxes = dialogs.Boxes().size();
        ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
        vyn::ui::ProcessEventsFor(200);
        // SPI on its default buses cannot analyse: each open tells that, and of bytes read around.
        EXPECT_EQ(dialogs.Boxes().size(), boxes + 1 + (after.empty() ? 0 : 1));
        EXPECT_NE(dialogs.Boxes().back().text.Find("无法分析此采集"), -1);
        EXPECT_EQ(ActiveDocument()->PlugHost().GetCount(), 2);
        for (const char* copy : {"/once.wvx", "/twice.wvx"}) {
            ASSERT_TRUE(ActiveDocument()->DoSave((install.Folder() + copy).c_str()));
            EXPECT_TRUE(vyn::testkit::ReadFileText(install.Folder() + copy) == saved + after) << copy;
        }
        Command(ID_FILE_CLOSE);
        ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    }
}

// Ticks the plug-ins `ids` in the plug-in manager besides those in use, and OKs it.
void TickInPlugManager(CCaptureDocument& doc, const std::vector<CString>& ids, const std::function<void()>& command)
{
    vyn::testkit::ModalDriver modals;
    modals.Then([&](CWnd& window) -> INT_PTR {
        CReportControl& report = static_cast<CPlugManagerDlg&>(window).Report();
        for (int i = 0; i < doc.PlugHost().GetCount(); ++i)
            if (std::find(ids.begin(), ids.end(), doc.PlugHost().GetEntry(i).GetId()) != ids.end())
                report.GetRecord(i)->GetItem(0)->SetChecked(TRUE);
        vyn::testkit::Click(window, IDOK);
        return IDOK;
    });
    command();
}

// The ids of the plug-ins in use in `doc`, sorted.
std::vector<CString> PlugsInUse(CCaptureDocument& doc)
{
    std::vector<CString> ids;
    for (int i = 0; i < doc.PlugHost().GetCount(); ++i)
        ids.push_back(doc.PlugHost().GetEntry(i).GetId());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Four whole plug-in blocks under a count one too small, or followed by bytes that frame as a block
// of a plug-in "A": the open reads all four and tells what is wrong with the count or names "A";
// the user ticks DALI and saves, and the save opens to all five, untold.
TEST_F(ProgramTest, WholeBlocksUnderAWrongCountOrBeforeStrayBytesAreReadAndKept)
{
    install.LinkBuiltFolder("Plug");
    const std::vector<CString> four = {"CANBus", "HDQ", "Manchester", "SDQ"};
    TickInPlugManager(*ActiveDocument(), four, [&] { Command(ID_PLUG_MANAGER); });
    ASSERT_EQ(PlugsInUse(*ActiveDocument()), four);
    const std::string path = install.Folder() + "/four.wvx";
    ASSERT_TRUE(ActiveDocument()->DoSave(path.c_str()));
    Command(ID_FILE_CLOSE);
    const std::string saved = vyn::testkit::ReadFileText(path);
    const size_t countAt = saved.rfind(std::string("\x06"
                                                   "CANBus",
                                                   7)) -
                           4;
    ASSERT_EQ(saved.substr(countAt, 4), std::string("\x04\0\0\0", 4));
    const struct {
        const char* name;
        std::string file;
        const char* told;
    } cases[] = {
        {"the count 4 made 3", saved.substr(0, countAt) + std::string("\x03", 1) + saved.substr(countAt + 1),
         "的插件部分记录有 3 个插件，实际找到 4 个插件的设置。"},
        {"an id \"A\" and a size of 0 after the blocks",
         saved + std::string("\x01"
                             "A\0\0\0\0",
                             6),
         "的插件部分中还有以下名称下的设置无法读取：A。"},
    };
    // The boxes since the `from`-th that speak of the plug-in section (a plug-in that cannot
    // analyse a capture has a box of its own).
    auto sectionBoxes = [&](size_t from) {
        std::vector<CString> texts;
        for (size_t i = from; i < dialogs.Boxes().size(); ++i)
            if (dialogs.Boxes()[i].text.Find("的插件部分") != -1) texts.push_back(dialogs.Boxes()[i].text);
        return texts;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        const size_t boxes = dialogs.Boxes().size();
        ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
        vyn::ui::ProcessEventsFor(200);
        ASSERT_EQ(sectionBoxes(boxes).size(), 1u);
        EXPECT_NE(sectionBoxes(boxes).front().Find(c.told), -1) << sectionBoxes(boxes).front().GetString();
        EXPECT_EQ(PlugsInUse(*ActiveDocument()), four);
        ASSERT_TRUE(ActiveDocument()->DoSave(path.c_str()));
        EXPECT_TRUE(vyn::testkit::ReadFileText(path) == c.file) << "a save with nothing changed is the file";

        TickInPlugManager(*ActiveDocument(), {"DALI"}, [&] { Command(ID_PLUG_MANAGER); });
        ASSERT_TRUE(ActiveDocument()->DoSave(path.c_str()));
        Command(ID_FILE_CLOSE);
        const size_t reopenBoxes = dialogs.Boxes().size();
        ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
        vyn::ui::ProcessEventsFor(200);
        EXPECT_TRUE(sectionBoxes(reopenBoxes).empty()) << "the save opens with a box";
        std::vector<CString> five = four;
        five.insert(five.begin() + 1, "DALI");
        EXPECT_EQ(PlugsInUse(*ActiveDocument()), five);
        Command(ID_FILE_CLOSE);
    }
}

// A second document refused while it is being made (the analyzer choice cancelled, a damaged file)
// leaves the first one as it was: active, served by the acquisition thread, and runnable.
TEST_F(ProgramTest, ARefusedSecondDocumentLeavesTheFirstServedAndRunnable)
{
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    // A second analyzer attached: a new document asks which to take.
    const auto second = vynsim::CQX5200Model::Attach("QX5332");
    ASSERT_NE(second, nullptr);
    install.WriteDeviceList({{"QX5532", "libQX5532.so"}, {"QX5332", "libQX5332.so"}});
    const std::string damaged = install.Folder() + "/damaged.wvx";
    std::ofstream(damaged, std::ios::binary) << "not a capture document";

    const struct {
        const char* how;
        std::function<void()> refuse;
    } cases[] = {
        {"the analyzer choice cancelled",
         [&] {
             vyn::testkit::ModalDriver modals;
             modals.Then([](CWnd&) -> INT_PTR { return IDCANCEL; });
             Command(ID_FILE_NEW);
             EXPECT_EQ(modals.Shown(), 1);
         }},
        {"a damaged file",
         [&] {
             const size_t boxes = dialogs.Boxes().size();
             dialogs.AnswerNextFile(damaged.c_str());
             Command(ID_FILE_OPEN);
             EXPECT_EQ(dialogs.Boxes().size(), boxes + 1);  // why it did not open
         }},
    };
    CStatusBar& status = *frame->GetStatusBar();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.refuse();
        EXPECT_EQ(frame->GetTabCtrl()->GetItemCount(), 1);
        EXPECT_EQ(ActiveDocument(), doc);
        ASSERT_EQ(frame->ServedDocument(), doc);
        frame->SendMessage(WM_UPDATE_STATUS);
        EXPECT_EQ(status.GetPaneText(status.CommandToIndex(ID_INDICATOR_ONLINE)), "在线");
        ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
        EXPECT_TRUE(RunOnce(*doc));
    }
}

// A document reopens through the program's own open path (its display reads its section before it
// is given the capture) at the zoom it was saved with, and closing it unchanged asks nothing.
TEST_F(ProgramTest, ADocumentReopensAtTheZoomItWasSavedWith)
{
    frame->MoveWindow(0, 0, 1280, 800);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    ASSERT_TRUE(RunOnce(*ActiveDocument()));
    IWavePane& display = *ActiveView()->Display();
    Command(ID_ZOOM_FIT);
    const int fit = display.GetZoom();
    const int stepsToMax = display.GetMaxZoom() - fit;
    ASSERT_GE(stepsToMax, 4);
    std::vector<std::pair<std::string, int>> saved;
    for (const int steps : {0, 2, stepsToMax - 1, stepsToMax}) {
        Command(ID_ZOOM_FIT);
        for (int i = 0; i < steps; ++i)
            Command(ID_ZOOM_IN);
        const std::string path = install.Folder() + "/zoom" + std::to_string(steps) + ".wvx";
        dialogs.AnswerNextFile(path.c_str());
        Command(ID_FILE_SAVE_AS);
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        saved.emplace_back(path, display.GetZoom());
    }
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    for (const auto& [path, level] : saved) {
        SCOPED_TRACE(path);
        ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
        vyn::ui::ProcessEventsFor(1000);  // laid out, shown and served as on the screen
        EXPECT_EQ(ActiveView()->Display()->GetZoom(), level);
        const size_t boxes = dialogs.Boxes().size();
        Command(ID_FILE_CLOSE);
        EXPECT_EQ(dialogs.Boxes().size(), boxes);
        ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    }
}

// One damaged bit of a document's stored zoom: the display reads its section before it has a
// width, and a level far below the ladder kept the zoom searches stepping up from it one level at a
// time, most of a minute before the window showed. With any one bit flipped, of a level below and a
// level above zero, the document opens and shows as promptly as an undamaged one: the bound is a few
// seconds because an ordinary open under the sanitizers on a loaded two-core machine can take one.
TEST_F(ProgramTest, ADocumentWithAnyBitOfItsStoredZoomFlippedOpensWithoutStalling)
{
    frame->MoveWindow(0, 0, 1280, 800);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    ASSERT_TRUE(RunOnce(*ActiveDocument()));
    IWavePane& display = *ActiveView()->Display();
    const auto saveAs = [&](const char* name) {
        const std::string path = install.Folder() + "/" + name;
        dialogs.AnswerNextFile(path.c_str());
        Command(ID_FILE_SAVE_AS);
        return vyn::testkit::ReadFileText(path);
    };
    Command(ID_ZOOM_FIT);
    ASSERT_LT(display.GetZoom(), 0);
    const std::string fitted = saveAs("fitted.wvx");
    Command(ID_ZOOM_IN);
    const std::string zoomedIn = saveAs("zoomed.wvx");
    display.SetZoom(display.GetMaxZoom());
    ASSERT_GT(display.GetZoom(), 0);
    const std::string atMaximum = saveAs("maximum.wvx");
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    // Saved one level apart, two files differ in the stored zoom alone, from its lowest byte.
    ASSERT_EQ(fitted.size(), zoomedIn.size());
    const size_t zoomAt = std::mismatch(fitted.begin(), fitted.end(), zoomedIn.begin()).first - fitted.begin();
    ASSERT_LE(zoomAt + 4, fitted.size());
    ASSERT_EQ(fitted.substr(zoomAt + 4), zoomedIn.substr(zoomAt + 4));

    for (const std::string* saved : {&fitted, &atMaximum}) {
        for (int bit = 0; bit < 32; ++bit) {
            SCOPED_TRACE((saved == &fitted ? "fitted, bit " : "at the maximum, bit ") + std::to_string(bit));
            std::string damaged = *saved;
            damaged[zoomAt + bit / 8] = static_cast<char>(damaged[zoomAt + bit / 8] ^ (1 << (bit % 8)));
            const std::string path = install.Folder() + "/zoom-bit" + std::to_string(bit) + ".wvx";
            std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
            const auto start = std::chrono::steady_clock::now();
            ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
            vyn::ui::ProcessPendingEvents();  // laid out and drawn
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            Command(ID_FILE_CLOSE);
            ASSERT_EQ(frame->GetActiveDocument(), nullptr);
        }
    }
}

// The program's end saves the bars' state, the recent files and the theme to the profile: they
// reach it in one write (each write makes a new file beside it and renames it over the profile).
TEST_F(ProgramTest, ClosingWritesTheProfileOnce)
{
    const std::filesystem::path profile = vyn::AppProfile().GetFilePath().GetString();
    const std::string recent = install.Folder() + "/recent.wvx";
    app.AddToRecentFileList(recent.c_str());
    Command(ID_THEME_2003);
    std::filesystem::create_directories(profile.parent_path());
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, profile.parent_path().c_str(), IN_CREATE), 0);
    frame->SendMessage(WM_CLOSE);
    app.ExitInstance();
    frame = nullptr;
    std::set<std::string> newFiles;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + n;
             at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            newFiles.insert(reinterpret_cast<inotify_event*>(at)->name);
    }
    close(watch);
    EXPECT_EQ(newFiles.size(), 1u);
    CProfile written(profile.c_str());
    EXPECT_EQ(written.GetProfileInt(CMainFrame::kSettingsSection, CMainFrame::kThemeEntry, 0), ID_THEME_2003);
    EXPECT_EQ(std::string(written.GetProfileString("Recent File List", "File1").GetString()), recent);
    EXPECT_EQ(written.GetProfileInt(CMainFrame::kBarStateSection, "StatusBar", 0), 1u);
}

// A one-channel bus added through the row menu's "add after", as the user does.
void AddSignal(CWavePaneCtrl& display, const char* name, int channel)
{
    vyn::testkit::ModalDriver modals;
    modals.Then([&](CWnd& dialog) -> INT_PTR {
        vyn::testkit::SetText(dialog, wavepane::dlg::kName, name);
        dialog.CheckDlgButton(static_cast<int>(wavepane::dlg::kFirstChannelBox) + channel, 1);
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    display.Tree().SendMessage(WM_COMMAND, MAKEWPARAM(wavepane::kCmdAddAfter, 0), 0);
}

// Sets plug-in settings by field name through the library's tool export; the failures say why.
void SetPlugSettings(CPlugEntry& entry, const std::vector<std::pair<const char*, const char*>>& fields)
{
    HMODULE library = LoadLibrary(entry.Path());
    ASSERT_NE(library, nullptr);
    auto set = reinterpret_cast<SetPlugSettingProc>(GetProcAddress(library, kSetPlugSettingSymbol));
    ASSERT_NE(set, nullptr) << entry.Path().GetString() << " has no settings export";
    for (const auto& [field, value] : fields) {
        char why[512] = {};
        EXPECT_EQ(set(entry.Plug(), field, value, why, sizeof why), 1) << field << ": " << why;
    }
    FreeLibrary(library);
}

// The values of the items the plug-in decoded in its last run, row by row.
std::map<int, std::vector<int>> DecodedValues(CPlugEntry& entry)
{
    std::map<int, std::vector<int>> rows;
    HMODULE library = LoadLibrary(entry.Path());
    auto list = library ? reinterpret_cast<ListPlugItemsProc>(GetProcAddress(library, kListPlugItemsSymbol)) : nullptr;
    if (list) {
        list(
            entry.Plug(),
            [](void* context, int row, int, int value, LONGLONG, LONGLONG, const char*) {
                (*static_cast<std::map<int, std::vector<int>>*>(context))[row].push_back(value);
            },
            &rows);
    }
    if (library) FreeLibrary(library);
    return rows;
}

// As a new user does it: the simulated analyzer's SPI lines as signals, then SPI ticked in the
// plug-in manager on them (MSB first, as the simulator sends). The manager is run through `frame`.
// `clockBus` (the document's bus index) puts the clock elsewhere than on SCK.
void UseSpiOnTheSimulatedLines(CMainFrame& frame, CCaptureDocument& doc, CWavePaneCtrl& display, int clockBus = -1)
{
    if (doc.PlugHost().GetCount() == 0) {  // the lines stay from the first time on
        const size_t firstSignal = doc.Buses().size();
        for (const auto& [name, channel] : kSimulatedSpiLines)
            AddSignal(display, name, channel);
        ASSERT_EQ(doc.Buses().size(), firstSignal + 4);
    }
    const int firstSignal = static_cast<int>(doc.Buses().size()) - 4;
    auto bus = [&](int k) { return std::to_string(firstSignal + k); };
    const std::string cs = bus(1), clock = clockBus >= 0 ? std::to_string(clockBus) : bus(1), mosi = bus(2),
                      miso = bus(3);
    vyn::testkit::ModalDriver modals;
    modals.Then([&](CWnd& window) -> INT_PTR {
        CReportControl& report = static_cast<CPlugManagerDlg&>(window).Report();
        int spi = -1;
        for (int i = 0; i < doc.PlugHost().GetCount(); ++i)
            if (doc.PlugHost().GetEntry(i).GetId() == "SPI") spi = i;
        EXPECT_GE(spi, 0);
        if (spi >= 0) {
            SetPlugSettings(doc.PlugHost().GetEntry(spi), {{"chipSelectChoice", cs.c_str()},
                                                           {"clockBus", clock.c_str()},
                                                           {"mosiBus", mosi.c_str()},
                                                           {"misoBus", miso.c_str()},
                                                           {"mode", "0"},
                                                           {"bitOrder", "msb"}});
            report.GetRecord(spi)->GetItem(0)->SetChecked(TRUE);
        }
        vyn::testkit::Click(window, IDOK);
        return IDOK;
    });
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_PLUG_MANAGER, 0), 0);
    ASSERT_EQ(doc.PlugHost().GetCount(), 1);
}

bool HoldsInTurn(const std::vector<int>& values, const std::vector<int>& words)
{
    return std::search(values.begin(), values.end(), words.begin(), words.end()) != values.end();
}

// A new user's way to decoding: new document, the SPI lines as signals, SPI taken into use on
// them, Run: the decoded words are in the plug-in's rows, as the simulated analyzer sent them.
TEST_F(ProgramTest, SpiAddedOnTheSimulatedLinesDecodesWhatTheAnalyzerSent)
{
    install.LinkBuiltFolder("Plug");
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    auto* display = dynamic_cast<CWavePaneCtrl*>(ActiveView()->Display());
    ASSERT_NE(display, nullptr);
    UseSpiOnTheSimulatedLines(*frame, *doc, *display);

    ASSERT_TRUE(RunOnce(*doc));
    std::vector<CString> plugRows;
    for (int i = 0; i < display->Rows().Count(); ++i)
        if (display->Rows().At(i)->GetKind() == kWaveRowPlug) plugRows.push_back(display->Rows().At(i)->GetName());
    EXPECT_EQ(plugRows.size(), 2u);
    const std::map<int, std::vector<int>> decoded = DecodedValues(doc->PlugHost().GetEntry(0));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_TRUE(HoldsInTurn(decoded.at(0), kSimulatedSpiMosi)) << ::testing::PrintToString(decoded.at(0));
    EXPECT_TRUE(HoldsInTurn(decoded.at(1), kSimulatedSpiMiso)) << ::testing::PrintToString(decoded.at(1));
}

// The plug-ins' rows the display shows, by name.
std::vector<CString> PlugRowNames(CWavePaneCtrl& display)
{
    std::vector<CString> names;
    for (int i = 0; i < display.Rows().Count(); ++i)
        if (display.Rows().At(i)->GetKind() == kWaveRowPlug) names.push_back(display.Rows().At(i)->GetName());
    return names;
}

// SPI in use with its clock on the analyzer's wide first bus cannot analyse: the user is told which
// plug-in and why, in a box when the manager's OK makes it so and in the status bar; the next
// capture keeps the line and asks nothing again. The document saved so tells again when opened.
// With the clock put right the rows come and nothing is said.
TEST_F(ProgramTest, APluginThatCannotAnalyseTheCaptureSaysWhichAndWhy)
{
    install.LinkBuiltFolder("Plug");
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    ASSERT_TRUE(RunOnce(*doc));
    auto* display = dynamic_cast<CWavePaneCtrl*>(ActiveView()->Display());
    ASSERT_NE(display, nullptr);
    CStatusBar& status = *frame->GetStatusBar();
    const CString wide = doc->Buses()[0].Name;
    ASSERT_GT(doc->Buses()[0].Mask.count(), 1u);

    UseSpiOnTheSimulatedLines(*frame, *doc, *display, 0);
    const CString name = doc->PlugHost().GetEntry(0).GetName();
    auto told = [&](const CString& text) {
        return text.Find("插件“" + name + "”无法分析此采集") >= 0 && text.Find("“" + wide + "”") >= 0 &&
               text.Find("需要1个通道") >= 0;
    };
    std::vector<vyn::testkit::FakeDialogs::Box> boxes = dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(told(boxes[0].text)) << boxes[0].text.GetString();
    EXPECT_NE(boxes[0].text.Find("插件管理器"), -1) << boxes[0].text.GetString();
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(told(status.GetPaneText(0))) << status.GetPaneText(0).GetString();
    EXPECT_TRUE(PlugRowNames(*display).empty());

    ASSERT_TRUE(RunOnce(*doc));
    EXPECT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(told(status.GetPaneText(0))) << status.GetPaneText(0).GetString();

    const std::string path = install.Folder() + "/refused.wvx";
    dialogs.AnswerNextFile(path.c_str());
    Command(ID_FILE_SAVE);
    Command(ID_FILE_CLOSE);
    ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
    doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    display = dynamic_cast<CWavePaneCtrl*>(ActiveView()->Display());
    boxes = dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(told(boxes[1].text)) << boxes[1].text.GetString();
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_TRUE(told(status.GetPaneText(0))) << status.GetPaneText(0).GetString();

    UseSpiOnTheSimulatedLines(*frame, *doc, *display);
    EXPECT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(status.GetPaneText(0), "");
    EXPECT_EQ(PlugRowNames(*display).size(), 2u);
}

// The about box shows the online analyzer's versions, and in a fresh install the maker's web page
// and the support mail link.
TEST_F(ProgramTest, TheAboutBoxShowsTheOnlineAnalyzer)
{
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    vyn::testkit::ModalDriver modals;
    modals.Then([](CWnd& about) -> INT_PTR {
        auto* list = dynamic_cast<CListCtrl*>(about.GetDlgItem(IDC_ABOUT_VERSIONS));
        EXPECT_NE(list, nullptr);
        if (list) {
            EXPECT_NE(list->GetItemText(1, 1), "设备没有连接");  // the USB protocol version
        }
        about.ShowWindow(SW_SHOW);  // as the user sees it
        for (UINT id : {IDC_ABOUT_WEB_LABEL, IDC_ABOUT_WEB_PAGE, IDC_ABOUT_SUPPORT_LABEL, IDC_ABOUT_SUPPORT_MAIL})
            EXPECT_NE(about.GetDlgItem(id)->GetStyle() & WS_VISIBLE, 0u) << id;
        CString web, mail;
        about.GetDlgItem(IDC_ABOUT_WEB_PAGE)->GetWindowText(web);
        about.GetDlgItem(IDC_ABOUT_SUPPORT_MAIL)->GetWindowText(mail);
        EXPECT_EQ(web, kShippedWebPage);
        EXPECT_EQ(mail, CString(kShippedSupportAddress) + " (点击发送邮件)");
        return IDOK;
    });
    Command(ID_ABOUT);
    EXPECT_EQ(modals.Shown(), 1);
}

// F1 and the dialogs' help buttons open their topics of the help of the language in force.
TEST_F(ProgramTest, HelpKeyAndButtonsOpenTheirTopics)
{
    vyn::testkit::FakeHelp help;
    vyn::testkit::ModalDriver modals;
    auto pressHelp = [](CWnd& dialog) -> INT_PTR {
        vyn::testkit::Click(dialog, kHelpButton);
        vyn::testkit::Click(dialog, IDCANCEL);
        return IDCANCEL;
    };
    modals.Then(pressHelp);
    Command(ID_PLUG_MANAGER);
    modals.Then(pressHelp);
    Command(ID_VIEW_ADD_MEASUREMENT);
    vyn::testkit::SendKey(*frame, VK_F1);
    std::vector<CString> topics;
    for (const auto& request : help.requests) {
        topics.push_back(request.topic);
        EXPECT_NE(request.file.Find("Language/Chinese/vynTrace.chm"), -1) << request.file.GetString();
    }
    EXPECT_EQ(topics, (std::vector<CString>{"/chajianfenxi/concept/add.htm", "/xiangxishuom/measuredailog.htm", ""}));
}

// With the build's language files installed, as a user's installation has them.
class ProgramLanguageTest : public ProgramTest {
protected:
    void SetUp() override
    {
        install.InstallLanguagesFor(vyn::ui::ExecutableName().str());
        ProgramTest::SetUp();
    }
    std::vector<CString> LanguageMenuTexts() const
    {
        std::vector<CString> texts;
        CMenu* languages = frame->GetMenu()->GetSubMenu(kLanguageMenuIndex);
        for (int i = 0; languages && i < languages->GetMenuItemCount(); ++i) {
            CString text;
            languages->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            texts.push_back(text);
        }
        return texts;
    }
    static constexpr int kLanguageMenuIndex = 7;
};

// Every language the list names is offered from the start; choosing one switches the menus and is
// written to the settings file at once.
TEST_F(ProgramLanguageTest, EveryListedLanguageIsOfferedAndTheChoiceIsWritten)
{
    EXPECT_EQ(LanguageMenuTexts(), (std::vector<CString>{"中文", "English"}));
    const std::string settings = home + "/config/Korvane/vynTrace/setting.xml";
    Command(kLanguageCommandFirst + 1);
    CString file;
    frame->GetMenu()->GetMenuString(0, file, MF_BYPOSITION);
    EXPECT_EQ(file, "&File");
    EXPECT_EQ(ProgramCodePage(), 1252);  // the display, the drivers and the plug-ins follow
    EXPECT_NE(vyn::testkit::ReadFileText(settings).find("default=\"1\""), std::string::npos)
        << vyn::testkit::ReadFileText(settings);
    Command(kLanguageCommandFirst);
    frame->GetMenu()->GetMenuString(0, file, MF_BYPOSITION);
    EXPECT_EQ(file, "文件(&F)");
    EXPECT_EQ(ProgramCodePage(), 936);
    EXPECT_NE(vyn::testkit::ReadFileText(settings).find("default=\"0\""), std::string::npos)
        << vyn::testkit::ReadFileText(settings);
}

// The framework's own questions and failures speak the chosen language: the save question before a
// modified document closes, and the failure to open a file that is not a capture; so do the
// frequency meter's tip and the trigger count of one.
TEST_F(ProgramLanguageTest, TheSaveQuestionAndFileFailuresSpeakTheChosenLanguage)
{
    const std::string notACapture = install.Folder() + "/not-a-capture.wvx";
    std::ofstream(notACapture) << "plain text";
    struct Case {
        UINT language;
        const char* saveQuestion;
        const char* openFailure;
        const char* meterTip;
        const char* triggeredOnce;
    };
    for (const Case& c :
         {Case{kLanguageCommandFirst, "是否保存对 ", "无法打开 ", "频率计：", "已触发1次"},
          Case{kLanguageCommandFirst + 1, "Save changes to ", "Cannot open ", "Frequency meter: ", "Triggers: 1"}}) {
        SCOPED_TRACE(c.saveQuestion);
        Command(c.language);
        ASSERT_NE(ActiveDocument(), nullptr);
        ActiveDocument()->RunState().triggerCount.store(1);
        frame->ServeDocument(ActiveDocument());
        CStatusBar& status = *frame->GetStatusBar();
        auto triggerPane = [&] { return status.GetPaneText(status.CommandToIndex(ID_INDICATOR_TRIGGER)).Trim(); };
        vyn::ui::WaitServingSends(
            [&] {
                frame->SendMessage(WM_UPDATE_STATUS);  // once the thread has taken the document
                return !triggerPane().IsEmpty();
            },
            kCaptureWaitMs);
        EXPECT_EQ(triggerPane(), c.triggeredOnce);
        // The frequency meter's two readings say what they are.
        EXPECT_EQ(frame->Cymometer().TipText().Find(c.meterTip), 0) << frame->Cymometer().TipText().GetString();
        ASSERT_NE(ActiveDocument(), nullptr);
        ActiveDocument()->SetModifiedFlag(TRUE);
        dialogs.AnswerNextBox(IDCANCEL);
        Command(ID_FILE_CLOSE);
        ASSERT_FALSE(dialogs.Boxes().empty());
        EXPECT_EQ(dialogs.Boxes().back().text.Find(c.saveQuestion), 0) << dialogs.Boxes().back().text.GetString();

        ActiveDocument()->SetModifiedFlag(FALSE);
        const size_t boxes = dialogs.Boxes().size();
        EXPECT_EQ(app.OpenDocumentFile(notACapture.c_str()), nullptr);
        ASSERT_EQ(dialogs.Boxes().size(), boxes + 1);
        EXPECT_EQ(dialogs.Boxes().back().text.Find(CString(c.openFailure) + notACapture.c_str() + ": "), 0)
            << dialogs.Boxes().back().text.GetString();
    }
}

// An analyzer of a long name: the rate pane shows its whole text in both languages, the name, the
// rate and its unit (the pane's text stands 3 pixels inside each border).
class ProgramLongNameTest : public ProgramLanguageTest {
protected:
    void SetUp() override
    {
        install.WriteDeviceList({{kName, "libQX5532.so"}});
        ProgramLanguageTest::SetUp();
    }
    static constexpr const char* kName = "QX5532 on the second bench";
};

TEST_F(ProgramLongNameTest, TheRatePaneShowsItsWholeTextInBothLanguages)
{
    constexpr int kTextInset = 3;
    for (const auto& [language, rate] :
         {std::pair{kLanguageCommandFirst, "频率=200.00MHz"}, std::pair{kLanguageCommandFirst + 1, "Rate=200.00MHz"}}) {
        Command(language);
        CCaptureDocument* doc = ActiveDocument();
        ASSERT_NE(doc, nullptr);
        doc->RunState().sampleRate.store(200e6);
        frame->SendMessage(WM_UPDATE_STATUS);
        CStatusBar& status = *frame->GetStatusBar();
        const int index = status.CommandToIndex(ID_INDICATOR_RATE);
        const CString text = status.GetPaneText(index);
        EXPECT_EQ(text, CString(kName) + " : " + rate);
        CRect pane;
        status.GetItemRect(index, &pane);
        CClientDC dc(&status);
        EXPECT_LE(dc.GetTextExtent(text).cx, pane.Width() - 2 * kTextInset) << text.GetString();
    }
}

// A find dialog open when the language changes speaks the new language at once, as the menus do.
TEST_F(ProgramLanguageTest, AnOpenFindDialogFollowsTheLanguageAtOnce)
{
    ASSERT_NE(ActiveView(), nullptr);
    Command(ID_FIND);
    for (const auto& [language, caption, next] : {std::tuple{kLanguageCommandFirst + 1, "Find", "&Next"},
                                                  std::tuple{kLanguageCommandFirst, "查找", "下一个(&N)"}}) {
        Command(language);
        CFindDlg* find = ActiveView()->FindDialog();
        ASSERT_NE(find, nullptr);
        CString text;
        find->GetWindowText(text);
        EXPECT_EQ(text, caption);
        EXPECT_EQ(vyn::testkit::GetText(*find, IDC_FIND_NEXT), next);
        EXPECT_TRUE(find->IsWindowVisible());
    }
}

// Within each menu of the menu bar no two items share a mnemonic, in either language: Alt and the
// letter reach one item.
TEST_F(ProgramLanguageTest, NoTwoItemsOfAMenuShareAMnemonic)
{
    auto mnemonic = [](const CString& text) {
        const int amp = text.Find('&');
        return amp >= 0 && amp + 1 < text.GetLength() ? static_cast<char>(std::toupper(text[amp + 1])) : '\0';
    };
    for (UINT language : {kLanguageCommandFirst, kLanguageCommandFirst + 1}) {
        Command(language);
        CMenu* bar = frame->GetMenu();
        for (int p = 0; p < bar->GetMenuItemCount(); ++p) {
            CMenu* popup = bar->GetSubMenu(p);
            std::map<char, CString> seen;
            for (int i = 0; popup && i < popup->GetMenuItemCount(); ++i) {
                CString text;
                popup->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
                const char key = mnemonic(text);
                if (key == '\0') continue;
                EXPECT_TRUE(seen.emplace(key, text).second)
                    << text.GetString() << " and " << seen[key].GetString() << " share &" << key;
            }
        }
    }
}

// The run commands belong to a document: with none open they are disabled, in the menu and on the
// toolbar, and they come back with the next document. A plug-in's notice goes with the document.
TEST_F(ProgramTest, WithoutADocumentRunIsDisabledAndNoPluginNoticeStays)
{
    vyn::ui::ShowStatusNotice("SPI: waiting");
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(0), "");
    for (UINT id : {ID_RUN_ONCE, ID_RUN_REPEATED})
        EXPECT_FALSE(StateOf(id).m_enabled) << id;
    Command(ID_FILE_NEW);
    ASSERT_NE(ActiveDocument(), nullptr);
    EXPECT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
}

// A notice speaks of the document current when it shows, or of the one being made (a driver tells
// while its document loads that the file's settings were out of its range): it goes when another
// document becomes current.
TEST_F(ProgramTest, ADocumentsNoticeDoesNotStayForTheNextDocument)
{
    CStatusBar& status = *frame->GetStatusBar();
    ASSERT_NE(ActiveDocument(), nullptr);
    vyn::ui::ShowStatusNotice("the first document's notice");
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_EQ(status.GetPaneText(0), "the first document's notice");
    Command(ID_FILE_NEW);
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_EQ(status.GetPaneText(0), "");

    CCaptureDocument* second = ActiveDocument();
    vyn::ui::ShowStatusNotice("the third document's notice");  // as its driver loads it
    Command(ID_FILE_NEW);
    ASSERT_NE(ActiveDocument(), second);
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_EQ(status.GetPaneText(0), "the third document's notice");
    frame->MDIActivate(dynamic_cast<CMDIChildWnd*>(second->GetViews().front()->GetParentFrame()));
    frame->SendMessage(WM_UPDATE_STATUS);
    EXPECT_EQ(status.GetPaneText(0), "");
}

// A click on a menu title opens its menu, as the keyboard does.
TEST_F(ProgramTest, AMouseClickOnAMenuTitleOpensTheMenu)
{
    frame->MoveWindow(0, 0, 1280, 800);
    vyn::ui::ProcessEventsFor(100);
    for (int position : {0, 7})  // File, and the language menu
        EXPECT_TRUE(vyn::testkit::ClickMenuBarTitle(*frame, position)) << position;
}

// Every installed plug-in can be reached in the manager's list: the keys, the wheel and the bar
// scroll it to the last one, and a click on a name or a version describes the plug-in rather than
// opening an editor. VYN_PLUG_MANAGER_PICTURE names a PNG for the list scrolled to the end.
TEST_F(ProgramTest, ThePluginManagerReachesEveryInstalledPlugin)
{
    install.LinkBuiltFolder("Plug");
    int installed = 0;
    for (const auto& file : std::filesystem::directory_iterator(install.Folder() + "/Plug"))
        installed += file.path().extension() == ".plu" ? 1 : 0;
    vyn::testkit::ModalDriver modals;
    modals.Then([&](CWnd& window) -> INT_PTR {
        CReportControl& report = static_cast<CPlugManagerDlg&>(window).Report();
        EXPECT_EQ(report.GetRowCount(), installed);
        const int rows = report.GetRowCount(), inSight = report.GetVisibleRowCount();
        EXPECT_LT(inSight, rows);
        report.SetFocus();
        report.SetFocusedRow(0);
        int outOfSight = -1;
        for (int row = 1; row < rows && outOfSight < 0; ++row) {
            vyn::testkit::SendKey(report, VK_DOWN);
            const int focused = report.GetFocusedRow();
            if (focused < report.GetTopRow() || focused >= report.GetTopRow() + inSight) outOfSight = focused;
        }
        EXPECT_EQ(outOfSight, -1) << "Down left the focused row out of sight";
        EXPECT_EQ(report.GetFocusedRow(), rows - 1);
        vyn::testkit::SendWheel(report, CPoint(60, 60), 120 * rows);
        EXPECT_EQ(report.GetTopRow(), 0);
        report.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0));
        EXPECT_EQ(report.GetTopRow(), rows - inSight);
        for (const int column : {1, 2}) {
            vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, report.GetCellRect(rows - 2, column).CenterPoint(),
                                    MK_LBUTTON);
            EXPECT_FALSE(report.IsEditing()) << column;
            EXPECT_EQ(report.GetFocusedRow(), rows - 2);
        }
        const CString description = ActiveDocument()->PlugHost().GetEntry(rows - 2).GetDescription();
        EXPECT_NE(vyn::testkit::GetText(window, IDC_PLUG_DESCRIPTION).Find(description), -1);
        if (const char* picture = std::getenv("VYN_PLUG_MANAGER_PICTURE")) {
            EXPECT_TRUE(vyn::testkit::RenderToPng(window, picture));
        }
        vyn::testkit::Click(window, IDCANCEL);
        return IDCANCEL;
    });
    Command(ID_PLUG_MANAGER);
    EXPECT_EQ(modals.Unexpected(), 0);
}

// The settings windows of the older plug-ins belong to the plug-in manager they are opened from:
// the modeless ones show over it and hold it until they are closed, the 8051 one runs modally
// over it. Out of the manager's reach they could not be set up at all.
TEST_F(ProgramTest, TheOlderPluginsSettingsWindowsBelongToTheManagerAndHoldIt)
{
    install.LinkBuiltFolder("Plug");
    struct Older {
        const char* file;
        bool modal;
    };
    const Older older[] = {
        {"I2C.plu", false}, {"8051.plu", true}, {"AD.plu", false}, {"CF.plu", false}, {"SSI.plu", false}};
    CPlugHost& host = ActiveDocument()->PlugHost();
    const CPoint blank(4, 4);
    vyn::testkit::ModalDriver modals;
    auto setUp = [&](CWnd& manager, const Older& plug) {
        int row = 0;
        const CString file = CString("/") + plug.file;
        while (row < host.GetCount() && host.GetEntry(row).Path().Right(file.GetLength()) != file)
            ++row;
        ASSERT_LT(row, host.GetCount());
        static_cast<CPlugManagerDlg&>(manager).Report().SetFocusedRow(row);
        if (plug.modal) {
            CWnd* owner = nullptr;
            modals.Then([&](CWnd& settings) -> INT_PTR {
                owner = settings.GetOwner();
                return IDCANCEL;
            });
            vyn::testkit::Click(manager, IDC_PLUG_SETTINGS);
            EXPECT_EQ(owner, &manager);
            return;
        }
        vyn::testkit::Click(manager, IDC_PLUG_SETTINGS);
        HMODULE library = LoadLibrary(host.GetEntry(row).Path());
        ASSERT_NE(library, nullptr);
        auto settingsWindow =
            reinterpret_cast<CWnd* (*)(ILogicPlug*)>(GetProcAddress(library, "VynPlugSettingsWindow"));
        CWnd* settings = settingsWindow ? settingsWindow(host.GetEntry(row).Plug()) : nullptr;
        FreeLibrary(library);
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->IsWindowVisible());
        EXPECT_EQ(settings->GetOwner(), &manager);
        EXPECT_TRUE(vyn::testkit::ClickReaches(*settings, blank));
        EXPECT_FALSE(vyn::testkit::ClickReaches(manager, blank)) << "the manager could close under it";
        vyn::testkit::Click(*settings, IDCANCEL);
        EXPECT_FALSE(settings->IsWindowVisible());
        EXPECT_TRUE(vyn::testkit::ClickReaches(manager, blank));
    };
    modals.Then([&](CWnd& manager) -> INT_PTR {
        manager.ShowWindow(SW_SHOW);
        for (const Older& plug : older) {
            SCOPED_TRACE(plug.file);
            setUp(manager, plug);
        }
        vyn::testkit::Click(manager, IDCANCEL);
        return IDCANCEL;
    });
    Command(ID_PLUG_MANAGER);
    EXPECT_EQ(modals.Unexpected(), 0);
}

// Exit and the languages chosen with the mouse from the menu bar: the command closes the frame or
// rebuilds the menu bar from inside the popup's handling of the click (the sanitizer build tells
// when a window goes while its event is still being handled).
TEST_F(ProgramLanguageTest, ExitAndLanguagesChosenWithTheMouseFromTheMenuBar)
{
    frame->MoveWindow(0, 0, 1280, 800);
    vyn::ui::ProcessEventsFor(100);
    dialogs.AnswerNextBox(IDNO);  // the new document is not kept
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    CString file;
    for (const auto& [language, title] :
         {std::pair{kLanguageCommandFirst + 1, "&File"}, std::pair{kLanguageCommandFirst, "文件(&F)"}}) {
        ASSERT_TRUE(vyn::testkit::ChooseMenuBarItem(*frame, kLanguageMenuIndex, language)) << language;
        vyn::ui::ProcessEventsFor(50);
        frame->GetMenu()->GetMenuString(0, file, MF_BYPOSITION);
        EXPECT_EQ(file, title);
    }

    Command(ID_FILE_NEW);
    ASSERT_NE(ActiveDocument(), nullptr);
    ActiveDocument()->SetModifiedFlag(TRUE);
    const size_t boxes = dialogs.Boxes().size();
    dialogs.AnswerNextBox(IDNO);
    ASSERT_TRUE(vyn::testkit::ChooseMenuBarItem(*frame, 0, ID_APP_EXIT));
    vyn::ui::ProcessEventsFor(50);
    EXPECT_EQ(dialogs.Boxes().size(), boxes + 1);
    EXPECT_EQ(frame->m_hWnd, nullptr);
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

// The picture a test saves of a window in `language` ("zh", "en"), named `name`, when
// VYN_DIALOG_PICTURES names a folder; empty otherwise.
std::string PicturePath(const char* name, const char* language)
{
    const char* folder = std::getenv("VYN_DIALOG_PICTURES");
    return folder ? std::string(folder) + "/" + name + "-" + language + ".png" : std::string();
}

// 打印设置 opens the desktop's print set-up captioned in the program's language (its own texts come
// from the toolkit's translation). With VYN_DIALOG_PICTURES it is saved as print-setup-<language>.png.
TEST_F(ProgramLanguageTest, PrintSetupIsCaptionedInTheProgramsLanguage)
{
    for (const auto& [language, caption, code] : {std::tuple{kLanguageCommandFirst, "打印设置", "zh"},
                                                  std::tuple{kLanguageCommandFirst + 1, "Print Setup", "en"}}) {
        Command(language);
        vyn::testkit::ToolkitDialogWatch watch(PicturePath("print-setup", code));
        Command(ID_FILE_PRINT_SETUP);
        EXPECT_TRUE(watch.Seen()) << code;
        EXPECT_EQ(watch.Caption(), caption);
    }
    Command(kLanguageCommandFirst);
}

// Every installed plug-in's name shows whole in the plug-in manager in both languages (the English
// ones are long: "BMS and off-board charger communication protocol"), and the manager stays within
// the screen. With VYN_DIALOG_PICTURES it is saved as plug-in-manager-<language>.png.
TEST_F(ProgramLanguageTest, EveryPluginsNameShowsWholeInThePluginManager)
{
    install.LinkBuiltFolder("Plug");
    constexpr int kNameColumn = 1;
    for (const auto& [language, code] :
         {std::pair{kLanguageCommandFirst, "zh"}, std::pair{kLanguageCommandFirst + 1, "en"}}) {
        SCOPED_TRACE(code);
        Command(language);
        vyn::testkit::ModalDriver modals;
        modals.Then([&, code = code](CWnd& window) -> INT_PTR {
            CReportControl& report = static_cast<CPlugManagerDlg&>(window).Report();
            EXPECT_GT(report.GetRowCount(), 0);
            EXPECT_GE(report.GetColumn(kNameColumn)->GetWidth(), report.GetBestFitWidth(kNameColumn));
            CRect list, dialog;
            report.GetClientRect(&list);
            const int bar = report.GetRowCount() > report.GetVisibleRowCount() ? GetSystemMetrics(SM_CXVSCROLL) : 0;
            EXPECT_LE(report.GetTotalWidth() + bar, list.Width()) << "the columns scroll sideways or under the bar";
            window.GetWindowRect(&dialog);
            EXPECT_LE(dialog.Width(), 1280);
            EXPECT_LE(dialog.Height(), 800);
            for (const std::string& fault : vyn::testkit::LayoutFaults(window, 1280, 800))
                ADD_FAILURE() << fault;
            if (const std::string picture = PicturePath("plug-in-manager", code); !picture.empty()) {
                window.ShowWindow(SW_SHOW);
                vyn::ui::ProcessEventsFor(200);
                vyn::testkit::RenderToPng(window, picture.c_str());
            }
            return IDCANCEL;
        });
        Command(ID_PLUG_MANAGER);
        EXPECT_TRUE(modals.AllUsed());
    }
    Command(kLanguageCommandFirst);
}

// Under a display (QT_QPA_PLATFORM=xcb), VYN_PROGRAM_PICTURE=<file.png> saves the main window with
// a capture of the simulated analyzer decoded as SPI, and beside it <file>-setup<n>.png (the setup
// sheet's pages), <file>-plugins.png, <file>-export.png (the export's range) and
// <file>-customize<n>.png: xvfb-run -a build/tests/program_tests --gtest_filter=*Picture*; with
// VYN_PROGRAM_ENGLISH=1 in English.
TEST_F(ProgramLanguageTest, Picture)
{
    const char* picture = std::getenv("VYN_PROGRAM_PICTURE");
    if (!picture) GTEST_SKIP() << "VYN_PROGRAM_PICTURE names no file";
    install.LinkBuiltFolder("Plug");
    const bool english = std::getenv("VYN_PROGRAM_ENGLISH") != nullptr;
    if (english) Command(kLanguageCommandFirst + 1);
    frame->MoveWindow(0, 0, 1280, 800);
    CCaptureDocument* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return StateOf(ID_RUN_ONCE).m_enabled; }, kCaptureWaitMs));
    auto* display = dynamic_cast<CWavePaneCtrl*>(ActiveView()->Display());
    ASSERT_NE(display, nullptr);
    UseSpiOnTheSimulatedLines(*frame, *doc, *display);
    ASSERT_TRUE(RunOnce(*doc));
    display->SetZoom(display->GetFitZoom() + 7);  // a few SPI words across the screen
    frame->SendMessage(WM_UPDATE_CYMOMETER, 1250000, 312);
    vyn::ui::ProcessEventsFor(500);
    frame->OnUpdateFrameUI();
    vyn::ui::ProcessEventsFor(200);
    EXPECT_TRUE(vyn::testkit::RenderToPng(*frame, picture));

    const std::string base = std::string(picture).substr(0, std::string(picture).rfind('.'));
    auto savePages = [&](const std::string& name) {
        return [&, name](CWnd& window) -> INT_PTR {
            auto& pages = dynamic_cast<CPropertySheet&>(window);
            for (int i = 0; i < pages.GetPageCount(); ++i) {
                pages.SetActivePage(i);
                vyn::ui::ProcessEventsFor(200);
                EXPECT_TRUE(
                    vyn::testkit::RenderToPng(window, (base + "-" + name + std::to_string(i) + ".png").c_str()));
            }
            return IDCANCEL;
        };
    };
    vyn::testkit::ModalDriver modals;
    modals.Then(savePages("setup"));
    Command(ID_SETUP_BUSES);
    modals.Then([&](CWnd& window) -> INT_PTR {
        static_cast<CPlugManagerDlg&>(window).Report().SetFocusedRow(0);
        vyn::ui::ProcessEventsFor(200);
        EXPECT_TRUE(vyn::testkit::RenderToPng(window, (base + "-plugins.png").c_str()));
        return IDCANCEL;
    });
    Command(ID_PLUG_MANAGER);
    dialogs.AnswerNextFile((install.Folder() + "/picture.csv").c_str(), [&](CWnd& extra) {
        vyn::ui::ProcessEventsFor(200);
        EXPECT_TRUE(vyn::testkit::RenderToPng(extra, (base + "-export.png").c_str()));
    });
    modals.Then(AnswerProgressOnceWritten(install.Folder() + "/picture.csv"));
    Command(ID_EXPORT_CSV);
    modals.Then(savePages("customize"));
    Command(ID_VIEW_CUSTOMIZE);
    EXPECT_TRUE(modals.AllUsed());
    if (english) Command(kLanguageCommandFirst);
}

}  // namespace
