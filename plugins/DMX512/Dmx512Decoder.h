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
public:
    void Reset(LONGLONG bitTime);  // 1 or more
    DmxRunBits Measure(LONGLONG samples) const
    {
        if (static_cast<uint64_t>(samples) >= m_short.size()) return Divide(samples);
        const ShortRun& run = m_short[static_cast<size_t>(samples)];
        return {run.bits, run.bitLength};
    }

private:
    DmxRunBits Divide(LONGLONG samples) const;
    struct ShortRun {
        uint16_t bits;
        uint16_t bitLength;
    };
    LONGLONG m_bitTime = 1;
    std::vector<ShortRun> m_short;  // by the run's samples from 0 up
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
    // The run from *pos to the line's next change (or the capture end), *pos moved there; false
    // at the end or for a run shorter than half a bit. Runs usually follow one another: the level
    // at a run's start is then known from the change that ended the run before, and its end is
    // mostly among the line's changes held, both answered here; other runs are read out of line.
    bool ReadLevelRun(LONGLONG* pos)
    {
        const LONGLONG start = *pos;
        int value = 0;
        if (start != m_levelKnownAt || start >= m_end || !m_lineWalk.NextHeld(start, pos, &value))
            return ReadLevelRunRead(pos);
        const bool level = m_knownLevel;
        m_levelKnownAt = *pos;
        m_knownLevel = (value != 0) != m_inverted;
        return TakeRun(start, level, *pos);
    }
    bool ReadLevelRunRead(LONGLONG* pos);
    // The run from start to end at `level` as the current run; false when it has no whole bit.
    bool TakeRun(LONGLONG start, bool level, LONGLONG end)
    {
        m_runStart = start;
        m_runLevel = level;
        m_runEnd = end;
        const DmxRunBits run = m_measure.Measure(m_runEnd - m_runStart);
        m_runBits = run.bits;
        if (m_runBits == 0) return false;
        m_bitLength = run.bitLength;
        return true;
    }
    void ForgetRun();
    bool ReadBits(LONGLONG* pos, LONGLONG* start, unsigned count);
    bool ReadSlot(LONGLONG* pos);
    void EmitSlot();
    void EmitBreak();
    bool LogicalLevel(LONGLONG pos) const { return line.IsHighAt(pos) != m_inverted; }

    bool m_inverted = false;
    LONGLONG m_end = 0;
    LONGLONG m_bitTime = 0;
    CDmxRunMeasure m_measure;

    LONGLONG m_runStart = -1;
    LONGLONG m_runEnd = -1;
    bool m_runLevel = false;
    LONGLONG m_runBits = 0;
    LONGLONG m_bitLength = 0;
    LONGLONG m_consumed = 0;

    LONGLONG m_slotStart = 0;
    LONGLONG m_dataStart = 0;
    LONGLONG m_dataEnd = 0;
    LONGLONG m_slotEnd = 0;
    int m_byte = 0;
    LONGLONG m_breakStart = 0;
    LONGLONG m_mabStart = 0;
    LONGLONG m_mabEnd = 0;
    bool m_inPacket = true;
    LONGLONG m_levelKnownAt = -1;  // the position of the last change read, with the level after it
    bool m_knownLevel = false;
    CChangeWalk m_lineWalk;  // the line's changes, run after run (set for each decode)
    // The bits of the last ReadBits, the first read in bit 0 (a slot's fields are at most 8 bits).
    DWORD m_bits = 0;
};
