#pragma once
// CCommServer: one named command server of the QXK4164, server and client in one object. Every
// request for the analyzer goes through a shared request area with two events and a busy mutex;
// a thread in whichever process first took the "<name>_monitor" token serves it on the USB
// device, and a waiting thread in another process takes over when that process ends.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CommArea.h"
#include "platform/core/Handle.h"

namespace demo {

constexpr DWORD kCommandWaitMs = 500000;
constexpr DWORD kTakeoverRetryMs = 100;
constexpr DWORD kServerPollMs = 1;

class CCommServer {
public:
    using DeviceFactory = std::function<std::unique_ptr<ICommDevice>()>;
    explicit CCommServer(DeviceFactory factory);
    ~CCommServer();
    CCommServer(const CCommServer&) = delete;
    CCommServer& operator=(const CCommServer&) = delete;

    // 0, or the error: a name that is empty, too long or not printable is refused.
    DWORD Create(const std::string& name);
    uint32_t Open(int* index, char* path);
    int Enumerate(char (*paths)[kPathChars]);
    bool Read(int channel, uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs);
    bool Write(int channel, const uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs);
    bool WriteRead(int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount, uint8_t* in,
                   uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs);
    int Close();
    // This object's thread is the one that serves the name.
    bool Serving() const { return serving_; }

    static bool NameIsUsable(const std::string& name);

private:
    void StartThread();
    void ServerThread();
    // Takes the busy mutex, lets `fill` write the request, hands it over, waits for the answer and
    // lets `read` take it; the result code, 0 when a wait timed out.
    uint32_t Request(const std::function<void(uint8_t*)>& fill, const std::function<void(const uint8_t*)>& read);
    // Read, Write or WriteRead: the out data go to the area first, the in data are copied back
    // (never more than asked for); true when the device's result was 1.
    bool DataRequest(uint32_t command, int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount,
                     uint8_t* in, uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs);
    void CloseObjects();

    DeviceFactory factory_;
    std::string name_;
    HANDLE toServer_ = nullptr;
    HANDLE toClient_ = nullptr;
    HANDLE busy_ = nullptr;
    HANDLE mapping_ = nullptr;
    uint8_t* area_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> serving_{false};
};

}  // namespace demo
