// End to end with the simulated QX5532 and its real driver: a new document chooses the analyzer,
// the acquisition thread runs one capture, the document's sample source returns the generator's
// samples, the document is saved and reopened whole; repeated runs write numbered files that reopen.
#include <gtest/gtest.h>

#include <filesystem>

#include "acquisition/RepeatFiles.h"
#include "acquisition/tests/RecordingHost.h"
#include "acquisition/tests/ThreadHarness.h"
#include "document/tests/DocumentHarness.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"

using namespace vyn::testing;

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

}  // namespace
