/*
 * Draws level lines into an in-memory pixel buffer, then registers it as a bitmap. The first
 * line's step count sets the picture's width; the number of lines sets its height.
 */
#include "LinesPicture.h"

#include "platform/ui/Resources.h"

void RegisterLinesPicture(HINSTANCE module, UINT id, const std::vector<std::vector<int>>& lines)
{
    constexpr int kStep = kLinesPictureStep, kLineHeight = kLinesPictureLineHeight, kHigh = 4, kLow = 18;
    constexpr DWORD kWhite = 0x00FFFFFF, kBlack = 0;
    if (lines.empty()) return;
    const int width = static_cast<int>(lines.front().size()) * kStep;
    const int height = static_cast<int>(lines.size()) * kLineHeight;
    std::vector<DWORD> pixels(static_cast<size_t>(width * height), kWhite);
    // Steps beyond the first line's width are dropped here, so a longer line cannot write past a
    // row.
    auto plot = [&](int x, int y) {
        if (x < width && y < height) pixels[static_cast<size_t>(y * width + x)] = kBlack;
    };
    int top = 0;
    for (const std::vector<int>& levels : lines) {
        for (size_t i = 0; i < levels.size(); ++i) {
            const int x0 = static_cast<int>(i) * kStep;
            for (int x = x0; x < x0 + kStep; ++x)
                plot(x, top + (levels[i] ? kHigh : kLow));
            // An edge joins the two levels at the step's start.
            if (i > 0 && levels[i] != levels[i - 1])
                for (int y = top + kHigh; y <= top + kLow; ++y)
                    plot(x0, y);
        }
        // The next line's band starts 22 pixels down: the second line draws high at y 26 and low
        // at y 40.
        top += kLineHeight;
    }
    vyn::ui::RegisterBitmap(module, id, width, height, pixels.data());
}
