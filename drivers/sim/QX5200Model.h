#pragma once
// A simulated analyzer of the 32-byte-packet families on the simulated USB bus: the QX5200
// family (QX5532, QX5632, QX5332) and the QX4300 family (QX4632, QX4332, QX4532), which differ
// here only in their identities and in the replies after an image. It models
// command packets and replies, identification, the register map, configuration-image download,
// status with channel levels and frequency counts, trigger RAM, capture into a ring memory with
// plain, run-length and double-rate recording, sample read-back, and faults on request.
//
// Time is simulated: the capture advances by SamplesPerPoll samples at every status read, so a
// test that polls the status as the host does sees the capture progress and complete.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SignalGenerator.h"
#include "blocks/FaultInjector.h"
#include "blocks/HostPipes.h"
#include "blocks/RingMemory.h"
#include "blocks/RunLengthRecorder.h"
#include "blocks/SimCaptureModel.h"
#include "blocks/SimTime.h"
#include "blocks/TriggerEvaluator.h"
#include "drivers/sim/QX5200Wire.h"
#include "platform/usb/UsbSimBus.h"

namespace vynsim {

// A 32-byte hardware trigger record of the two families as the model's trigger evaluator reads it;
// the model gives the evaluator its samples' times in base-clock ticks, kTicksPerGen1TimerTick a
// timer tick.
SimTriggerStep DecodeGen1TriggerRecord(const uint8_t* record);
inline constexpr uint64_t kTicksPerGen1TimerTick = 2;  // the timer counts 10 ns

class CQX5200Model : public ISimUsbDevice, public ISimCaptureModel, public std::enable_shared_from_this<CQX5200Model> {
public:
    CQX5200Model(const gen1wire::Build& model, SignalGenerator generator, int imageReplies = 2);

    // The builds this model serves, and one by name (nullptr when unknown); imageReplies: the
    // replies the build sends after an image.
    static const gen1wire::Build* FindModel(const char* modelName, int* imageReplies = nullptr);
    static std::vector<const char*> ModelNames();
    // Attaches to the simulated bus under the families' GUID, driving the generator's traffic; the
    // path is "sim-<model>-<n>".
    static std::shared_ptr<CQX5200Model> Attach(const char* modelName, int index = 0,
                                                SignalGenerator generator = SignalGenerator::Default());
    // The device identifier of the identification reply (its low byte tells a QX4332's revision).
    void SetDeviceId(uint32_t id);
    void SetDevicePath(std::string path) { m_path = std::move(path); }
    const std::string& DevicePath() const override { return m_path; }

    bool HasPipe(const std::string& pipeName) const override;
    DWORD Transfer(const std::string& pipeName, UsbDirection direction, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD timeoutMs) override;

    // Faults happen once, after `skip` eligible transfers have passed.
    void InjectFault(SimFault fault, int skip = 0) override;
    void SetSamplesPerPoll(uint64_t samples) override;
    // The analyzer forgets its image (as at power-up).
    void PowerCycle();
    // Whether replies begin with the opcode of their command (nothing on the wire asks for it;
    // only the image download's last reply must carry it).
    void SetOpcodeEcho(bool echo) { m_opcodeEcho = echo; }

    // For tests.
    bool Configured() const;
    int ImageClockType() const;  // clock type of the last image (0 none/unknown)
    int ImageDownloads() const;
    std::vector<uint8_t> LastImage() const;
    SimCaptureRecord LastCapture() const override;
    // The word the decoder must produce for a sample number of the last capture.
    uint32_t ExpectedSample(uint64_t sampleNumber) const override;
    uint32_t ComparableChannels() const override;
    const SignalGenerator& Generator() const { return m_generator; }
    std::vector<uint8_t> TriggerRam() const;

    struct CaptureState;  // the running or last capture

private:
    void HandleCommand(const uint8_t* packet);
    void HandleRegisterRead(uint8_t access, uint32_t address, uint32_t length, std::vector<uint8_t>& reply);
    void HandleRegisterWrite(uint32_t address, const uint8_t* data, uint32_t length);
    void HandleBulkOut(const uint8_t* data, uint32_t length);
    std::vector<uint8_t> StatusBytes();
    std::vector<uint8_t> ClockBytes() const;
    void StartCapture(uint8_t control);
    void StopCapture();
    void AdvanceCapture(uint64_t samples);
    void MarkTrigger(uint64_t sampleNumber, bool wroteWord);
    // The base-clock tick a sample is taken at, and the levels the capture sees at a tick.
    uint64_t SampleTick(const CaptureState& capture, uint64_t sampleNumber) const;
    uint32_t LevelAtTick(const CaptureState& capture, uint64_t tick) const;
    uint32_t RawSample(const CaptureState& capture, uint64_t sampleNumber) const;
    void PrepareReadBack(uint32_t byteCount);
    void QueueReply(std::vector<uint8_t> reply);
    uint32_t LevelsAt(uint64_t tick) const;
    bool TakeFault(SimFault kind) { return m_faults.Take(kind); }
    void Unplug();

    const gen1wire::Build& m_model;
    SignalGenerator m_generator;
    const int m_imageReplies;
    uint32_t m_deviceId;
    std::string m_path;
    mutable std::recursive_mutex m_lock;

    // Identification and image
    bool m_configured = false;
    std::atomic<bool> m_opcodeEcho{true};
    int m_imageClockType = 0;
    int m_imageDownloads = 0;
    uint32_t m_imageExpected = 0;
    std::vector<uint8_t> m_image;

    // Registers
    uint8_t m_clockByte = 0;
    uint32_t m_divider = 0;
    uint16_t m_dacA = 0;
    uint16_t m_dacB = 0;
    uint32_t m_preTrigger = 0;
    uint32_t m_channelMask = 0xFFFFFFFF;
    uint8_t m_compression = 0;
    uint32_t m_depthMinus1 = 0;
    uint8_t m_triggerBlock = 0;
    uint32_t m_readStart = 0;
    uint32_t m_triggerBlockExpected = 0;
    std::vector<uint8_t> m_triggerRam;

    // Traffic
    // a late reply is only slow: it comes before any reply of a newer command
    CReplyQueue m_replies{CReplyQueue::LateReply::ArrivesWithNextRead};
    CBulkSource m_readBack;
    CSimTime m_time;

    std::unique_ptr<CaptureState> m_capture;
    SimCaptureRecord m_record;

    CFaultInjector m_faults;
};

}  // namespace vynsim
