#pragma once
// A CClocklinePlug over synthesised clocked words: chip select on channel 0, the clock on 1,
// DATA1 on 2 and DATA2 on 3 (the plug-in's default buses).
#include <vector>

#include "ClocklinePlug.h"
#include "PlugCapture.h"
#include "SignalSynth.h"

inline constexpr SerialLines kClocklineLines{0, 1, 2, 3};

inline std::vector<unsigned> Values(const ResultTimeline& timeline)
{
    std::vector<unsigned> values;
    for (const ResultItem& item : timeline)
        if (item.type == kClocklineWordItem) values.push_back(static_cast<unsigned>(item.value));
    return values;
}

// The plug-in's sampling settings for an SPI mode: modes 0 and 3 sample on the rising edge, 1 and
// 2 on the falling one; CPOL is the idle level.
inline void SetSpiMode(CClocklineSettings& s, int mode)
{
    s.samplePoint = mode == 0 || mode == 3 ? kSampleRising : kSampleFalling;
    s.idleLevel = mode >= 2 ? 1 : 0;
}

inline BOOL AnalyzeClockline(CClocklinePlug& plug, PlugCapture& capture, PlugRowList* rows = nullptr)
{
    PlugRowList scratch{};
    return capture.Analyze(plug, rows ? *rows : scratch);
}
