#pragma once
// CXmlProtocolEngine: a single-wire decoder driven by a packet description instead of code. Once
// per transaction it walks the description: each field consumes pulses of the data line (a named
// special pulse, or a number of bits each told apart by its low and high times), records an item
// and, for a choice, picks the branch that follows. The items of a transaction go into the result
// timeline behind a packet item that spans them.
//
// Field IDs become item types the first time they are met (the packet's ID first, so it has type
// 1 in a new engine) and keep them, and their look, for the engine's life.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "XmlProtocolModel.h"
#include "framework/BusReader.h"
#include "framework/ItemDrawing.h"
#include "framework/LineChanges.h"
#include "framework/ResultTimeline.h"

// Where the two protocols built on the engine differ.
struct XmlProtocolRules {
    bool oneWireBitReader = true;    // glitch rules and partial fields (1-Wire); else strict bits (SDQ)
    bool keepPartialPackets = true;  // a failed field ends the packet, which is kept; else dropped
    size_t minPacketItems = 2;       // fewer items are no packet
    int unboundedRepeats = 1000;     // what a repetition count of -1 means (0: none)
    size_t minRowItems = 2;          // fewer timeline items show no row
};

struct XmlFieldStyle {
    int drawCode = kXmlDrawValue;
    CString name;
    COLORREF colour = 0;
    std::vector<EnumEntry> alternatives;  // a choice's {value, meaning}
};

// How the plug-in reads the fields' bits this decode.
struct XmlDecodeOptions {
    int emptyBitCount = 0;  // the count of a field whose bitnum is ""
    int bitOrder = -1;      // -1: each field's LSB attribute; 0 least, 1 most significant bit first
};

class CXmlProtocolEngine {
public:
    explicit CXmlProtocolEngine(const XmlProtocolRules& rules) : m_rules(rules) {}

    CBusReader data;       // the data line
    ResultTimeline items;  // the last decode
    // Who is told about a missing timing name while decoding (AfxMessageBox unless a test sets one).
    std::function<void(const CString& text)> report;

    // The whole capture. FALSE with the reason when a document cannot be read (no items then).
    BOOL Decode(const DecodeContext& context, const CString& description, const CString& timing,
                const XmlDecodeOptions& options, CString* why);

    const XmlProtocolRules& Rules() const { return m_rules; }
    const XmlTimingTables& Timing() const { return m_timing; }
    const XmlFieldStyle* StyleOf(int type) const;
    int TypeOf(const CString& id) const;  // 0 for an ID never met
    // The value of the first item of the current packet with the ID's type; 0 when there is none.
    int FieldValue(const CString& reference) const;
    int EvalCount(const CString& expression) const;

private:
    struct Pulse {
        LONGLONG start = 0, end = 0;
        DWORD value = 0;
    };

    int Register(const XmlField& field);
    // A 0 and a 1 bit's windows of a dataset with "no upper limit" as the longest duration, and
    // the limits the spike rules read off them: found once a decode, then every pulse is tested.
    class BitTiming {
    public:
        // With the 1-Wire glitch limits of the decode (the shortest low and high of a plain slot).
        BitTiming(const std::vector<TimingVariable>& timing, LONGLONG minBitLow, LONGLONG minBitHigh);
        // 0 or 1 for the bit whose windows hold the pulse (tried in that order), -1 for neither. The
        // last bit of a field may idle on: only the lower limits of its high and total count.
        int BitOf(LONGLONG low, LONGLONG high, bool last) const { return BitIn(bits, low, high, last); }
        // The same for a plain slot: -1 also when its low or high is shorter than a glitch limit.
        int PlainBitOf(LONGLONG low, LONGLONG high, bool last) const { return BitIn(plainBits, low, high, last); }
        LONGLONG slot;   // the shortest time slot of a bit
        LONGLONG spike;  // the shortest low of a 0 bit: a spike is shorter

    private:
        struct Windows {
            LONGLONG lowMin, lowMax, highMin, highMax, totalMin, totalMax;
            bool Holds(LONGLONG low, LONGLONG high, bool last) const
            {
                const LONGLONG total = low + high;
                return low >= lowMin && low <= lowMax && high >= highMin && total >= totalMin &&
                       (last || (high <= highMax && total <= totalMax));
            }
        };
        static Windows WindowsOf(const TimingVariable& variable);
        static int BitIn(const Windows (&windows)[2], LONGLONG low, LONGLONG high, bool last)
        {
            if (windows[0].Holds(low, high, last)) return 0;
            if (windows[1].Holds(low, high, last)) return 1;
            return -1;
        }
        Windows bits[2];
        Windows plainBits[2];  // their lows and highs no shorter than the glitch limits
    };
    // A field's bits as they are read, and the number they make (0 past 32 bits).
    struct FieldBits {
        bool lsbFirst = true;  // the first bit read is bit 0; else the most significant
        int length = 0;
        uint64_t read = 0;  // bit k: the k-th bit read (those past 63 wrap, as no number needs them)
        void Push(int bit)
        {
            read |= static_cast<uint64_t>(bit) << (length & 63);
            ++length;
        }
        DWORD Value() const
        {
            if (length > 32) return 0;
            if (lsbFirst) return static_cast<DWORD>(read);
            DWORD value = 0;
            for (int k = 0; k < length; ++k)
                value = (value << 1) | static_cast<DWORD>((read >> k) & 1);
            return value;
        }
    };
    // What the reading of a field finds out the same way at every packet of a decode, found the
    // first time: a busy capture reads a field every few pulses.
    struct FieldPlan {
        int type = 0;                           // 0: not registered yet
        std::optional<BitTiming> timing;        // its dataset's bits; none: not found yet
        const TimingVariable* pulse = nullptr;  // a Special's named pulse; null: not found yet
        bool countKnown = false;                // a count that names no field's value
        int count = 0;
        bool valuesKnown = false;         // the hexadecimal values below are read
        DWORD value = 0;                  // a Constant's expected value
        std::vector<DWORD> alternatives;  // a Control's alternatives' values, in order
        // All the above that the field needs is known (the first time it is read): from then on
        // a field whose pulses are all plain slots is read in one go (ReadPlainField).
        bool plainReady = false;
        bool lsbFirst = true;
    };
    FieldPlan& PlanOf(const XmlField& field) { return m_plans[field.plan]; }
    // A plan for the field and each field inside it (XmlField::plan), all unknown yet.
    void AddPlans(XmlField& field);
    // Register, once a field of this decode (its plan).
    int TypeOfField(const XmlField& field, FieldPlan& plan);
    // EvalCount of a field's count (its bits', or a Mul's repetitions), once a field where it
    // names no field's value.
    int CountOf(const CString& expression, FieldPlan& plan);
    // The plan with the field's value and its alternatives' values read, once a field.
    const FieldPlan& ValuesOf(const XmlField& field, FieldPlan& plan);
    // Marks the plan plainReady when it knows what that needs.
    void NotePlainReady(const XmlField& field, FieldPlan& plan);
    BOOL WalkFields(const std::vector<XmlField>& fields);
    BOOL Dispatch(const XmlField& field);
    BOOL OnSpecial(const XmlField& field);
    BOOL OnValue(const XmlField& field, bool isConstant);
    BOOL OnControl(const XmlField& field);
    BOOL OnMul(const XmlField& field);
    // Up to `count` of a plainReady Unknown field in a row, as many as are all plain slots: how
    // many were read (0 for any other field).
    int ReadPlainRepeats(const XmlField& field, int count);
    // Those fields from the fall at that kept change; the walk stays.
    template <bool kOneWire>
    int PlainRepeatsAt(const FieldPlan& plan, size_t fall, int count);
    void PushField(const FieldPlan& plan, const Pulse& pulse)
    {
        m_packet.push_back({plan.type, static_cast<int>(pulse.value), pulse.start, pulse.end});
    }
    void FinishPacket();
    bool LsbFirst(const XmlField& field) const;

    // The named pulse of the "common" dataset (found once a field, in its plan).
    BOOL ReadSpecialPulse(const CString& name, FieldPlan& plan, Pulse* pulse);
    BOOL ReadBitField(const XmlField& field, FieldPlan& plan, bool checkExpected, Pulse* pulse, int bitCount,
                      bool lsbFirst, DWORD expected);
    BOOL ReadOneWireBits(const BitTiming& timing, Pulse* pulse, int bitCount, FieldBits* bits);
    // A plainReady field when each of its bits is a plain slot (see ReadPlainSlots; for the strict
    // reader, a bit), read by index from the kept change the walk stands on; false, with the walk
    // where it was, when one is not (the field's bit reader then reads it as it is).
    bool ReadPlainField(const FieldPlan& plan, Pulse* pulse);
    // The kept change where the first pulse after the walk falls, when the walk stands at a kept
    // change before the capture end.
    bool FirstPlainFall(size_t* fall);
    // ReadPlainField from the fall at that kept change; the walk stays.
    // (kOneWire: by the 1-Wire bit reader's rules, else by the strict reader's.)
    template <bool kOneWire>
    [[gnu::always_inline]] bool PlainFieldAt(const FieldPlan& plan, size_t first, Pulse* pulse);
    // The changes of a field of plain slots: a fall and a rise a bit.
    static size_t PlainFieldChanges(const FieldPlan& plan) { return 2 * static_cast<size_t>(plan.count); }
    // The walk on to a kept change.
    void StandAt(size_t change);
    // One bit's pulse (low, then high) from its fall; what else came instead.
    struct Slot {
        LONGLONG fall = 0, rise = 0, low = 0, high = 0;
        int bit = -1;
        size_t fallChange = 0;  // m_at as the step to the fall left it (checked before use, as m_at)
    };
    enum class SlotRead {
        kBit,         // a bit, m_position at the fall after it
        kSkipped,     // a spike passed over: the bit is still to come
        kNoBit,       // a pulse that is no bit, from slot.fall
        kCutOff,      // the capture ends inside the pulse
        kCaptureEnd,  // no pulse before the capture end
    };
    struct PlainRun {
        int bits = 0;
        LONGLONG firstFall = 0;
        Slot last;
    };
    // The usual pulses, their lows and highs longer than the glitch limits and each fitting a
    // bit, read by index from the kept change the walk stands on while they come, up to the
    // field's bitCount (count of them read before): the walk then stands at the fall after them.
    PlainRun ReadPlainSlots(const BitTiming& timing, int count, int bitCount, FieldBits* bits);
    // Where a 1-Wire field ends: after its last bit's slot, at `afterLast`, or one low time after
    // the last rise when the line idles on long after it.
    LONGLONG FieldEnd(const Slot& lastBit, LONGLONG afterLast) const
    {
        return lastBit.high > m_longIdle ? lastBit.rise + lastBit.low : afterLast;
    }
    // Where a special pulse, or the strict reader's field, ends: at the fall after its (last)
    // pulse; in the packet's last field one low time after the rise when that comes first.
    LONGLONG PulseEnd(LONGLONG rise, LONGLONG low, LONGLONG nextFall) const
    {
        return m_lastField ? std::min(rise + low, nextFall) : nextFall;
    }
    // Any pulse, with the glitch and spike rules.
    SlotRead ReadSlot(const BitTiming& timing, bool last, Slot* slot);
    // m_line.Next and m_line.Seek(position, false), by index from the kept change the walk last
    // stepped to when the position is still there (nearly every step of a bit field) instead of
    // a look-up.
    bool StepToChange(LONGLONG* position);
    bool StandsAtChange() { return m_at < m_line.Kept() && m_line.Position(m_at) == m_position; }
    // m_line.ForgetBefore(m_position), by index when the walk stands at a kept change.
    void ForgetBeforeWalk();
    bool SeekLow(LONGLONG* position);
    enum class SpikeRule { kNone, kInHighPhase, kPulseIsSpike };
    // For a pulse (low, then high from rise to m_position) that fits neither bit: the spike that
    // cut it short, m_position and *high moved past a spike in its high phase.
    SpikeRule ReadOverSpike(const BitTiming& timing, LONGLONG low, LONGLONG rise, LONGLONG* high, bool last);
    // Where the high phase of a pulse (rising at rise after `low`) ends when it runs on over the
    // spikes after highEnd while its slot is unfinished: highEnd when there are none.
    LONGLONG HighEndOverSpikes(const BitTiming& timing, LONGLONG rise, LONGLONG low, LONGLONG highEnd);
    BOOL ReadStrictBits(const BitTiming& timing, Pulse* pulse, int bitCount, FieldBits* bits);
    // The message for a missing timing name; decoding then ends at the capture end.
    BOOL Missing(const CString& name, const char* what);

    XmlProtocolRules m_rules;
    XmlDecodeOptions m_options;
    XmlTimingTables m_timing;
    XmlPacketDescription m_description;
    std::map<CString, int> m_types;  // field ID -> item type
    std::map<int, XmlFieldStyle> m_styles;
    std::vector<FieldPlan> m_plans;  // this decode's fields
    int m_nextType = 1;
    int m_packetType = 0;              // the packet item's
    std::vector<ResultItem> m_packet;  // the items of the transaction being read
    CLineChanges m_line;               // the data line's changes, fetched in batches
    size_t m_at = 0;                   // the kept change StepToChange went to last (checked before use)
    LONGLONG m_position = 0;
    LONGLONG m_end = 0;
    double m_sampleRate = 0;
    LONGLONG m_minBitLow = 0;  // 1-Wire glitch limits in samples at this decode's rate
    LONGLONG m_minBitHigh = 0;
    LONGLONG m_longIdle = 0;   // kLongIdleSeconds in whole samples: a longer high is longer
    bool m_lastField = false;  // the field being read is the last of the packet
};
