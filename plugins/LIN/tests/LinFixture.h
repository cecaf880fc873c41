#pragma once
// LIN line levels built bit by bit at 1 MHz with 10 samples a bit (100 kbit/s), and a CLinPlug
// over them.
#include <memory>
#include <string>
#include <vector>

#include "LinPlug.h"
#include "PlugCapture.h"
#include "SignalSynth.h"

inline constexpr LONGLONG kLinBit = 10;

// Builds levels: Idle(n), Low(n), Byte(b) (start, 8 data bits LSB first, stop) and so on.
class LinLevels {
public:
    LinLevels& High(int bits) { return Add(true, bits); }
    LinLevels& Low(int bits) { return Add(false, bits); }
    LinLevels& Byte(int value, int stopBits = 1)
    {
        Low(1);
        for (int i = 0; i < 8; ++i)
            Add(((value >> i) & 1) != 0, 1);
        return High(stopBits);
    }
    // Break of 13 bits, 1-bit delimiter, sync, the protected identifier, then the bytes.
    LinLevels& Frame(int pid, const std::vector<int>& bytes)
    {
        Low(13).High(1).Byte(0x55).Byte(pid);
        for (int b : bytes)
            Byte(b);
        return *this;
    }
    // With a pulse of `glitchSamples` samples at `glitchAt` when given, at the other level than
    // the bit it lies in.
    std::unique_ptr<CEdgeCapture> Build(LONGLONG glitchAt = -1, LONGLONG glitchSamples = 0) const
    {
        CSignalBuilder signal(1);
        if (glitchAt < 0) return signal.Build(AddLineBits(signal, 0, m_levels, kLinBit, 0));
        const auto glitchBit = static_cast<size_t>(glitchAt / kLinBit);
        const std::vector<bool> before(m_levels.begin(), m_levels.begin() + static_cast<std::ptrdiff_t>(glitchBit) + 1);
        const std::vector<bool> after(m_levels.begin() + static_cast<std::ptrdiff_t>(glitchBit) + 1, m_levels.end());
        const LONGLONG at = AddLineBits(signal, 0, before, kLinBit, 0);
        const bool level = m_levels[glitchBit];
        signal.Set(0, glitchAt, !level);
        signal.Set(0, glitchAt + glitchSamples, level);
        return signal.Build(AddLineBits(signal, 0, after, kLinBit, at));
    }

private:
    LinLevels& Add(bool level, int bits)
    {
        m_levels.insert(m_levels.end(), static_cast<size_t>(bits), level);
        return *this;
    }
    std::vector<bool> m_levels{true};
};

struct LinRun {
    explicit LinRun(const LinLevels& levels) : capture(levels.Build(), 1) {}
    explicit LinRun(std::unique_ptr<CEdgeCapture> lines) : capture(std::move(lines), 1) {}
    BOOL Analyze()
    {
        plug.GetSettings().baudRate = 100000;
        return capture.Analyze(plug, rows);
    }
    // "type:value" of every item but the idle fillers.
    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        for (const ResultItem& item : plug.Decoder().items)
            if (item.type != kIdleItemType)
                items.push_back(std::to_string(item.type) + ":" + std::to_string(item.value));
        return items;
    }
    PlugCapture capture;
    CLinPlug plug;
    PlugRowList rows{};
};
