#pragma once
// The QXK8322A's register level: thresholds, run, reset, the sampling and trigger-information
// registers, the read window, and the FPGA image choice and load.
#include <string>

#include "CaptureSettings.h"
#include "DeviceRecords.h"
#include "PipeTransport.h"
#include "RegisterMap.h"

namespace k8322a {

// The controller as the device object sees it, in the order of its operations. Every result is
// nonzero on success.
class IDeviceCtrl {
public:
    virtual int Open(int deviceIndex) = 0;  // -1: the index given at construction
    virtual int FillPodInfo(DeviceInfo* info) = 0;
    virtual int ForgetImage() = 0;  // the next SetFPGAInfo loads again
    virtual int ReadDeviceID(uint8_t* buffer, uint32_t length) = 0;
    virtual int SetFPGAInfo(const gen2::K8322ASettings& s) = 0;  // loads the image the settings need
    virtual int SetThresholdVoltage(double podA, double podB) = 0;
    virtual int SetPodAThreshold(double volts) = 0;
    virtual int SetPodBThreshold(double volts) = 0;
    virtual int Run(const gen2::K8322ASettings& s) = 0;
    virtual int Reset() = 0;
    virtual int SetTRIGINFO(const gen2::K8322ASettings& s, uint32_t busMask) = 0;
    virtual int SetSampleModuleReg(const gen2::K8322ASettings& s, uint32_t busMask) = 0;
    virtual int SetDataSample(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) = 0;
    // The analyzer has no calibration of its own: these three do nothing and report failure.
    virtual int BeginCalibration() = 0;
    virtual int EndCalibration() = 0;
    virtual int CalibratePod(int argument, int pod) = 0;
    virtual int GetBusList(DeviceBus* buses, int* count) = 0;
    virtual CPipeTransport* GetTransport() = 0;
    virtual ~IDeviceCtrl() = default;
};

class CDeviceCtrl final : public IDeviceCtrl {
public:
    explicit CDeviceCtrl(int deviceIndex);
    int Open(int deviceIndex) override;
    CPipeTransport& Transport() { return m_transport; }

    int FillPodInfo(DeviceInfo* info) override;
    int ForgetImage() override;
    int ReadDeviceID(uint8_t* buffer, uint32_t length) override;
    int SetFPGAInfo(const gen2::K8322ASettings& s) override;
    std::string SelectFPGAPath(const gen2::K8322ASettings& s) const;
    int SetThresholdVoltage(double podA, double podB) override;
    int SetPodAThreshold(double volts) override { return SetPodThreshold(gen2::kDacChannelPodA, volts); }
    int SetPodBThreshold(double volts) override { return SetPodThreshold(gen2::kDacChannelPodB, volts); }
    int SetPodThreshold(uint8_t dacChannel, double volts);
    int Run(const gen2::K8322ASettings& s) override;
    int Reset() override;
    int Stop();
    int SetTRIGINFO(const gen2::K8322ASettings& s, uint32_t busMask) override;
    int SetSampleModuleReg(const gen2::K8322ASettings& s, uint32_t busMask) override;
    int SetDataSample(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) override;
    int BeginCalibration() override { return 0; }
    int EndCalibration() override { return 0; }
    int CalibratePod(int, int) override { return 0; }
    int GetBusList(DeviceBus* buses, int* count) override;
    CPipeTransport* GetTransport() override { return &m_transport; }

    // The two data areas of the analyzer's memory (no caller in the driver): TestMemory writes
    // 0, 1, 2 ... 4095 to each and reads them back, giving the result of the last read (the words
    // read are not compared).
    int TestMemory();
    int ReadDataArea1(uint32_t length, void* buffer);
    int WriteDataArea1(uint32_t length, const void* buffer);
    int ReadDataArea2(uint32_t length, void* buffer);
    int WriteDataArea2(uint32_t length, const void* buffer);
    int InitDefaultBus();
    // w0-w9 and w12-w14 of REG_DEVICE_STATUS (the rest stay 0).
    int ReadLiveWords(uint32_t words[gen2::kStatusWords]);

private:
    int ModifyControl(uint32_t clear, uint32_t set);

    int m_deviceIndex;
    CPipeTransport m_transport;
    std::string m_imageName;
    DeviceBus m_defaultBus{};
    int m_busCount = 0;
};

}  // namespace k8322a
