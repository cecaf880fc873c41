/*
 * Hit-tests, moves and shows marks, and works out where the ruler's ticks and the marks' labels
 * go. Nothing is stored here: each function works on the values passed in. Marks hold sample
 * positions, and TimeBase turns these into absolute pixels for the hit test, or the scrolled
 * pixels into samples for the visibility test.
 */
#include "wavepane/MarkModel.h"

#include <cmath>

#include "platform/core/Exceptions.h"

namespace {

constexpr int kShortTickTop = 35;
constexpr int kLongTickTop = 32;
constexpr int kTickEvery = 10;
constexpr int kLongTickEvery = 50;
constexpr int kLabelEvery = 100;
constexpr int kRulerOverrun = 9;

}  // namespace

bool IsMarkNear(const TimeBase& base, const WaveMark& mark, LONGLONG u)
{
    // Both ends are open: a mark at pixel 100 is hit from 96 to 104.
    const LONGLONG x = base.SamplesToPixels(mark.position);
    return x - kMarkNearPixels < u && u < x + kMarkNearPixels;
}

int FindNearMark(const TimeBase& base, const WaveMarkArray& marks, LONGLONG u)
{
    // The lowest index wins when several marks are near, even if a later one is closer.
    for (size_t i = 1; i < marks.size(); ++i)
        if (IsMarkNear(base, marks[i], u)) return static_cast<int>(i);
    return -1;
}

void MoveMarkWithGroup(WaveMarkArray& marks, int index, LONGLONG position)
{
    if (index < 0 || index >= static_cast<int>(marks.size())) throw CInvalidArgException();
    WaveMark& moved = marks[static_cast<size_t>(index)];
    // Group 0 means ungrouped. Without this branch, moving one such mark would shift every
    // ungrouped mark.
    if (moved.group == 0) {
        moved.position = position;
        return;
    }
    // Taken before the loop, which changes moved.position too, as moved refers into the same
    // array.
    const LONGLONG shift = position - moved.position;
    const int group = moved.group;
    for (WaveMark& mark : marks)
        if (mark.group == group) mark.position += shift;
}

bool IsMarkVisible(const TimeBase& base, const WaveMark& mark, LONGLONG scroll, int width)
{
    return mark.position >= base.PixelsToSamples(scroll) && mark.position <= base.PixelsToSamples(scroll + width);
}

std::vector<RulerTick> RulerTicks(int left, int right, LONGLONG scroll)
{
    std::vector<RulerTick> ticks;
    for (int x = left; x <= right + kRulerOverrun; ++x) {
        // With left 120 and scroll 95, column 125 is pixel 100: a long tick with a label.
        const LONGLONG u = (x - left) + scroll;
        if (u % kTickEvery != 0) continue;
        RulerTick tick;
        tick.x = x;
        tick.absolute = u;
        tick.top = u % kLongTickEvery == 0 ? kLongTickTop : kShortTickTop;
        tick.label = u % kLabelEvery == 0 && u != 0;
        ticks.push_back(tick);
    }
    return ticks;
}

double RulerLabelValue(LONGLONG absolute, double scale)
{
    const double value = static_cast<double>(absolute) / scale;
    const double step = kTickEvery / scale;
    // A scale of zero or below gives no usable step for log10, so the value goes back unrounded.
    if (!std::isfinite(step) || step <= 0) return value;
    // At scale 3 a step is 3.33, so the resolution is 1 and pixel 100 shows 33 instead of 33.33.
    const double resolution = std::pow(10.0, std::floor(std::log10(step)));
    return std::round(value / resolution) * resolution;
}

std::vector<int> PlaceMarkLabels(const std::vector<std::pair<int, int>>& wanted)
{
    constexpr int kGap = 3;  // between two labels, beside their frames
    std::vector<int> lefts;
    for (const auto& [left, width] : wanted) {
        int placed = left;
        // Clearing one label can land on another already checked, so the passes repeat until
        // nothing moves. Two labels 20 wide wanted at 10 and 12 end at 10 and 33.
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t k = 0; k < lefts.size() && width > 0; ++k) {
                if (wanted[k].second == 0) continue;  // a mark out of view has no label
                const int otherLeft = lefts[k], otherRight = lefts[k] + wanted[k].second;
                if (placed < otherRight + kGap && otherLeft < placed + width + kGap) {
                    placed = otherRight + kGap;
                    moved = true;
                }
            }
        }
        // Labels of width 0 get an entry too, which keeps lefts and wanted in step by index.
        lefts.push_back(placed);
    }
    return lefts;
}
