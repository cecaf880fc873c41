#include "Gen1Protocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "TriggerStepForms.h"

namespace gen1 {

int OpcodeFlags(int opcode)
{
    struct Entry {
        int opcode;
        int flags;
    };
    static constexpr Entry kTable[] = {
        {0xF00F, 7},  {0xF10E, 14}, {0xF20D, 30}, {0xF30C, 15}, {0xF50A, 30}, {0xF609, 30}, {0xF708, 15},
        {0xF807, 15}, {0xF906, 14}, {0xFA05, 14}, {0xFB04, 14}, {0xFC03, 14}, {0xFD02, 10}, {0xFE01, 15},
    };
    for (const Entry& e : kTable)
        if (e.opcode == opcode) return e.flags;
    return 0;
}

std::vector<uint8_t> RegisterPayload(uint8_t access, uint32_t address, uint32_t length, const uint8_t* data,
                                     uint32_t dataLength)
{
    std::vector<uint8_t> payload(kPayloadData + dataLength, 0);
    payload[0] = access;
    PutU32(&payload[kPayloadAddress], address);
    PutU32(&payload[kPayloadLength], length);
    if (data && dataLength) std::memcpy(&payload[kPayloadData], data, dataLength);
    return payload;
}

int DacFromVolts(double volts)
{
    // The comparator reference spans 3.3 V in 4096 steps around an offset of 2.0625 V.
    constexpr double kStepsPerVolt = 4096.0 / 3.3;
    return static_cast<int>((2.0625 - volts / 4) * kStepsPerVolt + 2);
}

// ---- Clock --------------------------------------------------------------------------------------

ClockReading DecodeClock(const uint8_t bytes[kClockReadBytes])
{
    const uint8_t source = bytes[0] & 0x0F;
    const double base = (bytes[0] & 0xF0) ? kBaseRate200 : kBaseRate100;
    const uint32_t divider = uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16;
    switch (source) {
    case kClockSourceDivided: return {kClockTypeInternal, kBaseRate100 / (divider + 1.0)};
    case kClockSourceInternal: return {kClockTypeInternal, base};
    case kClockSourceExtRising: return {kClockTypeExtRising, kBaseRate100};
    case kClockSourceExtFalling: return {kClockTypeExtFalling, kBaseRate100};
    default: return {kClockType200MHz, kBaseRate200};
    }
}

static void PutClock(std::vector<uint8_t>& out, const ClockSetting& c, int dacA, int dacB)
{
    out.resize(kClockImageWriteBytes);
    out[0] = c.clockByte;
    out[1] = uint8_t(c.divider);
    out[2] = uint8_t(c.divider >> 8);
    out[3] = uint8_t(c.divider >> 16);
    PutU16(&out[4], uint32_t(dacA));
    PutU16(&out[6], uint32_t(dacB));
}

std::vector<uint8_t> ImageClockBytes(const ClockSetting& clock, int dacA, int dacB)
{
    std::vector<uint8_t> out;
    PutClock(out, clock, dacA, dacB);
    return out;
}

std::vector<uint8_t> CaptureClockBytes(const ClockSetting& clock, int dacA, int dacB, uint32_t preTrigger,
                                       const ChannelSetup& setup)
{
    std::vector<uint8_t> out;
    PutClock(out, clock, dacA, dacB);
    out.resize(kClockCaptureWriteBytes);
    PutU32(&out[8], preTrigger);
    PutU32(&out[12], setup.mask);
    out[16] = setup.compression;
    return out;
}

uint8_t ControlValue(bool positionPriority, int filter)
{
    uint8_t v = kControlRun;
    if (positionPriority) v |= kControlPositionPriority;
    if (filter == 1)
        v |= kControlFilter1;
    else if (filter == 2)
        v |= kControlFilter2;
    return v;
}

// ---- Capture set-up -----------------------------------------------------------------------------

static constexpr uint32_t kAllChannels = 0xFFFFFFFFu;
static constexpr uint32_t kChannel31 = 0x80000000u;
static constexpr uint8_t kNoCompression31 = 0x1F;
static constexpr uint8_t kCompressOn31 = kCompressionOn | 0x1F;

// Channel 31 in use with compression: a free channel carries it (bit 31 marks run-length words).
static ChannelSetup CarrierSetup(uint32_t u, uint8_t allChannelsCompression, int timingState)
{
    ChannelSetup c;
    c.mask = u;
    c.timingState = timingState;
    if (u == kAllChannels) {
        c.compression = allChannelsCompression;
        c.timingState = 0;
    } else if (u & 1u) {
        int i = 1;
        while (u & (1u << i))
            ++i;
        c.compression = uint8_t(kCompressionOn | i);
        c.mask = u | (1u << i);
    } else {
        c.compression = kCompressionOn;  // channel 0 carries channel 31
        c.mask = u | 1u;
    }
    return c;
}

ChannelSetup ChannelSetupFor(int clockMode, int timingState, uint32_t u)
{
    if (clockMode != kClockModeAsync) {
        if (u & kChannel31) return CarrierSetup(u, 0, timingState);
        return {u & ~1u, kCompressOn31, 1};  // POD A channel 0 is the clock input
    }
    if (timingState != 1) return {u, kNoCompression31, 0};
    if (u & kChannel31) return CarrierSetup(u, kNoCompression31, timingState);
    return {u, kCompressOn31, 1};
}

int CaptureStateFromFlags(uint8_t flags)
{
    if (!(flags & kStatusCaptureValid)) return -1;
    if (flags & kStatusBusy) return 3;
    if (flags & kStatusRunning) return 1;
    return 2;
}

Identity ParseIdentity(const uint8_t reply[kReplySize])
{
    Identity id;
    id.firmwareVersion = uint16_t(GetU16(reply + kIdentityFirmwareOffset));
    id.algorithmVersion = uint16_t(GetU16(reply + kIdentityAlgorithmOffset));
    id.versionWord = uint16_t(GetU16(reply + kIdentityVersionOffset));
    id.configured = (reply[kIdentityStatusOffset] & kIdentityConfiguredBit) != 0;
    id.identity = reply[kIdentityByteOffset];
    id.usbVersion = reply[kIdentityUsbOffset];
    id.deviceId = GetU32(reply + kIdentityDeviceIdOffset);
    return id;
}

StatusReading ParseStatus(const uint8_t bytes[kStatusBytes])
{
    StatusReading r;
    r.flags = bytes[kStatusFlagsOffset];
    r.captureState = CaptureStateFromFlags(r.flags);
    r.triggered = (r.flags & kStatusTriggered) != 0;
    r.passedToHost = (r.flags & kStatusPassedToHost) != 0;
    r.progressPercent = uint8_t(unsigned(bytes[kStatusProgressOffset]) * 100 / 255);
    r.driverByte = bytes[kStatusDriverByteOffset];
    r.levels = GetU32(bytes + kStatusLevelsOffset);
    r.prevLevels = GetU32(bytes + kStatusPrevLevelsOffset);
    r.freqCountA = GetU32(bytes + kStatusFreqAOffset);
    r.freqCountB = GetU32(bytes + kStatusFreqBOffset);
    return r;
}

// ---- Pointers -----------------------------------------------------------------------------------

CaptureInfo ParseCapturePointers(const uint8_t bytes[kPointerBytes], uint32_t lastAddressClamp, bool doubleRate)
{
    CaptureInfo info;
    info.last = GetU32(bytes);
    info.triggerAddress = GetU32(bytes + 4);
    info.writeAddress = GetU32(bytes + 8);
    info.offsetWord = GetU32(bytes + 12);
    if (doubleRate) info.writeAddress &= ~1u;
    // The memory holds maxDepth words: a last address beyond its highest word (the depth itself
    // included) would make the read window outrun the read buffer.
    if (info.last > lastAddressClamp) info.last = lastAddressClamp;
    return info;
}

TriggerInfo TriggerInfoFor(const CaptureInfo& info, bool doubleRate)
{
    const int64_t size = int64_t(info.last) + 1;
    if (!info.triggered) return {size, 0};
    TriggerInfo t;
    if (info.compressed && (info.offsetWord & kRunLengthMarker)) t.extra = info.offsetWord & kRunLengthCountMask;
    if (!info.wrapped) {
        t.triggerWord = info.triggerAddress;
    } else {
        const int64_t pairStep = doubleRate ? 1 : 0;
        int64_t v = (int64_t(info.last) + info.triggerAddress - info.writeAddress - pairStep) % size;
        t.triggerWord = v < 0 ? v + size : v;
    }
    return t;
}

ReadWindow ReadWindowFor(const CaptureInfo& info, bool doubleRate)
{
    const uint64_t size = uint64_t(info.last) + 1;
    // A memory that went round holds a whole ring, its oldest word after the write pointer: so
    // does one stopped while it waited for its trigger.
    if (info.wrapped) return {uint32_t((uint64_t(info.writeAddress) + (doubleRate ? 2 : 1)) % size), size * 4};
    // Not yet round: from the first word to the write pointer, and never past the memory's end (at
    // double rate the pointer names the first word of the last pair).
    return {0, std::min(uint64_t(info.writeAddress) * 4 + 4 + (doubleRate ? 8 : 0), size * 4)};
}

// ---- Decoders -----------------------------------------------------------------------------------

namespace {

// Counts the sample positions of the read-back words before the trigger word.
struct TriggerPositionCounter {
    int64_t triggerWord;
    int64_t wordsSeen;
    int64_t positionsBefore = 0;
    void Word(uint64_t positions)
    {
        if (wordsSeen < triggerWord) {
            positionsBefore += int64_t(positions);
            ++wordsSeen;
        }
    }
};

uint32_t WordAt(const uint8_t* buffer, size_t index) { return GetU32(buffer + index * 4); }

uint64_t RunLengthAdds(uint32_t word)
{
    const uint32_t m = word & kRunLengthCountMask;
    return m ? m - 1 : 0;  // a count of m means the run before lasts m samples
}

DecodeResult DecodePlain(const ReadBack& rb, const TriggerInfo& trig, SampleRuns& runs)
{
    const size_t words = rb.bytes / 4;
    if (words < size_t(kHeaderWords + 1 + kTrailerWords)) return {};
    for (size_t i = kHeaderWords; i < words - kTrailerWords; ++i)
        runs.AppendSample(WordAt(rb.buffer, i));
    return {true, trig.triggerWord - rb.plainTriggerBack};
}

DecodeResult DecodeRunLength(const ReadBack& rb, const TriggerInfo& trig, SampleRuns& runs)
{
    const size_t words = rb.bytes / 4;
    if (words < size_t(kHeaderWords + 1 + kTrailerWords)) return {};
    const size_t end = words - kTrailerWords;
    size_t first = kHeaderWords;
    while (first < end && (WordAt(rb.buffer, first) & rb.marker))
        ++first;  // counts whose sample word was overwritten in the ring
    if (first == end) return {};
    // The trigger word t is the word that holds the trigger sample, so the trigger position is
    // the number of positions of the words before it; a trigger on the first sample word (an
    // immediate trigger) is position 0. The first sample word, like every other, carries
    // channel 31 in its carrier bit and is normalised.
    TriggerPositionCounter counter{trig.triggerWord, int64_t(first)};
    for (size_t i = first; i < end; ++i) {
        const uint32_t word = WordAt(rb.buffer, i);
        if (word & rb.marker) {
            runs.ExtendRun(RunLengthAdds(word));
            counter.Word(RunLengthAdds(word));
        } else {
            runs.AppendSample(NormaliseSample(word, rb.carrierBit));
            counter.Word(1);
        }
    }
    return {true, counter.positionsBefore + trig.extra};
}

DecodeResult DecodeDoubleRatePlain(const ReadBack& rb, const TriggerInfo& trig, SampleRuns& runs)
{
    const size_t words = rb.bytes / 8 * 2;
    if (words == 0) return {};
    for (size_t i = 0; i < words; ++i)
        runs.AppendSample(WordAt(rb.buffer, i));
    return {true, trig.triggerWord};
}

DecodeResult DecodeDoubleRateRunLength(const ReadBack& rb, const TriggerInfo& trig, SampleRuns& runs)
{
    const size_t pairs = rb.bytes / 8;
    size_t p = 0;
    while (p < pairs && ((WordAt(rb.buffer, 2 * p) | WordAt(rb.buffer, 2 * p + 1)) & rb.marker))
        ++p;
    if (p == pairs) return {};
    // As in the normal decoder, only the words before the trigger word count, the first pair's
    // included: a trigger on its second word is position 1.
    TriggerPositionCounter counter{trig.triggerWord, int64_t(2 * p)};
    // The first pair opens two runs even when both samples are equal.
    runs.StartRun(NormaliseSample(WordAt(rb.buffer, 2 * p), rb.carrierBit));
    runs.StartRun(NormaliseSample(WordAt(rb.buffer, 2 * p + 1), rb.carrierBit));
    counter.Word(1);
    counter.Word(1);
    bool pairEndedEqual = false;
    for (++p; p < pairs; ++p) {
        uint32_t a = WordAt(rb.buffer, 2 * p);
        uint32_t b = WordAt(rb.buffer, 2 * p + 1);
        if ((a | b) & rb.marker) {
            const uint64_t adds = RunLengthAdds(a);
            if (pairEndedEqual) {
                runs.ExtendRun(2 * adds);
            } else {
                // both samples of the pair before repeat: each of their runs grows
                runs.ends[runs.ends.size() - 2] += adds;
                runs.ends.back() += 2 * adds;
            }
            counter.Word(adds);
            counter.Word(adds);
            continue;
        }
        a = NormaliseSample(a, rb.carrierBit);
        b = NormaliseSample(b, rb.carrierBit);
        runs.AppendSample(a);
        pairEndedEqual = b == a;
        if (pairEndedEqual)
            runs.ExtendRun(1);
        else
            runs.StartRun(b);
        counter.Word(1);
        counter.Word(1);
    }
    return {true, counter.positionsBefore + trig.extra};
}

}  // namespace

DecodeResult DecodeReadBack(const ReadBack& rb, const TriggerInfo& trig, SampleRuns& runs)
{
    runs.Reset();
    DecodeResult result;
    if (!rb.buffer) return result;
    if (rb.doubleRate)
        result = rb.marker ? DecodeDoubleRateRunLength(rb, trig, runs) : DecodeDoubleRatePlain(rb, trig, runs);
    else
        result = rb.marker ? DecodeRunLength(rb, trig, runs) : DecodePlain(rb, trig, runs);
    if (!result.ok) runs.Reset();
    return result;
}

// ---- Trigger packing ----------------------------------------------------------------------------

namespace {

uint32_t StepWord(const uint8_t* step, int offset) { return GetU32(step + offset); }

uint8_t Bit(uint16_t cond, int bit) { return uint8_t((cond >> bit) & 1); }

uint8_t ConditionLow(uint16_t cond)
{
    return uint8_t(((cond >> kCondFirstCompareShift) & kHwCompareMask) |
                   ((cond >> kCondSecondCompareShift) & kHwCompareMask) << kHwSecondCompareShift |
                   (Bit(cond, kCondSecondIsPrevious) ? kHwCondEdgeRecord : 0));
}

uint8_t ConditionHigh(uint16_t cond)
{
    return uint8_t(Bit(cond, kCondAndBit) | ((cond >> kCondCounterShift) & 7) << kHwCounterShift |
                   Bit(cond, kCondBit11) << 4 | Bit(cond, kCondBit12) << 5 | Bit(cond, kCondChangeBit) << 6);
}

// The first record of the edge kinds: the edge of one comparison ANDed with the other.
uint8_t EdgeCondition(uint8_t firstCompare, uint8_t secondCompare)
{
    return uint8_t(kHwCondEdgeRecord | (secondCompare & kHwCompareMask) << kHwSecondCompareShift |
                   (firstCompare & kHwCompareMask));
}

void PackDefault(const uint8_t* step, uint8_t* hw)
{
    PutU32(hw + kHwMask, StepWord(step, kStepMask));
    PutU32(hw + kHwValue, StepWord(step, kStepValue));
    PutU32(hw + kHwValue2, StepWord(step, kStepValue2));
    PutU32(hw + kHwCount, StepWord(step, kStepCount));
    const uint16_t cond = uint16_t(GetU16(step + kStepCondition));
    hw[kHwCondLow] = ConditionLow(cond);
    hw[kHwCondHigh] = ConditionHigh(cond);
    hw[kHwThenStep] = step[kStepThenStep];
    hw[kHwThenAction] = step[kStepThenAction] & kHwActionMask;
    hw[kHwElseStep] = step[kStepElseStep];
    hw[kHwElseAction] = step[kStepElseAction] & kHwActionMask;
}

// The edge-and-pattern kinds: one hardware record watches the edge of s0 and the pattern of s1.
void PackEdgePattern(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* out)
{
    uint8_t* r0 = out;
    PutU32(r0 + kHwMask, StepWord(s1, kStepMask));
    PutU32(r0 + kHwValue, StepWord(s1, kStepValue));
    PutU32(r0 + kHwValue2, StepWord(s0, kStepValue));
    r0[kHwCondLow] = EdgeCondition(s1[kStepCondition], s0[kStepCondition]);
    r0[kHwCondHigh] = kHwCondAndCompares;
    r0[kHwThenStep] = 1;
    r0[kHwThenAction] = s1[kStepThenAction] & kHwActionMask;
    r0[kHwElseStep] = 0;
    r0[kHwElseAction] = s1[kStepElseAction] & kHwActionMask;
    uint8_t* r1 = out + kHardwareRecordSize;
    PackDefault(s2, r1);
    r1[kHwThenStep] = 1;
    r1[kHwElseStep] = 1;
}

// A two-step machine on one channel: its first step becomes an edge record (the channel leaves the
// other level for the step's own), which keeps the first step's actions: the capture a user puts
// on that step is taken where the step holds.
void PackSingleChannelMachine(const uint8_t* s0, const uint8_t* s1, uint8_t* out)
{
    uint8_t* r0 = out;
    const uint32_t mask = StepWord(s0, kStepMask);
    const uint32_t value = StepWord(s0, kStepValue);
    PutU32(r0 + kHwMask, mask);
    PutU32(r0 + kHwValue, value);
    PutU32(r0 + kHwValue2, mask & ~value);
    r0[kHwCondLow] = EdgeCondition(s0[kStepCondition], s0[kStepCondition]);
    r0[kHwCondHigh] = kHwCondAndCompares;
    r0[kHwThenStep] = 1;
    r0[kHwThenAction] = s0[kStepThenAction] & kHwActionMask;
    r0[kHwElseStep] = 0;
    r0[kHwElseAction] = s0[kStepElseAction] & kHwActionMask;
    uint8_t* r1 = out + kHardwareRecordSize;
    PackDefault(s1, r1);
    r1[kHwCondHigh] &= uint8_t(~kHwCondChange);
    r1[kHwThenStep] = 1;
    r1[kHwElseStep] = 1;
}

// The host's record at step i as the program's own type, for the checks shared with other drivers.
TriggerStep ReadHostStep(const uint8_t* steps, int i)
{
    TriggerStep step;
    std::memcpy(&step, steps + size_t(i) * kTriggerStepSize, sizeof step);
    return step;
}

// Such a pair becomes one edge record in the waiting step's place: the previous sample at the
// waiting pattern, this one at the edge step's, the channels changed, so the edge is caught at its
// sample whatever sample the wait began at. The edge step's own record stays for any jump to it.
void PackWaitAndEdge(const uint8_t* wait, const uint8_t* edge, uint8_t* hw)
{
    PutU32(hw + kHwMask, StepWord(edge, kStepMask));
    PutU32(hw + kHwValue, StepWord(edge, kStepValue));
    PutU32(hw + kHwValue2, StepWord(wait, kStepValue));
    hw[kHwCondLow] = EdgeCondition(edge[kStepCondition], wait[kStepCondition]);
    hw[kHwCondHigh] = uint8_t(kHwCondAndCompares | kHwCondChange);
    hw[kHwThenStep] = edge[kStepThenStep];
    hw[kHwThenAction] = edge[kStepThenAction] & kHwActionMask;
    hw[kHwElseStep] = wait[kStepElseStep];
    hw[kHwElseAction] = 0;
}

void PackRecordByRecord(const uint8_t* steps, int count, uint8_t* out)
{
    auto step = [&](int i) { return steps + size_t(i) * kTriggerStepSize; };
    for (int i = 0; i < count; ++i) {
        uint8_t* hw = out + size_t(i) * kHardwareRecordSize;
        if (i + 1 < count && WaitsForEdgeOfNext(ReadHostStep(steps, i), ReadHostStep(steps, i + 1), i))
            PackWaitAndEdge(step(i), step(i + 1), hw);
        else
            PackDefault(step(i), hw);
    }
}

}  // namespace

std::vector<uint8_t> PackTriggerTable(const uint8_t* steps, int count, bool withStateMachineForms)
{
    if (!steps || count < 1 || count > kMaxTriggerRecords) return {};
    std::vector<uint8_t> out(size_t(count) * kHardwareRecordSize, 0);
    auto step = [&](int i) { return steps + size_t(i) * kTriggerStepSize; };
    const uint16_t kind = uint16_t(GetU16(steps + kStepProgramType));
    if ((kind == kKindPosedge || kind == kKindNegedge) && count >= 3) {
        PackEdgePattern(step(0), step(1), step(2), out.data());
    } else if (withStateMachineForms && kind == kKindStateMachine && count == 2 &&
               std::popcount(StepWord(step(0), kStepMask)) == 1) {
        PackSingleChannelMachine(step(0), step(1), out.data());
    } else {
        // Also the edge kinds with fewer than the three records they need: packed one by one.
        PackRecordByRecord(steps, count, out.data());
        if (withStateMachineForms && kind == kKindDataCount && count >= 4)
            out[3 * kHardwareRecordSize + kHwElseStep] = 3;
    }
    return out;
}

}  // namespace gen1
