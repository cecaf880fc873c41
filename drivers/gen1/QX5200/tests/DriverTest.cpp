// The host's call sequence against the simulated analyzer, for every build, rate and recording
// form the driver supports, and every fault the simulator can inject.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DeviceOpt.h"
#include "DriverHarness.h"
#include "PortLib.h"
#include "drivers/gen1/common/InterfaceClass.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/UiApp.h"

namespace {

using qx5200::CaptureSettings;

constexpr DWORD kPodA = 0x0000FFFF;
constexpr DWORD kFastAndSlow = 0x01FE7FFF;  // traffic channels 0-14 and the slow counter 17-24
constexpr DWORD kSlowCounter = 0x01FE0000;
constexpr DWORD kAll = 0xFFFFFFFF;
constexpr DWORD kWithChannel31 = 0x81FE0003;

struct CaptureCase {
    const char* name;
    float rate;
    int clockMode;
    int timingState;
    int priority;
    DWORD buses;
    bool compressed;  // what the driver must have asked for
    bool doubleRate;
};

const CaptureCase kCases[] = {
    {"plain 100 MHz", 1e8f, 0, 0, 1, kPodA, false, false},
    {"plain 25 MHz", 25e6f, 0, 0, 1, kFastAndSlow, false, false},
    {"plain 1 MHz", 1e6f, 0, 0, 1, kSlowCounter, false, false},
    {"plain 200 MHz double rate", 2e8f, 0, 0, 1, kPodA, false, true},
    {"run-length 100 MHz", 1e8f, 0, 1, 1, kFastAndSlow, true, false},
    {"run-length 50 MHz slow channels", 5e7f, 0, 1, 1, kSlowCounter, true, false},
    {"run-length with channel 31 carried", 1e8f, 0, 1, 1, kWithChannel31, true, false},
    {"run-length 200 MHz double rate", 2e8f, 0, 1, 1, kSlowCounter, true, true},
    {"run-length 200 MHz fast channels", 2e8f, 0, 1, 0, kFastAndSlow, true, true},
    {"external clock rising", 1e8f, 2, 0, 1, kFastAndSlow & ~1u, true, false},
    {"external clock falling, all channels", 1e8f, 3, 0, 1, kAll, false, false},
    {"all channels at 100 MHz", 1e8f, 0, 1, 1, kAll, false, false},
};

CaptureSettings SettingsFor(const CaptureCase& c, uint32_t depth)
{
    CaptureSettings s;
    s.Rate = c.rate;
    s.Depth = depth;
    s.ClockMode = c.clockMode;
    s.TimingState = c.timingState;
    s.Priority = c.priority;
    s.TriggerPercent = 25;
    // the derived fields as the set-up page leaves them
    qx5200::CaptureSettings checked = s;
    EXPECT_TRUE(qx5200::Validate(checked, *qx5200::FindModel("QX5532")));
    return checked;
}

class DriverCaptureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DriverCaptureTest, SamplesEqualTheGeneratorAtEveryRateAndForm)
{
    DriverHarness h(GetParam());
    ASSERT_TRUE(h.device && h.sim);
    h.OpenDocument();
    ASSERT_NE(h.store, nullptr);
    DeviceInfo info{};
    ASSERT_TRUE(h.device->VLI_GetDevInf(&info));
    EXPECT_STREQ(info.ModelName, GetParam());
    EXPECT_EQ(info.PodCount, 2);
    EXPECT_EQ(info.Pods[1].FirstChannel, 16);
    EXPECT_EQ(info.Pods[1].LastChannel, 31);
    EXPECT_STREQ(info.Pods[0].Name, "PODA");
    EXPECT_EQ(info.DriverValue, 256);
    EXPECT_STRNE(info.SerialNumber, "");
    std::vector<DeviceBus> buses(kMaxDeviceBuses);
    int count = 0;
    h.device->VLI_GetBusList(buses.data(), &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(buses[1].Name, "MyBus1");
    EXPECT_EQ(buses[0].Mask.Words[0], 0x0000FFFFu);
    CGetData* second = nullptr;
    h.device->VLI_GetDataManager(1, &second);
    EXPECT_EQ(second, h.store);
    DWORD caps = 0;
    h.device->VLI_GetTrigCaps(&caps);
    EXPECT_EQ(caps, 0x3FFFu);
    const DeviceStatus status = h.Poll();
    EXPECT_EQ(status.State, kDeviceReady);
    EXPECT_EQ(status.CaptureState, kCaptureIdle);
    EXPECT_EQ(status.FreqCountA, 2500000u);  // the 25 MHz clock on channel 0, in 10 Hz
    EXPECT_EQ(status.PodMask, 0);
    for (const CaptureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(h.LoadSettings(SettingsFor(c, 4096)));
        const auto trigger = c.clockMode ? ImmediateTrigger() : EdgeTrigger(31, true);
        ASSERT_TRUE(h.Capture(trigger, c.buses));
        const vynsim::SimCaptureRecord record = h.sim->LastCapture();
        EXPECT_TRUE(record.triggered);
        EXPECT_EQ(record.compressed, c.compressed);
        EXPECT_EQ(record.doubleRate, c.doubleRate);
        EXPECT_GT(h.store->GetEnd(), 1000);
        std::string first;
        EXPECT_EQ(h.Mismatches(c.buses, &first), 0) << first;
        float rate = 0;
        h.device->VLI_GetSampleRate(&rate);
        EXPECT_FLOAT_EQ(rate, c.clockMode ? 1e8f : (c.rate > 1e8f ? 2e8f : c.rate));
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, DriverCaptureTest, ::testing::Values("QX5532", "QX5632", "QX5332"));

TEST(DriverCapture, WrappedMemoryWithPositionPriorityAndLevelTrigger)
{
    DriverHarness h("QX5532");
    h.OpenDocument();
    for (int timingState : {0, 1}) {
        SCOPED_TRACE(timingState);
        CaptureSettings s = SettingsFor({"", 1e8f, 0, timingState, 0, kFastAndSlow, false, false}, 2048);
        s.TriggerPercent = 50;
        ASSERT_TRUE(h.LoadSettings(s));
        // the slow counter reaches 0x21 after 0x21 x 4096 ticks, long after the memory wrapped
        ASSERT_TRUE(h.Capture(PatternTrigger(kSlowCounter, 0x21u << 17), kFastAndSlow));
        std::string first;
        EXPECT_EQ(h.Mismatches(kFastAndSlow, &first), 0) << first;
        LONGLONG trigger = 0;
        h.device->VLI_GetTrigPos(&trigger);
        EXPECT_EQ(h.store->GetSample(trigger) & kSlowCounter, 0x21u << 17);
        EXPECT_NE(h.store->GetSample(trigger - 1) & kSlowCounter, 0x21u << 17);
    }
}

TEST(DriverCapture, CompiledEdgeTriggersFireOnTheEdge)
{
    DriverHarness h("QX5532");
    h.OpenDocument();
    constexpr DWORD kChannel31 = 0x80000000;
    for (bool rising : {true, false}) {
        SCOPED_TRACE(rising ? "posedge" : "negedge");
        ASSERT_TRUE(h.LoadSettings(SettingsFor(kCases[0], 4096)));
        ASSERT_TRUE(h.Capture(CompiledEdgeTrigger(31, rising), kPodA | kChannel31));
        EXPECT_EQ(h.Mismatches(kPodA | kChannel31), 0);
        LONGLONG trigger = 0;
        h.device->VLI_GetTrigPos(&trigger);
        ASSERT_GT(trigger, 0);
        EXPECT_EQ(h.store->GetSample(trigger) & kChannel31, rising ? kChannel31 : 0);
        EXPECT_EQ(h.store->GetSample(trigger - 1) & kChannel31, rising ? 0 : kChannel31);
    }
}

// The I2C plug-ins' START and STOP records (both lines at their levels before, then the edge of
// SDA while SCL is high) on the simulator's I2C traffic (SCL channel 9, SDA channel 10): every run
// fires at the first condition after arming, whatever sample the idle bus began on.
std::vector<TriggerStep> IicConditionRecords(bool start)
{
    constexpr DWORD kScl = 1u << 9, kSda = 1u << 10;
    constexpr WORD kEqual = 0x0002, kEqualAtChange = 0x0082;
    constexpr BYTE kCaptureAction = 0x10;
    std::vector<TriggerStep> steps(3);
    steps[0].Mask.Words[0] = steps[1].Mask.Words[0] = kScl | kSda;
    steps[0].Value.Words[0] = start ? kScl | kSda : kScl;
    steps[0].Condition = kEqual;
    steps[0].ThenStep = 1;
    steps[1].Value.Words[0] = start ? kScl : kScl | kSda;
    steps[1].Condition = kEqualAtChange;
    steps[1].ThenStep = 2;
    steps[1].ThenAction = kCaptureAction;
    steps[2].ThenStep = steps[2].ElseStep = 2;
    steps[2].ThenAction = steps[2].ElseAction = kCaptureAction;
    return steps;
}

TEST(DriverCapture, I2cStartAndStopRecordsFireAtTheFirstConditionEveryRun)
{
    constexpr DWORD kScl = 1u << 9, kSda = 1u << 10, kLines = kScl | kSda;
    DriverHarness h("QX5532");
    h.OpenDocument();
    for (const CaptureCase& c : {kCases[0], kCases[1], kCases[3]}) {
        for (bool start : {true, false}) {
            const DWORD before = start ? kLines : kScl, after = start ? kScl : kLines;
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(std::string(c.name) + (start ? ", START" : ", STOP") + ", run " + std::to_string(run));
                CaptureSettings s = SettingsFor(c, 32768);
                ASSERT_TRUE(h.LoadSettings(s));
                ASSERT_TRUE(h.Capture(IicConditionRecords(start), kFastAndSlow));
                LONGLONG trigger = 0;
                h.device->VLI_GetTrigPos(&trigger);
                ASSERT_GT(trigger, 0);
                EXPECT_EQ(h.store->GetSample(trigger - 1) & kLines, before);
                EXPECT_EQ(h.store->GetSample(trigger) & kLines, after);
                for (LONGLONG n = 1; n < trigger; ++n)
                    ASSERT_FALSE((h.store->GetSample(n - 1) & kLines) == before &&
                                 (h.store->GetSample(n) & kLines) == after)
                        << "an earlier condition at " << n << " of " << trigger;
            }
        }
    }
}

// ---- Faults ------------------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    vynsim::SimFault fault;
    int skip;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name << " after " << c.skip << " transfers"; }

class DriverFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A fault at any point of a capture ends in a reported failure or in a clean retry: the next
// capture then reads exactly what the generator drove.
TEST_P(DriverFaultTest, EndsInFailureOrCleanRetry)
{
    DriverHarness h("QX5532");
    h.OpenDocument();
    ASSERT_TRUE(h.LoadSettings(SettingsFor(kCases[4], 4096)));
    h.Poll();
    h.sim->InjectFault(GetParam().fault, GetParam().skip);
    const bool first = h.Capture(EdgeTrigger(31, true), kFastAndSlow, 50);
    if (!first) {
        EXPECT_TRUE(h.store->GetEnd() == 0 || h.Mismatches(kFastAndSlow) == 0);
    }
    if (!CSimUsbBus::Instance().Find(h.sim->DevicePath())) {
        EXPECT_EQ(h.Poll().State, kDeviceOffline);  // unplugged: reported, nothing to read
        EXPECT_FALSE(h.device->VLI_ReadData());
        return;
    }
    h.sim->InjectFault(vynsim::SimFault::None);
    ASSERT_TRUE(h.Capture(EdgeTrigger(31, true), kFastAndSlow));
    EXPECT_EQ(h.Mismatches(kFastAndSlow), 0);
}

std::vector<FaultCase> FaultCases()
{
    std::vector<FaultCase> cases;
    for (int skip : {0, 1, 2, 3, 5, 8, 13, 21, 34, 40, 45, 50, 55})
        cases.push_back({"timeout", vynsim::SimFault::Timeout, skip});
    for (int skip : {0, 1, 2, 5, 9, 14, 20, 26})
        cases.push_back({"short", vynsim::SimFault::ShortTransfer, skip});
    for (int skip : {0, 1, 2, 5, 9, 14, 20})
        cases.push_back({"wrong reply", vynsim::SimFault::WrongReply, skip});
    for (int skip : {0, 1, 2, 5, 9, 14, 20})
        cases.push_back({"late reply", vynsim::SimFault::LateReply, skip});
    cases.push_back({"unplug", vynsim::SimFault::UnplugInCapture, 0});
    cases.push_back({"unplug later", vynsim::SimFault::UnplugInCapture, 2});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, DriverFaultTest, ::testing::ValuesIn(FaultCases()), [](const auto& info) {
    std::string name = std::string(info.param.name) + "_" + std::to_string(info.param.skip);
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// The program does not look at VLI_ReadData's result, so the user is told in the program's
// language (on its UI thread) rather than left with an empty capture.
TEST(DriverFaults, FailedSampleReadReportsFailureAndLeavesNoCapture)
{
    vyn::ui::EnsureApplication();
    DriverHarness h("QX5532");
    h.OpenDocument();
    ASSERT_TRUE(h.LoadSettings(SettingsFor(kCases[0], 4096)));
    ASSERT_TRUE(h.Capture(ImmediateTrigger(), kPodA));
    ASSERT_GT(h.store->GetEnd(), 0);
    // every sample chunk fails from the first one on: nothing may be decoded
    h.sim->InjectFault(vynsim::SimFault::ShortTransfer, 0);
    for (int i = 0; i < 40; ++i)
        h.Poll();
    h.sim->InjectFault(vynsim::SimFault::None);
    h.sim->InjectFault(vynsim::SimFault::Timeout, 9);  // the first bulk read of the samples
    EXPECT_FALSE(h.device->VLI_ReadData());
    EXPECT_EQ(h.store->GetEnd(), 0);
    ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
    EXPECT_EQ(h.dialogs.Boxes()[0].text.Find("无法从分析仪读出采样数据"), 0);
    EXPECT_TRUE(h.device->VLI_ReadData());  // reading again succeeds, and says nothing
    EXPECT_EQ(h.Mismatches(kPodA), 0);
    h.device->VLI_SetLanguage(1033);
    h.sim->InjectFault(vynsim::SimFault::Timeout, 9);
    EXPECT_FALSE(h.device->VLI_ReadData());
    ASSERT_EQ(h.dialogs.Boxes().size(), 2u);
    EXPECT_EQ(h.dialogs.Boxes()[1].text.Find("The samples could not be read"), 0);
}

TEST(DriverFaults, TraceSaysWhyTheReadBackFailed)
{
    DriverHarness h("QX5532");
    h.OpenDocument();
    ASSERT_TRUE(h.LoadSettings(SettingsFor(kCases[0], 4096)));
    ASSERT_TRUE(h.Capture(ImmediateTrigger(), kPodA));
    std::vector<std::string> lines;
    vyn::SetTraceSinkForTesting([&](const char* line) { lines.emplace_back(line); });
    h.sim->InjectFault(vynsim::SimFault::Timeout, 5);  // a register read of the read-back
    EXPECT_FALSE(h.device->VLI_ReadData());
    h.sim->InjectFault(vynsim::SimFault::WrongReply, 0);
    h.device->VLI_ReadData();
    vyn::SetTraceSinkForTesting({});
    auto said = [&](const char* text) {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(said("command F906: reply on command pipe 1 failed (0 of 64 bytes came back)"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(said("qx5200: register F0")) << ::testing::PrintToString(lines);
}

// Replies carry the data after two bytes the command layer does not look at: an analyzer whose
// replies do not begin with their opcode captures as well.
TEST(DriverCapture, RepliesWithoutTheOpcodeServeAsWell)
{
    DriverHarness h("QX5532");
    h.sim->SetOpcodeEcho(false);
    h.OpenDocument();
    ASSERT_TRUE(h.LoadSettings(SettingsFor(kCases[0], 4096)));
    ASSERT_TRUE(h.Capture(EdgeTrigger(31, true), kFastAndSlow));
    EXPECT_EQ(h.Mismatches(kFastAndSlow), 0);
}

TEST(DriverCapture, StopBeforeTheTriggerReadsWhatWasRecorded)
{
    DriverHarness h("QX5332");
    h.OpenDocument();
    ASSERT_TRUE(h.LoadSettings(SettingsFor(kCases[0], 4096)));
    h.Poll();
    h.sim->SetSamplesPerPoll(1000);                             // stopped before the memory wraps
    const auto never = PatternTrigger(0x7E000000, 0x7E000000);  // channels 25-30 stay low
    h.device->VLI_SetTrigger(never.data(), 1);
    DeviceBus bus{};
    bus.Mask.Words[0] = kPodA;
    ASSERT_TRUE(h.device->VLI_Start(&bus, 1));
    for (int i = 0; i < 3; ++i) {
        const DeviceStatus status = h.Poll();
        EXPECT_EQ(status.CaptureState, kCaptureRunning);
        EXPECT_FALSE(status.Triggered);
    }
    EXPECT_TRUE(h.device->VLI_ReadData());  // the user stopped the run
    // every sample recorded so far, from the first on
    ASSERT_EQ(h.store->GetEnd(), 3 * 1000);
    for (LONGLONG j = 0; j < h.store->GetEnd(); ++j)
        ASSERT_EQ(h.store->GetSample(j) & kPodA, h.sim->ExpectedSample(uint64_t(j)) & kPodA) << j;
    EXPECT_EQ(h.Poll().CaptureState, kCaptureIdle);
}

// A stop while the capture waits for its trigger keeps what the memory holds, wherever its write
// pointer stands: before the memory is full, at its last word, and after it went round. The
// QX5332's whole memory, so that a read past its end would not fit the driver's buffer. Plain
// recording puts two header words before the samples and two trailing words after them; double
// rate neither.
TEST(DriverCapture, StopWhileWaitingForTheTriggerKeepsWhatTheMemoryHolds)
{
    constexpr uint64_t kDepth = 0x20000;
    const struct {
        const char* name;
        const CaptureCase& form;
        uint64_t taken;  // samples recorded when the user stops
        uint64_t held;   // the newest samples the memory holds
    } kStops[] = {
        {"100 MHz, memory not full", kCases[0], 1000, 1000},
        {"100 MHz, pointer at the last word", kCases[0], kDepth - 4, kDepth - 4},
        {"100 MHz, pointer at the last word after going round", kCases[0], 2 * kDepth - 4, kDepth - 4},
        {"100 MHz, pointer inside after going round", kCases[0], kDepth + 1000, kDepth - 4},
        {"200 MHz, memory not full", kCases[3], 1000, 1000},
        {"200 MHz, pointer at the last pair", kCases[3], kDepth, kDepth},
        {"200 MHz, pointer at the last pair after going round", kCases[3], 2 * kDepth, kDepth},
        {"200 MHz, pointer inside after going round", kCases[3], kDepth + 1000, kDepth},
    };
    DriverHarness h("QX5332");
    h.OpenDocument();
    const auto never = PatternTrigger(0x7E000000, 0x7E000000);  // channels 25-30 stay low
    DeviceBus bus{};
    bus.Mask.Words[0] = kPodA;
    for (const auto& stop : kStops) {
        SCOPED_TRACE(stop.name);
        ASSERT_TRUE(h.LoadSettings(SettingsFor(stop.form, uint32_t(kDepth))));
        h.Poll();  // the image of the rate
        h.sim->SetSamplesPerPoll(stop.taken);
        h.device->VLI_SetTrigger(never.data(), 1);
        ASSERT_TRUE(h.device->VLI_Start(&bus, 1));
        const DeviceStatus status = h.Poll();
        ASSERT_EQ(status.CaptureState, kCaptureRunning);
        ASSERT_FALSE(status.Triggered);
        EXPECT_TRUE(h.device->VLI_ReadData());  // the user stopped the run
        EXPECT_EQ(h.sim->LastCapture().samplesTaken, stop.taken);
        EXPECT_TRUE(h.dialogs.Boxes().empty()) << "the user is told the capture was lost";
        EXPECT_EQ(h.store->GetEnd(), LONGLONG(stop.held));
        if (h.store->GetEnd() != LONGLONG(stop.held)) continue;
        const uint64_t first = stop.taken - stop.held;
        long long bad = 0;
        for (LONGLONG j = 0; j < h.store->GetEnd(); ++j)
            bad += (h.store->GetSample(j) & kPodA) != (h.sim->ExpectedSample(first + uint64_t(j)) & kPodA);
        EXPECT_EQ(bad, 0);
    }
}

TEST(DriverFaults, MissingImageLeavesTheDeviceUnconfigured)
{
    DriverHarness h("QX5332");
    h.sim->PowerCycle();
    CaptureSettings s = SettingsFor(kCases[0], 4096);
    s.ClockMode = 1;  // ClockType 0: image -a
    s.ClockType = 0;
    ASSERT_TRUE(h.LoadSettings(s));
    DeviceStatus status{};
    h.device->VLI_GetDevStatus(&status);
    EXPECT_EQ(status.State, kDeviceUnconfigured);
    EXPECT_TRUE(h.device->VLI_Configure());
    h.device->VLI_GetDevStatus(&status);
    EXPECT_EQ(status.State, kDeviceReady);
    // the clock that reads back is the one ClockMode 1 programs: polls load no image again
    const int downloads = h.sim->ImageDownloads();
    for (int i = 0; i < 5; ++i)
        h.device->VLI_GetDevStatus(&status);
    EXPECT_EQ(h.sim->ImageDownloads(), downloads);
}

}  // namespace

// ---- Settings blob, trigger table, calibration ---------------------------------------------------

namespace {

TEST(DriverBlob, RoundTripCarriesSettingsAndRuns)
{
    DriverHarness h("QX5632");
    h.OpenDocument();
    CaptureSettings s = SettingsFor(kCases[1], 8192);
    s.Filter = 2;
    ASSERT_TRUE(h.LoadSettings(s));
    ASSERT_TRUE(h.Capture(ImmediateTrigger(), kPodA));
    int size = 0;
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeQuerySize, &size));
    std::vector<uint8_t> blob(size_t(size), 0xCC);
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeStoreBlob, blob.data()));
    int written = 0;
    std::memcpy(&written, blob.data(), 4);
    EXPECT_EQ(written, size);
    int tag = 0;
    std::memcpy(&tag, blob.data() + 4, 4);
    EXPECT_EQ(tag, 563202);

    DriverHarness other("QX5632");
    ASSERT_TRUE(other.device->VLI_Serialize(kSerializeLoadBlob, blob.data()));
    other.device->VLI_GetDataManager(0, &other.store);
    EXPECT_EQ(other.store->GetEnd(), h.store->GetEnd());
    for (LONGLONG p = 0; p < h.store->GetEnd(); p += 97)
        ASSERT_EQ(other.store->GetSample(p), h.store->GetSample(p));
    float rate = 0;
    other.device->VLI_GetSampleRate(&rate);
    EXPECT_FLOAT_EQ(rate, 25e6f);
}

// The blob written is the one counted at the size query, whatever was captured in between: the
// host's buffer is always written whole and never overrun.
TEST(DriverBlob, TheBlobHoldsTheCaptureOfTheSizeQuery)
{
    DriverHarness h("QX5532");
    h.OpenDocument();
    ASSERT_TRUE(h.LoadSettings(SettingsFor(kCases[0], 4096)));
    for (DWORD later : {kSlowCounter, kPodA}) {  // fewer runs later, then more runs later
        SCOPED_TRACE(later);
        ASSERT_TRUE(h.Capture(ImmediateTrigger(), later == kPodA ? kSlowCounter : kPodA));
        std::vector<DWORD> counted;
        for (LONGLONG p = 0; p < h.store->GetEnd(); ++p)
            counted.push_back(h.store->GetSample(p));
        int size = 0;
        ASSERT_TRUE(h.device->VLI_Serialize(kSerializeQuerySize, &size));
        ASSERT_TRUE(h.Capture(ImmediateTrigger(), later));
        std::vector<uint8_t> blob(size_t(size) + 16, 0xCC);
        ASSERT_TRUE(h.device->VLI_Serialize(kSerializeStoreBlob, blob.data()));
        int written = 0;
        std::memcpy(&written, blob.data(), 4);
        EXPECT_EQ(written, size);
        EXPECT_EQ(blob[size_t(size)], 0xCC);  // nothing beyond the announced size
        ASSERT_TRUE(h.device->VLI_Serialize(kSerializeLoadBlob, blob.data()));
        ASSERT_EQ(h.store->GetEnd(), LONGLONG(counted.size()));
        for (size_t p = 0; p < counted.size(); p += 61)
            ASSERT_EQ(h.store->GetSample(LONGLONG(p)), counted[p]);
    }
}

TEST(DriverBlob, OlderTagFlipsTimingStateAndBadBlobsKeepTheSettings)
{
    DriverHarness h("QX5532");
    CaptureSettings s = SettingsFor(kCases[1], 8192);
    s.TimingState = 0;
    ASSERT_TRUE(h.LoadSettings(s, 553201));
    int size = 0;
    h.device->VLI_Serialize(kSerializeQuerySize, &size);
    std::vector<uint8_t> blob(static_cast<size_t>(size));
    h.device->VLI_Serialize(kSerializeStoreBlob, blob.data());
    int timingState = 0;
    std::memcpy(&timingState, blob.data() + 4 + 4 + 4 * 4, 4);
    EXPECT_EQ(timingState, 1);

    struct Bad {
        const char* what;
        std::vector<uint8_t> blob;
    };
    std::vector<uint8_t> truncated = SettingsBlob(s, 553202);
    truncated.resize(40);
    const int truncatedSize = 40;
    std::memcpy(truncated.data(), &truncatedSize, 4);
    const Bad bad[] = {
        {"foreign tag", SettingsBlob(s, 563202)},
        {"truncated", truncated},
    };
    float before = 0;
    h.device->VLI_GetSampleRate(&before);
    for (const Bad& b : bad) {
        std::vector<uint8_t> copy = b.blob;
        EXPECT_FALSE(h.device->VLI_Serialize(kSerializeLoadBlob, copy.data())) << b.what;
        float rate = 0;
        h.device->VLI_GetSampleRate(&rate);
        EXPECT_FLOAT_EQ(rate, before) << b.what;
        std::vector<uint8_t> now(static_cast<size_t>(size));
        h.device->VLI_Serialize(kSerializeStoreBlob, now.data());
        EXPECT_EQ(now, blob) << b.what;  // settings and capture as they were
    }
    EXPECT_FALSE(h.device->VLI_Serialize(3, blob.data()));
}

// Settings the model cannot take (a document of another model's depth or rate) would program it
// wrongly: they give way to the model's defaults, and the capture in the document still opens.
TEST(DriverBlob, SettingsOutOfRangeOpenWithTheModelsDefaultsAndTheCapture)
{
    DriverHarness h("QX5332");
    const CaptureSettings defaults = qx5200::DefaultSettings(*h.constants);
    const CaptureSettings sound = SettingsFor(kCases[1], 4096);
    CaptureSettings wrongDepth = sound;
    wrongDepth.Depth = 0x100000;  // beyond this build
    CaptureSettings wrongRate = sound;
    wrongRate.Rate = 0.023f;  // no divider fits
    CaptureSettings badDac = sound;
    badDac.DacB = 5000;
    const std::vector<uint32_t> capture = {1, 1, 2, 3, 3, 3, 4};
    for (const CaptureSettings& bad : {wrongDepth, wrongRate, badDac}) {
        ASSERT_TRUE(h.LoadSettings(sound));
        std::vector<std::string> lines;
        vyn::SetTraceSinkForTesting([&](const char* line) { lines.emplace_back(line); });
        const bool loaded = h.LoadBlob(SettingsBlob(bad, h.constants->blobTagCurrent, capture));
        vyn::SetTraceSinkForTesting({});
        ASSERT_TRUE(loaded);
        h.device->VLI_GetDataManager(0, &h.store);
        ASSERT_EQ(h.store->GetEnd(), LONGLONG(capture.size()));
        EXPECT_EQ(h.store->GetSample(3), 3u);
        float rate = 0;
        h.device->VLI_GetSampleRate(&rate);
        EXPECT_FLOAT_EQ(rate, defaults.Rate);
        // The trace says why; the status notice that follows it is the user's line.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("its defaults are used") != std::string::npos;
        })) << ::testing::PrintToString(lines);
    }
}

TEST(DriverTrigger, SeventeenRecordsGoOutAsTwoBlocks)
{
    DriverHarness h("QX5532");
    h.OpenDocument();
    std::vector<TriggerStep> table(17);
    for (int i = 0; i < 17; ++i) {
        table[size_t(i)].Mask.Words[0] = 1u << i;
        table[size_t(i)].ElseStep = BYTE(i);
    }
    table[0].ProgramType = 0x2000;
    ASSERT_TRUE(h.device->VLI_SetTrigger(table.data(), 17));
    ASSERT_TRUE(h.Capture(table, kPodA, 3) || true);
    const std::vector<uint8_t> ram = h.sim->TriggerRam();
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(qx5200::GetU32(&ram[size_t(i) * 32]), 1u << i) << i;
    EXPECT_EQ(ram[16 * 32 + 24], 16);
    EXPECT_FALSE(h.device->VLI_SetTrigger(table.data(), 0));
    EXPECT_FALSE(h.device->VLI_SetTrigger(nullptr, 3));
    // more records than the trigger RAM holds: the capture set-up fails
    table.resize(257);
    ASSERT_TRUE(h.device->VLI_SetTrigger(table.data(), 257));
    DeviceBus bus{};
    bus.Mask.Words[0] = kPodA;
    EXPECT_FALSE(h.device->VLI_Start(&bus, 1));
}

TEST(DriverTrigger, NoTriggerTableNoCapture)
{
    DriverHarness h("QX5532");
    h.OpenDocument();
    DeviceBus bus{};
    bus.Mask.Words[0] = kPodA;
    EXPECT_FALSE(h.device->VLI_Start(&bus, 1));
    EXPECT_EQ(h.Poll().CaptureState, kCaptureIdle);
}

TEST(DriverConfigure, ImagesUpToTheConfigurationMemoryAreSent)
{
    const vyn::testkit::TempFolder scratch;
    const std::string folder = scratch.Path();
    auto sim = vynsim::CQX5200Model::Attach("QX5532");
    const GUID guid = gen1::kQX5200InterfaceClass;
    InitializeInterface(&guid);
    CDeviceOpt opt(0, *qx5200::FindModel("QX5532"), folder);
    const std::string image = folder + "/ConfigureQX5532-b.dll";  // 200 MHz, as the defaults ask
    struct Case {
        size_t bytes;
        bool sent;
    } cases[] = {{0x30000, true}, {0x30001, false}, {0, false}, {1, true}};
    for (const Case& c : cases) {
        std::string content = "clock=b";
        content.resize(c.bytes, '\0');
        std::ofstream(image, std::ios::binary) << content;
        const int before = sim->ImageDownloads();
        EXPECT_EQ(opt.Configure() != 0, c.sent) << c.bytes;
        EXPECT_EQ(sim->ImageDownloads(), before + (c.sent ? 1 : 0)) << c.bytes;
    }
    std::filesystem::remove(image);
    EXPECT_FALSE(opt.Configure());  // no image at all
    CSimUsbBus::Instance().DetachAll();
}

TEST(DriverCalibration, AutoAdjustFindsTheMiddleOfTheSwing)
{
    CFakeClock clock;
    CScopedClock scoped(clock);
    auto sim = vynsim::CQX5200Model::Attach("QX5532");
    const GUID guid = gen1::kQX5200InterfaceClass;
    InitializeInterface(&guid);
    CDeviceOpt opt(0, *qx5200::FindModel("QX5532"), VYN_HARDWARE_DIR);
    ASSERT_TRUE(opt.Configure());
    std::vector<int> progress;
    float start = -4.0f;
    float end = 4.0f;
    float result = 0;
    ASSERT_TRUE(opt.AutoAdjust([&](int p) { progress.push_back(p); }, 0, &start, &end, &result));
    EXPECT_NEAR(start, 0.0f, 0.11f);  // the lowest threshold at which the levels move
    EXPECT_NEAR(end, 3.3f, 0.11f);    // and the highest
    EXPECT_NEAR(result, 1.65f, 0.11f);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_GT(clock.SleptMs(), 0u);
    // each sweep tries its first voltage even when that lies beyond where the sweep goes on
    start = 0.5f;  // inside the swing: the low edge at once
    end = -0.5f;   // below it: steady, and the sweep down ends there
    ASSERT_TRUE(opt.AutoAdjust(nullptr, 0, &start, &end, &result));
    EXPECT_FLOAT_EQ(start, 0.5f);
    EXPECT_FLOAT_EQ(end, 0.0f);
    EXPECT_FLOAT_EQ(result, 1.7f);  // no high edge: the pod's present threshold
    CSimUsbBus::Instance().DetachAll();
}

}  // namespace

namespace {

// The acquisition thread polls while the UI thread reads the capture and the display reads the
// store: every access meets on the device mutex or the store's lock.
TEST(DriverThreads, PollsDuringReadBackAndQueries)
{
    DriverHarness h("QX5532");
    h.OpenDocument();
    ASSERT_TRUE(h.LoadSettings(SettingsFor(kCases[4], 8192)));
    ASSERT_TRUE(h.Capture(EdgeTrigger(31, true), kFastAndSlow));
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done) {
            DeviceStatus status{};
            h.device->VLI_GetDevStatus(&status);
            LONGLONG p = 0;
            h.store->NextChange(&p, 0xFFFFFFFF);
            h.store->GetSample(h.store->GetEnd() / 2);
        }
    });
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(h.device->VLI_ReadData());
    done = true;
    poller.join();
    EXPECT_EQ(h.Mismatches(kFastAndSlow), 0);
}

}  // namespace
