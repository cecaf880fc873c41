#pragma once
// A CDigRfPlug over a synthesised capture on data 0, clock 1, enable 2 (the plug-in's default
// buses), and the decoded fields as (type, value) pairs.
#include <utility>
#include <vector>

#include "DigRfPlug.h"
#include "PlugCapture.h"
#include "plugins/DigRF/DigRfSignals.h"

using Fields = std::vector<std::pair<int, int>>;

inline Fields FieldsOf(const ResultTimeline& t)
{
    Fields fields;
    for (const ResultItem& item : t)
        if (item.type != kIdleItemType) fields.push_back({item.type, item.value});
    return fields;
}

inline std::unique_ptr<CEdgeCapture> CtrlCapture(const std::vector<DigRfFrame>& frames, DigRfTiming timing = {})
{
    CSignalBuilder signal(3);
    const LONGLONG end = AddDigRfCtrlFrames(signal, {}, timing, frames, 0);
    return signal.Build(end);
}
