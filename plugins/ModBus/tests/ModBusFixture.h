#pragma once
// Modbus lines built level by level with 10 samples a bit (100000 bit/s at 1 MHz unless a run
// names its bit rate), and a CModBusPlug over them with the request line on channel 0 and no
// response line.
#include <memory>
#include <string>
#include <vector>

#include "ModBusPlug.h"
#include "PlugCapture.h"
#include "SignalSynth.h"
#include "plugins/ModBus/ModbusGenerator.h"

inline constexpr LONGLONG kModBusBit = 10;

inline std::unique_ptr<CEdgeCapture> ModBusLine(const std::vector<bool>& levels)
{
    CSignalBuilder signal(1);
    return signal.Build(AddLineBits(signal, 0, levels, kModBusBit, 0));
}

struct ModBusRun {
    explicit ModBusRun(std::unique_ptr<CEdgeCapture> line, int baudRate = 100000)
        : capture(std::move(line), 1, static_cast<float>(baudRate * kModBusBit)),
          baud(baudRate)
    {}
    explicit ModBusRun(const std::vector<bool>& levels) : ModBusRun(ModBusLine(levels)) {}
    ModBusRun(const std::vector<std::vector<unsigned char>>& frames, const ModbusLineSpec& spec, int baudRate = 100000)
        : ModBusRun(ModBusLine(ModbusLineLevels(frames, spec)), baudRate)
    {
        plug.GetSettings().mode = spec.ascii ? kModBusAscii : kModBusRtu;
        plug.GetSettings().parity = spec.parity;
    }
    BOOL Analyze()
    {
        CModBusSettings& s = plug.GetSettings();
        s.baudRate = baud, s.useResponse = 0, s.requestBus = 0;
        return capture.Analyze(plug, rows);
    }
    // "type:value" of a timeline's items, idle fillers left out.
    static std::vector<std::string> Listed(const ResultTimeline& timeline)
    {
        std::vector<std::string> items;
        for (const ResultItem& item : timeline)
            if (item.type != kIdleItemType)
                items.push_back(std::to_string(item.type) + ":" + std::to_string(item.value));
        return items;
    }
    std::vector<std::string> Characters() const { return Listed(plug.Decoder().lines[0].characters); }
    std::vector<std::string> Frames() const { return Listed(plug.Decoder().lines[0].frames); }
    const ResultTimeline& FrameItems() const { return plug.Decoder().lines[0].frames; }

    PlugCapture capture;
    int baud;
    CModBusPlug plug;
    PlugRowList rows{};
};
