/*
 * Shares an occupancy record between the users of one device through a named memory mapping. The
 * lower class opens the mapping and its mutex, and copies byte ranges while holding that mutex.
 * The upper class converts the bytes to a record, lets the claim functions decide and writes the
 * result back. Claim opens the record, so Release and ReadRecord find nothing before it.
 */
#include "SharedRecord.h"

#include <cstring>

#include "platform/core/LastError.h"
#include "platform/core/NamedObjects.h"
#include "platform/core/Sync.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace demo {

namespace {
constexpr std::size_t kRecordLead = 4;  // the record's bytes start 4 bytes into the mapping
}

DWORD CQarscope_ShareMemory::Open(const std::string& name, std::size_t size, DWORD timeoutMs)
{
    timeoutMs_ = timeoutMs;
    broken_ = false;
    // An open record is kept, whatever name and size are passed; by now the new timeout is set and
    // the broken state lifted.
    if (view_) return kRecordExisted;
    mutex_ = CreateNamedMutex((name + "_SERVER_BUSY").c_str(), false, nullptr);
    bool existed = false;
    mapping_ = CreateNamedMapping(name.c_str(), size + kRecordLead, &existed);
    if (mapping_) view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, size + kRecordLead));
    if (!mutex_ || !view_) {
        // Read before the trace and Close, which may change the last error.
        const DWORD error = GetLastError();
        VYN_TRACE("demo", "shared record %s not opened (error %u)", name.c_str(), error);
        Close();
        return error ? error : kErrorNotOpen;
    }
    size_ = size;
    return existed ? kRecordExisted : 0;
}

DWORD CQarscope_ShareMemory::Locked(std::size_t offset, std::size_t length, bool reading, void* buffer,
                                    const void* data)
{
    if (!view_) return kErrorNotOpen;
    if (broken_) return reading ? kErrorTimeout : 1;
    // Testing offset first keeps the subtraction from wrapping. With a size of 64, offset 60 and
    // length 8 fail because 8 exceeds the 4 bytes left.
    if (offset > size_ || length > size_ - offset) return kErrorOutOfRange;
    const DWORD taken = WaitForSingleObject(mutex_, timeoutMs_);
    // An abandoned mutex counts as taken: its owner ended without releasing it, and the wait has
    // given it to this thread. After a timeout, broken_ makes later calls fail without another
    // wait until Open is called again.
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        broken_ = true;
        VYN_TRACE("demo", "shared record: mutex not taken within %u ms", timeoutMs_);
        return kErrorTimeout;
    }
    if (reading)
        std::memcpy(buffer, view_ + kRecordLead + offset, length);
    else
        std::memcpy(view_ + kRecordLead + offset, data, length);
    ReleaseMutex(mutex_);
    return 0;
}

DWORD CQarscope_ShareMemory::Read(std::size_t offset, void* buffer, std::size_t length)
{
    return Locked(offset, length, true, buffer, nullptr);
}

DWORD CQarscope_ShareMemory::Write(std::size_t offset, const void* buffer, std::size_t length)
{
    return Locked(offset, length, false, nullptr, buffer);
}

void CQarscope_ShareMemory::Close()
{
    if (view_) UnmapViewOfFile(view_);
    view_ = nullptr;
    for (HANDLE* h : {&mutex_, &mapping_}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

DWORD CQarscope_FuncSrv::Claim(const std::string& deviceName, OccupancyRecord& mine)
{
    const DWORD opened = record_.Open(deviceName, kOccupancySize, kRecordTimeoutMs);
    if (opened != 0 && opened != kRecordExisted) {
        message_ = "Cann't communicate whith Qarscope!";
        return opened;
    }
    uint8_t bytes[kOccupancySize];
    OccupancyRecord shared;
    const uint32_t t = GetTickCount();
    DWORD result = opened;
    if (opened == 0) {
        ClaimNew(shared, mine, t);
    } else {
        if (const DWORD error = record_.Read(0, bytes, sizeof bytes)) return error;
        shared = OccupancyRecord::FromBytes(bytes);
        result = ClaimExisting(shared, mine, t, message_);
        // A conflict leaves before the write, so this call does not alter the shared record; the
        // mapping stays open, so ReadRecord can still read it.
        if (result == kClaimConflict) return result;
    }
    shared.ToBytes(bytes);
    if (const DWORD error = record_.Write(0, bytes, sizeof bytes)) return error;
    // Kept after a successful write, so Release hands ReleaseClaim a claim that reached the
    // record.
    kept_ = mine;
    return result;
}

void CQarscope_FuncSrv::Release()
{
    uint8_t bytes[kOccupancySize];
    if (record_.IsOpen() && record_.Read(0, bytes, sizeof bytes) == 0) {
        OccupancyRecord shared = OccupancyRecord::FromBytes(bytes);
        if (ReleaseClaim(shared, kept_)) {
            shared.ToBytes(bytes);
            record_.Write(0, bytes, sizeof bytes);
        }
    }
    record_.Close();
}

bool CQarscope_FuncSrv::ReadRecord(OccupancyRecord& out)
{
    uint8_t bytes[kOccupancySize];
    if (record_.Read(0, bytes, sizeof bytes) != 0) return false;
    out = OccupancyRecord::FromBytes(bytes);
    return true;
}

}  // namespace demo
