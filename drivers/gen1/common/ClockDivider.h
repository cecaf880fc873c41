#pragma once
// The clock divider of a rate below an analyzer's base rate, shared by every first-generation
// family: the analyzer samples at base / (divider + 1).
#include <cmath>
#include <cstdint>
#include <optional>

namespace gen1 {

// base / rate rounded, minus 1. None when the rate is not above zero or its divider is larger than
// `maxDivider` (what the analyzer's field holds): a divider cut to the field would program another
// rate.
inline std::optional<uint32_t> DividerFor(double base, double rate, uint32_t maxDivider)
{
    if (!(rate > 0) || !std::isfinite(rate)) return std::nullopt;
    const double divider = std::round(base / rate) - 1;
    if (!(divider >= 0) || divider > double(maxDivider)) return std::nullopt;
    return uint32_t(divider);
}

}  // namespace gen1
