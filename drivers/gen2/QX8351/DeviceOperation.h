#pragma once
// The QX8351's register level and trigger bridge: run, reset, stop, the status into the host's
// records, thresholds, the FPGA image, the capture set-up and the read window after a capture.
// Every failed step writes one log line and returns 0.
#include <string>

#include "BaseCtrl.h"
#include "CaptureSettings.h"
#include "DeviceRecords.h"
#include "RegisterMap.h"
#include "TriggerLoad.h"
#include "TriggerText.h"

namespace qx8351 {

class CDeviceOperation {
public:
    CDeviceOperation(int deviceIndex, gen2::QX8351Settings* settings);
    CBaseCtrl& Base() { return m_base; }

    int Run();
    int Reset();
    int Stop();
    int GetStaticInfo(DeviceInfo& info);
    // Present and configured; the thresholds are set the first time. Fills State and CaptureState.
    int GetDynamicInfo(DeviceStatus& status);
    int GetDeviceStatus(DeviceStatus& status);
    int ReadStatusWords(uint32_t words[gen2::kStatusWords]);
    int SetThresholdVoltage(float podA, float podB);
    int SetPodThreshold(int pod, float volts);
    // The threshold sweep of one pod; the record keeps the result.
    int AutoAdjustThreshold(uint32_t channelMask, int pod);
    int SetFPGAInfo();
    // The capture set-up of a start: TRIGINFO, sampling, trigger registers, thresholds. All four
    // are performed; the result says whether every one succeeded.
    int SetDeviceInfo(const DeviceBus* buses, int count);
    // The read window after a capture.
    int UpdateDataManager(gen2::ReadWindow& window, gen2::TrigInfo& info);
    int GetSampleData(const gen2::ReadWindow& window);

    // Trigger bridge: classifies and prepares the text now; loads it at each start.
    int SetText(const char* text);
    int WriteTrigReg();
    // How the trigger compiler is called for the present settings.
    gen2::CompilerSetup Compiler() const;

    static std::string ProgramFolder();

private:
    int WriteControl(uint32_t value);

    CBaseCtrl m_base;
    gen2::QX8351Settings* m_settings;
    bool m_thresholdsSet = false;
    bool m_wasPresent = true;
    gen2::TriggerBuffer m_trigger;
};

}  // namespace qx8351
