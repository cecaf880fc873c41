#pragma once
// ISampleSource: the samples of a whole capture as 256-bit ChannelMask words, read by the display,
// the search, the exports and the plug-ins. The program implements it over the driver's groups
// (CCompositeSource); the display has an empty stand-in (CEmptySource).
//
// A reader tells the end of a search from a found change by comparing the position before and
// after the call: a search that finds nothing leaves the position unchanged.
#include "ChannelMask.h"
#include "platform/core/Types.h"

// The trigger position of a capture that did not trigger (stopped before its trigger came): no
// sample holds a trigger, so the display draws no trigger mark.
inline constexpr LONGLONG kNoTriggerPos = -1;

// Whether a trigger position marks a sample: the one rule for "the capture holds a trigger".
// Where it does not, nothing offers or uses the trigger as a position (not as a sample index, a
// range's end, a search's start or a measurement's mark).
inline bool IsTriggerSample(LONGLONG triggerPos) { return triggerPos >= 0; }

class ISampleSource {
public:
    // The whole sample at position.
    virtual ChannelMask GetSample(LONGLONG position) = 0;
    // Moves *position to the next position at which a channel of mask changes, or leaves it
    // unchanged; returns the whole sample at the (possibly new) position.
    virtual ChannelMask NextChange(LONGLONG* position, const ChannelMask& mask) = 0;
    // Moves *position to the last sample of the preceding stretch that differs under mask, or
    // leaves it unchanged; returns the whole sample at the (possibly new) position.
    virtual ChannelMask PrevChange(LONGLONG* position, const ChannelMask& mask) = 0;
    // The number of samples of the capture.
    virtual LONGLONG GetEnd() = 0;
    // The sample position of the trigger of the last capture; kNoTriggerPos when it did not trigger.
    virtual LONGLONG GetTriggerPos() = 0;
    // Up to `count` changes in one call, as NextChange one after another finds them: their
    // positions and the whole samples there; *position moves to the last one. Returns how many
    // were found (0: none left). A reader that walks a long stretch (an export) saves a call and a
    // sample's return per change; a source without a faster way keeps this one.
    virtual int NextChanges(LONGLONG* position, const ChannelMask& mask, LONGLONG* positions, ChannelMask* samples,
                            int count)
    {
        int found = 0;
        for (; found < count; ++found) {
            const LONGLONG before = *position;
            const ChannelMask sample = NextChange(position, mask);
            if (*position == before) break;
            positions[found] = *position;
            samples[found] = sample;
        }
        return found;
    }
    // The same for a mask inside one group of 32 channels (word `group` of the samples): the
    // positions and the group's word of the sample at each, all a walk over that group's channels
    // needs (a whole sample is eight times the memory to fill and to read).
    virtual int NextGroupChanges(LONGLONG* position, int group, DWORD mask, LONGLONG* positions, DWORD* words,
                                 int count)
    {
        if (group < 0 || group >= ChannelMask::kWords) return 0;
        ChannelMask wholeMask;
        wholeMask.Words[group] = mask;
        constexpr int kStage = 64;
        ChannelMask samples[kStage];
        int found = 0;
        while (found < count) {
            const int asked = count - found < kStage ? count - found : kStage;
            const int got = NextChanges(position, wholeMask, positions + found, samples, asked);
            for (int k = 0; k < got; ++k)
                words[found + k] = samples[k].Words[group];
            found += got;
            if (got < asked) break;
        }
        return found;
    }

protected:
    // Sources are members of their owners and never deleted through this interface.
    ~ISampleSource() = default;
};
