#pragma once
// CQarscope_ShareMemory: a named shared record under the mutex "<name>_SERVER_BUSY", and
// CQarscope_FuncSrv: the occupancy claim on the record named after the device.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Occupancy.h"
#include "platform/core/Handle.h"

namespace demo {

constexpr DWORD kRecordTimeoutMs = 1000;
constexpr DWORD kErrorNotOpen = 1006;
constexpr DWORD kErrorTimeout = 1460;
constexpr DWORD kErrorOutOfRange = 87;

class CQarscope_ShareMemory {
public:
    ~CQarscope_ShareMemory() { Close(); }
    // 0 when the record is new, 183 when it existed, else the system error.
    DWORD Open(const std::string& name, std::size_t size, DWORD timeoutMs);
    // 0 on success; a span past the record is refused (87) before any copy.
    DWORD Read(std::size_t offset, void* buffer, std::size_t length);
    DWORD Write(std::size_t offset, const void* buffer, std::size_t length);
    void Close();
    bool IsOpen() const { return view_ != nullptr; }

private:
    DWORD Locked(std::size_t offset, std::size_t length, bool reading, void* buffer, const void* data);

    DWORD timeoutMs_ = 0;
    bool broken_ = false;
    HANDLE mapping_ = nullptr;
    uint8_t* view_ = nullptr;
    std::size_t size_ = 0;
    HANDLE mutex_ = nullptr;
};

class CQarscope_FuncSrv {
public:
    // 0 (first user) or 183 (shared); kClaimConflict or a record error otherwise, with Message().
    DWORD Claim(const std::string& deviceName, OccupancyRecord& mine);
    void Release();
    // The shared record as it stands; false when no claim has opened it.
    bool ReadRecord(OccupancyRecord& out);
    const std::string& Message() const { return message_; }

private:
    CQarscope_ShareMemory record_;
    std::string message_;
    OccupancyRecord kept_;
};

}  // namespace demo
