#include "Protocol.h"

#include <cmath>

#include "drivers/gen1/common/ModelTable.h"

namespace qx4100 {

const ModelFacts kModels[2] = {
    {"QX4124", {3, 2, 0}, 0x00FFFFFF, 2, "Configure4124.dll", 412401},
    {"QX4116", {7, 0x20, 0x21}, 0x0000FFFF, 1, "Configure4116.dll", 411601},
};

const ModelFacts* FindModel(const char* name) { return gen1::FindByName(kModels, name); }

bool IdentityMatches(const ModelFacts& model, uint8_t identity)
{
    for (uint8_t id : model.identities)
        if (id && id == identity) return true;
    return false;
}

OpcodeInfo InfoOf(int opcode)
{
    switch (opcode) {
    case kOpSampleRead:
    case kOpRegisterRead:
    case kOpCaptureArm:
    case kOpImageDownload: return {true, true, true};
    case kOpLiveLevels:
    case kOpIdentify: return {false, true, true};
    case 0xF708:
    case kOpTriggerWrite:
    case kOpRegisterWrite: return {true, false, true};
    default: return {};
    }
}

std::vector<uint8_t> RegisterPayload(uint16_t address, uint16_t length, const uint8_t* data, uint16_t dataLength)
{
    std::vector<uint8_t> payload(size_t(kPayloadData) + dataLength, 0);
    payload[0] = kAccessRegister;
    PutU16(&payload[kPayloadAddress], address);
    PutU16(&payload[kPayloadLength], length);
    if (data && dataLength) std::memcpy(&payload[kPayloadData], data, dataLength);
    return payload;
}

Identity ParseIdentity(const uint8_t reply[kReplySize])
{
    Identity id;
    id.versionWord = uint16_t(GetU16(reply));
    id.firmwareVersion = uint16_t(GetU16(reply + 2));
    id.usbVersion = uint16_t(GetU16(reply + 4));
    id.configured = reply[kIdentityStatusOffset] == kIdentityConfigured;
    id.identity = reply[kIdentityByteOffset];
    id.deviceId = GetU32(reply + kIdentityDeviceIdOffset);
    return id;
}

static bool Near(double a, double b) { return std::fabs(a - b) < kRateTolerance; }
static bool FiniteIn(float v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

bool Validate(const CaptureSettings& s)
{
    return std::isfinite(s.Rate) && s.Rate > 0 && s.Rate <= kBaseRate + kRateTolerance && s.TriggerPercent >= 1 &&
           s.TriggerPercent <= 99 && s.Depth >= 1 && s.Depth <= kMemorySamples && s.ClockMode >= 0 &&
           s.ClockMode <= 3 && (Near(s.Rate, kBaseRate) || gen1::DividerFor(kBaseRate, s.Rate, kMaxDivider));
}

bool InRange(const CaptureSettings& s)
{
    constexpr int kMaxDac = 4095;
    return Validate(s) && s.Filter >= 0 && s.Filter <= 2 && s.DacA >= 0 && s.DacA <= kMaxDac && s.DacB >= 0 &&
           s.DacB <= kMaxDac && FiniteIn(s.ThresholdA, -4, 4) && FiniteIn(s.ThresholdB, -4, 4);
}

uint8_t ConfigurationByte(const CaptureSettings& s)
{
    uint8_t config = s.Filter == 2 ? kConfigFilter2 : s.Filter == 1 ? kConfigFilter1 : 0;
    if (!Near(s.Rate, kBaseRate)) config |= kConfigDivided;
    return config;
}

uint32_t Divider(const CaptureSettings& s)
{
    if (Near(s.Rate, kBaseRate)) return 0;
    return gen1::DividerFor(kBaseRate, s.Rate, kMaxDivider).value_or(kMaxDivider);  // validated before
}

uint32_t PreTriggerCount(const CaptureSettings& s)
{
    return static_cast<uint32_t>(uint64_t(uint32_t(s.TriggerPercent)) * s.Depth / 100);
}

std::vector<uint8_t> CaptureSetupBytes(const CaptureSettings& s)
{
    std::vector<uint8_t> bytes(9, 0);
    bytes[0] = ConfigurationByte(s);
    PutU32(&bytes[1], Divider(s));
    PutU32(&bytes[5], PreTriggerCount(s));
    return bytes;
}

int CaptureStateFromFlags(uint8_t flags)
{
    if (flags & kStatusBusy) return 3;
    if (flags & kStatusRunning) return 1;
    return 2;
}

static uint32_t SampleAt(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

LiveLevels ParseLiveLevels(const uint8_t* bytes, uint32_t validBytes)
{
    LiveLevels levels;
    levels.all = validBytes >= kBytesPerSample ? 0xFFFFFFFFu : 0;
    for (uint32_t i = 0; i + kBytesPerSample <= validBytes; i += kBytesPerSample) {
        levels.any |= SampleAt(bytes + i);
        levels.all &= SampleAt(bytes + i);
    }
    return levels;
}

Pointers ParsePointers(const uint8_t bytes[12]) { return {GetU32(bytes), GetU32(bytes + 4), GetU32(bytes + 8)}; }

ReadGeometry GeometryFor(bool triggered, bool wrapped, const Pointers& p, uint32_t c)
{
    if (!triggered) return {int64_t(kMemorySamples), 0, c >= 8 ? uint64_t(c) - 8 : 0};
    if (wrapped) {
        const uint32_t start =
            uint32_t((uint64_t(kLastAddress) + p.triggerAddress - p.triggerOffset + 2) % kMemorySamples);
        return {int64_t(p.triggerOffset), start, uint64_t(kMemorySamples) * kBytesPerSample};
    }
    return {int64_t((uint64_t(p.triggerAddress) + 1) % kMemorySamples), 0,
            uint64_t(p.writeAddress) * kBytesPerSample + kBytesPerSample};
}

bool DecodeSamples(const uint8_t* buffer, size_t capacity, uint64_t length, uint32_t start, uint32_t sampleMask,
                   gen1::SampleRuns& runs)
{
    if (!buffer || capacity == 0 || capacity > kReadBufferBytes || length == 0 || length > capacity) return false;
    const uint64_t whole = length / kBytesPerSample * kBytesPerSample;
    if (whole == 0 || uint64_t(start) * kBytesPerSample > whole - kBytesPerSample) return false;
    runs.Reset();
    runs.StartRun(SampleAt(buffer + size_t(start) * kBytesPerSample) & sampleMask);
    for (uint64_t at = (uint64_t(start) + 1) * kBytesPerSample; at < whole; at += kBytesPerSample)
        runs.AppendSample(SampleAt(buffer + at) & sampleMask);
    // the memory is circular: the oldest sample is at the start
    for (uint64_t at = 0; at < uint64_t(start) * kBytesPerSample; at += kBytesPerSample)
        runs.AppendSample(SampleAt(buffer + at) & sampleMask);
    return true;
}

std::vector<uint8_t> PackTriggerTable(const uint8_t* steps, int count)
{
    constexpr int kStepSize = 116;
    if (!steps || count < 1 || count > kMaxTriggerRecords) return {};
    std::vector<uint8_t> out(size_t(count) * kHardwareRecordSize, 0);
    auto action = [](uint8_t host) { return uint8_t(kM2[(host >> 2) & 3] | kM2[host & 3] << 2 | (host & 0x30)); };
    for (int i = 0; i < count; ++i) {
        const uint8_t* step = steps + size_t(i) * kStepSize;
        uint8_t* hw = out.data() + size_t(i) * kHardwareRecordSize;
        const uint16_t condition = uint16_t(GetU16(step + 100));
        hw[kHwThenStep] = step[102];
        hw[kHwElseStep] = (step[100] & kStepStaysOnEdge) ? uint8_t(i) : step[104];
        hw[kHwThenAction] = action(step[103]);
        hw[kHwElseAction] = action(step[105]);
        PutU32(hw + kHwMask, GetU32(step + 0));
        PutU32(hw + kHwValue, GetU32(step + 32));
        hw[kHwCompare] = kM3[step[100] & 7];
        PutU32(hw + kHwCount, GetU32(step + 96));
        hw[kHwCompare2] = uint8_t(kM3[step[101] & 7] | ((condition >> 11) & 1 ? 0 : kHwNotBit11) |
                                  ((condition >> 12) & 1 ? 0 : kHwNotBit12));
    }
    return out;
}

}  // namespace qx4100
