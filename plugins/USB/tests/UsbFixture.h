#pragma once
// A CUsbPlug over a synthesised capture with DATA- on channel 0 and DATA+ on channel 1 (the
// plug-in's default buses), at 12 MHz or 1.5 MHz times the samples a bit.
#include <memory>
#include <vector>

#include "PlugCapture.h"
#include "UsbPlug.h"
#include "plugins/USB/UsbGenerator.h"

inline float UsbRate(const UsbLine& line) { return (line.fullSpeed ? 12e6f : 1.5e6f) * line.bitSamples; }

struct UsbCapture : PlugCapture {
    UsbCapture(std::unique_ptr<CEdgeCapture> capture, const UsbLine& line)
        : PlugCapture(std::move(capture), 2, UsbRate(line))
    {}
};

// Packets one after another, each after 12 idle bit times.
inline std::unique_ptr<CEdgeCapture> Packets(const UsbLine& line, const std::vector<std::vector<bool>>& packets)
{
    CSignalBuilder signal(2);
    LONGLONG at = 0;
    for (const std::vector<bool>& bits : packets)
        at = AddUsbPacket(signal, line, bits, 12, at);
    return signal.Build(at + 12 * line.bitSamples);
}

// The items as type:value, packets and fields in timeline order, fillers left out.
inline std::vector<std::pair<int, int>> TypesAndValues(const ResultTimeline& items)
{
    std::vector<std::pair<int, int>> found;
    for (const ResultItem& item : items)
        if (item.type != kIdleItemType) found.emplace_back(item.type, item.value);
    return found;
}
