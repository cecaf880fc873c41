/*
 * Builds the packets and register records the analyzer takes and decodes what it sends back. On
 * the way out the sample rate selects the image, the clock divider and the records per group,
 * thresholds become DAC words, and a trigger table becomes one 16-byte record. PackTrigger does
 * not judge its table, so RegisterTakes has to accept it first. On the way back PlanReadOut turns
 * flags and pointers into a start, a length and a trigger index, which DecodeRecords uses to
 * rebuild the samples; both need the same records per group.
 */
#include "Protocol.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace qx7134 {

Image ImageFor(double rate)
{
    // Lower rates are divided down from the 100 MHz image, so a range is accepted here, while 200
    // and 500 MHz must match exactly. Both are exact as float, so a float setting still compares
    // equal. Zero, negative and NaN rates give None.
    if (rate > 0 && rate <= kBaseRate) return Image::Mhz100;
    if (rate == kRate200) return Image::Mhz200;
    if (rate == kRate500) return Image::Mhz500;
    return Image::None;  // no image samples between the fixed rates above 100 MHz
}

const char* ImageFileName(Image image)
{
    switch (image) {
    case Image::Mhz100: return "Configure100.dll";
    case Image::Mhz200: return "Configure200.dll";
    case Image::Mhz500: return "Configure500.dll";
    default: return "";
    }
}

int RecordsPerGroup(double rate)
{
    if (rate <= kBaseRate) return 1;
    return rate <= kRate200 ? 2 : 4;
}

std::array<uint8_t, kCommandSize> CmdPacket14(uint8_t code, uint32_t first, uint32_t second, uint32_t third)
{
    std::array<uint8_t, kCommandSize> packet{};
    packet[0] = code;
    packet[1] = uint8_t(255 - code);
    PutU32(&packet[2], first);
    PutU32(&packet[6], second);
    PutU32(&packet[10], third);
    return packet;
}

bool ReplyAccepted(const uint8_t* reply, uint8_t code) { return reply[0] == code && reply[1] == uint8_t(255 - code); }

DeviceInformation ParseDeviceInformation(const uint8_t* reply)
{
    DeviceInformation info;
    info.firmware = uint16_t(GetU16(reply + kInfoFirmware));
    info.version = uint16_t(GetU16(reply + kInfoVersion));
    info.configured = reply[kInfoConfigured] != 0;
    info.presence = reply[kInfoPresence];
    info.deviceNumber = GetU32(reply + kInfoDeviceNumber);
    return info;
}

uint16_t RegisterAddress(uint16_t reg, bool plain) { return plain ? reg : uint16_t(reg | kRegisterSpace); }

static std::vector<uint8_t> RegisterHeader(uint8_t opcode, uint16_t address, uint16_t count)
{
    std::vector<uint8_t> packet(kRegisterHeader, 0);
    packet[0] = opcode;
    packet[1] = uint8_t(255 - opcode);
    packet[2] = kTarget;
    PutU16(&packet[3], address);
    PutU16(&packet[5], count);
    return packet;
}

std::vector<uint8_t> RegisterReadPacket(uint8_t opcode, uint16_t address, uint16_t count)
{
    std::vector<uint8_t> packet = RegisterHeader(opcode, address, count);
    packet.resize(kRegisterReadSize, 0);
    return packet;
}

std::vector<std::vector<uint8_t>> RegisterWritePackets(uint16_t reg, bool plain, const uint8_t* data, int length)
{
    std::vector<std::vector<uint8_t>> packets;
    for (int done = 0; done < length;) {
        const int n = std::min(kMaxWriteData, length - done);
        // The address moves on by the bytes already carried: the 16-byte trigger record goes as 9
        // bytes at 0xB00 and 7 at 0xB09.
        std::vector<uint8_t> packet =
            RegisterHeader(kOpRegisterWrite, RegisterAddress(uint16_t(reg + done), plain), uint16_t(n));
        packet.insert(packet.end(), data + done, data + done + n);
        packets.push_back(std::move(packet));
        done += n;
    }
    return packets;
}

std::array<uint8_t, 4> ClockRecord(double rate)
{
    std::array<uint8_t, 4> record{};
    // Written as !(rate > 0) so that NaN leaves here too and never reaches the division.
    if (rate >= kBaseRate || !(rate > 0)) return record;  // full rate, and the images above it
    // 25 MHz gives 100 / 25 - 1 = 3, the record 1, 3, 0, 0. The quotient is rounded down, so 30
    // MHz gives 2 and is sampled at 33.3 MHz.
    const uint32_t divider = uint32_t(int64_t(kBaseRate) / int64_t(rate)) - 1;
    record[0] = 1;
    record[1] = uint8_t(divider);
    record[2] = uint8_t(divider >> 8);
    record[3] = uint8_t(divider >> 16);
    return record;
}

// The comparator's midpoint in volts, moved to the probe's input through the front end's gain
// (4, then 5/9 about 3.3 V), and the requested level pulled toward it by 1.8.
uint16_t DacCode(double volts, int up, int down)
{
    const int mid = (up + down) / 2;
    const double x = mid * 3.3 / 4096;
    const double o = (((1.65 - x) * 4 + 1.65 - 3.3) * 0.5555555555555556) + 3.3;
    // With up + down = 4096, x is 1.65 and o about 2.383; 1.5 V then gives v = 3.09 and the code
    // 1601. As 1.8 exceeds 1, v falls by 0.8 per volt requested and the code rises by about 248.
    const double v = volts + (o - volts) * 1.8;
    return uint16_t(int32_t((8.25 - v) * 310.3030303030303));
}

std::array<uint8_t, 4> DacRecord(float thresholdA, float thresholdB, const Calibration& c)
{
    std::array<uint8_t, 4> record{};
    PutU16(&record[0], DacCode(thresholdA, c.aUp, c.aDown));
    PutU16(&record[2], DacCode(thresholdB, c.bUp, c.bDown));
    return record;
}

// Fills five bytes: channels 0 to 31, then the low byte of the second word, which holds the clock
// channels. PackTrigger's offsets 0, 5 and 10 rely on this size.
static void PutLevels(uint8_t* p, const ChannelMask& mask)
{
    PutU32(p, mask.Words[0]);
    p[4] = uint8_t(mask.Words[1]);
}

std::array<uint8_t, 16> PackTrigger(const TriggerStep* steps, int count)
{
    std::array<uint8_t, 16> record{};
    if (!steps || count < 1) return record;
    PutLevels(&record[0], steps[0].Mask);
    PutLevels(&record[5], steps[0].Value);
    if (count > 1) PutLevels(&record[10], steps[1].Value);
    // Byte 15 selects the form: 3 for one or three records, 0 for two records whose first goes on
    // to the second either way, 2 for a single value met. That last form repeats the first value
    // in the second slot, replacing the one copied from steps[1].
    record[15] = 3;
    if (count == 2) {
        if (steps[0].ThenStep == 1 && steps[0].ElseStep == 1) {
            record[15] = 0;
        } else {
            PutLevels(&record[10], steps[0].Value);
            record[15] = 2;
        }
    }
    return record;
}

namespace {

bool ComparesForEquality(const TriggerStep& step)
{
    const TriggerCondition c = TriggerCondition::Unpack(step.Condition);
    return c.op1 == kOpEqual && c.op2 == kOpNever && c.countOp == kOpNever;
}

bool Captures(BYTE action) { return TriggerBranch::Unpack(action).target == kTargetCapture; }
bool Plain(BYTE action) { return TriggerBranch::Unpack(action).Pack() == TriggerBranch{}.Pack(); }

// The immediate trigger's one record: no channel compared, and the branch every sample takes
// captures (a comparison of no channel compares 0 with 0).
bool AnySample(const TriggerStep& step)
{
    const WORD op = TriggerCondition::Unpack(step.Condition).op1;
    // With both sides 0 these four operators hold and the then branch is taken; for any other
    // operator the else branch must capture.
    const bool holds = op == kOpAlways || op == kOpEqual || op == kOpGreaterEqual || op == kOpLessEqual;
    return step.Mask.none() && Captures(holds ? step.ThenAction : step.ElseAction);
}

// A value met: the first record captures on "=" and otherwise stays.
bool ValueMet(const TriggerStep& step)
{
    return ComparesForEquality(step) && Captures(step.ThenAction) && step.ElseStep == 0 && Plain(step.ElseAction);
}

// The edge: the first record waits for its value, the second wants its own at the next sample and
// otherwise goes back to waiting.
bool EdgeBetween(const TriggerStep& wait, const TriggerStep& edge)
{
    // The masks must agree because the packed record has room for one mask beside the two values.
    return ComparesForEquality(wait) && wait.ThenStep == 1 && Plain(wait.ThenAction) && wait.ElseStep == 0 &&
           Plain(wait.ElseAction) && ComparesForEquality(edge) && Captures(edge.ThenAction) && edge.ElseStep == 0 &&
           Plain(edge.ElseAction) && edge.Mask == wait.Mask;
}

}  // namespace

bool RegisterTakes(const TriggerStep* steps, int count)
{
    if (!steps) return false;
    switch (count) {
    case 1: return AnySample(steps[0]);
    case 2:
        // both branches to the second record: the register's own edge form
        return (steps[0].ThenStep == 1 && steps[0].ElseStep == 1) || ValueMet(steps[0]);
    // The third record is not examined, and PackTrigger does not pack it either.
    case 3: return EdgeBetween(steps[0], steps[1]);
    default: return false;
    }
}

std::string TriggerRefusalText(bool chinese)
{
    return chinese
               ? "QX7134 无法使用此触发：它的触发只能在通道等于一个数值时触发，或在通道从一个数值变为另一个数值时触发。"
                 "请选择边沿、数据或边沿与模式触发。"
               : "The QX7134 cannot take this trigger: it fires where the channels equal one value, or where "
                 "they go from one value to another. Please choose an edge, a data value or an edge with a "
                 "pattern.";
}

uint16_t PreTriggerCount(uint32_t depth, int percent)
{
    // 2048 records at 33 percent give 675, cut to 672 below. The product is formed in 64 bits so
    // that a large depth cannot overflow it. A multiple of 4 is a whole number of groups of 1, 2
    // or 4 records.
    const int16_t p = int16_t(int64_t(depth) * percent / 100);
    return uint16_t(p / 4 * 4);
}

ReadOutPlan PlanReadOut(uint8_t flags, int16_t triggerPointer, int16_t writePointer, int c)
{
    ReadOutPlan plan;
    const bool triggered = (flags & kFlagTriggered) != 0;
    if (flags & kFlagWrapped) {
        // Once the ring has wrapped, the oldest group follows the one at the write pointer:
        // pointer 100 with c = 4 starts at 104, and a trigger at 50 gets index 50 - 104 + 2048 =
        // 1994. The second modulo is needed because % keeps a negative sign.
        plan.first = ((writePointer + c) % kRingRecords + kRingRecords) % kRingRecords;
        if (triggered)
            plan.triggerIndex =
                ((triggerPointer - plan.first + kRingRecords) % kRingRecords + kRingRecords) % kRingRecords;
    } else {
        plan.first = 0;
        if (triggered) plan.triggerIndex = triggerPointer;
    }
    int n = writePointer + c - plan.first;
    // In the wrapped example 100 + 4 - 104 is 0, which means the full 2048 records. Unwrapped,
    // pointer 100 with c = 1 gives 101.
    if (n <= 0) n += kRingRecords;
    plan.records = std::min(std::max(n, 0), kRingRecords);
    return plan;
}

namespace {

// Runs before merging: one per sample record, positions hold every start and the last end.
struct RawRuns {
    std::vector<uint32_t> values;
    std::vector<uint64_t> positions{0};

    void Append(uint32_t value, uint64_t end)
    {
        values.push_back(value);
        positions.push_back(end);
    }
    // The last c runs each lengthened by w samples.
    void Extend(int c, uint64_t w)
    {
        const size_t last = positions.size() - 1;
        // Each end moves by its own run's growth and that of the runs before it. For c = 2 and w =
        // 3, positions 0, 1, 2 become 0, 4, 8. The bound on last keeps the starting 0 in place.
        for (int k = 0; k < c && size_t(k) < last; ++k)
            positions[last - size_t(k)] += uint64_t(c - k) * w;
    }
    gen1::SampleRuns Merged() const
    {
        // Merging waits until all records are in: Extend counts one run per record, and joined
        // neighbours would make it lengthen the wrong ones.
        gen1::SampleRuns runs;
        for (size_t i = 0; i < values.size(); ++i) {
            if (!runs.values.empty() && runs.values.back() == values[i])
                runs.ends.back() = positions[i + 1];
            else {
                runs.values.push_back(values[i]);
                runs.ends.push_back(positions[i + 1]);
            }
        }
        return runs;
    }
};

}  // namespace

DecodedCapture DecodeRecords(const uint8_t* records, int count, int c, long long triggerIndex)
{
    DecodedCapture out;
    RawRuns group0;
    RawRuns group1;
    uint64_t position = 0;
    bool sampleSeen = false;
    bool triggerFound = triggerIndex < 0;
    for (int g = 0; g < count / c; ++g) {
        const uint8_t* group = records + size_t(g) * c * kRecordBytes;
        // The marker of the group's last record decides for the whole group.
        const uint8_t lastMarker = group[(c - 1) * kRecordBytes + 4];
        if (lastMarker < kRepeatMarker) {
            for (int r = 0; r < c; ++r) {
                const uint8_t* record = group + r * kRecordBytes;
                if (!triggerFound && triggerIndex == (long long)g * c + r) {
                    out.triggerPosition = (long long)position;
                    triggerFound = true;
                }
                ++position;
                group0.Append(GetU32(record), position);
                group1.Append(record[4] & kClockBits, position);
            }
            sampleSeen = true;
            continue;
        }
        // A trigger inside a repeat group lies at its first repeated sample; in a leading repeat
        // group (whose samples were not kept) that is the capture's first sample.
        if (!triggerFound && triggerIndex / c == g) {
            out.triggerPosition = (long long)position;
            triggerFound = true;
        }
        const uint32_t repeats = GetU32(group);
        // Before the first sample group there is no run to lengthen.
        if (!sampleSeen) continue;
        if (repeats == 0) {
            VYN_TRACE(kTraceArea, "read-out: repeat group %d counts 0, ignored", g);
            continue;
        }
        // The sample group already supplied one round, so a count of 5 with c = 2 adds 4 rounds,
        // or 8 samples.
        const uint64_t w = repeats - 1;
        group0.Extend(c, w);
        group1.Extend(c, w);
        position += uint64_t(c) * w;
    }
    out.group0 = group0.Merged();
    out.group1 = group1.Merged();
    if (!triggerFound) {
        VYN_TRACE(kTraceArea, "read-out: trigger record %lld lies outside the %d records read", triggerIndex, count);
        out.triggerPosition = -1;
    }
    // Covers both a capture without a trigger and a trigger index that was not found.
    if (out.triggerPosition < 0) out.triggerPosition = (long long)out.group0.End();
    return out;
}

}  // namespace qx7134
