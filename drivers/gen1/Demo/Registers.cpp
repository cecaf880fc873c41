/*
 * Turns settings, status and identity words into the values the QXK4164 takes, without touching
 * the device or keeping state between calls. A control pattern combines a purpose with the
 * threshold; from that pattern come both the inverted register word and, for models that need it,
 * an auxiliary mask and value that are merged into an existing byte. The other functions reorder
 * channel bits, pack trigger steps and work out sample counts, read-back addresses and the image
 * name.
 */
#include "Registers.h"

#include <cinttypes>
#include <cstdio>

namespace demo {

uint32_t ThresholdCode(uint32_t mv)
{
    switch (mv) {
    case 2500: return 0x10000;
    case 3000: return 0x20000;
    case 3600: return 0x30000;
    default: return 0x40000;
    }
}

uint32_t ControlPattern(ControlPurpose purpose, const CaptureSettings& g)
{
    const uint32_t t = ThresholdCode(g.S[CaptureSettings::kThreshold]);
    switch (purpose) {
    case ControlPurpose::LevelsGroup0: return t | 0x8000F;
    case ControlPurpose::LevelsGroup1: return t | 0x2800F0;
    // Arming yields 0 unless the start selector is 4. With it and a 3600 mV threshold the result
    // is 0x30000 | 0x80FFF = 0xB0FFF.
    case ControlPurpose::Arm:
        return g.Get(CaptureSettings::kStartSelector) == CaptureSettings::kArmStartSelector ? t | 0x80FFF : 0;
    case ControlPurpose::ReadBack: return t | 0x8FF00;
    case ControlPurpose::Release: return 0;
    }
    return 0;
}

uint32_t EncodeControlWord(uint32_t v)
{
    constexpr uint32_t kInverted = 0x20FFFF;  // bits 0-15 and 21
    constexpr uint32_t kFullMask = 0x3FFFFF;
    // Masking after the XOR leaves bits 22-23 zero whatever v held: 0xB0FFF becomes 0x2BF000.
    // Encoding twice gives back the low 22 bits.
    return (v ^ kInverted) & kFullMask;
}

uint32_t BankPattern(uint16_t lane)
{
    if (lane == 0x90 || lane == 0x91) return kBankLanes90_91;
    if (lane == 0x92 || lane == 0x93) return kBankLanes92_93;
    return kBankGroup1;
}

namespace {
bool Bit(uint32_t v, int k) { return (v >> k) & 1; }
}  // namespace

AuxControl AuxControlFor(uint32_t model, uint32_t v, const CaptureSettings& g)
{
    AuxControl aux;
    if (model == kModel102) {
        // Pattern bits 8, 9, 12 and 13 land in bits 1, 2, 4 and 5, the ones mask 0x36 covers.
        // 0xB0FFF has 8 and 9 set and gives 6.
        uint8_t a = Bit(v, 8) ? 2 : 0;
        if (Bit(v, 9)) a = Bit(v, 8) ? 6 : 4;
        a |= (Bit(v, 12) ? 16 : 0) | (Bit(v, 13) ? 32 : 0);
        return {true, 0x36, a};
    }
    if (IsKnownModel(model) && g.DoubleRate()) {
        // The same four pattern bits go to bits 0, 1, 3 and 4 here, matching mask 0x1B, so 0xB0FFF
        // gives 3.
        const uint8_t a = uint8_t(Bit(v, 8) | (Bit(v, 9) ? 2 : 0) | (Bit(v, 12) ? 8 : 0) | (Bit(v, 13) ? 16 : 0));
        return {true, 0x1B, a};
    }
    return aux;
}

uint8_t ApplyAuxBits(uint8_t b, uint8_t mask, uint8_t value)
{
    b |= 0x40;
    for (int k = 0; k < 6; ++k) {
        // Bits outside the mask keep their state. Inside it the value is inverted: b = 0, mask
        // 0x36 and value 6 give 0x70.
        if (!Bit(mask, k)) continue;
        if (Bit(value, k))
            b &= uint8_t(~(1u << k));
        else
            b |= uint8_t(1u << k);
    }
    return b;
}

const ChannelMap kSampleMapB = {14, 15, 10, 12, 13, 8,  11, 9,  3,  5,  7,  0,  2,  4,  1,  6,
                                24, 29, 25, 27, 31, 30, 26, 28, 20, 18, 17, 22, 21, 19, 16, 23};

namespace {
// m must hold each of 0-31 once: a repeat would leave some entry of the inverse at 0, and a larger
// value would write past the array.
ChannelMap Inverse(const ChannelMap& m)
{
    ChannelMap inv{};
    for (uint8_t i = 0; i < 32; ++i)
        inv[m[i]] = i;
    return inv;
}
}  // namespace

const ChannelMap kMaskMapA = Inverse(kSampleMapB);

ChannelMap IdentityMap()
{
    ChannelMap m{};
    for (uint8_t i = 0; i < 32; ++i)
        m[i] = i;
    return m;
}

uint32_t TranslateWord(uint32_t word, const ChannelMap& map)
{
    uint32_t out = 0;
    // Each output bit fetches its source bit, so word 0x4000 through kSampleMapB sets bit 0,
    // because entry 0 is 14.
    for (int i = 0; i < 32; ++i)
        out |= uint32_t(Bit(word, map[i])) << i;
    return out;
}

uint32_t SwapMiddleBytes(uint32_t w) { return (w & 0xFF0000FF) | (w & 0x0000FF00) << 8 | (w & 0x00FF0000) >> 8; }

namespace {

// Appends fields at a running bit position. It only ORs ones in and checks no bounds, so the
// buffer must start zeroed and be large enough.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}
    void Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++pos_)
            if (Bit(value, i)) out_[pos_ / 8] |= uint8_t(1u << (pos_ % 8));
    }
    std::size_t Position() const { return pos_; }

private:
    uint8_t* out_;
    std::size_t pos_ = 0;
};

}  // namespace

// Order and widths are the format: 128 bits of mask and value, 32 of count, 9 of condition and 20
// of steps and actions. They end inside byte 23, so the last two bytes stay zero.
std::array<uint8_t, kTriggerStepBytes> PackTriggerStep(const TriggerStep& step)
{
    std::array<uint8_t, kTriggerStepBytes> out{};
    const TriggerCondition c = TriggerCondition::Unpack(step.Condition);
    BitWriter w(out.data());
    w.Put(step.Mask.Words[0], 32);
    w.Put(step.Mask.Words[1], 32);
    w.Put(step.Value.Words[0], 32);
    w.Put(step.Value.Words[1], 32);
    w.Put(step.Count, 32);
    w.Put(c.op1, 3);
    w.Put(c.edge, 1);
    w.Put(c.countOp, 3);
    w.Put(c.countIsTimer, 1);
    w.Put(c.countAnd, 1);
    // Each action's three 2-bit fields go in order, bits 0-1 first: its low six bits.
    w.Put(step.ThenStep, 4);
    w.Put(step.ThenAction, 6);
    w.Put(step.ElseStep, 4);
    w.Put(step.ElseAction, 6);
    return out;
}

uint32_t SampleCount(const CaptureSettings& s, const CaptureFlags& f, uint32_t writePointer)
{
    const uint32_t depth = s.S[CaptureSettings::kDepth];
    uint32_t n;
    // With a depth of a power of two minus 1 the AND wraps the pointer: 0x12345 and 65535 give
    // 0x2345.
    if (!f.stopRequest)
        n = writePointer & depth;
    else if (!f.triggered)
        n = s.PreTriggerCount() & depth;
    else if (f.doneA)
        n = depth;
    else
        n = writePointer & depth;
    // A depth from a document may exceed the stores; the count never does.
    return n < kStoreSamples ? n : uint32_t(kStoreSamples);
}

uint32_t ReadBackAddress(uint32_t rate, uint32_t writePointer, uint32_t first, uint32_t count)
{
    // The analyzer writes 35 ns worth of samples after the last one the pointer names.
    const uint32_t periodNs = rate ? 1000000000u / rate : 0;
    // Whole periods only: 100 MHz has 10 ns and gives 3 samples, 200 MHz has 5 ns and gives 7.
    const uint32_t latency = periodNs ? 35 / periodNs : 0;
    return writePointer - latency + first - count;
}

std::string ImageFileName(uint32_t firstIdentity, uint32_t secondIdentity)
{
    // Built from the two words as one number, so the name is 16 hexadecimal digits whatever the
    // shared record held: it cannot leave the image folder.
    const uint64_t id = uint64_t(secondIdentity) << 32 | firstIdentity;
    char name[64];
    std::snprintf(name, sizeof name, "Hardware/QXK4164/%016" PRIx64 ".rbf", id);
    return name;
}

}  // namespace demo
