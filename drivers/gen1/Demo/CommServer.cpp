/*
 * Carries device commands between processes through one shared area. A caller takes the busy
 * mutex, writes its request fields, sets the to-server event and waits on the to-client event,
 * while the serving thread runs the request on its device and puts the result at offset 0. Create
 * has to succeed first, since without the mapped area a request returns 0. Open and Enumerate
 * start the thread, and the data commands refuse to run until it exists. What comes back from the
 * area is clamped before it reaches the caller's buffers.
 */
#include "CommServer.h"

#include <algorithm>
#include <cstring>

#include "drivers/gen1/common/Bytes.h"
#include "platform/core/LastError.h"
#include "platform/core/NamedObjects.h"
#include "platform/core/Sync.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace demo {

namespace {
// The mapping serves as a token through its existence alone; this code never maps a view of it.
constexpr std::size_t kTokenSize = 1000 + 4;
constexpr DWORD kErrorBadName = 123;  // ERROR_INVALID_NAME

void Put(uint8_t* area, std::size_t at, uint32_t v) { gen1::PutU32(area + at, v); }
uint32_t Get(const uint8_t* area, std::size_t at) { return gen1::GetU32(area + at); }
}  // namespace

CCommServer::CCommServer(DeviceFactory factory) : factory_(std::move(factory)) {}

CCommServer::~CCommServer() { Close(); }

bool CCommServer::NameIsUsable(const std::string& name)
{
    // 259 characters pass and 260 do not. The cast to uint8_t matters for non-ASCII names: where
    // char is signed, the byte 0xE4 is -28 and would fail the test against 0x20.
    if (name.empty() || name.size() >= kPathChars) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) >= 0x20 && c != 0x7F; });
}

DWORD CCommServer::Create(const std::string& name)
{
    if (!NameIsUsable(name)) {
        VYN_TRACE("demo", "command server: unusable name of %zu characters", name.size());
        return kErrorBadName;
    }
    name_ = name;
    toClient_ = CreateNamedEvent((name + "_SERVER_TO_CLIENT_DATA_AVAILABLE").c_str(), false, false, nullptr);
    toServer_ = CreateNamedEvent((name + "_CLIENT_TO_SERVER_DATA_AVAILABLE").c_str(), false, false, nullptr);
    busy_ = CreateNamedMutex((name + "_SERVER_BUSY").c_str(), false, nullptr);
    mapping_ = CreateNamedMapping((name + "_DATA_BUFFER").c_str(), kAreaSize, nullptr);
    if (mapping_) area_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kAreaSize));
    if (!toClient_ || !toServer_ || !busy_ || !area_) {
        // Read before the trace and CloseObjects, which may change the last error.
        const DWORD error = GetLastError();
        VYN_TRACE("demo", "command server %s: named objects not made (error %u)", name.c_str(), error);
        CloseObjects();
        // A last error of 0 would read as success to the caller, so it is replaced.
        return error ? error : kErrorBadName;
    }
    return 0;
}

void CCommServer::StartThread()
{
    // Repeated calls change nothing while a thread exists. Without an area there is nothing for
    // the thread to serve.
    if (thread_.joinable() || !area_) return;
    stop_ = false;
    thread_ = std::thread([this] { ServerThread(); });
}

void CCommServer::ServerThread()
{
    // Become the server: the token exists while some process serves this name.
    HANDLE token = nullptr;
    while (!stop_) {
        bool existed = false;
        token = CreateNamedMapping((name_ + "_monitor").c_str(), kTokenSize, &existed);
        if (!token) {
            VYN_TRACE("demo", "command server %s: token not made (error %u)", name_.c_str(), GetLastError());
            return;
        }
        if (!existed) break;
        // This handle must go before the wait: kept open, it would hold the token alive after its
        // owner ended, and no process could take over.
        CloseHandle(token);
        token = nullptr;
        Sleep(kTakeoverRetryMs);
    }
    if (!token) return;
    std::unique_ptr<ICommDevice> device = factory_ ? factory_() : nullptr;
    serving_ = true;
    while (!stop_) {
        // The short time-out bounds how long an idle thread takes to notice stop_.
        if (WaitForSingleObject(toServer_, kServerPollMs) != WAIT_OBJECT_0) continue;
        if (device)
            ServeRequest(area_, *device);
        else
            Put(area_, kFieldCommand, 0);  // no USB layer: every request fails
        // Reset before the answer is signalled. In the other order the next client could post its
        // request at once and have it erased here.
        ResetEvent(toServer_);
        SetEvent(toClient_);
    }
    serving_ = false;
    // The device goes before the token, so a process that takes over does not open it while this
    // one still holds it.
    device.reset();
    CloseHandle(token);
}

uint32_t CCommServer::Request(const std::function<void(uint8_t*)>& fill,
                              const std::function<void(const uint8_t*)>& read)
{
    if (!area_) return 0;
    const DWORD taken = WaitForSingleObject(busy_, kCommandWaitMs);
    // An abandoned mutex is still acquired: its last holder ended without releasing it. The
    // request is written afresh below, so that holder's leftovers do not matter.
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        VYN_TRACE("demo", "command server %s: busy mutex not taken (%u)", name_.c_str(), taken);
        return 0;
    }
    fill(area_);
    // Drops an answer that came after an earlier request had timed out, which would otherwise be
    // taken for the answer to this one.
    ResetEvent(toClient_);
    SetEvent(toServer_);
    uint32_t result = 0;
    if (WaitForSingleObject(toClient_, kCommandWaitMs) == WAIT_OBJECT_0) {
        // Both the data and the result are taken while the mutex is held, before another client
        // can overwrite the area.
        read(area_);
        result = Get(area_, kFieldCommand);
    } else {
        VYN_TRACE("demo", "command server %s: no answer to command %u", name_.c_str(), Get(area_, kFieldCommand));
    }
    ReleaseMutex(busy_);
    return result;
}

uint32_t CCommServer::Open(int* index, char* path)
{
    StartThread();
    return Request(
        [&](uint8_t* a) {
            Put(a, kFieldIndex, index ? uint32_t(*index) : 0);
            // Clearing the whole field and copying at most 259 characters leaves a terminator
            // within the 260 bytes, as CheckRequest demands.
            std::memset(a + kFieldPath, 0, kPathChars);
            if (path) std::strncpy(reinterpret_cast<char*>(a + kFieldPath), path, kPathChars - 1);
            Put(a, kFieldCommand, kCmdOpen);
        },
        [&](const uint8_t* a) {
            // The index field now holds the device count. It is clamped while unsigned, so
            // 0xFFFFFFFF becomes 8 and not -1.
            if (index) *index = int(std::min<uint32_t>(Get(a, kFieldIndex), kMaxDevices));
            if (path) {
                const std::string p = BoundedText(a + kFieldPath, kPathChars);
                std::memcpy(path, p.c_str(), p.size() + 1);
            }
        });
}

int CCommServer::Enumerate(char (*paths)[kPathChars])
{
    StartThread();
    const uint32_t found = Request([](uint8_t* a) { Put(a, kFieldCommand, kCmdEnumerate); },
                                   [&](const uint8_t* a) {
                                       // Copies all eight slots whatever the count found, so the
                                       // caller's array needs eight rows. Without an answer the
                                       // rows stay untouched.
                                       for (int i = 0; i < kMaxDevices; ++i) {
                                           const std::string p =
                                               BoundedText(a + kFieldPaths + i * kPathChars, kPathChars);
                                           std::memcpy(paths[i], p.c_str(), p.size() + 1);
                                       }
                                   });
    return int(std::min<uint32_t>(found, kMaxDevices));
}

bool CCommServer::Read(int channel, uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs)
{
    return DataRequest(kCmdRead, channel, nullptr, 0, nullptr, buffer, length, count, timeoutMs);
}

bool CCommServer::Write(int channel, const uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs)
{
    return DataRequest(kCmdWrite, channel, buffer, length, count, nullptr, 0, nullptr, timeoutMs);
}

bool CCommServer::WriteRead(int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount, uint8_t* in,
                            uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs)
{
    return DataRequest(kCmdWriteRead, channel, out, outLength, outCount, in, inLength, inCount, timeoutMs);
}

bool CCommServer::DataRequest(uint32_t command, int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount,
                              uint8_t* in, uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs)
{
    // A length of exactly 0x20000 is accepted: out data from 0x10000 then end at 0x30000, where
    // the in data begin.
    if (!thread_.joinable() || outLength > kDataRoom || inLength > kDataRoom) return false;
    const bool sends = command != kCmdRead, takes = command != kCmdWrite;
    // Read and Write describe their one span in the first fields; WriteRead has the in-span and
    // its own time-out after the out-span.
    const bool both = sends && takes;
    // A Read has its span at 20, its length at 24 and its count at 28; a WriteRead has them at 32,
    // 36 and 40. The out fields need no such choice, because kFieldOutAt and kFieldDataAt are both
    // 20.
    const std::size_t inAt = both ? kFieldInAt : kFieldDataAt, inLengthAt = both ? kFieldInLength : kFieldLength;
    const std::size_t inCountAt = both ? kFieldInCount : kFieldCount;
    return Request(
               [&](uint8_t* a) {
                   Put(a, kFieldChannel, uint32_t(channel));
                   if (sends) {
                       // A zero length may come with a null pointer, which memcpy must not be
                       // given.
                       if (outLength) std::memcpy(a + kOutDataAt, out, outLength);
                       Put(a, kFieldOutAt, kOutDataAt);
                       Put(a, kFieldOutLength, outLength);
                   }
                   if (takes) {
                       Put(a, inAt, kInDataAt);
                       Put(a, inLengthAt, inLength);
                   }
                   Put(a, both ? kFieldWrTimeout : kFieldTimeout, timeoutMs);
                   Put(a, kFieldCommand, command);
               },
               [&](const uint8_t* a) {
                   // The counts come from another process: never more than was asked.
                   if (sends && outCount) *outCount = std::min(Get(a, kFieldOutCount), outLength);
                   if (takes) {
                       const uint32_t n = std::min(Get(a, inCountAt), inLength);
                       std::memcpy(in, a + kInDataAt, n);
                       if (inCount) *inCount = n;
                   }
               }) == 1;
}

int CCommServer::Close()
{
    int result = 1;
    if (thread_.joinable() && area_) {
        // An object that is merely a client leaves the device open for whoever serves it, and its
        // Close gives 1.
        if (serving_)
            result = Request([](uint8_t* a) { Put(a, kFieldCommand, kCmdClose); }, [](const uint8_t*) {}) ? 1 : 0;
        // Raised after the close request, which needs the thread still running to answer it.
        stop_ = true;
        // The thread uses the area and the events, so it has to end before CloseObjects.
        thread_.join();
        stop_ = false;
    }
    CloseObjects();
    return result;
}

void CCommServer::CloseObjects()
{
    // Also cleans up after a Create that failed halfway, so each object is tested, and clearing
    // the members lets a second call find nothing to do.
    if (area_) UnmapViewOfFile(area_);
    for (HANDLE* h : {&toServer_, &toClient_, &busy_, &mapping_}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    area_ = nullptr;
}

}  // namespace demo
