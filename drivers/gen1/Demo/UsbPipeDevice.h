#pragma once
// CUsbPipeDevice: the QXK4164's USB layer behind the command server. It finds the analyzers of
// the two interface rows, opens their four bulk pipes ("PIPE%02x" of the row's pipe numbers) and
// moves bytes: plain reads and writes in pieces, and the register protocol's combined
// write-and-read in cycles whose write and read run at the same time. Only the serving thread
// uses it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CommArea.h"
#include "platform/usb/UsbPort.h"

namespace demo {

// The pipes' endpoints (0x81, 0x01, 0x82, 0x02 in row 0; the pipe numbers in row 1) are the
// platform's device map's business (Hardware/UsbDevices.txt); each input pipe tells its own
// maximum packet size.
struct InterfaceRow {
    const char* guid;
    uint8_t pipeNumbers[4];  // pipe 0 in / 1 out of channel 0, pipe 2 in / 3 out of channel 1
};
constexpr InterfaceRow kInterfaceRows[2] = {
    {"{3F228271-58D9-46A7-9EA9-42C0FED232A9}", {0x00, 0x01, 0x02, 0x03}},
    {"{EE6FF835-5BAB-4B17-B0CF-23CED1B5099E}", {0x88, 0x04, 0x86, 0x02}},
};

constexpr uint32_t kPipePieceBytes = 8192;  // plain reads and writes
constexpr uint32_t kCycleBytes = 65280;     // one direction of a write-and-read cycle

// "PIPE00" ... from the pipe number.
std::string PipeName(uint8_t pipeNumber);

// The sizes of one write-and-read cycle, given what is left in each direction and the packet
// size P of channel 1.
struct CycleSizes {
    uint32_t write = 0;
    uint32_t read = 0;
};
CycleSizes NextCycle(uint32_t outLeft, uint32_t inLeft, uint32_t packetSize, bool firstCycle);

class CUsbPipeDevice : public ICommDevice {
public:
    CUsbPipeDevice() = default;
    ~CUsbPipeDevice() override { Close(); }
    CUsbPipeDevice(const CUsbPipeDevice&) = delete;
    CUsbPipeDevice& operator=(const CUsbPipeDevice&) = delete;

    uint32_t Open(int* index, char* path) override;
    void Close() override;
    int Enumerate(char (*paths)[kPathChars]) override;
    bool Read(int channel, uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs) override;
    bool Write(int channel, const uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs) override;
    bool WriteRead(int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount, uint8_t* in,
                   uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs) override;

    bool IsOpen() const { return open_; }
    DWORD LastResult() const { return lastResult_; }

private:
    int Scan();
    uint32_t OpenEntry(int entry);
    bool Usable(int channel) const;
    // One bulk transfer on pipe k; a time-out aborts the pipe. The UsbError number.
    DWORD Transfer(int k, UsbDirection direction, uint8_t* buffer, uint32_t length, uint32_t* moved,
                   uint32_t timeoutMs);
    bool Pieces(int k, UsbDirection direction, uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs);
    // After a transfer reported the device gone: closed, then opened again by its path.
    void Reopen();

    UsbPipe* pipes_[4] = {};
    std::string paths_[kMaxDevices];
    int rows_[kMaxDevices] = {};
    int found_ = 0;
    bool open_ = false;
    DWORD lastResult_ = 0;
    bool translate_ = false;
    uint32_t packet0_ = 0, packet1_ = 0;
    int current_ = 0;
};

}  // namespace demo
