#pragma once
// The DMX512 decoder: one line at 250 kbit/s, read run by run (a run's bits counted by dividing
// its length by the bit time). A packet is a BREAK (logical 0 for more than 22 bits), a MAB (mark
// after break) and slots of a start bit, eight data bits least significant first and two stop
// bits; the first slot after a BREAK carries the start code.
#include <vector>

#include "DMX512Settings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"
#include "shared/RunBits.h"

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
    CRunBits m_measure;
};
