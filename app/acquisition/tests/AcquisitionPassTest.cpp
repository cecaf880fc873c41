// The acquisition pass and the run state machine on fake analyzers, one pass at a time: no thread,
// no sleeping.
#include <gtest/gtest.h>

#include <filesystem>

#include "acquisition/AcquisitionPass.h"
#include "acquisition/RepeatFiles.h"
#include "acquisition/TriggerTimeConversion.h"
#include "acquisition/tests/RecordingHost.h"
#include "document/tests/DocumentHarness.h"

using namespace vyn::testing;

namespace {

// A document on the installed FakeA and a pass with a recording host, made after the test has
// written the fake's script.
struct PassRig {
    DocumentHarness h;
    RecordingHost host;
    CAcquisitionPass pass{host};
    std::unique_ptr<CVynTraceDoc> doc = h.NewDocument();
};

class AcquisitionPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakeDevices();
        ScriptTwoBusDevice("FakeA");
        RepeatCounters& counters = ProcessRepeatCounters();
        counters.captureDocument = counters.csv = counters.binary = 0;
    }
    void TearDown() override { ResetFakeDevices(); }

    // Passes until the run has ended (at most `limit`); the number run.
    int RunUntilIdle(CAcquisitionPass& pass, CVynTraceDoc& doc, int limit = 20)
    {
        for (int i = 1; i <= limit; ++i) {
            pass.Run(doc);
            if (doc.RunState().runRequest == kRunNone && doc.RunState().lastRunState == kRunNone) return i;
        }
        return -1;
    }
};

TEST_F(AcquisitionPassTest, AnIdlePassPollsFeedsTheBarsAndSleeps200Ms)
{
    Script("FakeA").freqA = 2500000;
    Script("FakeA").freqB = 7;
    PassRig rig;
    auto& [h, host, pass, doc] = rig;
    EXPECT_EQ(pass.SleepTime(), 100u);  // before any pass
    pass.Run(*doc);
    EXPECT_EQ(pass.SleepTime(), 200u);
    EXPECT_EQ(host.Count("post status"), 1);
    // The frequency meter gets the counts themselves, not an address into the document.
    ASSERT_EQ(host.frequencies.size(), 1u);
    EXPECT_EQ(host.frequencies[0], std::make_pair(DWORD{2500000}, DWORD{7}));
    ChannelMask levels[2];
    doc->RunState().GetLevels(levels);
    EXPECT_EQ(levels[0].Words[0], 0x5u);
    EXPECT_EQ(levels[1].Words[0], 0x3u);
    EXPECT_EQ(doc->RunState().triggerCaps.load(), 0x3FFFu);
    EXPECT_EQ(host.Count("trigger caps"), 1);  // it changed from 0 once
    pass.Run(*doc);
    EXPECT_EQ(host.Count("trigger caps"), 1);
}

TEST_F(AcquisitionPassTest, ASingleRunStartsPollsEvery50MsCompletesAndEnds)
{
    Script("FakeA").pollsPerCapture = 3;
    PassRig rig;
    auto& [h, host, pass, doc] = rig;
    pass.Run(*doc);  // idle
    doc->RunState().runRequest = kRunSingle;
    Log("FakeA").calls.clear();
    pass.Run(*doc);  // the start sequence
    EXPECT_EQ(pass.SleepTime(), 0u);
    EXPECT_EQ(doc->RunState().lastRunState.load(), kRunSingle);
    const std::vector<std::string> start = {"GetDevStatus", "GetTrigCaps", "SetTrigger", "GetDevInf", "Start"};
    EXPECT_EQ(Log("FakeA").calls, start);
    EXPECT_EQ(Log("FakeA").trigger.size(), 1u);  // the "ImmEx.dll" record
    ASSERT_EQ(Log("FakeA").startBuses.size(), 2u);
    EXPECT_STREQ(Log("FakeA").startBuses[1].Name, "Clock");
    EXPECT_EQ(doc->RunState().GetStatus().Progress, 0);
    pass.Run(*doc);
    EXPECT_EQ(pass.SleepTime(), 50u);
    EXPECT_EQ(host.Count("read data"), 0);
    EXPECT_EQ(RunUntilIdle(pass, *doc), 2);  // the third status read after the start completes it
    EXPECT_EQ(host.Count("read data"), 1);
    EXPECT_EQ(host.Count("new data"), 1);
    EXPECT_EQ(doc->SampleSource().GetTriggerPos(), 12);
    EXPECT_EQ(doc->SampleSource().GetEnd(), 64);
    EXPECT_EQ(doc->RunState().GetStatus().Progress, 100);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->RunState().triggerCount.load(), 1);
    EXPECT_EQ(pass.SleepTime(), 50u);
    pass.Run(*doc);
    EXPECT_EQ(pass.SleepTime(), 200u);
    EXPECT_EQ(Log("FakeA").Count("Start"), 1);
}

TEST_F(AcquisitionPassTest, StoppingReadsAndShowsWhatWasCaptured)
{
    Script("FakeA").pollsPerCapture = 1000;
    PassRig rig;
    auto& [h, host, pass, doc] = rig;
    doc->RunState().runRequest = kRunRepeated;
    pass.Run(*doc);
    pass.Run(*doc);
    doc->RunState().runRequest = kRunNone;  // the stop command
    pass.Run(*doc);
    EXPECT_EQ(host.Count("read data"), 1);
    EXPECT_EQ(host.Count("new data"), 1);
    EXPECT_EQ(pass.SleepTime(), 0u);
    EXPECT_EQ(doc->RunState().lastRunState.load(), kRunNone);
    EXPECT_EQ(Log("FakeA").Count("Start"), 1);  // no restart after a stop
}

TEST_F(AcquisitionPassTest, ALostDeviceEndsTheRunWithoutReadingData)
{
    Script("FakeA").unplugDuringCapture = true;
    PassRig rig;
    auto& [h, host, pass, doc] = rig;
    doc->RunState().runRequest = kRunSingle;
    EXPECT_GT(RunUntilIdle(pass, *doc), 0);
    EXPECT_EQ(host.Count("read data"), 0);
    EXPECT_EQ(host.Count("new data"), 0);
    EXPECT_EQ(Log("FakeA").Count("ReadData"), 0);
    EXPECT_EQ(doc->SampleSource().GetEnd(), 0);
}

TEST_F(AcquisitionPassTest, TheTriggerIsCountedOncePerCapture)
{
    Script("FakeA").pollsPerCapture = 4;
    PassRig rig;
    auto& [h, host, pass, doc] = rig;
    doc->RunState().runRequest = kRunRepeated;
    for (int i = 0; i < 12; ++i)
        pass.Run(*doc);  // a start and then three captures of four reads each
    EXPECT_EQ(Log("FakeA").Count("Start"), 3);
    EXPECT_EQ(doc->RunState().triggerCount.load(), 3);
}

TEST_F(AcquisitionPassTest, TriggerTextIsHandedOnlyToDriversThatTakeIt)
{
    struct Case {
        TrigStringVariant variant;
        int calls;
        size_t messages;
        int captures;  // a refused trigger ends the run instead of capturing on the one held before
    };
    const Case cases[] = {
        {TrigStringVariant::Accepts, 1, 0, 1},
        {TrigStringVariant::Refuses, 1, 1, 0},
        {TrigStringVariant::NotOffered, 0, 0, 1},
    };
    for (const Case& c : cases) {
        ResetFakeDevices();
        ScriptTwoBusDevice("FakeA");
        Script("FakeA").trigString = c.variant;
        PassRig rig;
        auto& [h, host, pass, doc] = rig;
        doc->SetTriggerText("step0:if(ch0==1){goto trigger;}");
        doc->RunState().runRequest = kRunSingle;
        EXPECT_GT(RunUntilIdle(pass, *doc), 0);
        EXPECT_EQ(Log("FakeA").Count("SetTrigString"), c.calls);
        if (c.calls) {
            EXPECT_EQ(Log("FakeA").trigText, "step0:if(ch0==1){goto trigger;}");
        }
        ASSERT_EQ(host.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(host.messages[0], "设置触发出错，请检查设置。");
        }
        EXPECT_EQ(Log("FakeA").Count("Start"), c.captures);
        EXPECT_EQ(host.Count("new data"), c.captures);
        EXPECT_EQ(doc->RunState().runRequest.load(), kRunNone);
    }
}

TEST_F(AcquisitionPassTest, AStartTheDeviceRefusesIsNotTakenForACapture)
{
    PassRig rig;
    auto& [h, host, pass, doc] = rig;
    for (int request : {kRunSingle, kRunRepeated}) {
        Script("FakeA").startFails = true;
        host.messages.clear();
        doc->RunState().runRequest = request;
        EXPECT_EQ(RunUntilIdle(pass, *doc), 1);
        EXPECT_EQ(host.Count("read data"), 0);
        EXPECT_EQ(host.Count("new data"), 0);
        EXPECT_EQ(host.messages.size(), 1u);
        pass.Run(*doc);  // idle afterwards, nothing shown again
        EXPECT_EQ(host.messages.size(), 1u);
    }
    // A restart of a repeated run that fails ends the run the same way.
    Script("FakeA").startFails = false;
    doc->RunState().runRequest = kRunRepeated;
    pass.Run(*doc);
    Script("FakeA").startFails = true;
    host.messages.clear();
    EXPECT_GT(RunUntilIdle(pass, *doc), 0);
    EXPECT_EQ(host.Count("new data"), 1);
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(AcquisitionPassTest, AnUnconfiguredDeviceIsConfiguredOnEveryPass)
{
    Script("FakeA").state = kDeviceUnconfigured;
    Script("FakeA").configuresToReady = 100;
    PassRig rig;
    auto& [h, host, pass, doc] = rig;
    const int before = Log("FakeA").Count("Configure");
    pass.Run(*doc);
    pass.Run(*doc);
    EXPECT_EQ(Log("FakeA").Count("Configure"), before + 2);
}

TEST_F(AcquisitionPassTest, AChangedChannelModeIsPassedOnToTheSetupSheet)
{
    PassRig rig;
    auto& [h, host, pass, doc] = rig;
    pass.Run(*doc);
    Script("FakeA").podMask = 1;
    pass.Run(*doc);
    pass.Run(*doc);
    EXPECT_EQ(host.Count("pod mask"), 1);
}

// The analyzer's timer reads whole samples: a count in samples keeps each comparison true on
// exactly the samples where it held on the time, so a time that is no whole number of samples
// neither fires early nor lets a pulse pass that is a sample too short.
TEST_F(AcquisitionPassTest, TimerCountsBecomeSamplesForTheQx4100Family)
{
    auto timer = [](DWORD count, WORD op = kOpGreaterEqual) {
        TriggerStep step{};
        step.Condition = TriggerCondition::kCountIsTimerBit | op << TriggerCondition::kCountOpShift;
        step.Count = count;
        return step;
    };
    struct Case {
        float rate;
        WORD op;
        DWORD count;
        DWORD expected;
    };
    const Case cases[] = {
        {1e6f, kOpGreaterEqual, 500, 5},        // 100 ticks of 10 ns per sample
        {1e8f, kOpGreaterEqual, 500, 500},      // one tick per sample
        {25e6f, kOpGreaterEqual, 105, 27},      // 1050 ns: 27 samples of 40 ns are the first to reach it
        {25e6f, kOpLess, 105, 27},              // below 1050 ns: up to 26 samples (1040 ns)
        {25e6f, kOpGreater, 105, 26},           // above 1050 ns: more than 26 samples
        {25e6f, kOpLessEqual, 105, 26},         // at most 1050 ns: at most 26 samples
        {25e6f, kOpEqual, 105, 27},             // no sample is at 1050 ns: the first after it
        {25e6f, kOpGreaterEqual, 100, 25},      // a whole number of samples in any direction
        {25e6f, kOpGreater, 100, 25},           //
        {3e7f, kOpGreaterEqual, 1000, 334},     // the analyzer runs at 33.3 MHz: 3 ticks a sample
        {1e8f / 3, kOpGreaterEqual, 300, 100},  // 33.3 MHz as a float just above it: still 3 ticks
        {1e8f / 6, kOpGreaterEqual, 600, 100},  // 16.7 MHz: 6 ticks, not the 5.99 the float gives
        {0.0f, kOpGreaterEqual, 500, 500},      // external clock: no divisor, the count stays
        {2e8f, kOpGreaterEqual, 500, 500},      // faster than a tick per sample: the count stays
        {-1.0f, kOpGreaterEqual, 500, 500},     //
        {1e-3f, kOpGreaterEqual, 500, 1},       // a sample of 1000 s: the first sample reaches 5 us
        {1e-3f, kOpGreater, 500, 0},            // and the first is past it
    };
    for (const Case& c : cases) {
        TriggerStep steps[2] = {timer(c.count, c.op), TriggerStep{}};
        steps[1].Count = 700;  // not a timer: never changed
        ConvertTimerCounts(steps, c.rate);
        EXPECT_EQ(steps[0].Count, c.expected) << c.rate << " Hz, operator " << c.op << ", " << c.count << " ticks";
        EXPECT_EQ(steps[1].Count, 700u);
    }
    EXPECT_TRUE(CountsTimersInSamples("QX4124"));
    EXPECT_FALSE(CountsTimersInSamples("QX5532"));

    // Through the start sequence: the driver gets converted counts, the document keeps ticks.
    ResetFakeDevices();
    Script("QX4124").sampleRate = 1e6f;
    DocumentHarness h({Fake("QX4124")});
    auto doc = h.NewDocument();
    doc->TriggerTable()[0] = timer(500);
    doc->SetTriggerCount(1);
    RecordingHost host;
    CAcquisitionPass pass(host);
    doc->RunState().runRequest = kRunSingle;
    pass.Run(*doc);
    ASSERT_EQ(Log("QX4124").trigger.size(), 1u);
    EXPECT_EQ(Log("QX4124").trigger[0].Count, 5u);
    EXPECT_EQ(doc->TriggerTable()[0].Count, 500u);
}

// Repeated runs with every file ticked write numbered files in the order document, CSV, binary,
// and a second document continues the same numbers.
TEST_F(AcquisitionPassTest, RepeatedRunsWriteNumberedFilesThatReopen)
{
    DocumentHarness h;
    const std::string folder = h.install.MakeFolder("runs");
    StandInExporter exporter;
    RecordingHost host;
    CAcquisitionPass pass(host, &exporter);
    auto doc = h.NewDocument();
    doc->m_repeatSave = 1;
    doc->m_repeatFolder = folder.c_str();
    doc->m_saveCaptureDocument = doc->m_saveCsvFile = doc->m_saveBinaryFile = 1;
    doc->RunState().runRequest = kRunRepeated;
    for (int i = 0; i < 5; ++i)
        pass.Run(*doc);  // start, then two captures of two reads
    doc->RunState().runRequest = kRunNone;
    RunUntilIdle(pass, *doc);
    namespace fs = std::filesystem;
    for (const char* name : {"FakeA_0.wvx", "FakeA_0.csv", "FakeA_0.bin", "FakeA_1.wvx", "FakeA_1.csv", "FakeA_1.bin"})
        EXPECT_TRUE(fs::is_regular_file(folder + "/" + name)) << name;
    EXPECT_EQ(ReadBytes(folder + "/FakeA_1.csv"), (std::vector<BYTE>{'c', 's', 'v', ' ', '6', '4', '\n'}));
    EXPECT_FALSE(fs::exists(folder + "/FakeA_2.wvx"));  // the stop read the capture but wrote nothing
    {
        StubWavePane view;
        auto back = h.Open(folder + "/FakeA_1.wvx", view);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->SampleSource().GetEnd(), 64);
    }
    doc.reset();
    auto second = h.NewDocument();
    second->m_repeatSave = 1;
    second->m_repeatFolder = folder.c_str();
    second->m_saveCaptureDocument = 1;
    second->RunState().runRequest = kRunRepeated;
    for (int i = 0; i < 3; ++i)
        pass.Run(*second);
    EXPECT_TRUE(fs::exists(folder + "/FakeA_2.wvx"));
    EXPECT_FALSE(fs::exists(folder + "/FakeA_2.csv"));
    second->RunState().runRequest = kRunNone;
    RunUntilIdle(pass, *second);
}

TEST_F(AcquisitionPassTest, AFolderThatCannotTakeTheFilesStopsTheRepeat)
{
    DocumentHarness h;
    RecordingHost host;
    CAcquisitionPass pass(host);
    auto doc = h.NewDocument();
    doc->m_repeatSave = 1;
    doc->m_repeatFolder = (h.install.Folder() + "/no such folder").c_str();
    doc->m_saveCaptureDocument = 1;
    doc->RunState().runRequest = kRunRepeated;
    EXPECT_GT(RunUntilIdle(pass, *doc), 0);
    EXPECT_EQ(Log("FakeA").Count("Start"), 1);  // not restarted
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("重复采集已停止"), std::string::npos);
}

}  // namespace
