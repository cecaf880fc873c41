#pragma once
// One decoded item of an output row, as a decoder adds it and Draw and the exports read it.
#include "platform/core/Types.h"

inline constexpr int kIdleItemType = 0;  // the filler between decoded items

struct ResultItem {
    int type = kIdleItemType;  // the plug-in's item kind; 0 is the idle filler
    int value = 0;
    LONGLONG start = 0;  // first sample position
    LONGLONG end = 0;    // position where the item ends
};
