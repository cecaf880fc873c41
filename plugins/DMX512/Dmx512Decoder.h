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
    void Reset(LONGLONG bitTime);  // 1 or more
    DmxRunBits Measure(LONGLONG samples) const
    {
        if (static_cast<uint64_t>(samples) >= m_shortCount) return Divide(samples);
        const ShortRun& run = m_shortRuns[samples];
        return {run.bits, run.bitLength};
    }

private:
    DmxRunBits Divide(LONGLONG samples) const;
    LONGLONG m_bitTime = 1;
    std::vector<ShortRun> m_short;  // by the run's samples from 0 up
    const ShortRun* m_shortRuns = nullptr;
    uint64_t m_shortCount = 0;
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
    // Where the read stands: the run being read, measured from `from` (its start, or a place
    // inside it where a read stopped and a fresh one begins), `taken` of its bits read.
    struct Place {
        LONGLONG from = 0;
        DmxRunBits measured;
        LONGLONG taken = 0;
        // Where its bits up to `taken` end: inside the run while bits are left, else its end.
        LONGLONG After(LONGLONG bitsTaken, LONGLONG runEnd) const
        {
            return bitsTaken < measured.bits ? from + measured.bitLength * bitsTaken : runEnd;
        }
    };
    // What the read waits for at the next run: a run longer than a slot, the start bit or the
    // slot's next bits.
    enum class Step { kSeekLong, kStartBit, kSlot };
    // A slot being read: where it starts, its fields' ends found so far and its bits read.
    struct Slot {
        LONGLONG start = 0;
        LONGLONG dataStart = 0;
        LONGLONG dataEnd = 0;
        DWORD bits = 0;  // bit k: the slot's bit k is high
        LONGLONG read = 0;
    };
    enum class SlotRead { kMore, kRead, kFailed, kBreak };
    // The slot's bits in the place's run (at `low`, ending at `end`), as many as it holds up to
    // the slot's end: kMore when the slot goes on in the next run; kRead with the slot's bits all
    // read (the place left after them); kFailed at a fresh run without a whole bit, kBreak at a
    // BREAK.
    static SlotRead ReadSlotRun(Slot& slot, Place& place, LONGLONG end, bool low);
    void EmitSlot(const Slot& slot, LONGLONG end, int frameType);
    void EmitBreak(LONGLONG breakStart, LONGLONG mabStart, LONGLONG mabEnd);
    CDmxRunMeasure m_measure;
};
