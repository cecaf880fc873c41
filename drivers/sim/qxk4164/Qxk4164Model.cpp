#include "drivers/sim/qxk4164/Qxk4164Model.h"

#include <algorithm>
#include <cstring>

#include "drivers/sim/qxk4164/Qxk4164Trigger.h"

namespace sim {
using namespace qxk4164wire;

namespace {

// Step 0 as the analyzer starts: "always, then capture", so a capture that was given no steps
// triggers as soon as its pre-trigger samples are in memory.
void SetImmediateStep(uint8_t* record)
{
    // The comparison code's 3 bits start at bit 160 (1: always); the then-step's 4 bits at 169
    // and its action's 6 at 173, whose bits 4-5 are the target (1: capture).
    constexpr int kCompareBit = 160;
    constexpr int kThenCaptureBit = 173 + 4;
    record[kCompareBit / 8] |= uint8_t(1u << (kCompareBit % 8));
    record[kThenCaptureBit / 8] |= uint8_t(1u << (kThenCaptureBit % 8));
}

}  // namespace

CQxk4164Model::CQxk4164Model(Config config)
    : group0(kStoreSamples),
      group1(kStoreSamples),
      group0Second(kStoreSamples),
      config_(config),
      configDone_(config.configured),
      stepMemory_(kSteps * kStepStride, 0),
      generator_(vynsim::SignalGenerator::Default()),
      trigger_(vynsim::kQxk4164TicksPerTimerTick)
{
    SetImmediateStep(stepMemory_.data());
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
    if (reg == kRegTriggerStep && address_ % kStepStride == 0 && address_ / kStepStride < kSteps)
        std::memcpy(&stepMemory_[address_], data, std::min(n, vynsim::kQxk4164TriggerStepBytes));
    const uint32_t previous = regs_[reg];
    regs_[reg] = v;
    if (reg != kRegControl) return;
    if (running_ && (v & kControlStop)) {
        StopCapture();
    } else if (!running_ && (previous & kControlRunBits) && !(v & (kControlRunBits | kControlStop)) &&
               ArmPattern(controlPattern_)) {
        StartCapture();
    }
}

// Armed (run bits cleared under an arm pattern): the trigger steps are taken as loaded, and the
// capture waits for the status reads that let its time pass.
void CQxk4164Model::StartCapture()
{
    const uint32_t clocksPerAddress = std::max<uint32_t>(kClockDividerBase - (regs_[kRegClockOrConfig] & 0xFFFFFF), 1);
    ticksPerAddress_ = 2 * uint64_t(clocksPerAddress);  // the 100 MHz clock against 5 ns ticks
    capture_ = {};
    capture_.preTrigger = regs_[kRegPreTrigger] & 0xFFFFFF;
    capture_.latency = kLatencyNs / (10 * clocksPerAddress);
    postTrigger_ = regs_[kRegPostTrigger] & 0xFFFFFF;  // the trigger's own sample is the first
    for (std::size_t i = 0; i < kSteps; ++i)
        steps_[i] = vynsim::DecodeQxk4164TriggerStep(&stepMemory_[i * kStepStride]);
    trigger_ = vynsim::CTriggerEvaluator(vynsim::kQxk4164TicksPerTimerTick);
    written_ = 0;
    firstKept_ = 0;
    running_ = true;
    regs_[kRegStatus] = capture_.preTrigger == 0 ? kStatusPreTriggerFull : 0;
}

void CQxk4164Model::Advance(uint64_t samples)
{
    for (uint64_t i = 0; i < samples && running_; ++i)
        TakeSample();
}

// Once the pre-trigger addresses are full the trigger steps compare each sample; after the
// trigger, the post-trigger addresses are counted down.
void CQxk4164Model::TakeSample()
{
    const uint64_t n = written_;
    const uint32_t level = WriteLevels();
    if (written_ >= capture_.preTrigger) regs_[kRegStatus] |= kStatusPreTriggerFull;
    if (!capture_.triggered) {
        if (n < capture_.preTrigger) return;
        const vynsim::SimTriggerStep& step = steps_[std::size_t(trigger_.Step()) % kSteps];
        if (!trigger_.Fires(step, level, startTick_ + n * ticksPerAddress_)) return;
        capture_.triggered = true;
        firstKept_ = n - capture_.preTrigger;
        regs_[kRegStatus] |= kStatusTriggered;
    }
    if (postTrigger_ == 0) {
        written_ = n;  // no post-trigger address: the trigger's own sample is not kept
        EndCapture(kStatusDoneA);
    } else if (--postTrigger_ == 0) {
        EndCapture(kStatusDoneA);
    }
}

// The next address gets the generator's levels in group 0: the odd 200 MHz sample of the address
// in the first-phase lanes, the even one two addresses later in the second-phase lanes. Returns
// the first-phase word, the one the trigger compares.
uint32_t CQxk4164Model::WriteLevels()
{
    const uint64_t n = written_++;
    const uint64_t tick = startTick_ + n * ticksPerAddress_;
    const uint32_t level = generator_.Level(tick + ticksPerAddress_ / 2);
    group0[n % kStoreSamples] = level;
    group0Second[(n + 2) % kStoreSamples] = generator_.Level(tick);
    return level;
}

// The stop request: a capture that still waits for its trigger keeps what memory holds, the
// pre-trigger addresses once they are full, else every address written.
void CQxk4164Model::StopCapture()
{
    if (!capture_.triggered) firstKept_ = written_ - std::min<uint64_t>(written_, capture_.preTrigger);
    EndCapture(kStatusDoneB);
}

// The analyzer writes on for the 35 ns it takes to stop; its write pointer then names the next
// address.
void CQxk4164Model::EndCapture(uint8_t done)
{
    capture_.first = uint32_t(firstKept_ % kStoreSamples);
    capture_.addresses = uint32_t(written_ - firstKept_);
    for (uint32_t i = 0; i < capture_.latency; ++i)
        WriteLevels();
    running_ = false;
    startTick_ += written_ * ticksPerAddress_;
    regs_[kRegStatus] |= done;
    regs_[kRegWritePointer] = uint32_t(written_ % kStoreSamples);
}

void CQxk4164Model::Read(uint16_t reg, uint8_t mode, uint8_t* data, std::size_t n)
{
    // Sample memory is read in mode 0x42; the same registers read in mode 0x02 give the live levels.
    // The group lanes answer from the bank the control word selects: another bank reads as zeros.
    if (reg == kRegStatus) Advance(samplesPerPoll_);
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
