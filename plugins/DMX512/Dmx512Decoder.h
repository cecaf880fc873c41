#pragma once
// The DMX512 decoder: one line at 250 kbit/s, read run by run (a run's bits counted by dividing
// its length by the bit time). A packet is a BREAK (logical 0 for more than 22 bits), a MAB (mark
// after break) and slots of a start bit, eight data bits least significant first and two stop
// bits; the first slot after a BREAK carries the start code.
#include <array>
#include <cstdint>
#include <vector>

#include "DMX512Settings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"
#include "framework/RunWalk.h"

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

// The same division for every run, answered from a table for the runs up to some bits long:
// nearly all of a busy line's. The table has a fixed size, so that a slot's loop tests a run
// against a constant and reads it relative to the decoder, with no register of its own.
class CDmxRunMeasure {
public:
    // Bits of a run without a whole bit, or longer than the table holds: more than any slot
    // holds, and a shift of a slot's 32 bits by it leaves none of them.
    static constexpr uint32_t kNoBit = 31;

    void Reset(LONGLONG bitTime);  // 1 or more
    DmxRunBits Measure(LONGLONG samples) const;
    // The run's bits from the table, for a loop that only counts them.
    uint32_t Bits(LONGLONG samples) const
    {
        if (static_cast<uint64_t>(samples) >= m_short.size()) [[unlikely]]
            return kNoBit;
        return m_short[static_cast<size_t>(samples)].bits;
    }
    // The samples of a bit of a run whose Bits are not kNoBit.
    LONGLONG BitLength(LONGLONG samples) const { return m_short[static_cast<size_t>(samples)].bitLength; }

private:
    struct ShortRun {
        uint8_t bits;
        uint16_t bitLength;
    };
    LONGLONG m_bitTime = 1;
    std::array<ShortRun, 4097> m_short{};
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
    CDmxRunMeasure m_measure;
};
