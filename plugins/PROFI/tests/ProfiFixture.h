#pragma once
// PROFIBUS lines at 1 MHz and a CProfiPlug over them on channel 0: the asynchronous layer at
// 10 samples a bit (100000 bit/s), the synchronous one at 32 samples a bit.
#include <memory>
#include <string>
#include <vector>

#include "PlugCapture.h"
#include "ProfiPlug.h"
#include "SignalSynth.h"
#include "plugins/PROFI/ProfibusGenerator.h"

inline constexpr LONGLONG kProfiBit = 10;
inline constexpr LONGLONG kProfiSyncBit = 32;

// Telegrams' bytes as characters, `gap` idle bits before each and after the last.
inline std::unique_ptr<CEdgeCapture> ProfiAsyncLine(const std::vector<std::vector<unsigned char>>& telegrams,
                                                    int gap = 33)
{
    std::vector<bool> levels;
    for (const auto& bytes : telegrams) {
        levels.insert(levels.end(), static_cast<size_t>(gap), true);
        const std::vector<bool> characters = ProfibusUartLevels(bytes);
        levels.insert(levels.end(), characters.begin(), characters.end());
    }
    levels.insert(levels.end(), static_cast<size_t>(gap), true);
    CSignalBuilder signal(1);
    return signal.Build(AddLineBits(signal, 0, levels, kProfiBit, 0));
}

inline std::unique_ptr<CEdgeCapture> ProfiSyncLine(const std::vector<std::vector<unsigned char>>& frames)
{
    CSignalBuilder signal(1);
    signal.Set(0, 0, false);
    LONGLONG at = 0;
    for (const auto& bytes : frames)
        at = AddProfibusSyncFrame(signal, 0, bytes, kProfiSyncBit, at + 20 * kProfiSyncBit);
    return signal.Build(at + 20 * kProfiSyncBit);
}

struct ProfiRun {
    ProfiRun(std::unique_ptr<CEdgeCapture> line, bool synchronous) : capture(std::move(line), 1)
    {
        plug.GetSettings().transmission = synchronous ? kProfiSynchronous : kProfiAsynchronous;
        plug.GetSettings().baudRate = 100000;
    }
    BOOL Analyze() { return capture.Analyze(plug, rows); }
    // {type, value} of a timeline's items, idle fillers left out.
    static std::vector<std::pair<int, int>> Listed(const ResultTimeline& timeline)
    {
        std::vector<std::pair<int, int>> items;
        for (const ResultItem& item : timeline)
            if (item.type != kIdleItemType) items.emplace_back(item.type, item.value);
        return items;
    }
    std::vector<std::pair<int, int>> Phl() const { return Listed(plug.Decoder().phl); }
    std::vector<std::pair<int, int>> Dll() const { return Listed(plug.Decoder().dll); }

    PlugCapture capture;
    CProfiPlug plug;
    PlugRowList rows{};
};
