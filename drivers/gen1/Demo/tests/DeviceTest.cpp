// The QXK4164 driver object end to end: the host's calls through the command server to the
// simulated analyzer, both groups read back equal to its memory, claims shared with an emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "DemoDevice.h"
#include "SetupWindow.h"
#include "TriggerPlan.h"
#include "drivers/gen1/Demo/tests/Qxk4164CommDevice.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "drivers/sim/qxk4164/Qxk4164Trigger.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"

namespace {
using namespace demo;
namespace fs = std::filesystem;

// The driver's command servers and occupancy record use the analyzer's fixed names; the test
// main gives this process its own named-object scope, so parallel runs never meet.
struct Bench {
    std::shared_ptr<sim::CQxk4164Model> model;
    uint64_t now = 0;
    std::string alerted;
    vyn::testkit::TempFolder scratch;
    fs::path folder{scratch.Path()};
    std::unique_ptr<CDemoDriver> driver;
    std::unique_ptr<CDemoDevice> device;

    explicit Bench(bool withImage = true, sim::CQxk4164Model::Config config = {})
        : model(std::make_shared<sim::CQxk4164Model>(config))
    {
        fs::create_directories(folder / "Hardware/QXK4164");
        const fs::path image = folder / ImageFileName(4, 0);
        if (withImage)
            std::ofstream(image, std::ios::binary) << "stand-in configuration image";
        else
            fs::remove(image);
        driver = std::make_unique<CDemoDriver>(DriverEnvironment{
            .deviceFactory = [m = model] { return std::make_unique<sim::CQxk4164Device>(m); },
            .ticks = [this] { return now; },
            .programFolder = folder.string(),
            .alert = [this](const char* text) { alerted = text; },
        });
        device = std::make_unique<CDemoDevice>(*driver);
    }
    ~Bench()
    {
        device.reset();
        driver.reset();
    }
    DeviceStatus Poll()
    {
        DeviceStatus s{};
        device->VLI_GetDevStatus(&s);
        return s;
    }
    CGetData* Group(int g)
    {
        CGetData* data = nullptr;
        device->VLI_GetDataManager(g, &data);
        return data;
    }
};

TEST(DemoDevice, CapturesBothGroupsThroughTheCommandServer)
{
    Bench b;
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    EXPECT_GT(b.model->imageBytes, 500u) << "the image and its padding went out";

    DeviceBus buses[256] = {};
    int count = 0;
    b.device->VLI_GetBusList(buses, &count);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(buses[0].Name, "myBus0");

    TriggerStep step{};
    step.Mask.Words[0] = 1;
    step.Condition = TriggerCondition{.op1 = kOpAlways}.Pack();
    step.ThenAction = TriggerBranch{.target = kTargetCapture}.Pack();
    ASSERT_TRUE(b.device->VLI_SetTrigger(&step, 1));
    EXPECT_EQ(b.model->writes.back().first, kRegTriggerStep);
    EXPECT_EQ(b.model->writes.back().second.size(), kTriggerStepBytes);

    DeviceBus all{};
    all.Mask.Words[0] = all.Mask.Words[1] = 0xFFFFFFFF;
    ASSERT_TRUE(b.device->VLI_Start(&all, 1));
    EXPECT_EQ(b.Poll().CaptureState, kCaptureIdle);
    ASSERT_TRUE(b.device->VLI_ReadData());

    const LONGLONG n = b.device->Settings().S[CaptureSettings::kDepth];
    ASSERT_EQ(b.Group(0)->GetEnd(), n);
    ASSERT_EQ(b.Group(1)->GetEnd(), n);
    for (LONGLONG j = 0; j < n; ++j) {
        ASSERT_EQ(b.Group(0)->GetSample(j), b.model->CapturedSample(0, j)) << "group 0 sample " << j;
        // The bus list switched group 1 to the internal-signal wiring.
        ASSERT_EQ(b.Group(1)->GetSample(j), TranslateWord(b.model->CapturedSample(1, j), kSampleMapB))
            << "group 1 " << j;
    }
    LONGLONG position = 0;
    b.device->VLI_GetTrigPos(&position);
    EXPECT_EQ(position, LONGLONG(b.model->LastCapture().preTrigger));
}

// A capture holds the depth the settings ask for, its trigger where their position puts it, at
// every rate (the analyzer stops a little after its last sample, longer at the faster rates).
TEST(DemoDevice, ACaptureHoldsTheDepthAndTriggerPositionSet)
{
    Bench b;
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    const struct {
        uint32_t depthMinus1, percent, rate;
    } kCases[] = {
        {65535, 50, 100000000}, {65535, 10, 50000000}, {16383, 90, 25000000},
        {1023, 0, 100000000},   {65535, 100, 1000000},
    };
    DeviceBus all{};
    all.Mask.Words[0] = 0xFFFFFFFF;
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.depthMinus1 + 1 << " samples, " << c.percent << " %, " << c.rate << " Hz");
        CaptureSettings& s = b.device->Settings();
        s.S[CaptureSettings::kDepth] = c.depthMinus1;
        s.S[CaptureSettings::kTriggerPercent] = c.percent;
        s.S[CaptureSettings::kRate] = c.rate;
        b.now += 2000;
        ASSERT_EQ(b.Poll().State, 2) << "connected again with the new settings";
        ASSERT_EQ(s.S[CaptureSettings::kRate], c.rate);
        ASSERT_TRUE(b.device->VLI_Start(&all, 1));
        EXPECT_EQ(b.Poll().CaptureState, kCaptureIdle);
        ASSERT_TRUE(b.device->VLI_ReadData());
        ASSERT_EQ(b.Group(0)->GetEnd(), LONGLONG(c.depthMinus1));
        LONGLONG position = 0;
        b.device->VLI_GetTrigPos(&position);
        EXPECT_EQ(position, LONGLONG(c.percent * c.depthMinus1 / 100));
        EXPECT_EQ(position, LONGLONG(b.model->LastCapture().preTrigger)) << "the analyzer's own trigger sample";
        long long bad = 0;
        for (LONGLONG j = 0; j < b.Group(0)->GetEnd(); ++j)
            bad += b.Group(0)->GetSample(j) != b.model->CapturedSample(0, uint32_t(j));
        EXPECT_EQ(bad, 0);
    }
}

// The analyzer runs the steps it was given on its own traffic: the trigger position lands on the
// event, and what the driver reads back is what the analyzer's memory holds.
TEST(DemoDevice, ACaptureTriggersAtTheEventOfItsSteps)
{
    Bench b;
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    constexpr DWORD kSlowCounter = 0xFFu << 17;  // the generator's channels 17-24
    const struct {
        const char* name;
        std::vector<TriggerStep> steps;
        std::function<bool(DWORD before, DWORD at)> event;
    } kCases[] = {
        {"channel 16 rises", vynsim::EdgeTrigger(16, true),
         [](DWORD before, DWORD at) { return !(before >> 16 & 1) && (at >> 16 & 1); }},
        {"channel 0 falls", vynsim::EdgeTrigger(0, false),
         [](DWORD before, DWORD at) { return (before & 1) && !(at & 1); }},
        {"the slow counter reads 0x40", vynsim::PatternTrigger(kSlowCounter, 0x40u << 17),
         [](DWORD, DWORD at) { return (at & kSlowCounter) == 0x40u << 17; }},
    };
    DeviceBus all{};
    all.Mask.Words[0] = 0xFFFFFFFF;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(b.device->VLI_SetTrigger(c.steps.data(), int(c.steps.size())));
        ASSERT_TRUE(b.device->VLI_Start(&all, 1));
        DeviceStatus status{};
        for (int poll = 0; poll < 20 && status.CaptureState != kCaptureIdle; ++poll)
            status = b.Poll();
        ASSERT_EQ(status.CaptureState, kCaptureIdle);
        EXPECT_EQ(status.Triggered, 1);
        ASSERT_TRUE(b.device->VLI_ReadData());
        LONGLONG t = 0;
        b.device->VLI_GetTrigPos(&t);
        ASSERT_EQ(t, LONGLONG(b.model->LastCapture().preTrigger));
        EXPECT_TRUE(c.event(b.Group(0)->GetSample(t - 1), b.Group(0)->GetSample(t)))
            << std::hex << b.Group(0)->GetSample(t - 1) << " then " << b.Group(0)->GetSample(t);
        long long bad = 0;
        for (LONGLONG j = 0; j < b.Group(0)->GetEnd(); ++j)
            bad += b.Group(0)->GetSample(j) != b.model->CapturedSample(0, uint32_t(j));
        EXPECT_EQ(bad, 0);
    }
}

// A trigger whose event never comes keeps the capture running; a stop keeps what memory holds:
// the pre-trigger samples once they are full (the trigger position after them), else every
// sample written, without the pre-trigger bit.
TEST(DemoDevice, AStopWhileTheTriggerWaitsKeepsWhatMemoryHolds)
{
    Bench b;
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    const std::vector<TriggerStep> never = vynsim::PatternTrigger(3u << 26, 3u << 26);  // idle channels
    ASSERT_TRUE(b.device->VLI_SetTrigger(never.data(), int(never.size())));
    DeviceBus all{};
    all.Mask.Words[0] = 0xFFFFFFFF;
    const uint32_t p = b.device->Settings().PreTriggerCount();

    ASSERT_TRUE(b.device->VLI_Start(&all, 1));
    for (int poll = 0; poll < 3; ++poll) {
        const DeviceStatus status = b.Poll();
        EXPECT_EQ(status.CaptureState, kCaptureRunning);
        EXPECT_EQ(status.Triggered, 0);
    }
    ASSERT_TRUE(b.device->VLI_ReadData());
    ASSERT_EQ(b.Group(0)->GetEnd(), LONGLONG(p));
    LONGLONG t = 0;
    b.device->VLI_GetTrigPos(&t);
    EXPECT_EQ(t, LONGLONG(p));
    long long bad = 0;
    for (LONGLONG j = 0; j < b.Group(0)->GetEnd(); ++j)
        bad += b.Group(0)->GetSample(j) != b.model->CapturedSample(0, uint32_t(j));
    EXPECT_EQ(bad, 0) << "the last pre-trigger samples before the stop";

    b.model->SetSamplesPerPoll(1000);  // stopped long before the pre-trigger samples are in
    ASSERT_TRUE(b.device->VLI_Start(&all, 1));
    EXPECT_EQ(b.Poll().CaptureState, kCaptureRunning);
    ASSERT_TRUE(b.device->VLI_ReadData());
    EXPECT_EQ(b.Group(0)->GetEnd(), LONGLONG(b.model->WritePointer()));
    EXPECT_LT(b.Group(0)->GetEnd(), LONGLONG(p));
}

// The sampling page's window goes with the host's page; the polls come back then, so a rate
// changed there reaches the analyzer and the next capture runs at it. The next page shows it.
TEST(DemoDevice, ARateChangedOnThePageKeepsTheAnalyzerOnline)
{
    Bench b;
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    b.now += 60000;  // the user works a while before opening the page
    auto sheet = std::make_unique<CWnd>();
    ASSERT_TRUE(sheet->CreateEx(0, nullptr, "sheet", WS_POPUP, CRect(0, 0, 700, 400), nullptr, 0));
    CWnd* page = b.device->VLI_GetSetupWnd(sheet.get(), nullptr, 0);
    ASSERT_NE(page, nullptr);
    vyn::testkit::SetText(*page, IDC_RATE, "50");
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RATE, EN_KILLFOCUS), 0);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    sheet->DestroyWindow();

    const DeviceStatus status = b.Poll();
    EXPECT_EQ(status.State, 2) << b.driver->LastFailure();
    EXPECT_EQ(b.driver->Current().S[CaptureSettings::kRate], 50000000u) << "the analyzer runs at the new rate";
    DeviceBus all{};
    all.Mask.Words[0] = 0xFFFFFFFF;
    ASSERT_TRUE(b.device->VLI_Start(&all, 1));
    EXPECT_EQ(b.Poll().CaptureState, kCaptureIdle);
    ASSERT_TRUE(b.device->VLI_ReadData());
    float rate = 0;
    b.device->VLI_GetSampleRate(&rate);
    EXPECT_EQ(rate, 5e7f);
    EXPECT_EQ(b.Group(0)->GetEnd(), LONGLONG(b.device->Settings().S[CaptureSettings::kDepth]));

    CWnd again;
    ASSERT_TRUE(again.CreateEx(0, nullptr, "sheet", WS_POPUP, CRect(0, 0, 700, 400), nullptr, 0));
    CWnd* next = b.device->VLI_GetSetupWnd(&again, nullptr, 0);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next->GetSafeHwnd(), nullptr);
    EXPECT_EQ(vyn::testkit::GetText(*next, IDC_RATE), "50.000");
}

// The host refuses a section the driver did not take: a short one must not open as complete.
TEST(DemoDevice, AShortSettingsBlobIsRefused)
{
    Bench bench;
    std::vector<uint8_t> blob(257, 0);
    blob[0] = 0x01;
    blob[1] = 0x01;  // the blob's first word is its size, as the host checks it
    EXPECT_FALSE(bench.device->VLI_Serialize(1, blob.data()));
    int size = 0;
    ASSERT_TRUE(bench.device->VLI_Serialize(0, &size));
    std::vector<uint8_t> whole(size_t(size), 0);
    ASSERT_TRUE(bench.device->VLI_Serialize(2, whole.data()));
    EXPECT_TRUE(bench.device->VLI_Serialize(1, whole.data()));
}

TEST(DemoDevice, DoubleRateReadBackInterleavesBothPhases)
{
    sim::CQxk4164Model::Config config;
    config.fastCapable = true;
    Bench b(true, config);
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    ASSERT_TRUE(b.device->Settings().Get(CaptureSettings::kFastCapable));
    // A settings change releases the analyzer; the next poll after 2 s connects with them.
    b.device->Settings().S[CaptureSettings::kRate] = kRate200MHz;
    b.now += 2000;
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    ASSERT_TRUE(b.device->Settings().DoubleRate());

    DeviceBus all{};
    all.Mask.Words[0] = 0xFFFFFFFF;
    ASSERT_TRUE(b.device->VLI_Start(&all, 1));
    EXPECT_EQ(b.Poll().CaptureState, kCaptureIdle);
    ASSERT_TRUE(b.device->VLI_ReadData());
    const LONGLONG n = b.device->Settings().S[CaptureSettings::kDepth];
    ASSERT_EQ(b.Group(0)->GetEnd(), n);
    ASSERT_GT(n % LONGLONG(kPieceSamples), 0) << "a last read-back piece of a few samples";
    for (LONGLONG j = 0; j < n; ++j)
        ASSERT_EQ(b.Group(0)->GetSample(j), b.model->CapturedDoubleRateSample(uint32_t(j), uint32_t(n)))
            << "sample " << j;
}

TEST(DemoDevice, FailedLaneReadFailsTheReadBack)
{
    Bench b;
    ASSERT_EQ(b.Poll().State, 2);
    DeviceBus all{};
    all.Mask.Words[0] = all.Mask.Words[1] = 0xFFFFFFFF;
    ASSERT_TRUE(b.device->VLI_Start(&all, 1));
    b.Poll();
    b.model->corruptLaneReads = kRegGroup1Lane0;
    EXPECT_FALSE(b.device->VLI_ReadData());
    EXPECT_EQ(b.Group(0)->GetEnd(), LONGLONG(b.device->Settings().S[CaptureSettings::kDepth]));
    EXPECT_EQ(b.Group(1)->GetEnd(), 0) << "no stale samples shown as the capture";
}

TEST(DemoDevice, MissingImageIsReportedAndRetriedAfterTwoSeconds)
{
    Bench b(false);
    EXPECT_EQ(b.Poll().State, 0);
    EXPECT_EQ(b.alerted, "打开文件失败!");
    EXPECT_EQ(b.driver->LastFailure(), "Device Configurations failed.\r\n");
    std::ofstream(b.folder / ImageFileName(4, 0), std::ios::binary) << "image";
    b.now += 1999;
    EXPECT_EQ(b.Poll().State, 0) << "no reconnect within 2000 ms";
    b.now += 1;
    EXPECT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
}

TEST(DemoDevice, SharesTheAnalyzerWithTheEmulator)
{
    Bench b;
    const std::string device = "QXK4164-0";  // the last component of the simulated device path

    // The emulator holds resource 2, which the driver needs: a conflict naming it.
    CQarscope_FuncSrv emulator;
    OccupancyRecord holds;
    holds.identity[0] = 4;
    holds.identity[1] = 7;
    holds.occupancy[0] = 0xFFFF;
    holds.owner[2] = "Qarscope emulator";
    ASSERT_EQ(emulator.Claim(device, holds), 0u);
    EXPECT_EQ(b.Poll().State, 0);
    EXPECT_EQ(b.driver->LastFailure().rfind("Qarscope was occupied by \r\n\r\n  -Qarscope emulator\r\n", 0), 0u)
        << b.driver->LastFailure();

    // It gives resource 2 up but keeps its target (second identity word 7): three pods, one bus.
    emulator.Release();
    CQarscope_FuncSrv target;
    OccupancyRecord mine;
    mine.identity[0] = 4;
    mine.identity[1] = 7;
    mine.occupancy[1] = 0xFFFF;  // resource 0
    mine.owner[0] = "Qarscope emulator";
    ASSERT_EQ(target.Claim(device, mine), 0u);
    b.now += 2000;
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    DeviceInfo info{};
    b.device->VLI_GetDevInf(&info);
    EXPECT_EQ(info.PodCount, 3);
    EXPECT_STREQ(info.Pods[2].Name, "内部信号");
    DeviceBus buses[256] = {};
    int count = 0;
    b.device->VLI_GetBusList(buses, &count);
    EXPECT_EQ(count, 1);

    // The driver's release leaves the emulator's claim.
    b.device->VLI_Close();
    OccupancyRecord after;
    ASSERT_TRUE(target.ReadRecord(after));
    EXPECT_EQ(after.occupancy[1], 0xFFFFu);
    EXPECT_EQ(after.occupancy[0], 0u);
    target.Release();
}

}  // namespace

namespace {

// Runs the step registers the analyzer was given over the samples: the first sample that fires.
std::optional<size_t> FiringSample(const sim::CQxk4164Model& model, const std::vector<uint32_t>& samples)
{
    std::map<uint32_t, std::vector<uint8_t>> memory;  // step registers by step
    uint32_t address = 0;
    for (const auto& [reg, data] : model.writes) {
        if (reg == kRegMemoryAddress) address = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
        if (reg == kRegTriggerStep) memory[address / kTriggerStepStride] = data;
    }
    vynsim::CTriggerEvaluator evaluator;
    for (size_t n = 0; n < samples.size(); ++n) {
        const auto step = memory.find(uint32_t(evaluator.Step()));
        if (step == memory.end()) return std::nullopt;
        if (evaluator.Fires(vynsim::DecodeQxk4164TriggerStep(step->second.data()), samples[n], n)) return n;
    }
    return std::nullopt;
}

}  // namespace

// The page's edge on one channel goes to the analyzer as one step that wants the edge: it fires
// at the edge's sample however long the line was low before. An edge the steps cannot see (the
// I2C START, SDA falling while SCL stays high) is refused with the reason in the program's
// language, and so is the start after it, until a table the analyzer takes.
TEST(DemoDevice, EdgeTriggersFireAtTheEdgeAndOthersAreRefusedWithTheReason)
{
    Bench b;
    ASSERT_EQ(b.Poll().State, 2) << b.driver->LastFailure();
    DeviceBus all{};
    all.Mask.Words[0] = 0xFFFFFFFF;

    const std::vector<TriggerStep> rise = vynsim::CompiledChangeTrigger(0x4, 0, 0x4);
    ASSERT_TRUE(b.device->VLI_SetTrigger(rise.data(), int(rise.size())));
    for (size_t lowSamples = 1; lowSamples <= 4; ++lowSamples) {
        std::vector<uint32_t> samples(lowSamples, 0x3);  // other channels busy, channel 2 low
        samples.insert(samples.end(), 3, 0x4 | 0x1);
        EXPECT_EQ(FiringSample(*b.model, samples), lowSamples) << lowSamples << " samples low before the rise";
    }
    EXPECT_EQ(FiringSample(*b.model, std::vector<uint32_t>(6, 0x4)), std::nullopt) << "high from the start";

    TriggerStep range{};  // 2 <= bus <= 5, as the advanced page's "Is In" gives it
    range.Mask.Words[0] = 0x7;
    range.Value.Words[0] = 2;
    range.Value2.Words[0] = 5;
    range.Condition = TriggerCondition{.op1 = kOpGreaterEqual, .op2 = kOpLessEqual, .rangeAnd = true}.Pack();
    range.ThenAction = TriggerBranch{.target = kTargetCapture}.Pack();
    TriggerStep farJump{};  // the step field has four bits: step 16 would be step 0
    farJump.ElseStep = 16;
    const struct {
        std::vector<TriggerStep> table;
        TriggerRefusal why;
    } refused[] = {
        {vynsim::CompiledChangeTrigger(0x3, 0x3, 0x1),
         TriggerRefusal::EdgeOnManyChannels},  // SCL channel 0, SDA channel 1
        {{range}, TriggerRefusal::Range},
        {{farJump}, TriggerRefusal::StepOutOfReach},
    };
    const WORD programLanguage = vyn::ui::GetResourceLanguage();
    for (const auto& [table, why] : refused) {
        for (const WORD language : {vyn::ui::kLangEnglish, WORD(0x0804)}) {
            vyn::ui::SetResourceLanguage(language);
            b.alerted.clear();
            const auto writes = b.model->writes.size();
            EXPECT_FALSE(b.device->VLI_SetTrigger(table.data(), int(table.size())));
            EXPECT_EQ(b.model->writes.size(), writes) << "nothing of a refused table reaches the analyzer";
            EXPECT_EQ(b.alerted, TriggerRefusalText(why, language != vyn::ui::kLangEnglish));
            EXPECT_FALSE(b.device->VLI_Start(&all, 1)) << "no capture on the trigger held before";
        }
    }
    vyn::ui::SetResourceLanguage(programLanguage);
    EXPECT_NE(b.alerted.find("QXK4164 无法使用此触发"), std::string::npos);

    ASSERT_TRUE(b.device->VLI_SetTrigger(rise.data(), int(rise.size())));
    EXPECT_TRUE(b.device->VLI_Start(&all, 1)) << "the next table the analyzer takes captures";
}
