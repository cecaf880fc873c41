#pragma once
// HART characters (8O1) built level by level at 1 MHz with 10 samples a bit (100000 bit/s), and a
// CHartPlug over them with RXD on channel 0 and TXD unused.
#include <memory>
#include <string>
#include <vector>

#include "HartPlug.h"
#include "PlugCapture.h"
#include "SignalSynth.h"

inline constexpr LONGLONG kHartBit = 10;

class HartLevels {
public:
    HartLevels& Idle(int bits)
    {
        m_levels.insert(m_levels.end(), static_cast<size_t>(bits), true);
        return *this;
    }
    // One character: start bit, eight data bits (least significant first), odd parity, stop bit.
    HartLevels& Char(int byte, int idleAfter = 0)
    {
        m_levels.push_back(false);
        int ones = 0;
        for (int b = 0; b < 8; ++b) {
            m_levels.push_back(((byte >> b) & 1) != 0);
            ones += (byte >> b) & 1;
        }
        m_levels.push_back(ones % 2 == 0);
        m_levels.push_back(true);
        return Idle(idleAfter);
    }
    HartLevels& Chars(const std::vector<int>& bytes, int idleAfterEach = 0)
    {
        for (int b : bytes)
            Char(b, idleAfterEach);
        return *this;
    }
    std::unique_ptr<CEdgeCapture> Build() const
    {
        CSignalBuilder signal(1);
        return signal.Build(AddLineBits(signal, 0, m_levels, kHartBit, 0));
    }

private:
    std::vector<bool> m_levels{true};
};

// A frame's characters: preambles, delimiter, address, command, byte count, data, check byte.
inline std::vector<int> HartFrame(int delimiter, const std::vector<int>& address, int command,
                                  const std::vector<int>& data, int preambles = 5)
{
    std::vector<int> body{delimiter};
    body.insert(body.end(), address.begin(), address.end());
    body.push_back(command);
    body.push_back(static_cast<int>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    int check = 0;
    for (int b : body)
        check ^= b;
    std::vector<int> frame(static_cast<size_t>(preambles), 0xFF);
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(check);
    return frame;
}

struct HartRun {
    explicit HartRun(const HartLevels& levels) : capture(levels.Build(), 1) {}
    BOOL Analyze()
    {
        CHartSettings& s = plug.GetSettings();
        s.baudRate = 100000, s.txdUsed = 0, s.rxdBus = 0;
        return capture.Analyze(plug, rows);
    }
    // "type:value" of the RXD field items, idle fillers left out.
    std::vector<std::string> Fields() const { return Listed(plug.Decoder().lines[0].fields); }
    std::vector<std::string> Frames() const { return Listed(plug.Decoder().lines[0].frames); }
    static std::vector<std::string> Listed(const ResultTimeline& timeline)
    {
        std::vector<std::string> items;
        for (const ResultItem& item : timeline)
            if (item.type != kIdleItemType)
                items.push_back(std::to_string(item.type) + ":" + std::to_string(item.value));
        return items;
    }
    PlugCapture capture;
    CHartPlug plug;
    PlugRowList rows{};
};
