/*
 * Converts between the host's records and the byte layouts of the QX4100 family without doing any
 * transfers itself. The first half builds payloads and capture set-ups, parses replies and unrolls
 * the circular sample memory into runs. The second half translates trigger tables:
 * PlanTriggerTable has CTriggerLayout classify the steps, number the records they need and write
 * them out, and PackRecord then packs each one. A hardware record compares one sample with one
 * value, so an edge is expressed by which record the program is waiting in; tables that cannot be
 * expressed this way are refused with a reason.
 */
#include "Protocol.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

#include "drivers/gen1/common/ModelTable.h"

namespace qx4100 {

const ModelFacts kModels[2] = {
    {"QX4124", {3, 2, 0}, 0x00FFFFFF, 2, "Configure4124.dll", 412401},
    {"QX4116", {7, 0x20, 0x21}, 0x0000FFFF, 1, "Configure4116.dll", 411601},
};

const ModelFacts* FindModel(const char* name) { return gen1::FindByName(kModels, name); }

// A zero in the model's list is an unused slot, so identity byte 0 matches no model. The QX4124's
// {3, 2, 0} accepts 3 and 2.
bool IdentityMatches(const ModelFacts& model, uint8_t identity)
{
    for (uint8_t id : model.identities)
        if (id && id == identity) return true;
    return false;
}

// The flags are payload, reply and known, in that order. An unlisted opcode gets the empty entry,
// and CCmdPacket16::Send refuses it.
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

// `length` is the count announced to the analyzer and `dataLength` the bytes carried in this
// payload. They differ for a register read, which carries none, and for a trigger write, whose
// records follow on the bulk pipe.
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

// Rates are floats, so the base rate is recognised within a tolerance instead of by equality.
static bool Near(double a, double b) { return std::fabs(a - b) < kRateTolerance; }
static bool FiniteIn(float v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Accepts the base rate itself or a rate that a divider up to kMaxDivider can produce. DividerFor
// comes last, so it sees only finite, positive rates. Filter, DAC and threshold fields are not
// looked at here; InRange adds those.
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

// The divided bit must agree with Divider, so both use the same Near test: clear goes with divider
// 0, set with a computed one. Filter values other than 1 and 2 set no filter bit.
uint8_t ConfigurationByte(const CaptureSettings& s)
{
    uint8_t config = s.Filter == 2 ? kConfigFilter2 : s.Filter == 1 ? kConfigFilter1 : 0;
    if (!Near(s.Rate, kBaseRate)) config |= kConfigDivided;
    return config;
}

// 0 stands for the undivided base rate. The kMaxDivider fallback is reached only by settings that
// did not pass Validate.
uint32_t Divider(const CaptureSettings& s)
{
    if (Near(s.Rate, kBaseRate)) return 0;
    return gen1::DividerFor(kBaseRate, s.Rate, kMaxDivider).value_or(kMaxDivider);  // validated before
}

// Rounds down: 50 percent of 1,001 samples is 50,050 / 100 = 500. The product is formed in 64 bits
// because 99 times a depth above 43,383,508 no longer fits 32.
uint32_t PreTriggerCount(const CaptureSettings& s)
{
    return static_cast<uint32_t>(uint64_t(uint32_t(s.TriggerPercent)) * s.Depth / 100);
}

// One register write carries all nine bytes: the configuration at 0, the divider from 1 and the
// pre-trigger count from 5.
std::vector<uint8_t> CaptureSetupBytes(const CaptureSettings& s)
{
    std::vector<uint8_t> bytes(9, 0);
    bytes[0] = ConfigurationByte(s);
    PutU32(&bytes[1], Divider(s));
    PutU32(&bytes[5], PreTriggerCount(s));
    return bytes;
}

// Busy wins over running, so a byte with both bits set gives 3; with neither set the result is 2.
int CaptureStateFromFlags(uint8_t flags)
{
    if (flags & kStatusBusy) return 3;
    if (flags & kStatusRunning) return 1;
    return 2;
}

// The lowest byte comes first: 01 02 03 gives 0x030201. Callers must make sure that three bytes
// are there.
static uint32_t SampleAt(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// `any` collects channels high in at least one sample, `all` those high throughout: samples 5 and
// 4 give any = 5 and all = 4. Trailing bytes that make no whole sample are ignored.
LiveLevels ParseLiveLevels(const uint8_t* bytes, uint32_t validBytes)
{
    LiveLevels levels;
    // The AND has to start from all ones, but without a single whole sample that start value would
    // report each channel as high, hence 0.
    levels.all = validBytes >= kBytesPerSample ? 0xFFFFFFFFu : 0;
    for (uint32_t i = 0; i + kBytesPerSample <= validBytes; i += kBytesPerSample) {
        levels.any |= SampleAt(bytes + i);
        levels.all &= SampleAt(bytes + i);
    }
    return levels;
}

Pointers ParsePointers(const uint8_t bytes[12]) { return {GetU32(bytes), GetU32(bytes + 4), GetU32(bytes + 8)}; }

// Gives the trigger's sample position, the sample to start decoding at, and the length in bytes.
// Untriggered captures get kMemorySamples as position, and the subtraction of 8 is held at 0 so
// that it cannot wrap around.
ReadGeometry GeometryFor(bool triggered, bool wrapped, const Pointers& p, uint32_t c)
{
    if (!triggered) return {int64_t(kMemorySamples), 0, c >= 8 ? uint64_t(c) - 8 : 0};
    if (wrapped) {
        // The oldest sample lies triggerOffset samples back from the trigger, around the end of
        // the memory if need be. Adding kLastAddress before subtracting keeps the unsigned sum
        // from dropping below zero when the offset is larger than the address.
        const uint32_t start =
            uint32_t((uint64_t(kLastAddress) + p.triggerAddress - p.triggerOffset + 2) % kMemorySamples);
        return {int64_t(p.triggerOffset), start, uint64_t(kMemorySamples) * kBytesPerSample};
    }
    // The memory never wrapped, so it is read from 0 up to and including writeAddress: address 99
    // means 100 samples.
    return {int64_t((uint64_t(p.triggerAddress) + 1) % kMemorySamples), 0,
            uint64_t(p.writeAddress) * kBytesPerSample + kBytesPerSample};
}

// Turns the circular memory into runs in time order. All checks come before Reset, so a refused
// call leaves `runs` unchanged.
bool DecodeSamples(const uint8_t* buffer, size_t capacity, uint64_t length, uint32_t start, uint32_t sampleMask,
                   gen1::SampleRuns& runs)
{
    if (!buffer || capacity == 0 || capacity > kReadBufferBytes || length == 0 || length > capacity) return false;
    const uint64_t whole = length / kBytesPerSample * kBytesPerSample;
    // The zero test must come first, or the subtraction after it would wrap. `start` has to name a
    // whole sample inside the data.
    if (whole == 0 || uint64_t(start) * kBytesPerSample > whole - kBytesPerSample) return false;
    runs.Reset();
    // With start 4 in ten samples the order is 4 to 9, then 0 to 3. The first one opens the run,
    // and masking drops bits outside sampleMask so that they cannot split runs.
    runs.StartRun(SampleAt(buffer + size_t(start) * kBytesPerSample) & sampleMask);
    for (uint64_t at = (uint64_t(start) + 1) * kBytesPerSample; at < whole; at += kBytesPerSample)
        runs.AppendSample(SampleAt(buffer + at) & sampleMask);
    // the memory is circular: the oldest sample is at the start
    for (uint64_t at = 0; at < uint64_t(start) * kBytesPerSample; at += kBytesPerSample)
        runs.AppendSample(SampleAt(buffer + at) & sampleMask);
    return true;
}

namespace {

// Fields of the host's 116-byte TriggerStep.
constexpr int kStepMask = 0;
// Mask and value begin 32 bytes apart, but only the first four bytes of each are read, which
// covers 32 channels.
constexpr int kStepValue = 32;
constexpr int kStepCount = 96;
constexpr int kStepCondition = 100;
constexpr int kStepThen = 102;
constexpr int kStepThenAction = 103;
constexpr int kStepElse = 104;
constexpr int kStepElseAction = 105;
constexpr int kStepProgramType = 106;  // first record of a table only
constexpr uint16_t kProgramDataQueue = 0x0020;
// Layout of the condition word: bits 0-2 hold the first comparison, 3-5 the second, 7 the edge
// flag, 8-10 the count comparison, 12 joins the count by AND instead of OR, and 13 makes the
// second comparison read the previous sample.
constexpr uint16_t kConditionOp1 = 0x0007;
constexpr uint16_t kConditionOp2 = 0x0038;
constexpr uint16_t kConditionEdge = 0x0080;
constexpr uint16_t kConditionBusBits = 0x00FF;
constexpr int kCountOpShift = 8;
constexpr uint16_t kCountAndBit = 1u << 12;
constexpr uint16_t kSecondIsPreviousBit = 1u << 13;
constexpr uint8_t kTargetBits = 0x30;
// These are the host's comparison codes; PackRecord translates them through kM3.
constexpr uint16_t kOpNever = 0;
constexpr uint16_t kOpAlways = 1;
constexpr uint16_t kOpEqual = 2;
constexpr uint16_t kOpNotEqual = 7;

using HostStep = std::array<uint8_t, kHostStepSize>;

uint16_t ConditionOf(const uint8_t* step) { return uint16_t(GetU16(step + kStepCondition)); }
int CountOpOf(uint16_t condition) { return (condition >> kCountOpShift) & 7; }
// An empty mask is not one channel either, so an edge on no channel is never taken as any change.
bool OneChannel(uint32_t mask) { return std::popcount(mask) == 1; }
// A second comparison is a range, or reads the sample before (a queue's step that sees two samples).
TriggerRefusal SecondComparisonRefusal(uint16_t condition)
{
    return condition & kSecondIsPreviousBit ? TriggerRefusal::SampleBefore : TriggerRefusal::SecondComparison;
}

// ToValue waits for the masked channels to arrive at one value, AnyChange for a single channel to
// flip either way. One Unfollowable step is enough for Plan to refuse the whole table.
enum class EdgeForm { NotAnEdge, ToValue, AnyChange, Unfollowable };

// The masked sample a branch was taken on, as far as the branch tells it.
struct Knowledge {
    // NotEquals means that the masked sample differs from `value` somewhere, without telling in
    // which channel.
    enum Kind { Unknown, Equals, NotEquals } kind = Unknown;
    uint32_t mask = 0;
    uint32_t value = 0;
};

// True when the count cannot influence the branch: "never" joined by OR or "always" joined by AND
// leaves the bus comparison to decide alone.
bool CountPartNeutral(uint16_t condition)
{
    const int countOp = CountOpOf(condition);
    const bool countAnd = condition & kCountAndBit;
    return (countOp == kOpNever && !countAnd) || (countOp == kOpAlways && countAnd);
}

// A step that waits for the other level of the edge step's one channel (then the edge step, else
// itself, without actions): the pair means the edge from that level to the edge step's, wherever
// the wait began, so falling back to it is waiting at the edge step.
bool WaitsForEdgeOf(const uint8_t* wait, int waitIndex, const uint8_t* edge, int edgeIndex)
{
    // No condition bit outside the first comparison may be set, which also rules out an active
    // count part. One channel is required because only there does "the other level" cover all
    // samples that are not the edge's value.
    const uint16_t condition = ConditionOf(wait);
    const uint32_t mask = GetU32(edge + kStepMask);
    return waitIndex != edgeIndex && (condition & ~kConditionOp1) == 0 && (condition & kConditionOp1) == kOpEqual &&
           GetU32(wait + kStepMask) == mask && OneChannel(mask) &&
           (GetU32(wait + kStepValue) & mask) != (GetU32(edge + kStepValue) & mask) && wait[kStepThen] == edgeIndex &&
           wait[kStepElse] == waitIndex && wait[kStepThenAction] == 0 && wait[kStepElseAction] == 0;
}

// An edge step that waits on itself (or on the step that waits for the other level of its one
// channel) without capturing, with no count part and no second value, whose edge is to one value
// or any change of one channel.
EdgeForm EdgeFormOf(const uint8_t* steps, int count, int index)
{
    const uint8_t* step = steps + size_t(index) * kHostStepSize;
    const uint16_t condition = ConditionOf(step);
    if (!(condition & kConditionEdge)) return EdgeForm::NotAnEdge;
    const int elseStep = step[kStepElse];
    // The else step is checked against the table's size before its record is looked at, as it may
    // point past the end.
    const bool waits =
        !(step[kStepElseAction] & kTargetBits) &&
        (elseStep == index || (elseStep < count && step[kStepElseAction] == 0 &&
                               WaitsForEdgeOf(steps + size_t(elseStep) * kHostStepSize, elseStep, step, index)));
    if (!waits || !CountPartNeutral(condition) || (condition & kConditionOp2)) return EdgeForm::Unfollowable;
    const int op = condition & kConditionOp1;
    if (op == kOpEqual) return EdgeForm::ToValue;
    // Any change is followed by one record per level the channel can have had, which works for two
    // levels but not for the many values of a wider mask.
    if (op == kOpAlways && OneChannel(GetU32(step + kStepMask))) return EdgeForm::AnyChange;
    return EdgeForm::Unfollowable;
}

// What a plain step's branch tells of its sample: only a comparison "==" or "!=" that alone
// decides the branch tells anything.
Knowledge BranchKnowledge(const uint8_t* step, bool thenBranch)
{
    const uint16_t condition = ConditionOf(step);
    const int countOp = CountOpOf(condition);
    const bool countAnd = condition & kCountAndBit;
    // Take "== 5" joined by AND to a real count. Its then branch proves the sample was 5, but its
    // else branch may have come from the count alone and proves nothing. With OR it is the other
    // way round.
    const bool busDecides = thenBranch ? countAnd || countOp == kOpNever : !countAnd || countOp == kOpAlways;
    const int op = condition & kConditionOp1;
    if (!busDecides || (condition & kConditionOp2) || (op != kOpEqual && op != kOpNotEqual)) return {};
    const uint32_t mask = GetU32(step + kStepMask);
    // A "!=" that fails proves equality just as a "==" that holds does.
    const bool equal = (op == kOpEqual) == thenBranch;
    return {equal ? Knowledge::Equals : Knowledge::NotEquals, mask, GetU32(step + kStepValue) & mask};
}

// The knowledge as it bears on the channels of `mask`.
Knowledge Project(const Knowledge& k, uint32_t mask)
{
    // Equality narrows to any subset of its channels: 0x35 under mask 0xFF is 5 under 0x0F. A
    // wider mask would need channels that were not compared.
    if (k.kind == Knowledge::Equals && !(mask & ~k.mask)) return {Knowledge::Equals, mask, k.value & mask};
    // Inequality cannot be narrowed, since the difference may lie in a dropped channel. On a
    // single channel it names the opposite level and so becomes an equality.
    if (k.kind == Knowledge::NotEquals && k.mask == mask)
        return OneChannel(mask) ? Knowledge{Knowledge::Equals, mask, k.value ^ mask} : k;
    return {};
}

// The records of one edge step: the first (a wait for the sample before the edge, or a look at
// the channel's level) only where the program enters the step without knowing the sample before.
struct EdgeChain {
    EdgeForm form = EdgeForm::NotAnEdge;
    uint32_t mask = 0;
    uint32_t value = 0;
    bool first = false;
    int start = 0;  // the chain's first record
    // A plain step or a ToValue edge takes one record and AnyChange two, plus one if the chain
    // needs its first record. Records() must append exactly this many, or the branch numbers would
    // point to the wrong records.
    int Records() const
    {
        const int plain = form == EdgeForm::ToValue ? 1 : form == EdgeForm::AnyChange ? 2 : 1;
        return plain + (first ? 1 : 0);
    }
    int Edge() const { return start + (first ? 1 : 0); }  // ToValue: the record that wants the edge
    int Low() const { return Edge(); }                    // AnyChange: the channel was low
    int High() const { return Edge() + 1; }               // AnyChange: the channel was high
};

// Negative, so neither marker can be mistaken for a record number.
constexpr int kNoRecord = -1;
constexpr int kFirstRecord = -2;  // the chain's first record, to be made

// The record a branch with this knowledge enters of an edge chain.
int EntryOf(const EdgeChain& chain, const Knowledge& taken)
{
    // A sample known to be at the edge's value must leave it first, so it enters at the waiting
    // record; one known to differ goes straight to the edge record. Without such knowledge the
    // edge may fall between the branch's sample and the next one, and no entry is right.
    const Knowledge k = Project(taken, chain.mask);
    if (chain.form == EdgeForm::ToValue) {
        if (k.kind == Knowledge::Equals) return k.value == chain.value ? kFirstRecord : chain.Edge();
        return k.kind == Knowledge::NotEquals && k.value == chain.value ? chain.Edge() : kNoRecord;
    }
    // Any change needs the exact level, because the record entered stands for the level last seen.
    if (k.kind != Knowledge::Equals) return kNoRecord;
    return k.value ? chain.High() : chain.Low();
}

// Works in two phases: Plan classifies and numbers, and Records may be called only after Plan
// returned None, because it relies on the chains' start and first fields. The steps are borrowed
// and must outlive the object, and count must be at least 1.
class CTriggerLayout {
public:
    CTriggerLayout(const uint8_t* steps, int count) : m_steps(steps), m_count(count), m_chains(size_t(count)) {}

    // `records` is the step count on an early refusal and the full number of records once the
    // layout is done, so that the refusal text can name it.
    TriggerRefusal Plan(int& records)
    {
        records = m_count;  // at least one record a step
        if (m_count > kMaxTriggerRecords) return TriggerRefusal::TooManyRecords;
        TriggerRefusal refusal = TriggerRefusal::None;
        for (int i = 0; i < m_count; ++i) {
            EdgeChain& chain = m_chains[size_t(i)];
            chain.form = EdgeFormOf(m_steps, m_count, i);
            chain.mask = GetU32(Step(i) + kStepMask);
            chain.value = GetU32(Step(i) + kStepValue) & chain.mask;
            // A second comparison takes precedence over an edge refusal, whichever step comes
            // first in the table.
            if (ConditionOf(Step(i)) & kConditionOp2) refusal = SecondComparisonRefusal(ConditionOf(Step(i)));
            if (chain.form == EdgeForm::Unfollowable && refusal == TriggerRefusal::None) refusal = TriggerRefusal::Edge;
        }
        if (refusal != TriggerRefusal::None) return refusal;
        // No sample precedes the program's start, so an edge in step 0 has to look at one before
        // it can wait.
        if (m_chains[0].form != EdgeForm::NotAnEdge) m_chains[0].first = true;  // entered at the start
        bool followed = true;
        // All branches are visited before numbering, because any of them can still add a first
        // record to the chain it enters and so move the records behind it.
        ForEachBranch([&](int, int target, const Knowledge& k) {
            if (!IsEdge(target)) return;
            const int entry = EntryOf(m_chains[size_t(target)], k);
            if (entry == kNoRecord) followed = false;
            if (entry == kFirstRecord) m_chains[size_t(target)].first = true;
        });
        if (!followed) return TriggerRefusal::Edge;
        // Example: a plain step, an AnyChange with its first record and another plain step start
        // at 0, 1 and 4 and need 5 records.
        int next = 0;
        for (EdgeChain& chain : m_chains) {
            chain.start = next;
            next += chain.Records();
        }
        records = next;
        return next > kMaxTriggerRecords ? TriggerRefusal::TooManyRecords : TriggerRefusal::None;
    }

    // Appends in step order, the order in which Plan numbered the chains, so a record's index
    // equals the number that branches use for it.
    std::vector<HostStep> Records() const
    {
        std::vector<HostStep> out;
        for (int i = 0; i < m_count; ++i) {
            const uint8_t* step = Step(i);
            const EdgeChain& chain = m_chains[size_t(i)];
            if (chain.form == EdgeForm::ToValue)
                AppendToValue(out, step, chain);
            else if (chain.form == EdgeForm::AnyChange)
                AppendAnyChange(out, step, chain);
            else
                out.push_back(Make(step, GetU32(step + kStepValue), ConditionOf(step) & kConditionOp1,
                                   Target(step[kStepThen], BranchKnowledge(step, true)), step[kStepThenAction],
                                   Target(step[kStepElse], BranchKnowledge(step, false)), step[kStepElseAction]));
        }
        return out;
    }

private:
    const uint8_t* Step(int i) const { return m_steps + size_t(i) * kHostStepSize; }
    // Steps past the table are never edges; the bound is tested before the chain is read.
    bool IsEdge(int step) const { return step < m_count && m_chains[size_t(step)].form != EdgeForm::NotAnEdge; }

    // Every branch that leaves a step for another (or for itself after its edge), with what it knows.
    template <typename Visit>
    void ForEachBranch(Visit visit) const
    {
        for (int i = 0; i < m_count; ++i) {
            const uint8_t* step = Step(i);
            const EdgeChain& chain = m_chains[size_t(i)];
            if (chain.form == EdgeForm::NotAnEdge) {
                visit(i, step[kStepThen], BranchKnowledge(step, true));
                visit(i, step[kStepElse], BranchKnowledge(step, false));
            } else if (chain.form == EdgeForm::ToValue) {
                visit(i, step[kStepThen], Knowledge{Knowledge::Equals, chain.mask, chain.value});
            } else {
                // A change can end high or low, so the branch is visited once for each, and the
                // step it leads to must cope with both.
                visit(i, step[kStepThen], Knowledge{Knowledge::Equals, chain.mask, chain.mask});
                visit(i, step[kStepThen], Knowledge{Knowledge::Equals, chain.mask, 0});
            }
        }
    }

    // The record a branch goes to; a step past the table stays past the records (zero records).
    int Target(int step, const Knowledge& k) const
    {
        // With three steps that became five records, step 3 goes to record 5 and step 4 to record
        // 6.
        if (step >= m_count) return step - m_count + m_chains.back().start + m_chains.back().Records();
        const EdgeChain& chain = m_chains[size_t(step)];
        if (chain.form == EdgeForm::NotAnEdge) return chain.start;
        // kNoRecord cannot come up here, because Plan refuses a table with such a branch.
        const int entry = EntryOf(chain, k);
        return entry == kFirstRecord ? chain.start : entry;
    }

    // A record of the table: the step's fields with one plain comparison and two branches.
    static HostStep Make(const uint8_t* from, uint32_t value, uint16_t op, int thenRecord, uint8_t thenAction,
                         int elseRecord, uint8_t elseAction)
    {
        HostStep record;
        // Copying the whole step keeps its mask and count fields. For edge steps the count part is
        // known to be neutral, so repeating it in several records changes nothing.
        std::memcpy(record.data(), from, kHostStepSize);
        PutU32(&record[kStepValue], value);
        // Clears the low eight bits, including the edge flag, and puts in one comparison; the
        // count bits above stay.
        PutU16(&record[kStepCondition], uint16_t((ConditionOf(from) & ~kConditionBusBits) | op));
        record[kStepThen] = uint8_t(thenRecord);
        record[kStepThenAction] = thenAction;
        record[kStepElse] = uint8_t(elseRecord);
        record[kStepElseAction] = elseAction;
        return record;
    }

    // wait "!= V" -> edge, else wait; edge "== V" -> the step's then branch, else edge
    void AppendToValue(std::vector<HostStep>& out, const uint8_t* step, const EdgeChain& c) const
    {
        const uint8_t wait = step[kStepElseAction];
        // For value 5 entered at 5, the samples 5, 3, 5 stay here, move to the edge record and
        // then fire. Until then the step's own else action applies.
        if (c.first) out.push_back(Make(step, c.value, kOpNotEqual, c.Edge(), wait, c.start, wait));
        const int then = Target(step[kStepThen], {Knowledge::Equals, c.mask, c.value});
        out.push_back(Make(step, c.value, kOpEqual, then, step[kStepThenAction], c.Edge(), wait));
    }

    // first "high" -> high, else low; low "high" -> then, else low; high "low" -> then, else high
    void AppendAnyChange(std::vector<HostStep>& out, const uint8_t* step, const EdgeChain& c) const
    {
        const uint8_t wait = step[kStepElseAction];
        const uint8_t act = step[kStepThenAction];
        // Comparing with the mask asks whether the channel is high. This look only picks the
        // record to wait in; it never fires.
        if (c.first) out.push_back(Make(step, c.mask, kOpEqual, c.High(), wait, c.Low(), wait));
        // The two directions get separate targets, because a following edge step may have to be
        // entered at a different record for each level.
        const int rose = Target(step[kStepThen], {Knowledge::Equals, c.mask, c.mask});
        const int fell = Target(step[kStepThen], {Knowledge::Equals, c.mask, 0});
        out.push_back(Make(step, c.mask, kOpEqual, rose, act, c.Low(), wait));
        // The mirror of the record before: value 0 matches when the channel has gone low.
        out.push_back(Make(step, 0, kOpEqual, fell, act, c.High(), wait));
    }

    const uint8_t* m_steps;
    int m_count;
    std::vector<EdgeChain> m_chains;
};

// Swaps the two 2-bit fields while mapping each through kM2: host bits 2-3 end in bits 0-1 and
// host bits 0-1 in bits 2-3. Bits 4-5 pass unchanged and the top two are dropped.
uint8_t HardwareAction(uint8_t host) { return uint8_t(kM2[(host >> 2) & 3] | kM2[host & 3] << 2 | (host & 0x30)); }

// Writes only the named fields, so the caller must supply a zeroed record.
void PackRecord(const uint8_t* step, uint8_t* hw)
{
    const uint16_t condition = ConditionOf(step);
    hw[kHwThenStep] = step[kStepThen];
    hw[kHwElseStep] = step[kStepElse];
    hw[kHwThenAction] = HardwareAction(step[kStepThenAction]);
    hw[kHwElseAction] = HardwareAction(step[kStepElseAction]);
    PutU32(hw + kHwMask, GetU32(step + kStepMask));
    PutU32(hw + kHwValue, GetU32(step + kStepValue));
    hw[kHwCompare] = kM3[condition & kConditionOp1];
    PutU32(hw + kHwCount, GetU32(step + kStepCount));
    // Bits 11 and 12 are stored inverted: a count joined by OR, with bit 12 clear, sets
    // kHwNotBit12.
    hw[kHwCompare2] = uint8_t(kM3[(condition >> kCountOpShift) & 7] | ((condition >> 11) & 1 ? 0 : kHwNotBit11) |
                              ((condition >> 12) & 1 ? 0 : kHwNotBit12));
}

}  // namespace

// On refusal `records` stays empty and `refusal` says why. A null table or a count out of range is
// reported as too many records, with the count as given.
TriggerPlan PlanTriggerTable(const uint8_t* steps, int count)
{
    TriggerPlan plan;
    if (!steps || count < 1 || count > kMaxHostSteps) {
        plan.refusal = TriggerRefusal::TooManyRecords;
        plan.count = count;
        return plan;
    }
    CTriggerLayout layout(steps, count);
    plan.refusal = layout.Plan(plan.count);
    // The page's data queue is refused for what the user set, not for the steps it became.
    if (plan.refusal != TriggerRefusal::None && GetU16(steps + kStepProgramType) == kProgramDataQueue)
        plan.refusal = TriggerRefusal::DataQueue;
    if (plan.refusal != TriggerRefusal::None) return plan;
    const std::vector<HostStep> records = layout.Records();
    plan.records.assign(records.size() * kHardwareRecordSize, 0);
    for (size_t i = 0; i < records.size(); ++i)
        PackRecord(records[i].data(), plan.records.data() + i * kHardwareRecordSize);
    return plan;
}

// An empty result means that the table was refused. Edges can make more records than there were
// steps, so WriteTrigger's count must come from the size of the result, not from `count`.
std::vector<uint8_t> PackTriggerTable(const uint8_t* steps, int count)
{
    return PlanTriggerTable(steps, count).records;
}

// Returns an empty string if nothing was refused. Both languages share one argument list, so a
// changed text must keep its placeholders in the same order and of the same types.
std::string RefusalText(const TriggerPlan& plan, const char* model, bool chinese)
{
    char text[512];
    switch (plan.refusal) {
    case TriggerRefusal::None: return {};
    case TriggerRefusal::TooManyRecords:
        std::snprintf(text, sizeof text,
                      chinese ? "%s 的触发存储只能容纳 %d 个触发步骤，此触发需要 %d 个。请选择较简单的触发。"
                              : "The %s's trigger memory holds %d trigger steps; this trigger needs %d. Please choose "
                                "a simpler trigger.",
                      model, kMaxTriggerRecords, plan.count);
        break;
    case TriggerRefusal::Edge:
        std::snprintf(text, sizeof text,
                      chinese ? "%s 无法使用此触发：它的触发步骤不比较前后两个采样，无法准确识别此触发等待的边沿，"
                                "会在没有该边沿时触发。"
                              : "The %s cannot take this trigger: its trigger steps do not compare a sample with the "
                                "one before, so they cannot tell the edge this trigger waits for and would fire "
                                "without it.",
                      model);
        break;
    case TriggerRefusal::SampleBefore:
        std::snprintf(text, sizeof text,
                      chinese
                          ? "%s 无法使用此触发：它的触发步骤每次只把一个采样与一个数值比较，不能同时读取前一个采样，"
                            "因而分辨不出队列中的数值与夹在两个数值之间的短暂的其他数值，会在队列被打断时触发。"
                          : "The %s cannot take this trigger: its trigger steps compare one sample with one value "
                            "and cannot also read the sample before, so they cannot tell a queued value from a "
                            "short other value between two of them, and would fire where the queue was broken.",
                      model);
        break;
    case TriggerRefusal::DataQueue:
        std::snprintf(text, sizeof text,
                      chinese ? "%s 无法使用两个或更多数值的数据队列：它的触发步骤每次只把一个采样与一个数值比较，"
                                "分辨不出总线是否从一个数值直接变为下一个数值，会漏掉队列或在队列被打断时触发。"
                                "请使用特定数据触发。"
                              : "The %s cannot take a data queue of two values or more: its trigger steps compare "
                                "one sample with one value, so they cannot tell whether the bus went straight from "
                                "one value to the next, and would miss the queue or fire where it was broken. "
                                "Please use a Data trigger.",
                      model);
        break;
    case TriggerRefusal::SecondComparison:
        std::snprintf(text, sizeof text,
                      chinese ? "%s 无法使用此触发：它的触发步骤只能将通道与一个数值比较，而此触发要与两个数值比较。"
                              : "The %s cannot take this trigger: its trigger steps compare the channels with one "
                                "value, and this trigger compares them with two.",
                      model);
        break;
    }
    return text;
}

}  // namespace qx4100
