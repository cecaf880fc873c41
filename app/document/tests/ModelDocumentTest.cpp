// Every analyzer model's document, with a capture in it, opens again as it was saved: each driver
// with its simulated analyzer, through the document's own save and open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SimulatorLibrary.h"
#include "document/tests/DocumentHarness.h"
#include "drivers/gen2/common/ProgressDialog.h"
#include "platform/usb/UsbSimBus.h"

using namespace vyn::testing;

namespace {

struct ModelCase {
    const char* name;
    const char* library;
    const char* imageFolder;  // below Hardware, when the driver keeps its images in one
    bool batches;             // whether its groups hand out changes in batches
};

const ModelCase kModels[] = {
    {"QX5532", "libQX5532.so", nullptr, true},      {"QX5632", "libQX5632.so", nullptr, true},
    {"QX5332", "libQX5332.so", nullptr, true},      {"QX4632", "libQX4632.so", nullptr, true},
    {"QX4332", "libQX4332.so", nullptr, true},      {"QX4532", "libQX4532.so", nullptr, true},
    {"QX4124", "libQX4124.so", nullptr, true},      {"QX4116", "libQX4116.so", nullptr, true},
    {"QX7134", "libQX7134.so", "QX7134", true},     {"QX8351", "libQX8351.so", "QXK8321", false},
    {"QXK8322A", "libQXK8322A.so", nullptr, false}, {"QXK4164", "libDemo.so", "QXK4164", false},
};

int Failed(const char* step)
{
    std::fprintf(stderr, "failed: %s\n", step);
    return 1;
}

// Polls as the acquisition thread does until the analyzer is ready, then takes one capture.
bool Capture(ILogicDevice& device)
{
    DeviceStatus status{};
    for (int i = 0; i < 5 && status.State != kDeviceReady; ++i) {
        device.VLI_GetDevStatus(&status);
        if (status.State == kDeviceUnconfigured) device.VLI_Configure();
    }
    TriggerStep immediate{};
    immediate.Condition = 1;
    immediate.ThenAction = 0x10;
    immediate.ProgramType = 0x0001;
    device.VLI_SetTrigger(&immediate, 1);
    DeviceBus bus{};
    std::snprintf(bus.Name, sizeof bus.Name, "Bus");
    bus.Mask.Words[0] = 0xFFFF;
    bus.Flag = 1;
    if (!device.VLI_Start(&bus, 1)) return false;
    for (int i = 0; i < 50; ++i) {
        device.VLI_GetDevStatus(&status);
        if (status.CaptureState == kCaptureIdle) return device.VLI_ReadData() != 0;
    }
    return false;
}

std::vector<DWORD> Samples(ILogicDevice& device)
{
    CGetData* data = nullptr;
    device.VLI_GetDataManager(0, &data);
    std::vector<DWORD> samples;
    if (!data) return samples;
    for (LONGLONG p = 0; p < data->GetEnd(); ++p)
        samples.push_back(data->GetSample(p));
    return samples;
}

// The document's walk over group 0's changes, step by step and in batches, finds the changes of
// the samples read one by one.
bool WalkFindsTheChanges(CCompositeSource& source, const std::vector<DWORD>& samples)
{
    std::vector<LONGLONG> changes;
    for (size_t p = 1; p < samples.size(); ++p)
        if (samples[p] != samples[p - 1]) changes.push_back(static_cast<LONGLONG>(p));
    const ChannelMask group0{{~DWORD{0}}};
    std::vector<LONGLONG> stepped, batched;
    for (LONGLONG position = 0;;) {
        const LONGLONG before = position;
        const ChannelMask sample = source.NextChange(&position, group0);
        if (position == before) break;
        if (sample.Words[0] != samples[static_cast<size_t>(position)]) return false;
        stepped.push_back(position);
    }
    LONGLONG positions[7];
    ChannelMask found[7];
    for (LONGLONG position = 0;;) {
        const int count = source.NextChanges(&position, group0, positions, found, 7);
        batched.insert(batched.end(), positions, positions + count);
        if (count < 7) break;
    }
    return stepped == changes && batched == changes;
}

// In a process of its own (the simulated analyzers are named once per process), which ends with
// what this returns once the harness has removed its installation folder: 0 when the document
// opened again with its capture, else 1 after saying the step that failed.
int SaveAndReopen(const ModelCase& model)
{
    setenv("VYN_SIM_ANALYZERS", model.name, 1);
    CSimUsbBus::Instance().SetSimulatorLibrary({kSimulatorLibraryFile, kSimulatorAttachExport});
    DocumentHarness h(std::vector<DeviceEntry>{{model.name, model.library}});
    if (model.imageFolder) {
        const std::filesystem::path hardware = std::filesystem::path("Hardware") / model.imageFolder;
        std::error_code error;
        std::filesystem::create_directory_symlink(std::filesystem::path(VYN_BIN_DIR) / hardware,
                                                  std::filesystem::path(h.install.Folder()) / hardware, error);
    }
    // A large read-out goes behind the driver's progress dialog: let it run to its end.
    vyn::testkit::FakeClock clock;
    h.modals.Then([&](CWnd& window) {
        auto& dialog = static_cast<gen2::CWorkProgressDlg&>(window);
        for (int i = 0; i < 1000000 && !dialog.Finished(); ++i) {
            clock.Advance(80);
            std::this_thread::yield();
        }
        return INT_PTR(IDOK);
    });
    const std::string path = h.PathOf("capture.wvx");
    std::vector<DWORD> saved;
    {
        auto doc = h.NewDocument();
        if (!doc || !doc->Device()) return Failed("the document took no analyzer");
        if (!Capture(*doc->Device())) return Failed("the capture");
        saved = Samples(*doc->Device());
        if (saved.empty()) return Failed("the capture is empty");
        if (!doc->OnSaveDocument(path.c_str())) return Failed("the save");
    }
    StubWavePane view;
    auto back = h.Open(path, view);
    if (!back) {
        const auto boxes = h.dialogs.Boxes();
        std::fprintf(stderr, "refused: %s\n", boxes.empty() ? "" : boxes.back().text.GetString());
        return Failed("the opening");
    }
    if (!back->Device() || Samples(*back->Device()) != saved) return Failed("the capture differs from the one saved");
    if ((back->SampleSource().GetBatch(0) != nullptr) != model.batches) return Failed("the groups' batch reader");
    if (!WalkFindsTheChanges(back->SampleSource(), saved)) return Failed("the document's change walk");
    return 0;
}

// The QXK8322A's sampling page confirmed with a change, as the set-up sheet's OK confirms it.
template <class Change>
bool ConfirmPage(ILogicDevice& device, Change change)
{
    CWnd* page = device.VLI_GetSetupWnd(nullptr, nullptr, 0);
    if (!page) return false;
    change(*page);
    page->SendMessage(WM_COMMAND, IDOK);
    return true;
}

// A QXK8322A capture at 200 MHz, then the sampling page set to the external clock and confirmed
// without a new run, which the user is told in the program's language, then saved: the document
// opens again with the capture's time base. In a process of its own, as SaveAndReopen.
int SaveAfterAClockChange()
{
    setenv("VYN_SIM_ANALYZERS", "QXK8322A", 1);
    SetProgramCodePage(1252);
    CSimUsbBus::Instance().SetSimulatorLibrary({kSimulatorLibraryFile, kSimulatorAttachExport});
    DocumentHarness h(std::vector<DeviceEntry>{{"QXK8322A", "libQXK8322A.so"}});
    const std::string path = h.PathOf("capture.wvx");
    float rate = -1;
    {
        auto doc = h.NewDocument();
        if (!doc || !doc->Device()) return Failed("the document took no analyzer");
        ILogicDevice& device = *doc->Device();
        const bool shallow = ConfirmPage(device, [](CWnd& page) {
            // The shallowest depth, read without the progress dialog.
            static_cast<CComboBox*>(vyn::testkit::FindControl(page, 2003))->SetCurSel(0);
            page.SendMessage(WM_COMMAND, MAKEWPARAM(2003, CBN_SELCHANGE));
        });
        if (!shallow || !Capture(device)) return Failed("the capture");
        if (!ConfirmPage(device, [](CWnd& page) { vyn::testkit::Click(page, 2007); }))
            return Failed("the external clock");
        const auto boxes = h.dialogs.Boxes();  // none for the depth chosen before the capture
        if (boxes.size() != 1 || std::string(boxes[0].text.GetString()) !=
                                     "The capture shown was taken at 200 MHz. The new sampling (external clock) takes "
                                     "effect with the next capture; until then a save keeps the capture's clock "
                                     "source and sample rate, and every other setting as confirmed.")
            return Failed("the one box that tells the change");
        // What the set-up sheet's OK does with the rate the driver tells.
        device.VLI_GetSampleRate(&rate);
        doc->RunState().sampleRate.store(rate);
        if (rate != 2e8f) return Failed("the capture's rate after the page's change");
        if (!doc->OnSaveDocument(path.c_str())) return Failed("the save");
    }
    StubWavePane view;
    auto back = h.Open(path, view);
    if (!back || !back->Device()) return Failed("the opening");
    back->Device()->VLI_GetSampleRate(&rate);
    if (rate != 2e8f || back->RunState().sampleRate.load() != 2e8f) {
        std::fprintf(stderr, "rate %g, the document's %g\n", double(rate), double(back->RunState().sampleRate.load()));
        return Failed("the reopened capture's time base");
    }
    return 0;
}

TEST(ModelDocument, AQXK8322ACaptureKeepsItsTimeBaseAfterAClockChange)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(SaveAfterAClockChange()), testing::ExitedWithCode(0), "");  // _exit: no leak check of a child
}

TEST(ModelDocument, EveryModelsDocumentOpensAgainWithItsCapture)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ModelCase& model : kModels) {
        SCOPED_TRACE(model.name);
        EXPECT_EXIT(_exit(SaveAndReopen(model)), testing::ExitedWithCode(0), "");  // _exit: no leak check of a child
    }
}

}  // namespace
