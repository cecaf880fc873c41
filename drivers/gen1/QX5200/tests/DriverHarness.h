#pragma once
// Loads a QX5200-family driver library with dlopen, attaches a simulated analyzer of the same
// build, and drives both through the host's call sequence.
#include <memory>
#include <string>
#include <vector>

#include "ILogicDevice.h"
#include "Protocol.h"
#include "TriggerStep.h"
#include "drivers/sim/QX5200Model.h"

struct DriverHarness {
    explicit DriverHarness(const char* model);
    ~DriverHarness();

    // New document: bus list, device information, configure while State is 1, rate, store.
    void OpenDocument();
    // Loads settings as a document would (VLI_Serialize mode 1); false when the driver refused.
    bool LoadSettings(const qx5200::CaptureSettings& settings, int tag = 0);
    // A capture: trigger, info, start, poll until complete (at most maxPolls); true when done.
    bool Capture(const std::vector<TriggerStep>& trigger, DWORD busMask, int maxPolls = 200);
    DeviceStatus Poll();
    // Compares every stored sample with what the generator drove, under the recorded channels;
    // returns the number of mismatches (and the first one in *first).
    long long Mismatches(DWORD busMask, std::string* first = nullptr);

    void* library = nullptr;
    ILogicDevice* device = nullptr;
    CGetData* store = nullptr;
    std::shared_ptr<vynsim::CQX5200Model> sim;
    const qx5200::ModelConstants* constants = nullptr;
};

std::vector<TriggerStep> ImmediateTrigger();
std::vector<TriggerStep> EdgeTrigger(int channel, bool rising);
std::vector<TriggerStep> PatternTrigger(DWORD mask, DWORD value);
// Posedge or Negedge as the trigger compiler writes them: three records, packed into one edge
// record for the hardware.
std::vector<TriggerStep> CompiledEdgeTrigger(int channel, bool rising);
std::vector<uint8_t> SettingsBlob(const qx5200::CaptureSettings& s, int tag);
