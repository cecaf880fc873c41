// End to end with the simulated QX5532 and its real driver: a new document chooses the analyzer,
// the acquisition thread runs one capture, the document's sample source returns the generator's
// samples, the document is saved and reopened whole; repeated runs write numbered files that reopen.
// The second-generation analyzers capture with a new document's trigger text through the
// installed trigger compiler, and a start whose trigger cannot be made ends the run at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "TriggerStep.h"
#include "acquisition/RepeatFiles.h"
#include "acquisition/tests/RecordingHost.h"
#include "acquisition/tests/ThreadHarness.h"
#include "commands/RunCommands.h"
#include "document/tests/DocumentHarness.h"
#include "drivers/gen2/common/ProgressDialog.h"
#include "drivers/sim/QX4100Model.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/gen2/Gen2Model.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/ItemListControls.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"
#include "plugins/I2C/IICIds.h"
#include "plugins/testing/LoadedPlug.h"

using namespace vyn::testing;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kRunQuietlyMs = 60000;

bool RunEnded(CVynTraceDoc& doc)
{
    return doc.RunState().runRequest == kRunNone && doc.RunState().lastRunState == kRunNone;
}

std::vector<DWORD> GroupSamples(CVynTraceDoc& doc)
{
    std::vector<DWORD> samples(static_cast<size_t>(doc.SampleSource().GetEnd()));
    for (size_t j = 0; j < samples.size(); ++j)
        samples[j] = doc.SampleSource().GetSample(static_cast<LONGLONG>(j)).Words[0];
    return samples;
}

class SimulatedAnalyzerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = vynsim::CQX5200Model::Attach("QX5532");
        ASSERT_NE(sim, nullptr);
        sim->SetSamplesPerPoll(65536);
        RepeatCounters& counters = ProcessRepeatCounters();
        counters.captureDocument = counters.csv = counters.binary = 0;
    }
    void TearDown() override { CSimUsbBus::Instance().DetachAll(); }

    std::shared_ptr<vynsim::CQX5200Model> sim;
};

TEST_F(SimulatedAnalyzerTest, CaptureSaveReopenAndRepeat)
{
    DocumentHarness h(std::vector<DeviceEntry>{{"QX5532", "libQX5532.so"}});
    FrameWindow frame;
    CWindowAcquisitionHost host(frame, [](CVynTraceDoc*) { return nullptr; });
    StandInExporter exporter;
    RecordedSleepClock clock;
    CAcquisitionThread thread(host, &exporter, &clock);
    ASSERT_TRUE(thread.Start());

    // New document -> the one installed analyzer, without a dialog.
    auto doc = h.NewDocument();
    ASSERT_NE(doc->Device(), nullptr);
    EXPECT_EQ(doc->GetTitle(), "QX5532");
    ASSERT_EQ(doc->Buses().size(), 2u);
    EXPECT_EQ(doc->ChannelCount(), 32);

    // Run once: the thread starts, polls, has the data read and completes.
    thread.SetCurrentDocument(doc.get());
    doc->RunState().runRequest = kRunSingle;
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return RunEnded(*doc); }, kRunQuietlyMs));
    EXPECT_EQ(frame.reads.load(), 1);

    // The composite source returns what the generator drove, around the trigger position.
    const vynsim::SimCaptureRecord record = sim->LastCapture();
    EXPECT_TRUE(record.triggered);
    const LONGLONG end = doc->SampleSource().GetEnd();
    ASSERT_GT(end, 1000);
    const LONGLONG trigger = doc->SampleSource().GetTriggerPos();
    const long long origin = static_cast<long long>(record.triggerSample) - trigger;
    ASSERT_GE(origin, 0);
    DWORD compare = (doc->Buses()[0].Mask.Words[0] | doc->Buses()[1].Mask.Words[0]) & record.channelMask;
    if (record.compressed) compare &= ~record.carrierBit;
    long long mismatches = 0;
    for (LONGLONG j = 0; j < end; j += 7) {
        const DWORD got = doc->SampleSource().GetSample(j).Words[0] & compare;
        mismatches += got != (sim->ExpectedSample(static_cast<uint64_t>(origin + j)) & compare) ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0);

    // Save, close, reopen: the same samples, buses, trigger program and texts, marks, display.
    doc->TriggerTable()[2].Count = 99;
    doc->m_texts[0] = "0x3C";
    h.display.marks[2].position = 777;
    h.display.zoom = -4;
    const std::vector<DWORD> samples = GroupSamples(*doc);
    const std::string path = h.PathOf("qx5532.wvx");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    thread.SetCurrentDocument(nullptr);
    doc.reset();
    StubWavePane view;
    auto back = h.Open(path, view);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->PartlyRead());
    EXPECT_EQ(GroupSamples(*back), samples);
    ASSERT_EQ(back->Buses().size(), 2u);
    EXPECT_EQ(back->TriggerTable()[2].Count, 99u);
    EXPECT_EQ(back->TriggerCount(), 3);
    EXPECT_EQ(back->m_texts[0], "0x3C");
    EXPECT_EQ(view.marks[2].position, 777);
    EXPECT_EQ(view.zoom, -4);
    // read, then written twice into the note of the settings as opened: the note keeps the second
    // image, taken once the display has settled its zoom
    EXPECT_EQ(view.serializeViewCalls, 3);

    // Repeated runs with every file ticked: numbered files that reopen.
    const std::string folder = h.install.MakeFolder("runs");
    back->m_repeatSave = 1;
    back->m_repeatFolder = folder.c_str();
    back->m_saveCaptureDocument = back->m_saveCsvFile = back->m_saveBinaryFile = 1;
    thread.SetCurrentDocument(back.get());
    back->RunState().runRequest = kRunRepeated;
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return ProcessRepeatCounters().binary >= 2; }, kRunQuietlyMs));
    back->RunState().runRequest = kRunNone;
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return RunEnded(*back); }, kRunQuietlyMs));
    thread.SetCurrentDocument(nullptr);
    back.reset();
    thread.Stop();
    for (const char* name :
         {"QX5532_0.wvx", "QX5532_0.csv", "QX5532_0.bin", "QX5532_1.wvx", "QX5532_1.csv", "QX5532_1.bin"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name)) << name;
    StubWavePane repeatView;
    auto repeated = h.Open(folder + "/QX5532_1.wvx", repeatView);
    ASSERT_NE(repeated, nullptr);
    EXPECT_GT(repeated->SampleSource().GetEnd(), 1000);
    EXPECT_EQ(repeated->m_repeatFolder, folder.c_str());
}

// The user stops a run whose trigger never came: the capture is read and shown, the status says
// it did not trigger and the capture holds no trigger position, so no trigger mark is drawn. The
// next run that triggers has its position again.
TEST_F(SimulatedAnalyzerTest, AStopBeforeTheTriggerLeavesTheCaptureWithoutATrigger)
{
    DocumentHarness h(std::vector<DeviceEntry>{{"QX5532", "libQX5532.so"}});
    FrameWindow frame;
    CWindowAcquisitionHost host(frame, [](CVynTraceDoc*) { return nullptr; });
    RecordedSleepClock clock;
    CAcquisitionThread thread(host, nullptr, &clock);
    ASSERT_TRUE(thread.Start());
    auto doc = h.NewDocument();
    ASSERT_NE(doc->Device(), nullptr);
    thread.SetCurrentDocument(doc.get());

    TriggerStep never{};  // channels 25-30 all high: the simulator's traffic never has it
    never.Mask.Words[0] = never.Value.Words[0] = 0x7E000000;
    never.Condition = 2;
    never.ThenAction = 0x10;
    never.ProgramType = 0x10;
    doc->TriggerTable()[0] = never;
    doc->SetTriggerCount(1);
    sim->SetSamplesPerPoll(1000);
    doc->RunState().runRequest = kRunSingle;
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return sim->LastCapture().samplesTaken >= 3000; }, kRunQuietlyMs));
    doc->RunState().runRequest = kRunNone;  // the user stops
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return RunEnded(*doc); }, kRunQuietlyMs));
    EXPECT_FALSE(sim->LastCapture().triggered);
    EXPECT_EQ(doc->RunState().triggerCount.load(), 0);
    EXPECT_GE(doc->SampleSource().GetEnd(), 3000) << "what was captured is shown";
    EXPECT_EQ(doc->SampleSource().GetTriggerPos(), kNoTriggerPos);

    TriggerStep now{};  // fires at once
    now.Condition = 1;
    now.ThenAction = 0x10;
    now.ProgramType = 0x01;
    doc->TriggerTable()[0] = now;
    sim->SetSamplesPerPoll(65536);
    doc->RunState().runRequest = kRunSingle;
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return frame.reads.load() == 2 && RunEnded(*doc); }, kRunQuietlyMs));
    EXPECT_TRUE(sim->LastCapture().triggered);
    EXPECT_EQ(doc->RunState().triggerCount.load(), 1);
    EXPECT_GE(doc->SampleSource().GetTriggerPos(), 0);
    EXPECT_LT(doc->SampleSource().GetTriggerPos(), doc->SampleSource().GetEnd());
    thread.SetCurrentDocument(nullptr);
    doc.reset();
    thread.Stop();
}

// ---- Plug-in triggers on the simulator's I2C traffic (SCL channel 9, SDA channel 10) ------------

constexpr DWORD kScl = 1u << 9, kSda = 1u << 10, kLines = kScl | kSda;

// The controls of a plug-in's two-wire trigger page.
struct IicPageIds {
    UINT start, address, addressText, write, ack;
};
constexpr IicPageIds kOldI2cPage{i2c_ids::kStart, i2c_ids::kAddress, i2c_ids::kAddressText, i2c_ids::kWrite,
                                 i2c_ids::kAck};
constexpr IicPageIds kSharedIicPage{4018, 4020, 4032, 4027, 4028};  // the SMBus and PMBus page

struct PlugTriggerCase {
    const char* plug;
    IicPageIds page;
    const char* address;  // none: START (the old page takes the 8-bit form, the others the 7-bit one)
};

// The plug-in analyses the capture on the SCL and SDA buses; an older-framework plug-in has its
// settings window confirmed first, as the user does.
void AnalyseWithThePlugIn(LoadedPlug& loaded, const PlugCaptureInfo& info, ISampleSource& source)
{
    loaded.plug->SetLanguage(kPlugLanguageEnglish);
    vyn::testkit::FakeDialogs boxes;
    loaded.plug->ShowSetup(&info);
    using SettingsWindowProc = CWnd* (*)(ILogicPlug*);
    if (auto window = loaded.library.Function<SettingsWindowProc>("VynPlugSettingsWindow")) {
        if (CWnd* setup = window(loaded.plug); setup != nullptr && setup->IsWindowVisible()) {
            static_cast<CComboBox*>(vyn::testkit::FindControl(*setup, i2c_ids::kScl))->SetCurSel(0);
            static_cast<CComboBox*>(vyn::testkit::FindControl(*setup, i2c_ids::kSda))->SetCurSel(1);
            vyn::testkit::Click(*setup, IDOK);
        }
    }
    PlugRowList rows{};
    ASSERT_TRUE(loaded.plug->Analyze(&info, &rows, &source));
    ASSERT_GT(rows.Count, 0);
}

// The records the plug-in's page gives for START, or for the address written and acknowledged.
std::vector<TriggerStep> PlugInTrigger(LoadedPlug& loaded, const PlugTriggerCase& c, const PlugCaptureInfo& info)
{
    CWnd host;
    EXPECT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 400), nullptr, 0));
    CWnd* page = loaded.plug->ShowTrigger(&info, &host);
    if (page == nullptr) return {};
    vyn::testkit::Click(*page, c.address ? c.page.address : c.page.start);
    if (c.address) {
        vyn::testkit::SetText(*page, c.page.addressText, c.address);
        vyn::testkit::Click(*page, c.page.write);
        vyn::testkit::Click(*page, c.page.ack);
    }
    std::vector<TriggerStep> table(kTriggerTableSize);
    const int count = loaded.plug->GetTrigger(reinterpret_cast<char*>(table.data()));
    table.resize(size_t(std::max(count, 0)));
    return table;
}

// Where the capture's first START, or the first acknowledged write to 0x50 (the sample after SCL
// rises for the acknowledge), lies in what the simulator drove.
std::optional<uint64_t> FirstEvent(const vynsim::CQX5200Model& sim, uint64_t samples, bool address)
{
    int rises = -1;  // SCL rises since the last START
    unsigned byte = 0;
    for (uint64_t n = 1; n < samples; ++n) {
        const DWORD was = sim.ExpectedSample(n - 1) & kLines, is = sim.ExpectedSample(n) & kLines;
        if (was == kLines && is == kScl) {
            if (!address) return n;
            rises = 0, byte = 0;
        } else if (rises >= 0 && !(was & kScl) && (is & kScl) && ++rises <= 8) {
            byte = byte << 1 | ((is & kSda) ? 1 : 0);
        } else if (rises == 9 && !(was & kScl) && (is & kScl)) {
            if (byte == 0xA0 && !(is & kSda)) return n + 1;
            rises = -1;
        }
    }
    return std::nullopt;
}

// The old I2C plug-in's, the SMBus and the PMBus plug-ins' START and address triggers, built on a
// capture of the simulated QX5532 and confirmed as the trigger page does: the next run fires at the
// first event after arming, every time.
TEST_F(SimulatedAnalyzerTest, PlugInI2cTriggersFireOnTheFirstRun)
{
    DocumentHarness h(std::vector<DeviceEntry>{{"QX5532", "libQX5532.so"}});
    FrameWindow frame;
    CWindowAcquisitionHost host(frame, [](CVynTraceDoc*) { return nullptr; });
    StandInExporter exporter;
    RecordedSleepClock clock;
    CAcquisitionThread thread(host, &exporter, &clock);
    ASSERT_TRUE(thread.Start());
    auto doc = h.NewDocument();
    thread.SetCurrentDocument(doc.get());
    auto runOnce = [&] {
        doc->RunState().runRequest = kRunSingle;
        return vyn::ui::WaitServingSends([&] { return RunEnded(*doc); }, kRunQuietlyMs);
    };
    ASSERT_TRUE(runOnce());  // a capture of the traffic for the plug-ins to analyse
    PlugBusArray buses(2);
    buses[0].Mask.Words[0] = kScl, buses[1].Mask.Words[0] = kSda;
    buses[0].Name = "SCL", buses[1].Name = "SDA";
    PlugCaptureInfo info{};
    info.Buses = &buses;
    const PlugTriggerCase cases[] = {
        {"I2C", kOldI2cPage, nullptr},     {"I2C", kOldI2cPage, "0xA0"},       {"SMBus", kSharedIicPage, nullptr},
        {"SMBus", kSharedIicPage, "0x50"}, {"PMBus", kSharedIicPage, nullptr}, {"PMBus", kSharedIicPage, "0x50"},
    };
    for (const PlugTriggerCase& c : cases) {
        SCOPED_TRACE(std::string(c.plug) + (c.address ? std::string(" address ") + c.address : " START"));
        LoadedPlug loaded((fs::path(VYN_BIN_DIR) / "Plug").string(), c.plug);
        ASSERT_NE(loaded.plug, nullptr);
        AnalyseWithThePlugIn(loaded, info, doc->SampleSource());
        const std::vector<TriggerStep> records = PlugInTrigger(loaded, c, info);
        ASSERT_FALSE(records.empty());
        std::copy(records.begin(), records.end(), doc->TriggerTable().begin());
        doc->TriggerTable()[0].ProgramType = kTriggerPlugIn;
        doc->SetTriggerCount(int(records.size()));
        ASSERT_TRUE(runOnce());
        const vynsim::SimCaptureRecord record = sim->LastCapture();
        ASSERT_TRUE(record.triggered) << "the first run after arming did not fire";
        EXPECT_EQ(FirstEvent(*sim, record.triggerSample + 1, c.address != nullptr), record.triggerSample);
    }
    thread.SetCurrentDocument(nullptr);
    doc.reset();
    thread.Stop();
}

}  // namespace

namespace {

// What a user of the document can do now: run it, and open the setup.
struct Usable {
    bool run = false;
    bool setup = false;
    bool operator==(const Usable&) const = default;
};

Usable UsableNow(CVynTraceDoc& doc)
{
    const int request = doc.RunState().runRequest.load();
    return {RunCommandState(doc.RunState().GetStatus().State, request).enabled, IdleOnlyCommandState(request).enabled};
}

// Records, as each message box opens, what the user could do behind it.
class BoxWatcher : public vyn::testkit::FakeDialogs {
public:
    explicit BoxWatcher(CVynTraceDoc*& doc) : m_doc(doc) {}
    int MessageBox(const vyn::ui::MessageBoxRequest& request) override
    {
        if (m_doc) usableBehind.push_back(UsableNow(*m_doc));
        return FakeDialogs::MessageBox(request);
    }
    std::vector<Usable> usableBehind;

private:
    CVynTraceDoc*& m_doc;
};

struct Gen2Case {
    const char* model;
    const char* library;
    vynsim::Gen2Board board;
};

const Gen2Case kGen2Models[] = {
    {"QXK8322A", "libQXK8322A.so", vynsim::Gen2Board::QXK8322A},
    {"QX8351", "libQX8351.so", vynsim::Gen2Board::QX8351},
};

// A second-generation analyzer installed as the program installs it, with the trigger compiler
// given (a link to one, or none), the acquisition thread serving the window host.
class Gen2Rig {
public:
    Gen2Rig(const Gen2Case& model, const fs::path& compiler)
        : sim(vynsim::CGen2Model::Attach(model.board)),
          h(std::vector<DeviceEntry>{{model.model, model.library}}),
          host(frame, [](CVynTraceDoc*) { return nullptr; }),
          thread(host, nullptr, &clock)
    {
        const fs::path folder = h.install.Folder();
        std::error_code error;
        fs::create_directory_symlink(fs::path(VYN_BIN_DIR) / "Hardware" / "QXK8321", folder / "Hardware" / "QXK8321",
                                     error);
        if (!compiler.empty()) fs::create_symlink(compiler, folder / "Trigger.exe", error);
        // A new document's depth is read behind the driver's progress dialog: let it run to its end.
        // The read-out may get little time on a loaded machine, so the bound is real time.
        h.modals.Then([this](CWnd& window) {
            auto& dialog = static_cast<gen2::CWorkProgressDlg&>(window);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            while (!dialog.Finished() && std::chrono::steady_clock::now() < giveUp) {
                fakeClock.Advance(80);
                std::this_thread::yield();
            }
            return INT_PTR(IDOK);
        });
        EXPECT_TRUE(thread.Start());
    }
    // The thread lets go of the document before it goes.
    ~Gen2Rig()
    {
        thread.SetCurrentDocument(nullptr);
        thread.Stop();
        watched = nullptr;
        doc.reset();
        CSimUsbBus::Instance().DetachAll();
    }
    // A new document on the analyzer, once it is ready: Run (once), and wait until the run has ended.
    bool RunNewDocument()
    {
        doc = h.NewDocument();
        if (!doc->Device()) return false;
        thread.SetCurrentDocument(doc.get());
        if (!vyn::ui::WaitServingSends([&] { return UsableNow(*doc).run; }, kRunQuietlyMs)) return false;
        watched = doc.get();
        doc->RunState().runRequest = kRunSingle;
        if (!vyn::ui::WaitServingSends([&] { return RunEnded(*doc); }, kRunQuietlyMs)) return false;
        // The pass that ended the run has ended too, with whatever it had to say.
        const int passes = thread.PassCount();
        return vyn::ui::WaitServingSends([&] { return thread.PassCount() > passes; }, kRunQuietlyMs);
    }

    std::shared_ptr<vynsim::CGen2Model> sim;
    DocumentHarness h;
    CVynTraceDoc* watched = nullptr;
    BoxWatcher boxes{watched};
    vyn::testkit::FakeClock fakeClock;
    FrameWindow frame;
    CWindowAcquisitionHost host;
    RecordedSleepClock clock;
    CAcquisitionThread thread;
    std::unique_ptr<CVynTraceDoc> doc;
};

TEST(SimulatedGen2Analyzer, ANewDocumentCapturesWithItsDefaultTrigger)
{
    for (const Gen2Case& model : kGen2Models) {
        SCOPED_TRACE(model.model);
        Gen2Rig rig(model, fs::path(VYN_BIN_DIR) / "Trigger.exe");
        ASSERT_TRUE(rig.RunNewDocument());
        CVynTraceDoc& doc = *rig.doc;
        EXPECT_EQ(doc.TriggerText(), std::string(kImmediateTriggerText));
        EXPECT_TRUE(rig.boxes.Boxes().empty()) << rig.boxes.Boxes()[0].text.GetString();
        EXPECT_EQ(rig.frame.reads.load(), 1);
        // The analyzer ran the program the installed compiler made of the document's text.
        EXPECT_EQ(rig.sim->AcceptedTriggerText(), std::optional<std::string>(kImmediateTriggerText));
        const vynsim::Gen2CaptureRecord record = rig.sim->LastCapture();
        ASSERT_GT(record.samples, 1000u);
        const LONGLONG end = doc.SampleSource().GetEnd();
        EXPECT_EQ(static_cast<uint64_t>(end), record.samples);
        DWORD channels = 0;
        for (const BusDef& bus : doc.Buses())
            channels |= bus.Mask.Words[0];
        long long mismatches = 0;
        for (LONGLONG j = 0; j < end; j += 4099) {
            const DWORD want = rig.sim->ExpectedSample(static_cast<uint64_t>(j)) & channels;
            mismatches += (doc.SampleSource().GetSample(j).Words[0] & channels) != want ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(UsableNow(doc), (Usable{true, true}));
    }
}

TEST(SimulatedGen2Analyzer, AStartWhoseTriggerCannotBeMadeEndsTheRunAtOnce)
{
    struct Case {
        const char* name;
        fs::path compiler;
        const char* reason;  // how the user's message begins
    };
    const Case cases[] = {
        {"no compiler installed", {}, "无法启动触发编译器 "},
        {"a compiler that makes nothing", "/bin/false", "触发编译器不接受此触发文本。"},
    };
    for (const Gen2Case& model : kGen2Models) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(model.model) + ", " + c.name);
            Gen2Rig rig(model, c.compiler);
            ASSERT_TRUE(rig.RunNewDocument());
            const auto boxes = rig.boxes.Boxes();
            ASSERT_EQ(boxes.size(), 1u);
            // The driver's reason, not the general trigger-setting message.
            EXPECT_EQ(boxes[0].text.Find(c.reason), 0) << boxes[0].text.GetString();
            // Run and the setup were usable while the message was up, and nothing was read.
            EXPECT_EQ(rig.boxes.usableBehind, (std::vector<Usable>{{true, true}}));
            EXPECT_EQ(rig.frame.reads.load(), 0);
            EXPECT_EQ(UsableNow(*rig.doc), (Usable{true, true}));
        }
    }
}

}  // namespace

namespace {

// A trigger the QX4124 cannot give as the program means it (in a document, set before the analyzer
// was known) is refused at Run: the user reads why, in one box, in the program's language (an edge between two patterns of two lines, which its records cannot
// tell from the lines' levels; more trigger steps than its 16), the run ends without a capture on
// the trigger the analyzer held before, and the trigger it takes runs next as ever.
TEST(SimulatedQx4124, ATriggerItCannotGiveIsRefusedWithTheReasonAndNothingCaptured)
{
    struct Case {
        PlugTriggerCase trigger;
        int codePage;
        const char* reason;
    };
    const Case cases[] = {
        {{"SMBus", kSharedIicPage, nullptr},
         1033,
         "The QX4124 cannot take this trigger: its trigger steps do not compare a sample with the one before, so "
         "they cannot tell the edge this trigger waits for and would fire without it."},
        {{"SMBus", kSharedIicPage, "0x50"},
         1033,
         "The QX4124's trigger memory holds 16 trigger steps; this trigger needs 30. Please choose a simpler "
         "trigger."},
        {{"I2C", kOldI2cPage, nullptr},
         936,
         "QX4124 无法使用此触发：它的触发步骤不比较前后两个采样，无法准确识别此触发等待的边沿，会在没有该边沿时触发。"},
        {{"PMBus", kSharedIicPage, "0x50"},
         936,
         "QX4124 的触发存储只能容纳 16 个触发步骤，此触发需要 30 个。请选择较简单的触发。"},
    };
    ASSERT_NE(vynsim::CQX4100Model::Attach("QX4124"), nullptr);
    DocumentHarness h(std::vector<DeviceEntry>{{"QX4124", "libQX4124.so"}});
    CVynTraceDoc* watched = nullptr;
    BoxWatcher boxes{watched};
    FrameWindow frame;
    CWindowAcquisitionHost host(frame, [](CVynTraceDoc*) { return nullptr; });
    RecordedSleepClock clock;
    CAcquisitionThread thread(host, nullptr, &clock);
    ASSERT_TRUE(thread.Start());
    auto doc = h.NewDocument();
    ASSERT_NE(doc->Device(), nullptr);
    thread.SetCurrentDocument(doc.get());
    watched = doc.get();
    auto runOnce = [&] {
        if (!vyn::ui::WaitServingSends([&] { return UsableNow(*doc).run; }, kRunQuietlyMs)) return false;
        doc->RunState().runRequest = kRunSingle;
        if (!vyn::ui::WaitServingSends([&] { return RunEnded(*doc); }, kRunQuietlyMs)) return false;
        const int passes = thread.PassCount();  // the pass that ended the run has said what it had to
        return vyn::ui::WaitServingSends([&] { return thread.PassCount() > passes; }, kRunQuietlyMs);
    };
    const std::vector<TriggerStep> immediate(doc->TriggerTable().begin(),
                                             doc->TriggerTable().begin() + doc->TriggerCount());
    ASSERT_TRUE(runOnce());  // a capture of the traffic for the plug-ins to analyse
    ASSERT_EQ(frame.reads.load(), 1);
    PlugBusArray buses(2);
    buses[0].Mask.Words[0] = kScl, buses[1].Mask.Words[0] = kSda;
    buses[0].Name = "SCL", buses[1].Name = "SDA";
    PlugCaptureInfo info{};
    info.Buses = &buses;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trigger.plug) + (c.trigger.address ? " address" : " START"));
        LoadedPlug loaded((fs::path(VYN_BIN_DIR) / "Plug").string(), c.trigger.plug);
        ASSERT_NE(loaded.plug, nullptr);
        AnalyseWithThePlugIn(loaded, info, doc->SampleSource());
        const std::vector<TriggerStep> records = PlugInTrigger(loaded, c.trigger, info);
        ASSERT_FALSE(records.empty());
        std::copy(records.begin(), records.end(), doc->TriggerTable().begin());
        doc->SetTriggerCount(int(records.size()));
        doc->Device()->VLI_SetLanguage(c.codePage);
        const size_t before = boxes.Boxes().size();
        ASSERT_TRUE(runOnce());
        const auto shown = boxes.Boxes();
        // One box, the reason: none other stands over it.
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown[before].text, c.reason);
        EXPECT_EQ(frame.reads.load(), 1);
    }
    // The next trigger it takes runs and is read.
    std::copy(immediate.begin(), immediate.end(), doc->TriggerTable().begin());
    doc->SetTriggerCount(int(immediate.size()));
    const size_t before = boxes.Boxes().size();
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(boxes.Boxes().size(), before);
    EXPECT_EQ(frame.reads.load(), 2);
    watched = nullptr;
    thread.SetCurrentDocument(nullptr);
    doc.reset();
    thread.Stop();
    CSimUsbBus::Instance().DetachAll();
}

}  // namespace
