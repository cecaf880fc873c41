#pragma once
// Register transactions and the device-information query over one channel of the QXK4164: each
// chunk of at most 61,440 bytes is one framed exchange with its own key. The bytes move through
// an IExchange (the command server's WriteRead on channel 1 in the driver, a model in tests).
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Frame.h"

namespace demo {

constexpr uint32_t kTransactionTimeoutMs = 50000;
constexpr uint32_t kDeviceInfoTimeoutMs = 1000;
constexpr int kTransactOk = 0;
constexpr int kTransactFailed = 255;

// Device-information failure codes.
enum DeviceInfoError : int {
    kInfoOk = 0,
    kInfoFrame = 256,
    kInfoChecksum = 512,
    kInfoTransfer = 1280,
    kInfoKey = 1536,
};

class IExchange {
public:
    virtual ~IExchange() = default;
    // Sends outLen bytes and receives inLen; true when both directions moved every byte.
    virtual bool WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen,
                           uint32_t timeoutMs) = 0;
};

struct AnalyzerInfo {
    uint16_t hardwareVersion = 0;
    bool configured = false;
};

class CFramedLink {
public:
    // random: the key and filler bytes (seeded from the time in the driver, fixed in tests).
    CFramedLink(IExchange& io, std::size_t packetSize, std::function<uint8_t()> random);

    // One register transaction; kTransactOk or kTransactFailed. Every chunk must end with error 0:
    // a checksum or device error in any chunk fails the whole transaction.
    int Transact(uint8_t* buffer, uint8_t mode, uint16_t reg, std::size_t length, uint8_t param1 = 0,
                 uint8_t param2 = 0, uint32_t timeoutMs = kTransactionTimeoutMs);
    // kInfoOk, one of the DeviceInfoError codes, or the device's error code.
    int QueryDeviceInfo(AnalyzerInfo& info);
    // The error of the last failed chunk (FrameError codes with the device's code ORed in).
    int LastChunkError() const { return lastError_; }

private:
    int Exchange(uint8_t* data, std::size_t n, uint8_t mode, uint16_t reg, uint8_t param1, uint8_t param2,
                 uint32_t timeoutMs);

    IExchange& io_;
    std::size_t packetSize_;
    std::function<uint8_t()> random_;
    int lastError_ = 0;
};

}  // namespace demo
