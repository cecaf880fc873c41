#pragma once
// A CSpiPlug over a synthesised capture whose buses are single channels 0 to 3 (CS, CLK, MOSI,
// MISO in the plug-in's default bus order: chip select 0, clock 1, MOSI 2, MISO 3).
#include <memory>
#include <vector>

#include "SignalSynth.h"
#include "SpiPlug.h"

struct SpiCapture {
    static constexpr SerialLines kLines{0, 1, 2, 3};

    explicit SpiCapture(std::unique_ptr<CEdgeCapture> capture, int channels = 4) : edges(std::move(capture))
    {
        buses = OneBusPerChannel(channels);
        info.Buses = &buses;
        info.SampleRate = 1e6f;
    }
    // Analyzes with the given settings; the words of each row as (value, start, end).
    BOOL Analyze(CSpiPlug& plug, PlugRowList& rows)
    {
        plug.ApplySettings();
        return plug.Analyze(&info, &rows, &edges->Source());
    }

    std::unique_ptr<CEdgeCapture> edges;
    PlugBusArray buses;
    PlugCaptureInfo info;
};

inline std::vector<unsigned> Words(const ResultTimeline& t)
{
    std::vector<unsigned> words;
    for (const ResultItem& item : t)
        if (item.type == kSpiWordItem) words.push_back(static_cast<unsigned>(item.value));
    return words;
}
