#include "drivers/sim/qxk4164/Qxk4164Model.h"

#include <cstring>

namespace sim {
using namespace qxk4164wire;

CQxk4164Model::CQxk4164Model(Config config)
    : group0(kStoreSamples),
      group1(kStoreSamples),
      group0Second(kStoreSamples),
      config_(config),
      configDone_(config.configured)
{
    for (std::size_t i = 0; i < kStoreSamples; ++i) {
        group0[i] = uint32_t(i * 0x01010101u);
        group1[i] = uint32_t(~i);
        group0Second[i] = uint32_t(i * 0x01010101u) ^ 0x5A5A5A5A;
    }
    regs_[kRegModelCode] = config_.modelCode;
    regs_[kRegStrobe8F] = config_.fastCapable ? 1 : 0;
}

bool CQxk4164Model::WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen, uint32_t)
{
    const int number = exchanges++;
    Header h;
    if (outLen < kFrameSize || inLen < kFrameSize || !ReadHeader(out, h)) return false;
    std::memset(in, 0, inLen);
    uint8_t extra[10] = {};  // status bytes 5-14
    if (h.command == kCommandDeviceInfo) {
        if (outLen != config_.packetSize || inLen != config_.packetSize) return false;
        extra[1] = uint8_t(config_.hardwareVersion);  // bytes 6-7
        extra[2] = uint8_t(config_.hardwareVersion >> 8);
        extra[8] = configDone_ ? kConfiguredMarker : 0;  // byte 13
    } else {
        Framing framing;
        if (!FramingOf(h.mode, h.param1, h.length, config_.packetSize, framing) || framing.outBytes != outLen ||
            framing.inBytes != inLen)
            return false;
        if (framing.sendsData) Write(h.reg, out + kFrameSize, h.length);
        if (framing.returnsData) Read(h.reg, h.mode, in, h.length);
    }
    auto status = StatusBlock(h.key, 0, extra);
    if (number == corruptChecksumAt ||
        (h.command == kCommandRegister && h.reg == corruptLaneReads && h.mode == kModeReadMemory))
        status[kChecksum] ^= 0xFF;
    std::memcpy(in + inLen - kFrameSize, status.data(), kFrameSize);
    return true;
}

void CQxk4164Model::Write(uint16_t reg, const uint8_t* data, std::size_t n)
{
    writes.emplace_back(reg, std::vector<uint8_t>(data, data + n));
    if (reg == kRegImageData) {
        imageBytes += n;
        configDone_ = true;
        return;
    }
    uint32_t v = 0;
    for (std::size_t i = 0; i < n && i < 4; ++i)
        v |= uint32_t(data[i]) << (8 * i);
    // One byte to the configuration control (three bytes there are the clock divider): 0 starts
    // the configuration again, so the loaded image is gone until it is sent once more.
    if (reg == kRegClockOrConfig && n == 1 && v == 0) configDone_ = false;
    if (reg == kRegMemoryAddress) address_ = v & 0xFFFFFF;
    if (reg == kRegControlWord && n == 3) controlPattern_ = ControlPattern(v);
    regs_[reg] = v;
    if (reg == kRegControl && (v & 0x03) == 0 && ArmPattern(controlPattern_)) RunCapture();
}

// Armed (run bits cleared under an arm pattern): the capture fills at once and ends triggered,
// holding the pre- and post-trigger addresses it was given.
void CQxk4164Model::RunCapture()
{
    const uint32_t clocksPerAddress = kClockDividerBase - (regs_[kRegClockOrConfig] & 0xFFFFFF);
    const uint32_t nsPerAddress = 10 * (clocksPerAddress ? clocksPerAddress : 1);
    capture_.first = 0;
    capture_.preTrigger = regs_[kRegPreTrigger] & 0xFFFFFF;
    capture_.addresses = capture_.preTrigger + (regs_[kRegPostTrigger] & 0xFFFFFF);
    capture_.latency = kLatencyNs / nsPerAddress;
    regs_[kRegStatus] = kStatusPreTriggerFull | kStatusTriggered | kStatusDoneA;
    regs_[kRegWritePointer] = WritePointer() % kStoreSamples;
}

void CQxk4164Model::Read(uint16_t reg, uint8_t mode, uint8_t* data, std::size_t n)
{
    // Sample memory is read in mode 0x42; the same registers read in mode 0x02 give the live levels.
    // The group lanes answer from the bank the control word selects: another bank reads as zeros.
    const bool memory = mode == kModeReadMemory;
    const bool lane = memory && reg >= kRegGroup0Lane0 && reg <= 0x97;
    if (lane && controlPattern_ != BankPatternOfLane(reg)) {
        std::memset(data, 0, n);
        return;
    }
    const bool secondPhase = memory && reg >= kRegSecondPhaseLane0 && reg <= 0x13;
    static constexpr int kGroup0LaneByte[4] = {0, 2, 1, 3};  // 0x90, 0x91, 0x92, 0x93 (0x10 ...)
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (address_ + i) % kStoreSamples;
        if (secondPhase) {
            data[i] = uint8_t(group0Second[at] >> (8 * kGroup0LaneByte[reg - kRegSecondPhaseLane0]));
        } else if (lane) {
            data[i] = reg < kRegGroup1Lane0 ? uint8_t(group0[at] >> (8 * kGroup0LaneByte[reg - kRegGroup0Lane0]))
                                            : uint8_t(group1[at] >> (8 * (reg - kRegGroup1Lane0)));
        } else {
            data[i] = ReadRegisterByte(reg, i);
        }
    }
}

uint8_t CQxk4164Model::ReadRegisterByte(uint16_t reg, std::size_t i) const
{
    if (reg == kRegClockOrConfig) return configDone_ ? kConfigDone : 0;
    const auto it = regs_.find(reg);
    const uint32_t v = it == regs_.end() ? 0 : it->second;
    return i < 4 ? uint8_t(v >> (8 * i)) : 0;
}

}  // namespace sim
