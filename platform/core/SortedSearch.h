#pragma once
// Searching a sorted range from a position known to lie near the answer, as readers that walk a
// capture (runs, toggle lists) do: the search gallops outwards from the hint, so a step over a
// few elements costs a few comparisons instead of a search over the whole range.
#include <algorithm>
#include <cstddef>

namespace vyn {

// std::upper_bound(first, last, value), found from hint (any position in [first, last]).
template <class It, class T>
It UpperBoundNear(It first, It last, It hint, const T& value)
{
    std::ptrdiff_t step = 1;
    if (hint != last && !(value < *hint)) {  // the answer lies after the hint
        It low = hint + 1;
        It high = low;
        while (high != last && !(value < *high)) {
            low = high + 1;
            high = last - high > step ? high + step : last;
            step *= 2;
        }
        return std::upper_bound(low, high, value);
    }
    It high = hint;  // the answer lies at or before the hint
    It low = hint;
    while (low != first) {
        const It probe = low - first > step ? low - step : first;
        if (!(value < *probe)) {
            low = probe + 1;
            break;
        }
        high = low = probe;
        step *= 2;
    }
    return std::upper_bound(low, high, value);
}

}  // namespace vyn
