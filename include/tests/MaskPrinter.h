#pragma once
// Shows a ChannelMask in test failures as its words, highest first: {7:00000000 ... 0:00000105}.
#include <cstdio>
#include <ostream>

#include "ChannelMask.h"

inline void PrintTo(const ChannelMask& mask, std::ostream* out)
{
    *out << '{';
    for (int w = ChannelMask::kWords - 1; w >= 0; --w) {
        char word[24];
        std::snprintf(word, sizeof word, "%d:%08X", w, mask.Words[w]);
        *out << word << (w > 0 ? " " : "}");
    }
}
