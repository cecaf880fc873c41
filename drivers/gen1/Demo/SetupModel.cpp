/*
 * Converts between the acquisition settings and the texts and list indexes that the set-up
 * controls use. One set of functions formats a settings record for display, the other writes a
 * control's choice back into it; no state is kept here. List indexes carry meaning in both
 * directions, so each list's order must match the function that applies its selection. Only the
 * typed rate runs the full validation; the list selections write their words directly.
 */
#include "SetupModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace demo {

namespace {
using C = CaptureSettings;
constexpr int kDepthEntriesMax = 8;
constexpr int kDepthIndexMax = 8;

std::string Format(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}
}  // namespace

std::string DepthLabel(uint32_t depthMinus1)
{
    static const char* const kLabels[] = {"1K ",   "2K ",   "4K ", "8K ", "16K ", "32K ", "64K ", "128K ",
                                          "256K ", "512K ", "1M ", "2M ", "4M ",  "8M ",  "16M "};
    // Only exact powers of two minus 1 have a label: 65535 matches at i = 6 and gives "64K ",
    // while 65536 gives an empty text.
    for (int i = 0; i < int(std::size(kLabels)); ++i)
        if (depthMinus1 == (1024u << i) - 1) return kLabels[i];
    return {};
}

DepthList BuildDepthList(const C& s)
{
    DepthList list;
    for (int k = 0; k < kDepthEntriesMax; ++k) {
        // The list index is the shift itself, which SelectDepth relies on to undo it. A maximum of
        // 65535 gives seven entries, down to 1023 at k = 6.
        const uint32_t v = s.S[C::kMaxDepth] >> k;
        if (v < kMinDepthMinus1) break;
        if (v == s.S[C::kDepth]) list.selected = k;
        list.labels.push_back(DepthLabel(v));
    }
    return list;
}

int UnitIndexFor(uint32_t rate)
{
    int index = 0;
    // The units ascend, so the last one that fits wins: 150,000 gives index 1. A rate of 0 fits
    // none and stays at index 0.
    for (int i = 0; i < 3; ++i)
        if (uint32_t(kRateUnits[i]) <= rate) index = i;
    return index;
}

std::string RateText(uint32_t rate, int unitIndex)
{
    return Format("%.3f", double(rate) / kRateUnits[std::clamp(unitIndex, 0, 2)]);
}

std::string TimeText(double t)
{
    if (t >= 1) return Format("%.8f s", t);
    if (t >= 0.001) return Format("%.5f ms", t * 1e3);
    if (t >= 0.000001) return Format("%.2f us", t * 1e6);
    return Format("%.0f ns", t * 1e9);
}

std::string PeriodText(const C& s)
{
    // The rate is at least 1000 after validation; 0 from an unvalidated record shows no time.
    const double rate = s.S[C::kRate] ? double(s.S[C::kRate]) : 1.0;
    // At 100 MHz and depth 65535 this reads "10 ns / 655.35 us".
    return TimeText(1 / rate) + " / " + TimeText(s.S[C::kDepth] / rate);
}

std::string PositionText(const C& s)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d %s,  %d", int(s.S[C::kTriggerPercent]), "%", int(s.S[C::kDepth]));
    return text;
}

void ApplyRateText(C& s, const std::string& text, int unitIndex, const ModelInfo& model)
{
    // The cut comes before the conversion, so "12345.678" counts as 12345.67.
    const std::string typed = text.substr(0, 8);
    const double product = std::strtod(typed.c_str(), nullptr) * kRateUnits[std::clamp(unitIndex, 0, 2)];
    // The upper limit is tested first because converting a double too large for uint32_t is
    // undefined. A product between 0 and 1 becomes 0, which validation raises to the minimum rate.
    if (product > 0) s.S[C::kRate] = product >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(product);
    // Validation may move the typed rate: 30 MHz with a 100 MHz maximum becomes 33,333,333, the
    // nearest whole divider.
    Validate(s, model);
}

// Shifting a power of two minus 1 gives another one: index 2 of 65535 is 16383.
void SelectDepth(C& s, int index) { s.S[C::kDepth] = s.S[C::kMaxDepth] >> std::clamp(index, 0, kDepthIndexMax); }

void SelectThreshold(C& s, int index) { s.S[C::kThreshold] = kThresholds[std::clamp(index, 0, 3)]; }

void SelectExt(C& s, int ext, int index)
{
    const C::Byte enabled = ext == 0 ? C::kExt0Enabled : C::kExt1Enabled;
    const C::Byte high = ext == 0 ? C::kExt0High : C::kExt1High;
    s.Set(enabled, index == 0 ? 0 : 1);
    // Choosing "ignored" leaves the level byte alone, so the earlier low or high survives while
    // the input is disabled.
    if (index != 0) s.Set(high, index == 2 ? 1 : 0);
}

int ExtIndex(const C& s, int ext)
{
    const C::Byte enabled = ext == 0 ? C::kExt0Enabled : C::kExt1Enabled;
    const C::Byte high = ext == 0 ? C::kExt0High : C::kExt1High;
    if (!s.Get(enabled)) return 0;
    return s.Get(high) ? 2 : 1;
}

int ThresholdIndex(const C& s)
{
    switch (s.S[C::kThreshold]) {
    case 2500: return 0;
    case 3000: return 1;
    case 3600: return 2;
    // 5000 and values that match no level both show as the last entry.
    default: return 3;
    }
}

}  // namespace demo
