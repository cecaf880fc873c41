#include "Settings.h"

#include <algorithm>

#include "drivers/gen1/common/Bytes.h"

namespace demo {

bool IsKnownModel(uint32_t code)
{
    return code == kModel101 || code == kModel102 || code == kModel201 || code == kModel301 || code == kModel401;
}

CaptureSettings CaptureSettings::Defaults()
{
    CaptureSettings s;
    s.Set(kStartSelector, kArmStartSelector);
    s.S[kMaxDepth] = 65535;
    s.S[kDepth] = 65535;
    s.S[kRate] = kRate100MHz;
    s.S[kTriggerPercent] = 50;
    s.S[kThreshold] = 5000;
    s.Set(kExt0High, 1);
    s.Set(kExt1High, 1);
    return s;
}

void CaptureSettings::ToBytes(uint8_t* out) const
{
    for (int i = 0; i < kWords; ++i)
        gen1::PutU32(out + 4 * i, S[i]);
}

CaptureSettings CaptureSettings::FromBytes(const uint8_t* in)
{
    CaptureSettings s;
    for (int i = 0; i < kWords; ++i)
        s.S[i] = gen1::GetU32(in + 4 * i);
    return s;
}

uint32_t CaptureSettings::PreTriggerCount() const { return uint32_t(uint64_t(S[kTriggerPercent]) * S[kDepth] / 100); }

uint32_t RoundRate(uint32_t requested, uint32_t maxRate)
{
    requested = std::clamp(requested, kMinRate, maxRate);
    const uint32_t d = maxRate / requested;  // at least 1: requested is at most maxRate
    auto distance = [&](uint32_t div) {
        const uint32_t rate = maxRate / div;
        return rate > requested ? rate - requested : requested - rate;
    };
    uint32_t best = d;  // a tie keeps d; d - 1 is preferred to d + 1
    if (d >= 2 && distance(d - 1) < distance(best)) best = d - 1;
    if (distance(d + 1) < distance(best)) best = d + 1;
    return maxRate / best;
}

namespace {

// The model's maximum depth minus 1; 0 when the model leaves the stored value.
uint32_t ModelMaxDepth(const ModelInfo& model, bool fast)
{
    switch (model.code) {
    case kModel101: return fast ? 0x1FFFF : 0xFFFF;
    case kModel201: return fast ? 0x3FFFF : 0x1FFFF;
    case kModel301: return fast ? 0x7FFFF : 0x3FFFF;
    case kModel401: return fast ? 0xFFFFF : 0x7FFFF;
    case kModel102:
        switch (model.hardwareVersion) {
        case 3:
        case 5: return 0x1FFFF;
        case 8: return 0x3FFFF;
        case 9: return 0x7FFFF;
        }
    }
    return 0;
}

uint32_t SnapThreshold(uint32_t mv)
{
    if (mv < 3000) return 2500;
    if (mv < 3600) return 3000;
    if (mv < 5000) return 3600;
    return 5000;
}

}  // namespace

void Validate(CaptureSettings& s, const ModelInfo& model)
{
    using C = CaptureSettings;
    const uint32_t maxRate = s.Get(C::kFastCapable) ? kRate200MHz : kRate100MHz;
    s.S[C::kRate] = RoundRate(s.S[C::kRate], maxRate);

    // Only the 0x102AA's depth is taken from the model at this point; the others keep the stored
    // maximum. Either way the depth stays within the sample stores and at least the smallest one
    // offered, so the divisions below have nonzero divisors.
    if (model.code == kModel102) {
        if (const uint32_t depth = ModelMaxDepth(model, s.DoubleRate())) s.S[C::kMaxDepth] = depth;
    }
    uint32_t& maxDepth = s.S[C::kMaxDepth];
    maxDepth = std::clamp(maxDepth, kMinDepthMinus1, kMaxDepthMinus1);

    uint32_t& depth = s.S[C::kDepth];
    depth = std::min(depth, maxDepth);
    const uint32_t m = std::max(maxDepth >> 7, depth);
    depth = maxDepth / (maxDepth / m);

    s.S[C::kTriggerPercent] = std::min<uint32_t>(s.S[C::kTriggerPercent], 100);
    s.S[C::kThreshold] = SnapThreshold(s.S[C::kThreshold]);
}

}  // namespace demo
