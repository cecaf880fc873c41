// End to end with the simulated QX5532: the sheet opens on a new document, the user adds a bus,
// ticks its channel and sets up a trigger, OK writes the set-up back, and one run captures where
// the simulator's signal meets the trigger.
#include <gtest/gtest.h>

#include <fstream>

#include "acquisition/tests/RecordingHost.h"
#include "acquisition/tests/ThreadHarness.h"
#include "document/tests/DocumentHarness.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"
#include "setup/SetupSheet.h"
#include "setup/tests/SheetDriving.h"

using namespace vyn::testing;

namespace {

constexpr DWORD kRunQuietlyMs = 60000;
constexpr int kSlowClock = 16;  // the generator's clock of 1000 ticks
constexpr int kToggle = 31;     // the generator's channel that toggles every 3000 ticks
constexpr int kIdle = 30;       // always low

bool Bit(uint32_t word, int channel) { return ((word >> channel) & 1u) != 0; }

class SetupSheetRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = vynsim::CQX5200Model::Attach("QX5532");
        ASSERT_NE(sim, nullptr);
        sim->SetSamplesPerPoll(65536);
        ASSERT_TRUE(thread.Start());
        doc = h.NewDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(doc->Device(), nullptr);
    }
    void TearDown() override
    {
        thread.SetCurrentDocument(nullptr);
        doc.reset();
        thread.Stop();
        CSimUsbBus::Instance().DetachAll();
    }

    // The sheet, driven by `drive`, which ends it.
    INT_PTR RunSheet(int page, std::function<void(CSetupSheet&)> drive, BOOL* busesChanged = nullptr)
    {
        h.modals.Then([&](CWnd& window) -> INT_PTR {
            auto& sheet = dynamic_cast<CSetupSheet&>(window);
            drive(sheet);
            return IDCANCEL;
        });
        return RunSetupSheet(*doc, page, nullptr, busesChanged);
    }

    vynsim::SimCaptureRecord RunOnce()
    {
        thread.SetCurrentDocument(doc.get());
        doc->RunState().runRequest = kRunSingle;
        EXPECT_TRUE(vyn::ui::WaitServingSends(
            [&] { return doc->RunState().runRequest == kRunNone && doc->RunState().lastRunState == kRunNone; },
            kRunQuietlyMs));
        thread.SetCurrentDocument(nullptr);
        return sim->LastCapture();
    }

    std::shared_ptr<vynsim::CQX5200Model> sim;
    DocumentHarness h{std::vector<DeviceEntry>{{"QX5532", "libQX5532.so"}}};
    FrameWindow frame;
    CWindowAcquisitionHost host{frame, [](CVynTraceDoc*) { return nullptr; }};
    StandInExporter exporter;
    RecordedSleepClock clock;
    CAcquisitionThread thread{host, &exporter, &clock};
    std::unique_ptr<CVynTraceDoc> doc;
};

TEST_F(SetupSheetRunTest, NewBusAndRisingEdgeTriggerCaptureAtTheEdge)
{
    // The bus list is read back below from the user's temporary folder, where every test process
    // that opens a trigger page writes its own: this one gets a folder of its own.
    const vyn::testkit::TempFolder runtime;
    const vyn::testkit::ScopedEnv privateRuntime("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const size_t busesBefore = doc->Buses().size();
    BOOL changed = FALSE;
    const INT_PTR result = RunSheet(
        kSetupBusPage,
        [&](CSetupSheet& sheet) {
            AddBus(sheet.BusPage(), "Toggle", {kToggle});
            // The sample page hosts the driver's own settings window.
            ASSERT_TRUE(sheet.SetActivePage(kSetupSamplePage));
            ASSERT_NE(sheet.SamplePage().DriverWindow(), nullptr);
            EXPECT_EQ(sheet.SamplePage().Container().Hosted(), sheet.SamplePage().DriverWindow());
            EXPECT_EQ(sheet.SamplePage().DriverWindow()->GetParent(), &sheet.SamplePage().Container());
            ASSERT_TRUE(sheet.SetActivePage(kSetupTriggerPage));
            CTriggerRootDlg& trigger = sheet.TriggerPage();
            SelectTreeItem(trigger, 18);  // Posedge
            ASSERT_EQ(trigger.Container().Hosted(), &trigger.SimplePage());
            Choose(trigger.SimplePage(), IDC_SELECT1, "Toggle");
            // The bus list the forms read lies in the private temporary folder.
            std::ifstream busFile(trigger.SimplePage().BusFilePath().GetString());
            const std::string busXml{std::istreambuf_iterator<char>(busFile), {}};
            EXPECT_NE(busXml.find("<BusName>Toggle</BusName>\r\n<DataLen>1</DataLen>"), std::string::npos);
            ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
        },
        &changed);
    ASSERT_EQ(result, IDOK);
    EXPECT_TRUE(changed);
    ASSERT_EQ(doc->Buses().size(), busesBefore + 1);
    EXPECT_EQ(doc->Buses().back().Name, "Toggle");
    EXPECT_EQ(doc->Buses().back().Mask.Words[0], 1u << kToggle);
    EXPECT_EQ(doc->m_triggerTypeSelection, 18);
    EXPECT_EQ(doc->m_selects[0], "Toggle");
    EXPECT_EQ(doc->TriggerTable()[0].ProgramType, kTriggerPosedge);
    EXPECT_GT(doc->TriggerCount(), 0);
    EXPECT_TRUE(doc->IsModified());

    const vynsim::SimCaptureRecord record = RunOnce();
    ASSERT_TRUE(record.triggered);
    ASSERT_GT(record.triggerSample, 0u);
    EXPECT_FALSE(Bit(sim->ExpectedSample(record.triggerSample - 1), kToggle));
    EXPECT_TRUE(Bit(sim->ExpectedSample(record.triggerSample), kToggle));
}

TEST_F(SetupSheetRunTest, TwoStepStateMachineOfLevelThenEdge)
{
    const INT_PTR result = RunSheet(kSetupBusPage, [&](CSetupSheet& sheet) {
        // A level of two channels: the toggling one high, an idle one low.
        AddBus(sheet.BusPage(), "Level", {kIdle, kToggle});
        AddBus(sheet.BusPage(), "Slow", {kSlowClock});
        ASSERT_TRUE(sheet.SetActivePage(kSetupTriggerPage));
        CTriggerRootDlg& trigger = sheet.TriggerPage();
        SelectTreeItem(trigger, 8);  // the advanced trigger
        CDrawWaveDlg& editor = trigger.Editor();
        ASSERT_EQ(trigger.Container().Hosted(), &editor);
        // Step 0: Level = 2, then step 1, else step 0.
        vyn::testkit::Click(*editor.StepWindow(0), IDC_STEP_INSERT);
        ASSERT_EQ(editor.GetStepWindowCount(), 2);
        CIfStatementDlg& level = editor.StepWindow(0)->ConditionRow(0);
        Choose(level, IDC_ROW_NAME, "Level");
        Choose(level, IDC_ROW_OPERATOR, "=");
        level.SetDlgItemText(IDC_ROW_VALUE1, "2");
        Choose(editor.StepWindow(0)->ThenRow(), IDC_ACTION_STEP, "Step 1");
        Choose(editor.StepWindow(0)->ElseRow(), IDC_ACTION_STEP, "Step 0");
        // Step 1: Slow goes high: capture; else wait in step 1.
        CIfStatementDlg& edge = editor.StepWindow(1)->ConditionRow(0);
        Choose(edge, IDC_ROW_KIND, "信号");
        Choose(edge, IDC_ROW_NAME, "Slow");
        Choose(edge, IDC_ROW_OPERATOR, "Goes");
        Choose(edge, IDC_ROW_LEVEL, "High");
        Choose(editor.StepWindow(1)->ThenRow(), IDC_ACTION_TARGET_KIND, "采集");
        Choose(editor.StepWindow(1)->ElseRow(), IDC_ACTION_STEP, "Step 1");
        ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(doc->m_triggerTypeSelection, 8);
    EXPECT_GE(doc->TriggerCount(), 2);
    EXPECT_FALSE(doc->EditorStateFile().IsEmpty());

    const vynsim::SimCaptureRecord record = RunOnce();
    ASSERT_TRUE(record.triggered);
    ASSERT_GT(record.triggerSample, 1u);
    // The capture fires on the first rising edge of Slow after Level held: between the edge
    // before it and the trigger, Level was 2 at some sample.
    const uint64_t t = record.triggerSample;
    EXPECT_FALSE(Bit(sim->ExpectedSample(t - 1), kSlowClock));
    EXPECT_TRUE(Bit(sim->ExpectedSample(t), kSlowClock));
    uint64_t previousEdge = t - 1;
    while (previousEdge > 0 && !(Bit(sim->ExpectedSample(previousEdge), kSlowClock) &&
                                 !Bit(sim->ExpectedSample(previousEdge - 1), kSlowClock)))
        --previousEdge;
    bool levelHeld = false;
    for (uint64_t n = previousEdge; n < t && !levelHeld; ++n) {
        const uint32_t sample = sim->ExpectedSample(n);
        levelHeld = Bit(sample, kToggle) && !Bit(sample, kIdle);
    }
    EXPECT_TRUE(levelHeld);

    // The editor's state comes back with the sheet.
    h.modals.Then([&](CWnd& window) -> INT_PTR {
        auto& sheet = dynamic_cast<CSetupSheet&>(window);
        EXPECT_EQ(sheet.TriggerPage().m_stateMachine.GetStepCount(), 2);
        EXPECT_EQ(sheet.TriggerPage().m_stateMachine.Step(1).rows[0].kind, kConditionSignal);
        return IDCANCEL;
    });
    EXPECT_EQ(RunSetupSheet(*doc, kSetupTriggerPage, nullptr), IDCANCEL);
    EXPECT_EQ(doc->SetupSheet(), nullptr);
}

}  // namespace
