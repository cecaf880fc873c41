#pragma once
// A group of 32 channels of a capture kept as its samples, where runs would take more room (a
// clock that toggles every few samples): the group reads its word of each sample in place, and a
// search scans the samples for changes 64 at a time, passing over the blocks where a summary
// shows none of the mask's channels changing.
#include <cstddef>
#include <memory>

#include "RunCapture.h"
#include "SampleWindow.h"

class CSampleGroup : public CCaptureGroup {
public:
    static constexpr size_t kBlock = 1024;  // samples a block of the summary
    // The first `read` samples are in place: summarises the blocks they complete (and the last
    // block once every sample is in place). Searches wait until all are.
    virtual void SamplesRead(size_t read) = 0;
    // Instead: the window summarises the blocks as it first reads their zones in. Until then
    // every block may hold changes.
    virtual void SummariseAsRead() = 0;
};

// The group of channels firstChannel to firstChannel + groupChannels - 1 (firstChannel a multiple
// of 32, groupChannels 1 to 32) in `count` samples of `unit` bytes that `window` holds (the caller
// fills them in and keeps them, and the window), which the group tells where its searches are.
std::unique_ptr<CSampleGroup> MakeSampleGroup(size_t count, size_t unit, int firstChannel, int groupChannels,
                                              CSampleWindow& window);
