#pragma once
// A scripted analyzer behind ILogicDevice for the program's tests. Each fake driver library makes
// a CFakeDevice for its own name; the test writes that name's script before the library is loaded
// (pods, buses, status sequence, capture data, trigger capabilities, the trigger-text variant) and
// reads back what the program called. The state lives in this shared library, which the tests and
// the fake driver libraries both link.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ILogicDevice.h"
#include "TriggerStep.h"

namespace vyn::testing {

// How the device answers the trigger text (slot 17).
enum class TrigStringVariant {
    Accepts,     // Flags bit 0 set; VLI_SetTrigString returns 1
    Refuses,     // Flags bit 0 set; VLI_SetTrigString returns 0
    NotOffered,  // Flags bit 0 clear: the program must never call slot 17
};

struct FakeCapture {
    std::vector<std::vector<DWORD>> groups;  // one sample array per group of 32 channels
    LONGLONG triggerPos = 0;
};

struct FakeDeviceScript {
    bool createReturnsNull = false;
    std::vector<PodInfo> pods;  // empty: two pods of 16 channels, "PODA" and "PODB"
    std::vector<DeviceBus> buses;
    BYTE state = kDeviceReady;                // State while no status sequence entry is pending
    int configuresToReady = 0;                // with state 1: VLI_Configure calls until the state becomes 2
    std::deque<DeviceStatus> statusSequence;  // taken one per VLI_GetDevStatus before the live status
    int pollsPerCapture = 2;                  // status reads after VLI_Start until CaptureState 2
    bool triggerFires = true;
    bool unplugDuringCapture = false;  // State 0 at the first status read of the next capture
    bool startFails = false;           // VLI_Start returns 0 and starts nothing
    BYTE podMask = 0;
    DWORD freqA = 0;
    DWORD freqB = 0;
    DWORD trigCaps = 0x3FFF;
    TrigStringVariant trigString = TrigStringVariant::NotOffered;
    float sampleRate = 1e8f;
    int groups = 1;           // CGetData groups the device hands out
    FakeCapture capture;      // what the next capture reads
    bool storeFails = false;  // VLI_Serialize mode 2 / 4 returns 0
    int storeDelayMs = 0;     // mode 2 / 4 takes at least this long
};

struct FakeDeviceLog {
    std::vector<std::string> calls;  // slot names in call order
    std::vector<TriggerStep> trigger;
    std::string trigText;
    std::vector<DeviceBus> startBuses;
    int language = 0;
    int created = 0;
    int destroyed = 0;
    int serializeMode = -1;  // the last VLI_Serialize mode
    int savesAtOnce = 0;     // times a save began (mode 0) while another one had not ended
    int Count(const std::string& call) const;
};

// The script and log of a name (made on first use). Lock FakeDeviceLock() around reads while a
// device may be in use on another thread.
FakeDeviceScript& Script(const std::string& name);
FakeDeviceLog& Log(const std::string& name);
std::recursive_mutex& FakeDeviceLock();
void ResetFakeDevices();
// The live status of the device made last under that name (what its next status read starts
// from); changes the capture state, level and presence while a test runs.
void SetFakeState(const std::string& name, BYTE state);

ILogicDevice* MakeFakeDevice(const char* name, int deviceIndex);

// The samples of a capture whose group 0 counts up from `first` every `run` samples.
FakeCapture CountingCapture(int samples, DWORD first, int run, LONGLONG triggerPos);

}  // namespace vyn::testing
