#pragma once
// The host's call sequence for any driver, against any simulated analyzer: loads a driver
// library with dlopen and drives it as the program does (new document; every pass of the
// acquisition thread; a capture with trigger, start, polls until complete, read-back, trigger
// position and rate; settings from a document), then compares the driver's samples with what the
// simulated analyzer's generator drove. Drivers of every generation use it in their tests:
//
//   auto sim = vynsim::CQX5200Model::Attach("QX5532");       // any ISimCaptureModel
//   vynsim::CDriverHarness h("QX5532", sim);                  // Hardware/libQX5532.so
//   h.OpenDocument();
//   h.LoadBlob(MySettingsBlob(...));                          // the driver's own blob format
//   ASSERT_TRUE(h.Capture(vynsim::ImmediateTrigger(), 0xFFFF));
//   EXPECT_EQ(h.Mismatches(0xFFFF), 0);
#include <memory>
#include <string>
#include <vector>

#include "ILogicDevice.h"
#include "TriggerStep.h"
#include "drivers/sim/blocks/SimCaptureModel.h"

namespace vynsim {

class CDriverHarness {
public:
    // driverName: the library Hardware/lib<driverName>.so of the build, or of hardwareFolder when
    // given (an installed program's); model: the analyzer it will find.
    CDriverHarness(const char* driverName, std::shared_ptr<ISimCaptureModel> model,
                   const std::string& hardwareFolder = {});
    ~CDriverHarness();
    CDriverHarness(const CDriverHarness&) = delete;
    CDriverHarness& operator=(const CDriverHarness&) = delete;

    // New document: bus list, device information, configure while State is 1, rate, store.
    void OpenDocument();
    // Settings (and samples) as a document holds them (VLI_Serialize mode 1); false when the
    // driver refused the blob.
    bool LoadBlob(std::vector<uint8_t> blob);
    // A capture: trigger, info, start, poll until complete (at most maxPolls); true when done.
    bool Capture(const std::vector<TriggerStep>& trigger, DWORD busMask, int maxPolls = 200);
    // One pass of the acquisition thread.
    DeviceStatus Poll();
    // Compares every stored sample with what the generator drove, under the recorded channels;
    // returns the number of mismatches (and the first one in *first).
    long long Mismatches(DWORD busMask, std::string* first = nullptr);

    void* library = nullptr;
    ILogicDevice* device = nullptr;
    CGetData* store = nullptr;
    std::shared_ptr<ISimCaptureModel> model;
};

std::vector<TriggerStep> ImmediateTrigger();
std::vector<TriggerStep> EdgeTrigger(int channel, bool rising);
std::vector<TriggerStep> PatternTrigger(DWORD mask, DWORD value);
// Posedge or Negedge as the trigger compiler writes them: three records, packed into one edge
// record for the hardware.
std::vector<TriggerStep> CompiledEdgeTrigger(int channel, bool rising);
// The same three records for a change of the channels under `mask` from one value to another (the
// trigger page's two-value queue).
std::vector<TriggerStep> CompiledChangeTrigger(DWORD mask, DWORD before, DWORD after);

}  // namespace vynsim
