#pragma once
// What the QXK4164's set-up window shows and how its controls change the settings, apart from the
// window: depth list, rate and unit, period and duration texts, trigger position text, threshold
// and external-input lists. The window reads these and forwards its controls to them.
#include <string>
#include <vector>

#include "Settings.h"

namespace demo {

constexpr int kRateUnits[3] = {1, 1000, 1000000};
constexpr uint32_t kThresholds[4] = {2500, 3000, 3600, 5000};

// The depth entries for S1 (from S1 itself down, at least 1023) and the entry that is S2 (0 when
// none is).
struct DepthList {
    std::vector<std::string> labels;
    int selected = 0;
};
DepthList BuildDepthList(const CaptureSettings& s);
// "64K " for 65535 and so on: the label of a depth minus 1.
std::string DepthLabel(uint32_t depthMinus1);

// Index of the largest unit (1, 1000, 1,000,000) not above the rate.
int UnitIndexFor(uint32_t rate);
std::string RateText(uint32_t rate, int unitIndex);
// "%.8f s", "%.5f ms", "%.2f us" or "%.0f ns" by the size of t.
std::string TimeText(double seconds);
// The period of one sample and the duration of the capture: "<period> / <duration>".
std::string PeriodText(const CaptureSettings& s);
// "50 %,  65535".
std::string PositionText(const CaptureSettings& s);

// The rate typed into the edit (at most 8 characters, decimal) times the unit; text that does not
// convert, or a product not above 0, keeps the rate. Validates afterwards.
void ApplyRateText(CaptureSettings& s, const std::string& text, int unitIndex, const ModelInfo& model);
void SelectDepth(CaptureSettings& s, int index);
void SelectThreshold(CaptureSettings& s, int index);
// Ext list entries: 0 ignored, 1 low, 2 high.
void SelectExt(CaptureSettings& s, int ext, int index);
int ExtIndex(const CaptureSettings& s, int ext);
int ThresholdIndex(const CaptureSettings& s);

}  // namespace demo
