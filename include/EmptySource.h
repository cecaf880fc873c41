#pragma once
// CEmptySource: the display's stand-in until the host gives it a capture. Every sample is all
// zero, a change search finds nothing (the position stays), the end is 0 and the trigger lies at 10.
#include "ISampleSource.h"

class CEmptySource final : public ISampleSource {
public:
    static constexpr LONGLONG kTriggerPos = 10;

    ChannelMask GetSample(LONGLONG) override { return {}; }
    ChannelMask NextChange(LONGLONG*, const ChannelMask&) override { return {}; }
    ChannelMask PrevChange(LONGLONG*, const ChannelMask&) override { return {}; }
    LONGLONG GetEnd() override { return 0; }
    LONGLONG GetTriggerPos() override { return kTriggerPos; }
};
