#pragma once
// The QX5200 family (builds QX5532, QX5632, QX5332): its builds, its settings record and the
// arithmetic that is its own (clock types, 200 MHz pairs, pre-trigger limits, priority
// encoding). The command protocol it shares with the QX4300 family is gen1's (Gen1Protocol.h),
// reachable here as qx5200:: names too. Pure functions only; no I/O.
#include "drivers/gen1/common/Gen1Protocol.h"

namespace qx5200 {

using namespace gen1;

// ---- Builds ---------------------------------------------------------------------------------
using ModelConstants = gen1::ModelFacts;
// The three builds, and one by model name (nullptr when unknown).
extern const ModelConstants kModels[3];
const ModelConstants* FindModel(const char* name);

// ---- Settings record ------------------------------------------------------------------------
struct CaptureSettings {
    int32_t TriggerPercent = 10;
    float Rate = 2e8f;
    uint32_t Depth = 0x80000;
    int32_t ClockMode = 0;
    int32_t TimingState = 0;
    int32_t Priority = 1;
    int32_t DacA = 2034;
    float ThresholdA = 1.7f;
    int32_t DacB = 2034;
    float ThresholdB = 1.7f;
    int32_t ClockType = 2;
    float BaseRate = 2e8f;
    int32_t Filter = 0;
    float AppliedRate = 2e8f;
    int32_t RateChanged = 0;
    int32_t Reserved[3] = {0, 0, 0};
};
static_assert(sizeof(CaptureSettings) == 72);
static_assert(offsetof(CaptureSettings, DacA) == 24 && offsetof(CaptureSettings, ThresholdB) == 36);
static_assert(offsetof(CaptureSettings, RateChanged) == 56 && offsetof(CaptureSettings, Reserved) == 60);

constexpr int kPriorityPosition = 0;  // this family's record: 0 position priority, 1 state priority
constexpr int kMaxFilter = 2;
constexpr uint32_t kMaxDivider = 0xFFFFFF;  // the clock register's divider field

CaptureSettings DefaultSettings(const ModelConstants& model);
// Checks and derives ClockType, BaseRate, RateChanged; false leaves the record unchanged.
bool Validate(CaptureSettings& settings, const ModelConstants& model);
// Every field in its range, and the derived fields agreeing with the others (used on settings
// read from a document).
bool InRange(const CaptureSettings& settings, const ModelConstants& model);

// ---- Clock and capture set-up -----------------------------------------------------------------
ClockSetting ClockFor(const CaptureSettings& settings);
ChannelSetup ChannelSetupFor(const CaptureSettings& settings, uint32_t channelsInUse);
uint32_t PreTriggerCount(const CaptureSettings& settings);
uint8_t ControlValue(const CaptureSettings& settings);
// The 17 bytes written to the clock register before a capture.
std::vector<uint8_t> CaptureClockBytes(const CaptureSettings& settings, uint32_t preTrigger, const ChannelSetup& setup);
std::vector<uint8_t> ImageClockBytes(const CaptureSettings& settings);

// ---- Read-back ----------------------------------------------------------------------------------
inline CaptureInfo ParseCapturePointers(const uint8_t bytes[kPointerBytes], const ModelConstants& model, int clockType)
{
    return gen1::ParseCapturePointers(bytes, model.lastAddressClamp, clockType == kClockType200MHz);
}
inline TriggerInfo TriggerInfoFor(const CaptureInfo& info, int clockType)
{
    return gen1::TriggerInfoFor(info, clockType == kClockType200MHz);
}
inline ReadWindow ReadWindowFor(const CaptureInfo& info, int clockType)
{
    return gen1::ReadWindowFor(info, clockType == kClockType200MHz);
}
inline std::vector<uint8_t> PackTriggerTable(const uint8_t* steps, int count)
{
    return gen1::PackTriggerTable(steps, count, true);
}

}  // namespace qx5200
