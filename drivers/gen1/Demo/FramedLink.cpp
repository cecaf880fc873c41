/*
 * Carries register transactions and the device-information query as framed exchanges. Transact
 * cuts a transfer into chunks and stops at the first that fails. Exchange sends a chunk as header,
 * payload and random padding up to whole packets, then reads the answer. QueryDeviceInfo builds
 * its own one-packet exchange and reports finer error codes. The link takes no lock, so callers
 * must not overlap calls.
 */
#include "FramedLink.h"

#include <cstring>
#include <vector>

#include "platform/core/Trace.h"

namespace demo {

// io is kept by reference and must outlive the link.
CFramedLink::CFramedLink(IExchange& io, std::size_t packetSize, std::function<uint8_t()> random)
    : io_(io),
      packetSize_(packetSize),
      random_(std::move(random))
{}

int CFramedLink::Transact(uint8_t* buffer, uint8_t mode, uint16_t reg, std::size_t length, uint8_t param1,
                          uint8_t param2, uint32_t timeoutMs)
{
    uint8_t* data = buffer;
    for (std::size_t chunk : SplitChunks(length)) {
        const int error = Exchange(data, chunk, mode, reg, param1, param2, timeoutMs);
        if (error != kFrameOk) {
            lastError_ = error;
            VYN_TRACE("demo", "register 0x%02x mode 0x%02x: chunk of %zu bytes failed with error %d", reg, mode, chunk,
                      error);
            return kTransactFailed;
        }
        // With bit 5 set, each chunk starts at the same buffer address, so in a read the later
        // chunk overwrites the earlier one.
        if (!(mode & kModeNoPayload) && data) data += chunk;
    }
    return kTransactOk;
}

int CFramedLink::Exchange(uint8_t* data, std::size_t n, uint8_t mode, uint16_t reg, uint8_t param1, uint8_t param2,
                          uint32_t timeoutMs)
{
    ExchangePlan plan;
    // A refused plan counts as a failed transfer, with nothing sent.
    if (!PlanExchange(mode, param1, n, packetSize_, plan)) return kFrameTransferFailed;
    HeaderFields h;
    h.key = random_();
    h.command = kCommandRegister;
    h.length = uint16_t(n);
    h.reg = reg;
    h.mode = mode;
    h.param1 = param1;
    h.param2 = param2;
    h.firstData = (data && n) ? data[0] : 0;
    uint8_t filler[kFrameSize - kHdrFiller];
    for (uint8_t& b : filler)
        b = random_();

    std::vector<uint8_t> out(plan.outBytes), in(plan.inBytes);
    const Frame header = BuildHeader(h, filler);
    std::memcpy(out.data(), header.data(), kFrameSize);
    if (plan.sendsData && n) std::memcpy(out.data() + kFrameSize, data, n);
    for (std::size_t i = kFrameSize + (plan.sendsData ? n : 0); i < out.size(); ++i)
        out[i] = random_();

    if (!io_.WriteRead(out.data(), out.size(), in.data(), in.size(), timeoutMs)) return kFrameTransferFailed;
    // Copied before the status is checked, so a failed exchange may already have changed the
    // buffer.
    if (plan.receivesData && n && data) std::memcpy(data, in.data(), n);
    Frame restored;
    // The status fills the last 64 bytes of the rounded answer, not those straight after the data:
    // 1,000 bytes with 512-byte packets give 1,536, with data at 0-999 and status at 1,472-1,535.
    return CheckStatus(in.data() + in.size() - kFrameSize, h.key, restored);
}

int CFramedLink::QueryDeviceInfo(AnalyzerInfo& info)
{
    // PlanExchange is not used here, so the packet size needs its own check: a buffer under 64
    // bytes could not take the header.
    if (packetSize_ < kMinPacketSize || packetSize_ > kMaxPacketSize) return kInfoTransfer;
    std::vector<uint8_t> out(packetSize_), in(packetSize_);
    HeaderFields h;
    h.key = random_();
    h.command = kCommandDeviceInfo;
    h.length = uint16_t(random_() << 8 | random_());
    h.reg = uint16_t(random_() << 8 | random_());
    h.offset = uint16_t(random_() << 8 | random_());
    h.param1 = random_();
    h.param2 = random_();
    h.firstData = random_();
    uint8_t filler[kFrameSize - kHdrFiller];
    for (uint8_t& b : filler)
        b = random_();
    const Frame header = BuildHeader(h, filler);
    std::memcpy(out.data(), header.data(), kFrameSize);
    for (std::size_t i = kFrameSize; i < out.size(); ++i)
        out[i] = random_();
    if (!io_.WriteRead(out.data(), out.size(), in.data(), in.size(), kDeviceInfoTimeoutMs)) return kInfoTransfer;

    // Each check apart, so that a device error code never reads as a frame error.
    const uint8_t* block = in.data() + in.size() - kFrameSize;
    if (std::memcmp(block, kFrameMagic, sizeof kFrameMagic) != 0) return kInfoFrame;
    if (block[kHdrKey] != h.key) return kInfoKey;
    if (FrameChecksum(block) != block[kHdrChecksum]) return kInfoChecksum;
    Frame restored;
    // The frame has passed by now, so a nonzero result is the device's own code, 1 to 255, below
    // the DeviceInfoError failures. info is written only on success.
    if (const int deviceError = CheckStatus(block, h.key, restored)) return deviceError;
    info.hardwareVersion = uint16_t(restored[kStsHardwareVersion] | restored[kStsHardwareVersion + 1] << 8);
    info.configured = restored[kStsConfigured] == kConfiguredMarker;
    return kInfoOk;
}

}  // namespace demo
