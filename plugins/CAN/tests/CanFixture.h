#pragma once
// CAN frames put on channel 0 of a synthesised capture at 1 MHz with 10 samples a bit (100 kbit/s),
// and the decoded items of a CCanPlug over it.
#include <memory>
#include <vector>

#include "CanPlug.h"
#include "PlugCapture.h"
#include "SignalSynth.h"

inline constexpr LONGLONG kCanBit = 10;
inline constexpr int kCanKbit = 100;

// Line levels (true recessive) in bit times: idle, then the bits, then idle.
inline std::unique_ptr<CEdgeCapture> CanLine(const std::vector<bool>& bits, int idleBefore = 12, int idleAfter = 12)
{
    std::vector<bool> all(static_cast<size_t>(idleBefore), true);
    all.insert(all.end(), bits.begin(), bits.end());
    all.insert(all.end(), static_cast<size_t>(idleAfter), true);
    CSignalBuilder signal(1);
    return signal.Build(AddLineBits(signal, 0, all, kCanBit, 0));
}

inline std::vector<bool> CanFrames(const std::vector<CanFrameSpec>& frames, int gap = 11)
{
    std::vector<bool> bits;
    for (const CanFrameSpec& frame : frames) {
        std::vector<bool> one = CanFrameBits(frame);
        bits.insert(bits.end(), one.begin(), one.end());
        bits.insert(bits.end(), static_cast<size_t>(gap), true);
    }
    return bits;
}

struct CanRun {
    explicit CanRun(std::unique_ptr<CEdgeCapture> line) : capture(std::move(line), 1) {}
    BOOL Analyze()
    {
        plug.GetSettings().busFrequency = kCanKbit;
        return capture.Analyze(plug, rows);
    }
    // The item types in timeline order, idle fillers left out.
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (const ResultItem& item : plug.Decoder().frames)
            if (item.type != kIdleItemType) types.push_back(item.type);
        return types;
    }
    std::vector<int> Values(int type) const
    {
        std::vector<int> values;
        for (const ResultItem& item : plug.Decoder().frames)
            if (item.type == type) values.push_back(item.value);
        return values;
    }
    PlugCapture capture;
    CCanPlug plug;
    PlugRowList rows{};
};
