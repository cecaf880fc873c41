#pragma once
// A simulated QX4100-family analyzer (builds QX4124, QX4116) on the simulated USB bus, composed
// from the simulator blocks: 16-byte command packets and replies, identification, registers,
// image download, trigger records (decoded for the trigger evaluator), a circular memory of 32K
// 3-byte samples (ring memory), the live-level burst, sample read-back, simulated time and
// injected faults.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SignalGenerator.h"
#include "blocks/FaultInjector.h"
#include "blocks/HostPipes.h"
#include "blocks/RingMemory.h"
#include "blocks/SimCaptureModel.h"
#include "blocks/SimTime.h"
#include "blocks/TriggerEvaluator.h"
#include "drivers/sim/QX4100Wire.h"
#include "platform/usb/UsbSimBus.h"

namespace vynsim {

// A trigger record of the family as the model's trigger evaluator reads it; the timer counts
// samples (the model gives the evaluator sample numbers as times).
SimTriggerStep DecodeQX4100TriggerRecord(const uint8_t* record);

class CQX4100Model : public ISimUsbDevice, public ISimCaptureModel {
public:
    CQX4100Model(const qx4100wire::Build& model, SignalGenerator generator);

    // Attaches under the family's GUID, driving the generator's traffic; the path is "sim-<model>-<n>".
    static std::shared_ptr<CQX4100Model> Attach(const char* modelName, int index = 0,
                                                SignalGenerator generator = SignalGenerator::Default());

    bool HasPipe(const std::string& pipeName) const override;
    DWORD Transfer(const std::string& pipeName, UsbDirection direction, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD timeoutMs) override;

    const std::string& DevicePath() const override { return m_path; }
    void InjectFault(SimFault fault, int skip = 0) override;
    void SetSamplesPerPoll(uint64_t samples) override;
    SimCaptureRecord LastCapture() const override;
    uint32_t ExpectedSample(uint64_t sampleNumber) const override;
    uint32_t ComparableChannels() const override { return m_model.sampleMask; }

    void PowerCycle();
    int ImageDownloads() const;
    std::vector<uint8_t> TriggerRecords() const;
    // Live levels: the samples the burst reports (the host takes their OR and AND).
    uint32_t LevelsAt(uint64_t tick) const;

private:
    void HandleCommand(const uint8_t* packet);
    void HandleRegisterWrite(uint16_t address, const uint8_t* data, uint16_t length);
    std::vector<uint8_t> RegisterRead(uint16_t address) const;
    void HandleBulkOut(const uint8_t* data, uint32_t length);
    void StartCapture();
    void Advance(uint64_t samples);
    void FinishCapture();
    uint32_t SampleAt(uint64_t n) const;
    void PrepareSamples();
    void QueueReply(std::vector<uint8_t> reply);

    const qx4100wire::Build& m_model;
    SignalGenerator m_generator;
    std::string m_path;
    mutable std::recursive_mutex m_lock;
    CFaultInjector m_faults;
    CSimTime m_time;

    bool m_configured = false;
    int m_imageDownloads = 0;
    uint32_t m_imageExpected = 0;
    uint32_t m_imageReceived = 0;
    uint32_t m_triggerExpected = 0;
    std::vector<uint8_t> m_triggerRecords;
    uint8_t m_config = 0;
    uint32_t m_divider = 0;
    uint32_t m_preTrigger = 0;
    std::vector<uint8_t> m_lastRunWrites;

    // Capture
    CRingMemory m_memory;
    CTriggerEvaluator m_trigger;
    bool m_running = false;
    bool m_triggered = false;
    uint64_t m_sampleNumber = 0;
    uint64_t m_startTick = 0;
    uint64_t m_afterTrigger = 0;
    uint32_t m_triggerSampleAddress = 0;
    SimCaptureRecord m_record;

    CReplyQueue m_replies;
    CBulkSource m_bulkIn;
};

}  // namespace vynsim
