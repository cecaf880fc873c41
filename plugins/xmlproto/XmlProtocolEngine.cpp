#include "XmlProtocolEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

namespace {
// The 1-Wire bit reader's glitch rules: a low this short is a spike, and a high this short lies
// inside one low phase (the line bounced while pulled low). They are 10 and 100 samples, which at
// 100 MHz is 100 ns and 1 us; at lower rates they shrink to those times, since 100 samples at
// 1 MHz would swallow every bit's recovery time.
constexpr LONGLONG kMinBitLowSamples = 10;
constexpr LONGLONG kMinBitHighSamples = 100;
constexpr double kMinBitLowSeconds = 100e-9;
constexpr double kMinBitHighSeconds = 1e-6;

LONGLONG GlitchLimit(LONGLONG samples, double seconds, double sampleRate)
{
    return std::min(samples, static_cast<LONGLONG>(seconds * sampleRate));
}
// A last bit whose high lasts longer than this ends one low time after its rise, not at the far
// falling edge of whatever comes next.
constexpr double kLongIdleSeconds = 0.00015;

// The whole samples in a duration: a count of samples is longer than the duration when it is
// longer than this. Past any capture's length (and for NaN) no count is longer.
LONGLONG WholeSamples(double samples)
{
    constexpr double kLongest = 0x1p62;
    if (!(samples < kLongest)) return static_cast<LONGLONG>(kLongest);
    return static_cast<LONGLONG>(std::floor(std::max(samples, -kLongest)));
}
}  // namespace

BOOL CXmlProtocolEngine::Decode(const DecodeContext& context, const CString& description, const CString& timing,
                                const XmlDecodeOptions& options, CString* why)
{
    items.Clear();
    // A capture's items start in one huge page rather than a series of small growing blocks.
    items.Reserve(vyn::GrowingArray<ResultItem>::kHugePage / sizeof(ResultItem));
    m_position = 0;
    m_end = context.end;
    m_sampleRate = context.sampleRate;
    m_options = options;
    m_minBitLow = GlitchLimit(kMinBitLowSamples, kMinBitLowSeconds, m_sampleRate);
    m_minBitHigh = GlitchLimit(kMinBitHighSamples, kMinBitHighSeconds, m_sampleRate);
    m_longIdle = WholeSamples(m_sampleRate * kLongIdleSeconds);
    m_timing = {};
    if (!ParseXmlTimingSet(timing, m_sampleRate, &m_timing, why)) return FALSE;
    if (!ParseXmlPacketDescription(description, &m_description, why)) return FALSE;
    m_plans.clear();  // the fields are those parsed just now
    AddPlans(m_description.packet);
    m_packetType = Register(m_description.packet);
    m_line.Start(data, context);
    while (m_position < m_end) {
        const LONGLONG before = m_position;
        // A packet never reads back before where it starts.
        ForgetBeforeWalk();
        m_packet.clear();
        // The packet's last field is the last of the transaction.
        m_lastField = true;
        if (WalkFields(m_description.packet.fields)) FinishPacket();
        // Every built-in description starts with a pulse that is consumed even when it fails;
        // a pass that read nothing still moves on, so decoding always ends.
        if (m_position <= before && !m_line.Next(&m_position)) m_position = m_end;
    }
    return TRUE;
}

const XmlFieldStyle* CXmlProtocolEngine::StyleOf(int type) const
{
    const auto it = m_styles.find(type);
    return it == m_styles.end() ? nullptr : &it->second;
}

int CXmlProtocolEngine::TypeOf(const CString& id) const
{
    const auto it = m_types.find(id);
    return it == m_types.end() ? 0 : it->second;
}

int CXmlProtocolEngine::FieldValue(const CString& reference) const
{
    const std::string& text = reference.str();
    const size_t dot = text.find('.');
    if (dot == 0) return 0;
    const int type = TypeOf(CString(text.substr(0, dot).c_str()));
    if (type == 0) return 0;
    for (const ResultItem& item : m_packet)
        if (item.type == type) return item.value;
    return 0;
}

int CXmlProtocolEngine::EvalCount(const CString& expression) const
{
    const std::string& text = expression.str();
    if (text.empty()) return m_options.emptyBitCount;
    const size_t minus = text.find('-', 1);  // a leading minus belongs to the number ("-1")
    if (minus == std::string::npos) return std::atoi(text.c_str());
    const std::string left = text.substr(0, minus);
    const std::string right = text.substr(minus + 1);
    // "N-ID.value" or "ID.value-N".
    if (const int number = std::atoi(left.c_str()); number != 0) return number - FieldValue(CString(right.c_str()));
    return FieldValue(CString(left.c_str())) - std::atoi(right.c_str());
}

int CXmlProtocolEngine::Register(const XmlField& field)
{
    if (const int known = TypeOf(field.id); known != 0) return known;
    const int type = m_nextType++;
    m_types[field.id] = type;
    XmlFieldStyle style;
    style.drawCode = XmlDrawCodeOf(field.drawType);
    style.name = field.name;
    style.colour = ParseXmlColour(field.colour);
    if (field.type == XmlFieldType::Control)
        for (const XmlField& alternative : field.fields)
            style.alternatives.push_back({static_cast<int>(ParseXmlHex(alternative.value)), alternative.name});
    m_styles[type] = std::move(style);
    return type;
}

void CXmlProtocolEngine::AddPlans(XmlField& field)
{
    field.plan = m_plans.size();
    m_plans.emplace_back();
    for (XmlField& inner : field.fields)
        AddPlans(inner);
}

int CXmlProtocolEngine::TypeOfField(const XmlField& field, FieldPlan& plan)
{
    if (plan.type == 0) plan.type = Register(field);
    return plan.type;
}

int CXmlProtocolEngine::CountOf(const CString& expression, FieldPlan& plan)
{
    if (plan.countKnown) return plan.count;
    const int count = EvalCount(expression);
    // Only a count that is a number (or the empty count's) is the same at every packet.
    const std::string& text = expression.str();
    if (text.find('-', 1) == std::string::npos) {
        plan.countKnown = true;
        plan.count = count;
    }
    return count;
}

const CXmlProtocolEngine::FieldPlan& CXmlProtocolEngine::ValuesOf(const XmlField& field, FieldPlan& plan)
{
    if (plan.valuesKnown) return plan;
    plan.value = ParseXmlHex(field.value);
    for (const XmlField& alternative : field.fields)
        plan.alternatives.push_back(ParseXmlHex(alternative.value));
    plan.valuesKnown = true;
    return plan;
}

void CXmlProtocolEngine::NotePlainReady(const XmlField& field, FieldPlan& plan)
{
    const bool valuesNeeded = field.type != XmlFieldType::Unknown;
    plan.lsbFirst = LsbFirst(field);
    plan.plainReady =
        plan.type != 0 && plan.timing && plan.countKnown && plan.count > 0 && (!valuesNeeded || plan.valuesKnown);
}

// The fields of the packet or of a Control's branch, in order. The last of them is the last of the
// packet when the branch itself is. A field that fails ends the walk: the packet so far is kept
// (TRUE) or dropped (FALSE) by the protocol's rule.
BOOL CXmlProtocolEngine::WalkFields(const std::vector<XmlField>& fields)
{
    const bool branchIsLast = m_lastField;
    m_lastField = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i + 1 == fields.size() && branchIsLast) m_lastField = true;
        if (!Dispatch(fields[i])) return m_rules.keepPartialPackets;
    }
    return TRUE;
}

BOOL CXmlProtocolEngine::Dispatch(const XmlField& field)
{
    switch (field.type) {
    case XmlFieldType::Special: return OnSpecial(field);
    case XmlFieldType::Unknown: return OnValue(field, false);
    case XmlFieldType::Constant: return OnValue(field, true);
    case XmlFieldType::Control: return OnControl(field);
    case XmlFieldType::Mul: return OnMul(field);
    case XmlFieldType::Skipped: return TRUE;
    }
    return TRUE;
}

bool CXmlProtocolEngine::LsbFirst(const XmlField& field) const
{
    return m_options.bitOrder < 0 ? field.lsbFirst : m_options.bitOrder == 0;
}

BOOL CXmlProtocolEngine::OnSpecial(const XmlField& field)
{
    FieldPlan& plan = PlanOf(field);
    const int type = TypeOfField(field, plan);
    Pulse pulse;
    if (!ReadSpecialPulse(field.value, plan, &pulse)) return FALSE;
    m_packet.push_back({type, 0, pulse.start, pulse.end});
    return TRUE;
}

BOOL CXmlProtocolEngine::OnValue(const XmlField& field, bool isConstant)
{
    FieldPlan& plan = PlanOf(field);
    Pulse pulse;
    if (plan.plainReady && ReadPlainField(plan, &pulse)) {
        if (isConstant && pulse.value != plan.value) return FALSE;
        PushField(plan, pulse);
        return TRUE;
    }
    TypeOfField(field, plan);  // before its bits, unlike a Control's
    const DWORD expected = isConstant ? ValuesOf(field, plan).value : 0;
    const BOOL read =
        ReadBitField(field, plan, isConstant, &pulse, CountOf(field.bitCount, plan), LsbFirst(field), expected);
    NotePlainReady(field, plan);
    if (!read) return FALSE;
    PushField(plan, pulse);
    return TRUE;
}

BOOL CXmlProtocolEngine::OnControl(const XmlField& field)
{
    Pulse pulse;
    FieldPlan& plan = PlanOf(field);
    if (!plan.plainReady || !ReadPlainField(plan, &pulse)) {
        if (!ReadBitField(field, plan, false, &pulse, CountOf(field.bitCount, plan), LsbFirst(field), 0)) return FALSE;
        // Its type is the next new one only once it has been read.
        TypeOfField(field, plan);
        ValuesOf(field, plan);
        NotePlainReady(field, plan);
    }
    PushField(plan, pulse);
    const std::vector<DWORD>& values = plan.alternatives;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == pulse.value) return WalkFields(field.fields[i].fields);
    return FALSE;  // no alternative: the rest of the packet is not read
}

BOOL CXmlProtocolEngine::OnMul(const XmlField& field)
{
    int count = CountOf(field.repeat, PlanOf(field));
    if (count == -1) count = m_rules.unboundedRepeats;
    const bool mulIsLast = m_lastField;
    m_lastField = false;
    for (int r = 0; r < count; ++r) {
        // Mostly a single field repeated, its bits all plain slots: those are read in a row, and
        // whatever ends the row is read as it is below.
        if (field.fields.size() == 1) {
            // The last repetition of the packet's last field is read below (the strict reader
            // ends it apart).
            r += ReadPlainRepeats(field.fields[0], count - r - (mulIsLast ? 1 : 0));
            if (r == count) {
                m_lastField = mulIsLast;  // as after the last repetition read below
                break;
            }
        }
        for (size_t c = 0; c < field.fields.size(); ++c) {
            if (r == count - 1 && c + 1 == field.fields.size() && mulIsLast) m_lastField = true;
            if (!Dispatch(field.fields[c])) return m_rules.keepPartialPackets;
        }
    }
    return TRUE;
}

int CXmlProtocolEngine::ReadPlainRepeats(const XmlField& field, int count)
{
    const FieldPlan& plan = PlanOf(field);
    size_t fall = 0;
    if (field.type != XmlFieldType::Unknown || !plan.plainReady || !FirstPlainFall(&fall)) return 0;
    const int read =
        m_rules.oneWireBitReader ? PlainRepeatsAt<true>(plan, fall, count) : PlainRepeatsAt<false>(plan, fall, count);
    if (read > 0) StandAt(fall + read * PlainFieldChanges(plan));
    return read;
}

template <bool kOneWire>
int CXmlProtocolEngine::PlainRepeatsAt(const FieldPlan& plan, size_t fall, int count)
{
    // Each field ends at the fall that starts the next, where the walk then stands.
    int read = 0;
    for (Pulse pulse; read < count && PlainFieldAt<kOneWire>(plan, fall, &pulse);) {
        PushField(plan, pulse);
        fall += PlainFieldChanges(plan);
        ++read;
        if (m_line.Position(fall) >= m_end) break;
    }
    return read;
}

void CXmlProtocolEngine::FinishPacket()
{
    if (m_packet.empty() || m_packet.size() < m_rules.minPacketItems) return;
    const ResultItem packet{m_packetType, 0, m_packet.front().start, m_packet.back().end};
    if (items.IsEmpty())
        items.Push(packet);
    else
        items.Append(packet.type, packet.value, packet.start, packet.end);
    // The fields lie inside the packet item: added as they are, without the filler rules.
    items.Push(m_packet.data(), m_packet.size());
}

BOOL CXmlProtocolEngine::Missing(const CString& name, const char* what)
{
    const CString text = name + what;
    VYN_TRACE("xmlproto", "timing set: %s", text.GetString());
    if (report)
        report(text);
    else
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    m_position = m_end;
    return FALSE;
}

BOOL CXmlProtocolEngine::ReadSpecialPulse(const CString& name, FieldPlan& plan, Pulse* pulse)
{
    // A falling edge, the rise after it, and the next fall (where the bits after it start).
    if (!SeekLow(&m_position)) return m_position = m_end, FALSE;
    const LONGLONG fall = m_position;
    if (!StepToChange(&m_position)) return m_position = m_end, FALSE;
    const LONGLONG rise = m_position;
    if (!StepToChange(&m_position)) return m_position = m_end, FALSE;
    const LONGLONG nextFall = m_position;
    if (plan.pulse == nullptr) {
        const auto variable = m_timing.common.find(name);
        if (variable == m_timing.common.end()) return Missing(name, "该变量没有定义");
        plan.pulse = &variable->second;
    }
    const LONGLONG low = rise - fall;
    // A pulse that does not fit is consumed: the next attempt starts at the next falling edge.
    if (!plan.pulse->Accepts(low, nextFall - rise, m_lastField)) return FALSE;
    *pulse = {fall, PulseEnd(rise, low, nextFall), 0};
    return TRUE;
}

BOOL CXmlProtocolEngine::ReadBitField(const XmlField& field, FieldPlan& plan, bool checkExpected, Pulse* pulse,
                                      int bitCount, bool lsbFirst, DWORD expected)
{
    if (bitCount <= 0) {
        if (m_rules.oneWireBitReader) return FALSE;
        *pulse = {m_position, m_position, 0};  // nothing to read: the value 0 here
        return !checkExpected || expected == 0;
    }
    if (!plan.timing) {
        const auto timing = m_timing.bits.find(field.dataset);
        if (timing == m_timing.bits.end()) return Missing(field.dataset, "该变量集合不存在");
        // The strict reader knows no glitches: its plain slots are its bits.
        const bool glitchRules = m_rules.oneWireBitReader;
        plan.timing.emplace(timing->second, glitchRules ? m_minBitLow : 0, glitchRules ? m_minBitHigh : 0);
    }
    FieldBits bits;
    bits.lsbFirst = lsbFirst;
    const BOOL read = m_rules.oneWireBitReader ? ReadOneWireBits(*plan.timing, pulse, bitCount, &bits)
                                               : ReadStrictBits(*plan.timing, pulse, bitCount, &bits);
    if (!read) return FALSE;
    pulse->value = bits.Value();
    return !checkExpected || pulse->value == expected;
}

CXmlProtocolEngine::BitTiming::BitTiming(const std::vector<TimingVariable>& timing, LONGLONG minBitLow,
                                         LONGLONG minBitHigh)
    : slot(std::min(timing[0].Total.Min, timing[1].Total.Min)),
      spike(timing[0].Low.Min),
      bits{WindowsOf(timing[0]), WindowsOf(timing[1])},
      plainBits{bits[0], bits[1]}
{
    for (Windows& windows : plainBits) {
        windows.lowMin = std::max(windows.lowMin, minBitLow);
        windows.highMin = std::max(windows.highMin, minBitHigh);
    }
}

CXmlProtocolEngine::BitTiming::Windows CXmlProtocolEngine::BitTiming::WindowsOf(const TimingVariable& variable)
{
    const auto upTo = [](const TimeWindow& window) {
        return window.Max == 0 ? std::numeric_limits<LONGLONG>::max() : window.Max;
    };
    return {variable.Low.Min,    upTo(variable.Low), variable.High.Min,
            upTo(variable.High), variable.Total.Min, upTo(variable.Total)};
}

inline bool CXmlProtocolEngine::StepToChange(LONGLONG* position)
{
    // The kept changes are every change after their base in order: the one after the change at
    // the position is the next. A change dropped or fetched afresh since fails the check.
    const bool standsAtChange = m_at < m_line.Kept() && m_line.Position(m_at) == *position;
    const size_t next = standsAtChange ? m_at + 1 : m_line.FirstAfter(*position);
    if (!m_line.Has(next)) return m_line.Next(position);  // false, at the capture end
    m_at = next;
    *position = m_line.Position(next);
    return true;
}

void CXmlProtocolEngine::ForgetBeforeWalk()
{
    if (!StandsAtChange()) {
        m_line.ForgetBefore(m_position);
        return;
    }
    // The first change after the walk is the kept one after m_at. When the changes up to it go,
    // the walk stands at none.
    size_t after = m_at + 1;
    m_line.ForgetBefore(&after);
    m_at = after - 1;
}

inline bool CXmlProtocolEngine::SeekLow(LONGLONG* position)
{
    if (m_at < m_line.Kept() && m_line.Position(m_at) == *position)
        return !m_line.LevelAfter(m_at) || StepToChange(position);
    return m_line.Seek(position, false);
}

// 1-Wire: spikes are skipped, short highs merge into the low around them, and a pulse that is no
// bit ends the field with the bits read before it (it then starts the next field).
BOOL CXmlProtocolEngine::ReadOneWireBits(const BitTiming& timing, Pulse* pulse, int bitCount, FieldBits* bits)
{
    int count = 0;
    LONGLONG start = m_position, afterLast = m_position;
    Slot lastBit;
    while (m_position < m_end) {
        // Mostly the whole field is plain pulses; the rules below read what interrupts them.
        if (const PlainRun run = ReadPlainSlots(timing, count, bitCount, bits); run.bits > 0) {
            if (count == 0) start = run.firstFall;
            count += run.bits;
            lastBit = run.last;
            afterLast = m_position;
            if (count == bitCount || m_position >= m_end) break;
        }
        Slot slot;
        const SlotRead read = ReadSlot(timing, count == bitCount - 1, &slot);
        if (read == SlotRead::kSkipped) continue;
        if (read == SlotRead::kCaptureEnd) return m_position = m_end, FALSE;
        if (read == SlotRead::kCutOff) {
            // The capture ends inside a bit: the field keeps the bits before it.
            m_position = m_end;
            break;
        }
        if (read == SlotRead::kNoBit) {
            // Not consumed: the next field starts with this pulse, at its kept change.
            m_position = slot.fall;
            m_at = slot.fallChange;
            break;
        }
        if (count == 0) start = slot.fall;
        bits->Push(slot.bit);
        lastBit = slot;
        afterLast = m_position;
        if (++count == bitCount) break;
    }
    if (count == 0) return FALSE;
    pulse->start = start;
    pulse->end = FieldEnd(lastBit, afterLast);
    return TRUE;
}

bool CXmlProtocolEngine::ReadPlainField(const FieldPlan& plan, Pulse* pulse)
{
    size_t fall = 0;
    if (!FirstPlainFall(&fall)) return false;
    const bool read =
        m_rules.oneWireBitReader ? PlainFieldAt<true>(plan, fall, pulse) : PlainFieldAt<false>(plan, fall, pulse);
    if (!read) return false;
    StandAt(fall + PlainFieldChanges(plan));
    return true;
}

bool CXmlProtocolEngine::FirstPlainFall(size_t* fall)
{
    if (m_position >= m_end || !StandsAtChange()) return false;
    // One line's changes alternate: the first fall is this change or the next.
    *fall = m_line.LevelAfter(m_at) ? m_at + 1 : m_at;
    return true;
}

template <bool kOneWire>
inline bool CXmlProtocolEngine::PlainFieldAt(const FieldPlan& plan, size_t first, Pulse* pulse)
{
    const size_t after = first + PlainFieldChanges(plan);
    // Every bit's pulse and the fall after the last: those of a field of plain slots are kept.
    if (!m_line.Has(after)) return false;
    const BitTiming& timing = *plan.timing;
    FieldBits bits;
    bits.lsbFirst = plan.lsbFirst;
    LONGLONG rise = 0, low = 0, high = 0;
    const auto pushBit = [&](size_t fall, bool last) {
        rise = m_line.Position(fall + 1);
        low = rise - m_line.Position(fall);
        high = m_line.Position(fall + 2) - rise;
        const int bit = timing.PlainBitOf(low, high, last);
        if (bit < 0) return false;
        bits.Push(bit);
        return true;
    };
    // The bits before the last, then the last, which may idle on (in the strict reader only at
    // the packet's end).
    size_t fall = first;
    for (; fall + 2 < after; fall += 2)
        if (!pushBit(fall, false)) return false;
    if (!pushBit(fall, kOneWire || m_lastField)) return false;
    const LONGLONG nextFall = m_line.Position(after);
    const LONGLONG end = kOneWire ? FieldEnd({0, rise, low, high}, nextFall) : PulseEnd(rise, low, nextFall);
    *pulse = {m_line.Position(first), end, bits.Value()};
    return true;
}

inline void CXmlProtocolEngine::StandAt(size_t change)
{
    m_at = change;
    m_position = m_line.Position(change);
}

CXmlProtocolEngine::PlainRun CXmlProtocolEngine::ReadPlainSlots(const BitTiming& timing, int count, int bitCount,
                                                                FieldBits* bits)
{
    PlainRun run;
    if (m_at >= m_line.Kept() || m_line.Position(m_at) != m_position) return run;
    // One line's changes alternate: the first fall is this change or the next. The walk goes on
    // in locals, stored once at the end.
    size_t fall = m_line.LevelAfter(m_at) ? m_at + 1 : m_at;
    FieldBits read = *bits;
    for (; count < bitCount && m_line.Has(fall + 2); fall += 2, ++count) {
        const LONGLONG at = m_line.Position(fall), rise = m_line.Position(fall + 1), next = m_line.Position(fall + 2);
        const LONGLONG low = rise - at, high = next - rise;
        const int bit = timing.PlainBitOf(low, high, count == bitCount - 1);
        if (bit < 0) break;
        if (run.bits++ == 0) run.firstFall = at;
        read.Push(bit);
        run.last = {at, rise, low, high, bit};
    }
    if (run.bits == 0) return run;
    *bits = read;
    m_at = fall;
    m_position = m_line.Position(fall);
    return run;
}

CXmlProtocolEngine::SlotRead CXmlProtocolEngine::ReadSlot(const BitTiming& timing, bool last, Slot* slot)
{
    if (!SeekLow(&m_position)) return SlotRead::kCaptureEnd;
    const LONGLONG fall = m_position;
    slot->fall = fall;
    slot->fallChange = m_at;
    if (!StepToChange(&m_position)) return SlotRead::kCaptureEnd;
    LONGLONG rise = m_position;
    LONGLONG low = rise - fall;
    if (low < m_minBitLow) return SlotRead::kSkipped;
    StepToChange(&m_position);  // the next fall, or the capture end
    LONGLONG high = m_position - rise;
    while (high < m_minBitHigh) {
        if (m_position >= m_end || !m_line.Next(&m_position)) return SlotRead::kCutOff;
        rise = m_position;
        low = rise - fall;
        m_line.Next(&m_position);
        high = m_position - rise;
    }
    int bit = timing.BitOf(low, high, last);
    if (bit < 0) {
        // A spike on the line: in this bit's high phase, which then runs on over it; or the
        // pulse itself, which is passed over.
        const SpikeRule rule = ReadOverSpike(timing, low, rise, &high, last);
        if (rule == SpikeRule::kPulseIsSpike) return SlotRead::kSkipped;
        if (rule == SpikeRule::kInHighPhase) bit = timing.BitOf(low, high, last);
    }
    if (bit < 0) return SlotRead::kNoBit;
    *slot = {fall, rise, low, high, bit};
    return SlotRead::kBit;
}

// A pulse that fits neither bit because the next falling edge came before any time slot could
// end (a slot lasts at least the shortest total its bits allow) was cut by a spike: a low too
// short for a 0 bit. When such a spike, under half the pulse's low, lies in the pulse's high
// phase, the high runs on over it (and over any more while the slot is unfinished). When the
// pulse is itself such a low, over before a 0 bit's low would be, and a bit follows it, it is the
// spike. Anything else is left as it was read.
CXmlProtocolEngine::SpikeRule CXmlProtocolEngine::ReadOverSpike(const BitTiming& timing, LONGLONG low, LONGLONG rise,
                                                                LONGLONG* high, bool last)
{
    if (timing.slot <= 0 || timing.spike <= 0 || low + *high >= timing.slot) return SpikeRule::kNone;
    const LONGLONG highEnd = m_position;
    const LONGLONG longer = HighEndOverSpikes(timing, rise, low, highEnd);
    if (longer != highEnd && timing.BitOf(low, longer - rise, last) >= 0) {
        m_position = longer;
        *high = longer - rise;
        return SpikeRule::kInHighPhase;
    }
    if (low + *high >= timing.spike || highEnd >= m_end) return SpikeRule::kNone;
    // The pulse after this one, over the spikes in its own high phase.
    LONGLONG nextRise = highEnd;
    if (!m_line.Next(&nextRise)) return SpikeRule::kNone;
    const LONGLONG nextLow = nextRise - highEnd;
    LONGLONG nextHighEnd = nextRise;
    m_line.Next(&nextHighEnd);  // the capture end when there is none
    nextHighEnd = HighEndOverSpikes(timing, nextRise, nextLow, nextHighEnd);
    if (timing.BitOf(nextLow, nextHighEnd - nextRise, last) < 0) return SpikeRule::kNone;
    return SpikeRule::kPulseIsSpike;  // the next bit starts at m_position
}

LONGLONG CXmlProtocolEngine::HighEndOverSpikes(const BitTiming& timing, LONGLONG rise, LONGLONG low, LONGLONG highEnd)
{
    while (highEnd < m_end && low + (highEnd - rise) < timing.slot) {
        LONGLONG spikeRise = highEnd;
        if (!m_line.Next(&spikeRise)) break;
        const LONGLONG spikeLow = spikeRise - highEnd;
        if (spikeLow >= timing.spike || 2 * spikeLow >= low) break;
        highEnd = spikeRise;
        m_line.Next(&highEnd);  // the capture end when there is none
    }
    return highEnd;
}

// SDQ: every bit must fit its timing, else the whole field fails.
BOOL CXmlProtocolEngine::ReadStrictBits(const BitTiming& timing, Pulse* pulse, int bitCount, FieldBits* bits)
{
    LONGLONG start = m_position, rise = 0, low = 0, nextFall = 0;
    for (int count = 0; count < bitCount; ++count) {
        const bool last = count == bitCount - 1 && m_lastField;
        if (!m_line.Seek(&m_position, false)) return m_position = m_end, FALSE;
        if (count == 0) start = m_position;
        const LONGLONG fall = m_position;
        if (!m_line.Next(&m_position)) return m_position = m_end, FALSE;
        rise = m_position;
        if (!m_line.Next(&m_position)) return m_position = m_end, FALSE;
        nextFall = m_position;
        low = rise - fall;
        const LONGLONG high = nextFall - rise;
        const int bit = timing.BitOf(low, high, last);
        if (bit < 0) {
            m_position = fall;
            return FALSE;
        }
        bits->Push(bit);
    }
    pulse->start = start;
    pulse->end = PulseEnd(rise, low, nextFall);
    return TRUE;
}
