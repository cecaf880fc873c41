#pragma once
// DALI lines at 1 MHz (a half bit of 416 samples for the decoder) and a CDaliPlug over them on
// channel 0.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DaliPlug.h"
#include "PlugCapture.h"
#include "plugins/DALI/DaliGenerator.h"

inline constexpr LONGLONG kDaliHalf = 416;
inline constexpr LONGLONG kDaliIdle = 24 * kDaliHalf;

// Frames of the given bit counts ({value, bits}), idle before each and after the last.
inline std::unique_ptr<CEdgeCapture> DaliLine(const std::vector<std::pair<unsigned, int>>& frames,
                                              LONGLONG idleAfter = kDaliIdle)
{
    CSignalBuilder signal(1);
    signal.Set(0, 0, true);
    LONGLONG at = kDaliIdle;
    for (const auto& [value, count] : frames)
        at = AddDaliFrame(signal, 0, DaliBits(value, count), 1e6, at) + kDaliIdle;
    return signal.Build(at - kDaliIdle + idleAfter);
}

// A line of stretches: {high?, samples} in order from position 0.
inline std::unique_ptr<CEdgeCapture> DaliStretches(const std::vector<std::pair<bool, LONGLONG>>& stretches)
{
    CSignalBuilder signal(1);
    LONGLONG at = 0;
    for (const auto& [high, samples] : stretches) {
        signal.Set(0, at, high);
        at += samples;
    }
    return signal.Build(at);
}

struct DaliRun {
    explicit DaliRun(std::unique_ptr<CEdgeCapture> line) : capture(std::move(line), 1) {}
    BOOL Analyze() { return capture.Analyze(plug, rows); }
    // "type:value" of a timeline's items, idle fillers left out.
    static std::vector<std::string> Listed(const ResultTimeline& timeline)
    {
        std::vector<std::string> items;
        for (const ResultItem& item : timeline)
            if (item.type != kIdleItemType)
                items.push_back(std::to_string(item.type) + ":" + std::to_string(item.value));
        return items;
    }
    std::vector<std::string> Bits() const { return Listed(plug.Decoder().bits); }
    std::vector<std::string> Frames() const { return Listed(plug.Decoder().frames); }

    PlugCapture capture;
    CDaliPlug plug;
    PlugRowList rows{};
};
