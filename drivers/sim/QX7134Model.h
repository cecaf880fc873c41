#pragma once
// A simulated QX7134 on the simulated USB bus, composed from the simulator blocks: 14-byte
// commands with the code/complement check and their 16-byte replies, the device information,
// the image download with its closing reply, register packets, the threshold comparators as a
// function of the DAC words (with the hysteresis the self-test looks for), live levels, and the
// ring of 2048 five-byte records with its pointers, filled in groups of 1, 2 or 4 samples (100,
// 200, 500 MHz images) with repeat records for groups that repeat.
#include <array>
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
#include "drivers/sim/QX7134Wire.h"
#include "platform/usb/UsbSimBus.h"

namespace vynsim {

// The 16-byte trigger register as the model's trigger evaluator reads it (channels 0-31): mode 2
// compares the first value alone; modes 0 and 3 want the first value at the sample before and the
// second at this one, an edge where the two differ. A register that compares no channel holds at
// every sample.
SimTriggerStep DecodeQX7134Trigger(const uint8_t* reg);

class CQX7134Model : public ISimUsbDevice, public ISimCaptureModel {
public:
    // Where the comparators switch: A and B going up (output 1 to 0) and going down (0 to 1).
    static constexpr qx7134wire::SwitchingCodes kSwitchingCodes{2610, 2490, 2630, 2470};

    explicit CQX7134Model(SignalGenerator generator);
    // Attaches under the QX7134's GUID as "sim-QX7134-<index>".
    static std::shared_ptr<CQX7134Model> Attach(int index = 0);

    bool HasPipe(const std::string& pipeName) const override;
    DWORD Transfer(const std::string& pipeName, UsbDirection direction, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD timeoutMs) override;

    const std::string& DevicePath() const override { return m_path; }
    void InjectFault(SimFault fault, int skip = 0) override;
    void SetSamplesPerPoll(uint64_t samples) override;
    SimCaptureRecord LastCapture() const override;
    uint32_t ExpectedSample(uint64_t sampleNumber) const override;
    uint32_t ComparableChannels() const override { return 0xFFFFFFFF; }
    // The two clock channels (bits 0-1) the generator drove at a sample of the last capture.
    uint32_t ExpectedClocks(uint64_t sampleNumber) const;

    void SetDeviceNumber(uint32_t number);
    int ImageDownloads() const;
    qx7134wire::Image LoadedImage() const;
    std::array<uint8_t, 4> ClockRegister() const;
    std::array<uint8_t, 4> DacRegister() const;
    std::array<uint8_t, 16> TriggerRegister() const;
    uint16_t PreTriggerRegister() const;
    int RepeatRecordsWritten() const;
    bool Wrapped() const;

private:
    void HandleCommand(const uint8_t* packet);
    void HandleRegisterPacket(const uint8_t* packet, DWORD length);
    void WriteRegister(uint16_t address, const uint8_t* data, int length);
    std::vector<uint8_t> ReadRegister(uint16_t address, int length);
    void HandleImage(const uint8_t* data, DWORD length);
    void UpdateComparators(uint16_t wordA, uint16_t wordB);
    void StartCapture(uint8_t mode);
    void Advance(uint64_t samples);
    void WriteGroup(const uint32_t* values, const uint8_t* clocks, bool forceSamples);
    void WriteRecord(uint32_t value, uint8_t marker);
    void FlushRepeats();
    bool TriggerFires(uint32_t sample, uint8_t clocks);
    uint64_t TickOf(uint64_t sample) const;
    uint8_t ClocksAt(uint64_t tick) const;
    int RecordsPerGroup() const;
    void QueueReply(std::vector<uint8_t> reply);

    SignalGenerator m_generator;
    SignalGenerator m_clocks;
    std::string m_path;
    mutable std::recursive_mutex m_lock;
    CFaultInjector m_faults;
    CSimTime m_time;

    uint32_t m_deviceNumber = 0x7134A001;
    bool m_configured = false;
    int m_imageDownloads = 0;
    uint32_t m_imageExpected = 0;
    std::string m_imageBytes;
    qx7134wire::Image m_image = qx7134wire::Image::None;
    std::array<uint8_t, 4> m_clock{};
    std::array<uint8_t, 4> m_dac{};
    std::array<uint8_t, 16> m_trigger{};
    uint16_t m_preTrigger = 0;
    uint16_t m_firstRecord = 0;
    bool m_compareA = true;
    bool m_compareB = true;
    bool m_armed = false;

    // Capture
    CRingMemory m_values;
    CRingMemory m_markers;
    CTriggerEvaluator m_evaluator;
    bool m_running = false;
    bool m_triggered = false;
    uint64_t m_sampleNumber = 0;
    uint64_t m_startTick = 0;
    uint64_t m_recordsAfterTrigger = 0;
    uint32_t m_triggerAddress = 0;
    bool m_lastGroupUniform = false;
    uint32_t m_lastValue = 0;
    uint8_t m_lastClocks = 0;
    uint32_t m_repeats = 0;
    int m_repeatRecords = 0;
    uint32_t m_previousLevels = 0;
    uint8_t m_previousClocks = 0;
    SimCaptureRecord m_record;

    CReplyQueue m_replies;
    CBulkSource m_bulkIn;
};

}  // namespace vynsim
