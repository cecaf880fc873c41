#pragma once
// Marks on the time axis: the hit test of the ruler and the waveform area, moving a mark with its
// group, and the ruler's ticks and labels.
#include <utility>
#include <vector>

#include "IWavePane.h"
#include "wavepane/TimeBase.h"
#include "wavepane/WavePaneExport.h"

inline constexpr int kMarkNearPixels = 5;

// Whether absolute pixel u lies within 5 pixels (exclusive) of the mark.
WAVEPANE_API bool IsMarkNear(const TimeBase& base, const WaveMark& mark, LONGLONG u);
// The first mark from index 1 upwards near absolute pixel u, or -1: the trigger mark is never hit.
WAVEPANE_API int FindNearMark(const TimeBase& base, const WaveMarkArray& marks, LONGLONG u);
// Moves mark `index` to p; a mark of a nonzero group takes every mark of its group along by the
// same number of samples. An index outside the array throws CInvalidArgException.
WAVEPANE_API void MoveMarkWithGroup(WaveMarkArray& marks, int index, LONGLONG position);
// Whether a position lies in the visible sample range [PixelsToSamples(scroll),
// PixelsToSamples(scroll + width)].
WAVEPANE_API bool IsMarkVisible(const TimeBase& base, const WaveMark& mark, LONGLONG scroll, int width);

// Where the mark bar draws the marks' labels: each label wants to be centred on its mark
// (left edge and width given, in mark order); a label that would cover one placed before it moves
// right until it is clear, so that marks at one place show every name. A width of 0 (a mark out of
// view) has no label. Returns the left edges.
WAVEPANE_API std::vector<int> PlaceMarkLabels(const std::vector<std::pair<int, int>>& wanted);

struct WAVEPANE_API RulerTick {
    int x = 0;           // control column
    int top = 0;         // the tick runs from y = 38 up to here (35, or 32 every 50 pixels)
    bool label = false;  // a time label centred on x (every 100 pixels, never at pixel 0)
    LONGLONG absolute = 0;
};
inline constexpr int kRulerHeight = 40;
inline constexpr int kRulerTickBottom = 38;
// The ticks over the columns left .. right + 9 with scroll position `scroll` (absolute pixel
// u = x - left + scroll): every 10 pixels a short one, every 50 a long one, every 100 a label.
WAVEPANE_API std::vector<RulerTick> RulerTicks(int left, int right, LONGLONG scroll);
// The value a label at absolute pixel `absolute` shows with `scale` pixels per second (or per
// sample): rounded to the leading decimal place of one tick step, as much as the ruler resolves.
WAVEPANE_API double RulerLabelValue(LONGLONG absolute, double scale);
