#pragma once
// The QX4100 family's command layer: 16-byte command packets, register access, the status poll
// with its live-level burst, the image download, trigger records, the capture set-up and the
// sample read. Every transfer holds the family's named mutex "QX4100DeviceOpt"; every failure
// says why through the trace (area "qx4100").
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceRecords.h"
#include "Protocol.h"
#include "drivers/gen1/common/CommandLayer.h"
#include "platform/core/Types.h"

namespace qx4100 {

constexpr const char* kTraceArea = "qx4100";
constexpr const char* kMutexName = "QX4100DeviceOpt";

// One 16-byte command packet and, when the opcode has one, its 16-byte reply.
class CCmdPacket16 {
public:
    CCmdPacket16(int device, int opcode);
    BOOL SetPayload(const void* bytes, int length);
    BOOL Send();
    // The reply must begin with the opcode (the arm and image-download replies do).
    BOOL Echoed() const;
    const uint8_t* Reply() const { return m_reply; }

private:
    int m_device;
    int m_opcode;
    OpcodeInfo m_info;
    CmdPacket16 m_packet{};
    uint8_t m_reply[kReplySize] = {};
};

struct ReadBackResult {
    std::vector<uint8_t> buffer;  // kReadBufferBytes, zero-filled
    uint32_t bytesRead = 0;
    bool triggered = false;
    bool wrapped = false;
    Pointers pointers;
};

class CQX4100DeviceOpt {
public:
    CQX4100DeviceOpt(int device, const ModelFacts& model, std::string imageFolder);

    BOOL ReadVersion(DeviceInfo* info);
    BOOL GetDevStatus(DeviceStatus* status);
    BOOL Configure();
    BOOL WriteTrigger(const std::vector<uint8_t>& packed, int count);
    BOOL StartCapture();
    BOOL StopCapture();
    BOOL ReadSamples(ReadBackResult& result);

    CaptureSettings Settings() const;
    int SetSettings(const CaptureSettings& settings);  // 0 or -1
    void LoadSettings(const CaptureSettings& settings);
    float GetSampleRate() const { return Settings().Rate; }
    const ModelFacts& Model() const { return m_model; }

private:
    BOOL ReadRegister(uint16_t address, uint16_t length, uint8_t* out);
    BOOL WriteRegister(uint16_t address, const uint8_t* data, uint16_t length);
    BOOL WriteByte(uint16_t address, uint8_t value) { return WriteRegister(address, &value, 1); }
    BOOL Identify(DeviceStatus* status);
    BOOL ReadLiveLevels(DeviceStatus* status);
    BOOL ReadBulk(uint8_t* buffer, uint32_t length, uint32_t* got);

    const int m_device;
    const ModelFacts& m_model;
    const std::string m_imageFolder;
    mutable std::mutex m_settingsLock;
    CaptureSettings m_settings;
    std::atomic<bool> m_ready{false};
    gen1::CFamilyMutex m_mutex;
};

}  // namespace qx4100
