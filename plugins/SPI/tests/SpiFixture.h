#pragma once
// A CSpiPlug over a synthesised capture whose buses are single channels 0 to 3 (CS, CLK, MOSI,
// MISO in the plug-in's default bus order: chip select 0, clock 1, MOSI 2, MISO 3).
#include <memory>
#include <vector>

#include "PlugCapture.h"
#include "SignalSynth.h"
#include "SpiPlug.h"

struct SpiCapture : PlugCapture {
    static constexpr SerialLines kLines{0, 1, 2, 3};
    explicit SpiCapture(std::unique_ptr<CEdgeCapture> capture, int channels = 4)
        : PlugCapture(std::move(capture), channels)
    {}
};

inline std::vector<unsigned> Words(const ResultTimeline& t)
{
    std::vector<unsigned> words;
    for (const ResultItem& item : t)
        if (item.type == kSpiWordItem) words.push_back(static_cast<unsigned>(item.value));
    return words;
}
