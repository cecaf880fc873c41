#pragma once
// A CEppPlug over a synthesised line on channel 0 (the plug-in's default bus), at 1 MHz.
#include <memory>
#include <vector>

#include "EppPlug.h"
#include "PlugCapture.h"
#include "plugins/Epp/EppGenerator.h"

struct EppCapture : PlugCapture {
    explicit EppCapture(std::unique_ptr<CEdgeCapture> capture) : PlugCapture(std::move(capture), 1, 1e6f) {}
};

// The plug-in at `baud` with `dataLength` information characters, after Analyze.
inline std::unique_ptr<CEppPlug> Decoded(EppCapture& capture, int baud, int dataLength, BOOL* rows = nullptr)
{
    auto plug = std::make_unique<CEppPlug>();
    plug->GetSettings().baudRate = baud;
    plug->GetSettings().dataLength = dataLength;
    PlugRowList list{};
    const BOOL analyzed = capture.Analyze(*plug, list);
    if (rows != nullptr) *rows = analyzed;
    return plug;
}

inline std::vector<std::pair<int, int>> TypesAndValues(const ResultTimeline& items)
{
    std::vector<std::pair<int, int>> found;
    for (const ResultItem& item : items)
        if (item.type != kIdleItemType) found.emplace_back(item.type, item.value);
    return found;
}
