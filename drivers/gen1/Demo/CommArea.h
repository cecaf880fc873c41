#pragma once
// The request area of the QXK4164 command server (0x50000 shared bytes): the fields of each
// command, the check of a request against the area before anything is copied, and the serving of
// a checked request on the device. Another process writes this area, so nothing in it is trusted.
#include <cstddef>
#include <cstdint>
#include <string>

namespace demo {

constexpr std::size_t kAreaSize = 0x50000;
constexpr std::size_t kOutDataAt = 0x10000;  // data going to the device
constexpr std::size_t kInDataAt = 0x30000;   // data coming back
constexpr std::size_t kDataRoom = 0x20000;
constexpr std::size_t kPathChars = 260;
constexpr int kMaxDevices = 8;

enum CommCommand : uint32_t {
    kCmdOpen = 0,
    kCmdClose = 1,
    kCmdEnumerate = 2,
    kCmdRead = 3,
    kCmdWrite = 4,
    kCmdWriteRead = 5
};

enum AreaField : std::size_t {
    kFieldCommand = 0,  // command in, result out
    kFieldIndex = 16,   // Open: index in, device count out
    kFieldPaths = 16,   // Enumerate: 8 paths of 260 bytes out
    kFieldChannel = 16,
    kFieldPath = 20,  // Open: device path in and out
    // Read and Write
    kFieldDataAt = 20,
    kFieldLength = 24,
    kFieldCount = 28,
    kFieldTimeout = 32,
    // WriteRead
    kFieldOutAt = 20,
    kFieldOutLength = 24,
    kFieldOutCount = 28,
    kFieldInAt = 32,
    kFieldInLength = 36,
    kFieldInCount = 40,
    kFieldWrTimeout = 44,
};
static_assert(kFieldPaths + kMaxDevices * kPathChars == 2096);

// The USB layer behind the server (CUsbPipeDevice, or a model in tests).
class ICommDevice {
public:
    virtual ~ICommDevice() = default;
    // The packed packet sizes (channel 1 in the high half), 0 on failure. path: 260 bytes in/out.
    virtual uint32_t Open(int* index, char* path) = 0;
    virtual void Close() = 0;
    // Fills up to 8 paths of 260 bytes; the number found.
    virtual int Enumerate(char (*paths)[kPathChars]) = 0;
    virtual bool Read(int channel, uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs) = 0;
    virtual bool Write(int channel, const uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs) = 0;
    virtual bool WriteRead(int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount, uint8_t* in,
                           uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs) = 0;
};

// Whether the request in `area` stays inside the area: every data span within the data region,
// channels 0 or 1, a path terminated within its 260 bytes. `why` says what was wrong.
bool CheckRequest(const uint8_t* area, std::string& why);
// Runs a request on the device and stores its result at offset 0; a request that fails the
// check, or a command above 5, runs nothing and gets result 0.
void ServeRequest(uint8_t* area, ICommDevice& device);

// A text of at most `room` bytes from a shared record: up to its first zero, or empty when it has
// none within room or holds control characters.
std::string BoundedText(const uint8_t* bytes, std::size_t room);

}  // namespace demo
