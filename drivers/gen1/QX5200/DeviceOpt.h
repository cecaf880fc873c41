#pragma once
// The hardware-control layer of the QX5200 family: command packets on the command pipe, the
// bulk pipes, and CDeviceOpt, which owns the capture settings, the trigger table copy and the
// device's named mutex and turns every driver operation into register accesses and transfers.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceRecords.h"
#include "Protocol.h"
#include "TriggerStep.h"
#include "platform/core/Types.h"

// One 32-byte command packet and its 64-byte reply.
class CCmdPacket {
public:
    void Init(int deviceIndex, int opcode);
    void SetOpcode(int opcode);
    BOOL SetPayload(const void* bytes, int length);
    // Writes the packet on the command pipe and, when the opcode has one, reads the reply. A
    // short packet or reply, or a reply that does not echo the opcode, is a failure.
    BOOL Send();
    BOOL GetReply(void* buffer, int* length) const;
    const uint8_t* Reply() const { return m_reply; }

private:
    int m_device = -1;
    int m_opcode = 0;
    int m_flags = 0;
    qx5200::CmdPacket32 m_packet{};
    uint8_t m_reply[qx5200::kReplySize] = {};
};

// The bulk pipes, one port-library call each with the family's time-out.
class CBulkPipe {
public:
    explicit CBulkPipe(int deviceIndex) : m_device(deviceIndex) {}
    BOOL ReadCmd(void* buffer, DWORD length, DWORD* transferred);
    BOOL WriteBulk(const void* buffer, DWORD length, DWORD* transferred);
    BOOL ReadBulk(void* buffer, DWORD length, DWORD* transferred);

private:
    int m_device;
};

// What ReadSamples hands the decoders.
struct ReadBackRecord {
    std::vector<uint8_t> buffer;  // zero-filled, the build's read size
    size_t bytesRead = 0;
    uint32_t marker = 0;
    uint32_t carrierBit = 0;
    bool doubleRate = false;
};

class CDeviceOpt {
public:
    static constexpr const char* kMutexName = "QX5200DeviceOpt";
    using ProgressFn = std::function<void(int percent)>;

    CDeviceOpt(int deviceIndex, const qx5200::ModelConstants& model, std::string imageFolder);
    ~CDeviceOpt();
    CDeviceOpt(const CDeviceOpt&) = delete;
    CDeviceOpt& operator=(const CDeviceOpt&) = delete;

    // Locked operations: each holds the named mutex for its whole duration.
    BOOL ReadVersion(DeviceInfo* info);
    BOOL GetDevStatus(DeviceStatus* status);
    BOOL Configure();
    BOOL SetupCapture(DWORD channelsInUse);
    BOOL LoadTrigger();
    BOOL RunCapture();
    BOOL StopCapture();
    BOOL ReadSamples(ReadBackRecord& record);
    BOOL GetTriggerInfo(int64_t* triggerWord, int64_t* extra);
    // Calibration: 1 the masked levels are steady, 0 they move (the threshold lies inside the
    // signal's swing) or the last read failed, -1 an earlier read failed.
    int CheckThreshold(int pod, DWORD mask, int code);
    BOOL AutoAdjust(const ProgressFn& progress, int pod, float* startVolts, float* endVolts, float* result);

    void GetSettings(qx5200::CaptureSettings* copy) const;
    int SetSettings(const qx5200::CaptureSettings& settings);  // 0 or -1
    int Validate(qx5200::CaptureSettings& settings) const;     // 0 or -1
    // Replaces the settings as a document stored them (already range-checked), without
    // touching the hardware.
    void LoadSettings(const qx5200::CaptureSettings& settings);
    BOOL SetTriggerTable(const TriggerStep* steps, int count);
    float GetSampleRate() const;
    const qx5200::ModelConstants& Model() const { return m_model; }

private:
    class Lock;
    // Unlocked steps.
    BOOL ReadRegister(uint32_t address, uint32_t length, uint8_t* out, uint8_t access = qx5200::kAccessRegister);
    BOOL WriteRegister(uint32_t address, const uint8_t* data, uint32_t length);
    BOOL WriteByte(uint32_t address, uint8_t value) { return WriteRegister(address, &value, 1); }
    BOOL WriteWord(uint32_t address, uint32_t value);
    BOOL ReadStatus(uint8_t status[qx5200::kStatusBytes]);
    BOOL ReadClock(qx5200::ClockReading* clock);
    BOOL ReadFill(uint32_t last, uint32_t* percent);
    BOOL ReadCompression(uint8_t bytes[qx5200::kCompressionBytes]);
    BOOL ReadTriggerFlags(uint8_t* flags);
    BOOL WriteDepth(uint32_t depthMinus1) { return WriteWord(qx5200::kRegDepth, depthMinus1); }
    BOOL SetDac(int dacA, int dacB);
    BOOL WriteReadStart(uint32_t word) { return WriteWord(qx5200::kRegReadStart, word); }
    BOOL GetCaptureInfo(qx5200::CaptureInfo* info, int clockType);
    BOOL DownloadFpga();
    BOOL LoadTriggerUnlocked();
    BOOL Identify(uint8_t reply[qx5200::kReplySize]);
    BOOL ReadSampleBytes(ReadBackRecord& record, uint32_t byteCount);
    std::string ImagePath(int clockType) const;
    qx5200::CaptureSettings Settings() const;

    const int m_device;
    const qx5200::ModelConstants& m_model;
    const std::string m_imageFolder;
    mutable std::mutex m_settingsLock;  // the settings record between threads
    qx5200::CaptureSettings m_settings;
    std::atomic<bool> m_ready{false};
    HANDLE m_mutex = nullptr;
    std::vector<TriggerStep> m_triggerTable;
    int m_lastCaptureState = kCaptureIdle;
    DWORD m_previousLevels = 0;
};
