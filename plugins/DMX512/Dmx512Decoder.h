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
#include "shared/RunWalk.h"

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
        // The same for a short run; a longer one, beyond the table, as kNoBit (Measure tells).
        uint32_t ShortBits(LONGLONG samples) const
        {
            return static_cast<uint64_t>(samples) < m_shortCount ? m_shortBits[samples] : kNoBit;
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
    // What the read waits for at the next run: a run longer than a slot, the start bit, the
    // slot's next bits, or the MAB after a BREAK.
    enum class Step { kSeekLong, kStartBit, kSlot, kMab };
    // A slot being read: where it starts, its fields' ends found so far and its bits read.
    struct Slot {
        LONGLONG start = 0;
        LONGLONG dataStart = 0;
        LONGLONG dataEnd = 0;
        // Bit k below `read`: the slot's bit k is high. The bits from `read` on hold the level of
        // the run read last, all alike: the runs alternate, so a run flips them all.
        DWORD bits = 0;
        LONGLONG read = 0;
    };
    // The read over the line's runs, one run at a time (Take), with what it has read so far.
    // Decode keeps it in a local, apart from the members the item stores write, so that the
    // compiler need not reload it after each store.
    struct RunRead;
    void EmitSlot(const Slot& slot, LONGLONG end, int frameType);
    void EmitBreak(LONGLONG breakStart, LONGLONG mabStart, LONGLONG mabEnd);
    CDmxRunMeasure m_measure;
};
