#pragma once
// The DMX512 decoder: one line at 250 kbit/s, read run by run (a run's bits counted by dividing
// its length by the bit time). A packet is a BREAK (logical 0 for more than 22 bits), a MAB (mark
// after break) and slots of a start bit, eight data bits least significant first and two stop
// bits; the first slot after a BREAK carries the start code.
#include <cstdint>
#include <vector>

#include "DMX512Settings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

enum Dmx512Item {
    kDmxBeginItem = 1,  // the start bit
    kDmxDataItem = 2,
    kDmxEndItem = 3,  // the two stop bits
    kDmxBreakItem = 4,
    kDmxMabItem = 5,
    kDmxBreakFrame = 6,
    kDmxStartFrame = 7,  // the first slot after a BREAK
    kDmxDataFrame = 8,
};

inline constexpr double kDmxBitRate = 250000;

struct ItemStyle;

// A run's length in bits at a whole number of samples a bit: its bits, counted from half a bit
// time on, and the samples of one of its bits (the whole run when it is one bit, 0 when none).
struct DmxRunBits {
    LONGLONG bits = 0;
    LONGLONG bitLength = 0;
};

// The same division for every run, answered from a table for the short runs of a busy line.
class CDmxRunMeasure {
    struct ShortRun {
        uint16_t bits;
        uint16_t bitLength;
    };

public:
    // A run's bits for a loop that reads a slot's runs in a row and wants only how many bits
    // each holds, up to a limit: kNoBit for a run without a whole bit, which then counts as too
    // long wherever a run must end by a limit.
    static constexpr uint32_t kNoBit = 0xFF;
    static constexpr uint32_t kMostCounted = kNoBit - 1;  // more bits are counted as this many

    CDmxRunMeasure() = default;
    // A copy holds tables of its own.
    CDmxRunMeasure(const CDmxRunMeasure& other)
        : m_bitTime(other.m_bitTime),
          m_short(other.m_short),
          m_shortBits(other.m_shortBits)
    {}
    CDmxRunMeasure& operator=(const CDmxRunMeasure& other)
    {
        m_bitTime = other.m_bitTime;
        m_short = other.m_short;
        m_shortBits = other.m_shortBits;
        m_table = Table(*this);
        return *this;
    }

    void Reset(LONGLONG bitTime);  // 1 or more
    // The measure as a loop over many runs holds it: in locals, which the item stores the loop
    // makes cannot reach, so the table is not looked up afresh after each.
    class Table {
    public:
        explicit Table(const CDmxRunMeasure& measure)
            : m_shortRuns(measure.m_short.data()),
              m_shortBits(measure.m_shortBits.data()),
              m_shortCount(measure.m_short.size()),
              m_measure(&measure)
        {}
        DmxRunBits Measure(LONGLONG samples) const
        {
            if (static_cast<uint64_t>(samples) >= m_shortCount) return m_measure->Divide(samples);
            const ShortRun& run = m_shortRuns[samples];
            return {run.bits, run.bitLength};
        }
        // The run's bits as above.
        uint32_t Bits(LONGLONG samples) const
        {
            if (static_cast<uint64_t>(samples) >= m_shortCount) return m_measure->CountedBits(samples);
            return m_shortBits[samples];
        }

    private:
        const ShortRun* m_shortRuns;
        const uint8_t* m_shortBits;
        uint64_t m_shortCount;
        const CDmxRunMeasure* m_measure;  // for the long runs
    };
    const Table& Held() const { return m_table; }
    DmxRunBits Measure(LONGLONG samples) const { return m_table.Measure(samples); }

private:
    DmxRunBits Divide(LONGLONG samples) const;
    uint32_t CountedBits(LONGLONG samples) const;
    LONGLONG m_bitTime = 1;
    // By the run's samples from 0 up: the run's bits and bit length, and its bits as Bits counts
    // them (a byte each: the table a slot's loop reads stays small).
    std::vector<ShortRun> m_short;
    std::vector<uint8_t> m_shortBits;
    Table m_table{*this};  // set anew by Reset
};

class CDmx512Decoder {
public:
    CBusReader line;
    ResultTimeline items;

    void ApplySettings(const CDmx512Settings& settings);
    BOOL LoadBuses(const DecodeContext& context);
    // FALSE, decoding nothing, when the sample rate is below the bit rate (no whole sample a bit).
    BOOL Decode(const CDmx512Settings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return items; }
    // How its item types look (in DMX512Plug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // A level run of the line: where it starts and ends, its logical level and its bits
    // (CDmxRunMeasure's).
    struct Run {
        LONGLONG start = -1;
        LONGLONG end = -1;
        LONGLONG bits = 0;
        LONGLONG bitLength = 0;
        bool level = false;
        bool Holds(LONGLONG pos) const { return pos >= start && pos < end; }
    };
    // Where the walk over the line's runs stands: the run being read and how many of its bits
    // are read, the last change read with the logical level after it, and the walk over the
    // line's changes held. Decode keeps it in a local, apart from the members the item stores
    // write, so that the compiler need not reload it after each store.
    struct RunCursor {
        Run run;
        LONGLONG consumed = 0;
        LONGLONG knownAt = -1;  // -1: none
        bool knownLevel = false;
        CChangeWalk walk;
    };
    // The run from *pos to the line's next change (or the capture end) into cursor.run, *pos
    // moved there; false at the end or for a run shorter than half a bit. Runs usually follow
    // one another: the level at a run's start is then known from the change that ended the run
    // before, and its end is mostly among the line's changes held, both answered here; other runs
    // are read out of line.
    bool ReadLevelRun(RunCursor& cursor, LONGLONG* pos) const
    {
        const LONGLONG start = *pos;
        int value = 0;
        if (start != cursor.knownAt || !cursor.walk.NextHeld(start, pos, &value)) return ReadLevelRunRead(cursor, pos);
        const bool level = cursor.knownLevel;
        cursor.knownAt = *pos;
        cursor.knownLevel = (value != 0) != m_inverted;
        return TakeRun(start, level, *pos, &cursor.run);
    }
    bool ReadLevelRunRead(RunCursor& cursor, LONGLONG* pos) const;
    // The run from start to end at `level` into *run; false when it has no whole bit.
    bool TakeRun(LONGLONG start, bool level, LONGLONG end, Run* run) const
    {
        const DmxRunBits measured = m_measure.Measure(end - start);
        *run = {start, end, measured.bits, measured.bitLength, level};
        return measured.bits != 0;
    }
    // Where a slot's fields lie: its start bit from `start`, its data from dataStart, its stop
    // bits from dataEnd up to `end`.
    struct SlotFields {
        LONGLONG start = 0;
        LONGLONG dataStart = 0;
        LONGLONG dataEnd = 0;
        LONGLONG end = 0;
        int value = 0;
    };
    enum class BitsRead { kRead, kFailed, kBreak };
    // The next `count` bits (8 at most) from *pos into *bits, the first in bit 0, run after run
    // on from the cursor's run: where they start into *start, *pos to where they end. kFailed at
    // a run without a whole bit or at the capture end; kBreak at a BREAK, the cursor's run.
    BitsRead ReadBits(RunCursor& cursor, LONGLONG* pos, LONGLONG* start, unsigned count, DWORD* bits) const;
    // The BREAK, the cursor's run, and the MAB after it from *pos on: emitted when the MAB has a
    // bit.
    void ReadBreak(RunCursor& cursor, LONGLONG* pos);
    // To the next logical 0 from *pos (staying where the line is there); false at the capture end.
    bool SeekStartBit(RunCursor& cursor, LONGLONG* pos) const;
    bool ReadSlot(RunCursor& cursor, LONGLONG* pos);
    // A slot read from the changes held: where its fields lie, and the change that ends the high
    // run holding its stop bits with how many of that run's bits the slot takes.
    struct HeldSlot {
        SlotFields fields;
        const LONGLONG* stopEnd = nullptr;
        LONGLONG stopTaken = 0;
    };
    // The common slot read in one loop over the changes held from `changes` up to `last`: its
    // start bit from `start`, where the line fell, up to changes[0], then every run up to its stop
    // bits a whole number of bits and no BREAK; start and stop bits right. False, *slot left as it
    // was, when the slot is not so or the changes end first. kNearEnd: `last` may come before the
    // most changes a slot takes (kMostSlotChanges), and is watched.
    static constexpr std::ptrdiff_t kMostSlotChanges = 10;
    template <bool kNearEnd>
    static bool MeasureHeldSlot(const CDmxRunMeasure::Table& measure, LONGLONG start, const LONGLONG* changes,
                                const LONGLONG* last, HeldSlot* slot);
    // Slots sent one after another, read from the changes held and emitted, from the start bit at
    // the change read last: the cursor and *pos moved as ReadSlotFields moves them after the last
    // slot. False, with nothing moved, when not even the first slot reads so (ReadSlotFields then
    // reads it run by run).
    bool ReadHeldSlots(RunCursor& cursor, LONGLONG* pos);
    // The slot from its start bit at *pos on into *slot, run by run, the cursor and *pos moved as
    // far as it was read (kRead: to its end).
    BitsRead ReadSlotFields(RunCursor& cursor, LONGLONG* pos, SlotFields* slot) const;
    void EmitSlot(const SlotFields& slot, int frameType);
    void EmitBreak(LONGLONG breakStart, LONGLONG mabStart, LONGLONG mabEnd);
    bool LogicalLevel(LONGLONG pos) const { return line.IsHighAt(pos) != m_inverted; }

    bool m_inverted = false;
    LONGLONG m_end = 0;
    LONGLONG m_bitTime = 0;
    CDmxRunMeasure m_measure;

    bool m_inPacket = true;
};
