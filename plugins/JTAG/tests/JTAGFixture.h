#pragma once
// A CJTAGPlug over a synthesised capture with one bus per channel: TCK 0, TMS 1, TDI 2, TDO 3 (the
// plug-in's default buses) and TRST 4 when a test adds it.
#include <memory>
#include <vector>

#include "JTAGPlug.h"
#include "PlugCapture.h"
#include "plugins/JTAG/JtagGenerator.h"

inline constexpr LONGLONG kHalf = 4;  // samples a TCK half period
inline constexpr int kTrstChannel = 4;

// The rising edge of cycle i of AddJtagCycles from 0.
inline LONGLONG RiseOf(size_t cycle) { return static_cast<LONGLONG>(cycle) * 2 * kHalf + kHalf; }

struct JtagCapture : PlugCapture {
    explicit JtagCapture(std::unique_ptr<CEdgeCapture> capture, int channels = 4)
        : PlugCapture(std::move(capture), channels)
    {}
};

inline std::unique_ptr<CEdgeCapture> Cycles(const std::vector<JtagCycle>& cycles, int channels = 4)
{
    CSignalBuilder signal(channels);
    const LONGLONG end = AddJtagCycles(signal, cycles, kHalf, 0);
    return signal.Build(end + 2 * kHalf);
}

inline std::vector<JtagCycle> Joined(std::initializer_list<std::vector<JtagCycle>> parts)
{
    std::vector<JtagCycle> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The non-filler items of a timeline.
inline std::vector<ResultItem> Items(const ResultTimeline& timeline)
{
    std::vector<ResultItem> items;
    for (const ResultItem& item : timeline)
        if (item.type != kIdleItemType) items.push_back(item);
    return items;
}

inline std::vector<int> Values(const ResultTimeline& timeline)
{
    std::vector<int> values;
    for (const ResultItem& item : Items(timeline))
        values.push_back(item.value);
    return values;
}
