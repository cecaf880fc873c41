#pragma once
// The transfers of the 32-byte command protocol (QX5200 and QX4300 families): one command packet
// and its reply, the bulk pipes, and CRegisterAccess, the register reads and writes, image
// download, trigger-block writes and sample reads that a family's CDeviceOpt strings together.
// Every failure path says why through the trace (area = the family's name): which command, which
// pipe, what came back.
#include <mutex>
#include <string>
#include <vector>

#include "DeviceMutex.h"
#include "Gen1Protocol.h"
#include "platform/core/Types.h"

namespace gen1 {

// One 32-byte command packet and its 64-byte reply.
class CCmdPacket {
public:
    explicit CCmdPacket(const char* traceArea = "gen1") : m_traceArea(traceArea) {}
    void Init(int deviceIndex, int opcode);
    void SetOpcode(int opcode);
    BOOL SetPayload(const void* bytes, int length);
    // Writes the packet on the command pipe and, when the opcode has one, reads the reply. A
    // short packet or reply is a failure (what the reply begins with is not checked).
    BOOL Send();
    BOOL GetReply(void* buffer, int* length) const;
    const uint8_t* Reply() const { return m_reply; }

private:
    const char* m_traceArea;
    int m_device = -1;
    int m_opcode = 0;
    int m_flags = 0;
    CmdPacket32 m_packet{};
    uint8_t m_reply[kReplySize] = {};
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

// The family's named mutex, shared by every driver process of the family (a process-wide lock
// when the system cannot make it).
using CFamilyMutex = portlib::CDeviceMutex;
using CFamilyLock = portlib::CDeviceLock;

// Single register accesses and transfers; the caller holds the family lock.
class CRegisterAccess {
public:
    CRegisterAccess(int deviceIndex, const char* traceArea) : m_device(deviceIndex), m_traceArea(traceArea) {}

    BOOL ReadRegister(uint32_t address, uint32_t length, uint8_t* out, uint8_t access = kAccessRegister);
    BOOL WriteRegister(uint32_t address, const uint8_t* data, uint32_t length);
    BOOL WriteRegister(uint32_t address, const std::vector<uint8_t>& data)
    {
        return WriteRegister(address, data.data(), uint32_t(data.size()));
    }
    BOOL WriteByte(uint32_t address, uint8_t value) { return WriteRegister(address, &value, 1); }
    BOOL WriteWord(uint32_t address, uint32_t value);
    BOOL Identify(uint8_t reply[kReplySize]);
    BOOL ReadStatus(uint8_t status[kStatusBytes]) { return ReadRegister(kRegControl, kStatusBytes, status); }
    BOOL ReadClock(ClockReading* clock);
    BOOL ReadFill(uint32_t last, uint32_t* percent);
    BOOL ReadCompression(uint8_t bytes[kCompressionBytes])
    {
        return ReadRegister(kRegCompression, kCompressionBytes, bytes);
    }
    BOOL ReadTriggerFlags(uint8_t* flags) { return ReadRegister(kRegControl, 1, flags, kAccessTriggerFlags); }
    BOOL SetDac(int dacA, int dacB);
    BOOL WriteDepth(uint32_t depthMinus1) { return WriteWord(kRegDepth, depthMinus1); }
    BOOL WriteReadStart(uint32_t word) { return WriteWord(kRegReadStart, word); }
    // The run sequence: reset the control logic, release it, then run with the options.
    BOOL RunSequence(uint8_t control);
    // Trigger flags, capture pointers (the last address clamped), fill and compression.
    BOOL GetCaptureInfo(CaptureInfo* info, uint32_t lastAddressClamp, bool doubleRate);
    // Sends the image file (at most kMaxImageBytes) and reads `replies` replies after it; the
    // last must echo the download opcode.
    BOOL DownloadImage(const std::string& path, int replies);
    // Writes packed hardware records in blocks of 16 through the trigger-block register.
    BOOL WriteTriggerBlocks(const std::vector<uint8_t>& packed, int count);
    // Compression, then the read window: start address, the sample-read command and exactly the
    // announced bytes in chunks. Anything less is a failed read-back.
    BOOL ReadWindowBytes(const ReadWindow& window, ReadBackRecord& record);
    const char* TraceArea() const { return m_traceArea; }

private:
    BOOL ReadSampleBytes(ReadBackRecord& record, uint32_t byteCount);

    const int m_device;
    const char* m_traceArea;
};

}  // namespace gen1
