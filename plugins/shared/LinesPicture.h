#pragma once
// Small pictures of a few lines of a bus, drawn from their levels, for the trigger pages that show
// what they trigger on.
#include <vector>

#include "platform/ui/Resources.h"

// Each level is this wide, each line this high.
inline constexpr int kLinesPictureStep = 16, kLinesPictureLineHeight = 22;

// Registers bitmap `id` of `module`: the lines one under the other, each given as its levels (0 or
// 1) across equal steps, black on white. All lines have as many steps as the first.
void RegisterLinesPicture(HINSTANCE module, UINT id, const std::vector<std::vector<int>>& lines);
