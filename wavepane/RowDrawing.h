#pragma once
// What a channel or bus row draws for a visible range, decided apart from the drawing itself so
// that the decisions (segments, value boxes, texts, shortening) can be checked without pixels.
// x is the bitmap column: 0 at the first visible sample.
#include <functional>
#include <vector>

#include "ChannelMask.h"
#include "ISampleSource.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "wavepane/TimeBase.h"
#include "wavepane/WavePaneExport.h"

using TextMeasure = std::function<int(const CString&)>;

struct RowBand {
    int top = 0;
    int height = 25;
    int High() const { return top + 4; }
    int Low() const { return top + height - 4; }
    int Middle() const { return top + height / 2; }
};

struct WAVEPANE_API RowLabel {
    RECT box{};
    CString text;
};

// A channel waveform: one line through every level and edge, and the "0"/"1" labels of the
// segments wide enough for them. Empty when fewer than 10 samples are visible or the source is.
// Where the level changes at every column (one-pixel segments), the edges fill the band between
// the levels: such a stretch is a block, drawn filled, and the line passes through it.
struct WAVEPANE_API ChannelWavePlan {
    std::vector<POINT> line;
    std::vector<RECT> blocks;
    std::vector<RowLabel> labels;
};
WAVEPANE_API ChannelWavePlan PlanChannelWave(ISampleSource& source, const TimeBase& base, const ChannelMask& channel,
                                             const RowBand& band, LONGLONG first, LONGLONG last,
                                             const TextMeasure& measure, int textHeight);

// One value box of a bus waveform: slopes of width d, the upper outline unless the value is all
// low, the lower one unless it is all high, and the value text when it fits.
struct WAVEPANE_API BusBox {
    int x0 = 0;
    int x1 = 0;
    int slope = 0;
    bool upper = false;
    bool lower = false;
    bool dense = false;  // boxes of 2 pixels or less in a row, drawn as one filled block
    RowLabel label;      // empty text: none drawn
};
WAVEPANE_API std::vector<BusBox> PlanBusWave(ISampleSource& source, const TimeBase& base, const ChannelMask& mask,
                                             int format, const RowBand& band, LONGLONG first, LONGLONG last,
                                             const TextMeasure& measure, int textHeight);

// The outline points of a box side: from the middle up (or down) to the level and back.
WAVEPANE_API std::vector<POINT> BoxOutline(const BusBox& box, const RowBand& band, bool upper);
