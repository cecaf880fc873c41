#pragma once
// The QXK8322A's register level: thresholds, run, reset, the sampling and trigger-information
// registers, the read window, and the FPGA image choice and load.
#include <string>

#include "CaptureSettings.h"
#include "PipeTransport.h"
#include "RegisterMap.h"

namespace k8322a {

class CDeviceCtrl {
public:
    explicit CDeviceCtrl(int deviceIndex);
    int Open(int deviceIndex);
    CPipeTransport& Transport() { return m_transport; }

    void ForgetImage() { m_imageName.clear(); }
    // Loads the image the settings need, unless it is the one loaded last.
    int SetFPGAInfo(const gen2::K8322ASettings& s);
    std::string SelectFPGAPath(const gen2::K8322ASettings& s) const;
    int SetThresholdVoltage(double podA, double podB);
    int SetPodThreshold(uint8_t dacChannel, double volts);
    int Run(const gen2::K8322ASettings& s);
    int Reset();
    int Stop();
    int SetTRIGINFO(const gen2::K8322ASettings& s, uint32_t busMask);
    int SetSampleModuleReg(const gen2::K8322ASettings& s, uint32_t busMask);
    int SetDataSample(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
    // w0-w9 and w12-w14 of REG_DEVICE_STATUS (the rest stay 0).
    int ReadLiveWords(uint32_t words[gen2::kStatusWords]);

private:
    int ModifyControl(uint32_t clear, uint32_t set);

    int m_deviceIndex;
    CPipeTransport m_transport;
    std::string m_imageName;
};

}  // namespace k8322a
