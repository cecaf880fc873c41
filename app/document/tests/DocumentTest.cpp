// A capture document taking its device, refreshing what it knows of it, refusing to close while a
// run is requested, and letting go of its device, on fake analyzers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/AcquisitionLink.h"
#include "document/DocumentStrings.h"
#include "document/tests/DocumentHarness.h"
#include "platform/core/Paths.h"

using namespace vyn::testing;

namespace {

// Fixture for the document tests. The fakes' scripts and call logs are reached by driver name from
// anywhere, so they outlive a single test; resetting them before and after keeps one test's counts
// out of the next. A test that needs a different device edits the script after SetUp and before it
// makes the document, because making the document already reads the device.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakeDevices();
        ScriptTwoBusDevice("FakeA");
    }
    void TearDown() override { ResetFakeDevices(); }
};

TEST_F(DocumentTest, ANewDocumentTakesItsDeviceInTheContractsOrder)
{
    DocumentHarness h;
    auto doc = h.NewDocument();
    ASSERT_NE(doc->Device(), nullptr);
    EXPECT_EQ(doc->GetTitle(), "FakeA");
    ASSERT_EQ(doc->Buses().size(), 2u);
    EXPECT_EQ(doc->Buses()[0].Name, "Data");
    EXPECT_EQ(doc->Buses()[1].Name, "Clock");
    // 0x100 is bit 8, the first channel above the eight that "Data" covers with 0xFF.
    EXPECT_EQ(doc->Buses()[1].Mask.Words[0], 0x100u);
    EXPECT_EQ(doc->Buses()[0].Flag, 1);
    EXPECT_EQ(doc->ChannelCount(), 32);
    EXPECT_EQ(doc->SampleSource().GetPartCount(), 1);
    EXPECT_FLOAT_EQ(doc->RunState().sampleRate.load(), 1e8f);
    EXPECT_EQ(Log("FakeA").language, 936);
    // The list reads whether the analyzer is present (one status read), then the document takes its own.
    const std::vector<std::string> expected = {"GetDevStatus",  "GetDevStatus",   "GetBusList", "GetDevInf",
                                               "GetSampleRate", "GetDataManager", "SetLanguage"};
    // Comparing the whole list fixes the order of the calls and also fails on any extra one.
    EXPECT_EQ(Log("FakeA").calls, expected);
    // Taking the device must not count as an edit, or closing an untouched document would ask to
    // save it.
    EXPECT_FALSE(doc->IsModified());
    // What a newly made document holds besides.
    EXPECT_EQ(doc->TriggerCount(), 1);  // "ImmEx.dll" holds the immediate trigger's record
    EXPECT_STREQ(doc->TriggerText(), "step0:if(true){goto trigger;}");
    ASSERT_EQ(doc->Measurements().size(), 2u);
    EXPECT_EQ(doc->Measurements()[1].kind, 1);
    EXPECT_EQ(doc->Measurements()[1].fromMark, "M1");
    EXPECT_EQ(doc->m_triggerTypeSelection, 1);
    // The repeat-save choices start unticked.
    EXPECT_EQ(doc->m_saveCaptureDocument + doc->m_saveBinaryFile + doc->m_saveCsvFile, 0);
}

TEST_F(DocumentTest, AnUnconfiguredDeviceIsConfiguredWhenTheDocumentRefreshes)
{
    Script("FakeA").state = kDeviceUnconfigured;
    Script("FakeA").configuresToReady = 2;
    DocumentHarness h;
    auto doc = h.NewDocument();
    // The log keeps adding up, so the 2 expected after the refresh means one more call on top of
    // the one made here.
    EXPECT_EQ(Log("FakeA").Count("Configure"), 1);
    doc->RefreshDeviceInfo();  // the status copy still says 1: configured again
    EXPECT_EQ(Log("FakeA").Count("Configure"), 2);
}

TEST_F(DocumentTest, ADeviceWithoutBusesGivesADocumentWithoutBuses)
{
    Script("FakeA").buses.clear();
    DocumentHarness h;
    auto doc = h.NewDocument();
    EXPECT_TRUE(doc->Buses().empty());
}

TEST_F(DocumentTest, WithoutAnyAnalyzerANewDocumentIsRefusedWithAMessage)
{
    DocumentHarness h(std::vector<DeviceEntry>{{"Gone", "libGone.so"}});
    // Made directly because NewDocument() expects success. The harness has to come first, since
    // the document's constructor reads its default trigger table from the harness's folder.
    CVynTraceDoc doc;
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_EQ(doc.Device(), nullptr);
    ASSERT_EQ(h.dialogs.Boxes().size(), 1u);
    EXPECT_NE(h.dialogs.Boxes()[0].text.Find("Devices.xml"), -1);
    EXPECT_EQ(h.modals.Shown(), 0);
}

TEST_F(DocumentTest, CancellingTheChoiceMakesNoDocument)
{
    // Two entries force a choice between analyzers; with a single one the document takes it
    // without a dialog.
    DocumentHarness h({Fake("FakeA"), Fake("FakeB")});
    // The answer has to be queued beforehand, because the dialog runs inside OnNewDocument().
    h.modals.Then([](CWnd&) { return IDCANCEL; });
    CVynTraceDoc doc;
    EXPECT_FALSE(doc.OnNewDocument());
    // The document is still alive here, so these counts show that cancelling itself releases both
    // candidates, once each.
    EXPECT_EQ(Log("FakeA").destroyed, 1);
    EXPECT_EQ(Log("FakeB").destroyed, 1);
}

TEST_F(DocumentTest, ClosingWhileARunIsRequestedShowsTheBusyMessage)
{
    DocumentHarness h;
    auto doc = h.NewDocument();
    for (int request : {kRunSingle, kRunRepeated}) {
        doc->RunState().runRequest = request;
        EXPECT_FALSE(doc->SaveModified());
    }
    // One box for each refused request, single and repeated.
    ASSERT_EQ(h.dialogs.Boxes().size(), 2u);
    EXPECT_EQ(h.dialogs.Boxes()[0].text, "正处在工作状态,请停止后再试一遍!");
    doc->RunState().runRequest = kRunNone;
    EXPECT_TRUE(doc->SaveModified());  // not modified: nothing to ask
}

// Plays the acquisition thread's side of the link and records what the document asks of it.
class RecordingLink : public IAcquisitionLink {
public:
    void DetachDocument(CVynTraceDoc* document) override
    {
        detached = document;
        // Sampled during the call, because afterwards the log could no longer tell whether the
        // device was deleted before or after the detach.
        deviceAliveAtDetach = Log("FakeA").destroyed == 0;
    }
    bool WaitForPassEnd(DWORD milliseconds) override
    {
        // Only the requested timeout is recorded; answering at once keeps the test from really
        // waiting.
        waits.push_back(milliseconds);
        return true;
    }
    CVynTraceDoc* detached = nullptr;
    bool deviceAliveAtDetach = false;
    std::vector<DWORD> waits;
};

TEST_F(DocumentTest, DestructionDetachesFromTheThreadThenClosesAndDeletesTheDevice)
{
    DocumentHarness h;
    RecordingLink link;
    auto doc = h.NewDocument(&link);
    EXPECT_EQ(link.waits, std::vector<DWORD>{300});  // the refresh waited for the pass
    const CString state = vyn::NewTempFilePath();
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the document is given its path.
    std::ofstream(state.GetString()) << "editor";
    doc->SetEditorStateFile(state);
    // Kept because doc is null after the reset; the pointer is only compared, never followed.
    CVynTraceDoc* address = doc.get();
    doc.reset();
    EXPECT_EQ(link.detached, address);
    EXPECT_TRUE(link.deviceAliveAtDetach);
    EXPECT_FALSE(std::filesystem::exists(state.GetString()));
    const auto& calls = Log("FakeA").calls;
    EXPECT_EQ(calls.back(), "Close");
    EXPECT_EQ(Log("FakeA").destroyed, 1);
}

TEST_F(DocumentTest, AMissingDefaultTriggerTableEndsTheMakingOfTheDocument)
{
    DocumentHarness h;
    std::filesystem::remove(h.PathOf("ImmEx.dll"));
    // The table is read in the constructor, so the failure comes before any device is taken.
    EXPECT_THROW(CVynTraceDoc(), CFileException);
}

TEST_F(DocumentTest, TriggerCountAndTextStayWithinTheirBuffers)
{
    DocumentHarness h;
    // A default trigger table longer than the document's table counts 256 records, no more.
    std::vector<TriggerStep> longTable(300);
    // All 300 records are filled in, 44 more than the 256 the document can hold.
    for (TriggerStep& step : longTable)
        step.Condition = 1;
    std::filesystem::remove(h.PathOf("ImmEx.dll"));
    std::ofstream(h.PathOf("ImmEx.dll"), std::ios::binary)
        .write(reinterpret_cast<const char*>(longTable.data()),
               static_cast<std::streamsize>(longTable.size() * sizeof(TriggerStep)));
    auto doc = h.NewDocument();
    EXPECT_EQ(doc->TriggerCount(), 256);
    // The setter clamps at both ends: 100000 becomes 256 and -3 becomes 0.
    doc->SetTriggerCount(100000);
    EXPECT_EQ(doc->TriggerCount(), 256);
    doc->SetTriggerCount(-3);
    EXPECT_EQ(doc->TriggerCount(), 0);
    const std::string longText(40000, 'x');
    doc->SetTriggerText(longText.c_str());
    // The text is cut from 40000 characters to 32767, and strlen stopping there shows that the
    // ending zero is in place.
    EXPECT_EQ(std::strlen(doc->TriggerText()), 32767u);
}

TEST_F(DocumentTest, MarksAreFoundByExactName)
{
    DocumentHarness h;
    auto doc = h.NewDocument();
    EXPECT_EQ(doc->MarkIndexByName("M2"), 2);
    // The spaces belong to the name, and case counts too: "m2" does not find "M2".
    EXPECT_EQ(doc->MarkIndexByName(" T "), 0);
    EXPECT_EQ(doc->MarkIndexByName("m2"), -1);
}

}  // namespace

namespace {

// Plays the open setup sheet. SheetBuses() is what the document pulls from it; the other calls
// keep copies of what the document pushes, so the test can check them after each refresh.
class RecordingSheet : public ISetupSheetLink {
public:
    BusArray SheetBuses() override { return sheetBuses; }
    void SetPods(const std::vector<PodInfo>& p) override { pods = p; }
    void SetUsableChannels(const ChannelMask& usable, int count) override
    {
        channels = usable;
        channelCount = count;
    }
    void SetBuses(const BusArray& b) override { buses = b; }
    void RedrawBusList() override { ++redraws; }
    BusArray sheetBuses;
    std::vector<PodInfo> pods;
    ChannelMask channels;
    int channelCount = 0;
    BusArray buses;
    int redraws = 0;
};

TEST_F(DocumentTest, TheSetupSheetKeepsOnlyBusesOfTheUsablePods)
{
    // Each pod has 16 channels. "PodA" uses channels 0-7, "PodB" 16-19, and "Across" 8-16, so its
    // last channel alone reaches into the second pod.
    Script("FakeA").buses = {MakeBus("PodA", 0x00FF), MakeBus("Across", 0x1FF00), MakeBus("PodB", 0xF0000)};
    DocumentHarness h;
    auto doc = h.NewDocument();
    doc->RefreshSetupSheet(0);  // no sheet open: nothing happens
    RecordingSheet sheet;
    doc->SetSetupSheet(&sheet);
    doc->RefreshSetupSheet(0);  // PodMask 0: every pod and bus
    EXPECT_EQ(sheet.pods.size(), 2u);
    EXPECT_EQ(sheet.buses.size(), 3u);
    EXPECT_TRUE(sheet.channels.all());
    EXPECT_EQ(sheet.channelCount, 32);
    // Changed after the document was made, yet it takes effect, since each refresh asks the driver
    // again.
    Script("FakeA").podMask = 1;  // only the first pod: buses using channels 16-31 leave the sheet
    doc->RefreshSetupSheet(0);
    ASSERT_EQ(sheet.pods.size(), 1u);
    EXPECT_STREQ(sheet.pods[0].Name, "PODA");
    ASSERT_EQ(sheet.buses.size(), 1u);
    EXPECT_EQ(sheet.buses[0].Name, "PodA");
    EXPECT_EQ(doc->Buses().size(), 3u);  // the document keeps them until the sheet closes with OK
    // Bit 1 selects the second pod, so only buses lying wholly within channels 16-31 can stay.
    Script("FakeA").podMask = 2;
    sheet.sheetBuses = {doc->Buses()[2]};
    doc->RefreshSetupSheet(1);  // from the sheet: its own buses are the candidates
    ASSERT_EQ(sheet.buses.size(), 1u);
    EXPECT_EQ(sheet.buses[0].Name, "PodB");
    // One redraw for each refresh with a sheet attached; the first call, made without one, adds
    // nothing.
    EXPECT_EQ(sheet.redraws, 3);
    // A driver's pod count beyond the record is kept within it.
    DeviceInfo info{};
    info.PodCount = 1000;
    // Mask 0 admits every pod, so the record's own eight places are the only limit on the claimed
    // 1000.
    EXPECT_EQ(UsablePodsOf(info, 0).pods.size(), 8u);
}

}  // namespace
