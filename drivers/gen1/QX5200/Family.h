#pragma once
// The QX5200 family's answers to the hooks of the first-generation command layer and driver
// object (Gen1DeviceOpt.h, Gen1Device.h).
#include <cmath>
#include <string>

#include "Protocol.h"
#include "drivers/gen1/common/CommandLayer.h"
#include "platform/core/CArchive.h"

namespace qx5200 {

// The clock type the analyzer reports after the clock byte of these settings was programmed
// (ClockMode 1 programs the undivided internal clock, which reads back as ClockType 1).
int ExpectedClockType(const CaptureSettings& settings);
std::string ImagePath(const std::string& folder, const CaptureSettings& settings, const ModelConstants& model);
// The 18 fields in blob order (DacB before ThresholdA).
void ExchangeSettings(CArchive& ar, CaptureSettings& settings, bool storing);

struct Family {
    using Settings = CaptureSettings;
    static constexpr const char* kMutexName = "QX5200DeviceOpt";
    static constexpr const char* kTraceArea = "qx5200";
    static constexpr int kRepliesAfterImage = 2;
    static constexpr DWORD kTriggerCaps = 0x3FFF;
    static constexpr int kPlainTriggerBack = kHeaderWords;
    static constexpr int kPriorityPosition = qx5200::kPriorityPosition;
    static constexpr double kMaxRate = kBaseRate200;
    static constexpr bool kAutoAdjust = true;

    static Settings Defaults(const ModelFacts& model) { return DefaultSettings(model); }
    static bool Validate(Settings& s, const ModelFacts& model) { return qx5200::Validate(s, model); }
    static bool InRange(const Settings& s, const ModelFacts& model) { return qx5200::InRange(s, model); }
    static bool ClockReadBack(const Settings& s, int* expected)
    {
        *expected = ExpectedClockType(s);
        return true;
    }
    static bool DoubleRate(const Settings& s) { return s.ClockType == kClockType200MHz; }
    static std::string ImagePath(const std::string& folder, const Settings& s, const ModelFacts& model)
    {
        return qx5200::ImagePath(folder, s, model);
    }
    static BOOL AfterImage(gen1::CRegisterAccess& access, const Settings& s)
    {
        return access.WriteRegister(kRegClock, ImageClockBytes(s));
    }
    static std::vector<uint8_t> CaptureClockBytes(Settings& s, uint32_t channelsInUse)
    {
        const ChannelSetup setup = ChannelSetupFor(s, channelsInUse);
        s.TimingState = setup.timingState;
        return qx5200::CaptureClockBytes(s, PreTriggerCount(s), setup);
    }
    static uint8_t ControlValue(const Settings& s) { return qx5200::ControlValue(s); }
    static TriggerInfo TriggerInfoFor(const CaptureInfo& info, const Settings& s)
    {
        return qx5200::TriggerInfoFor(info, s.ClockType);
    }
    static std::vector<uint8_t> PackTrigger(const uint8_t* steps, int count) { return PackTriggerTable(steps, count); }
    static void OnIdentity(Settings&, const Identity&, const ModelFacts&) {}
    static void Applied(Settings& live, const Settings& programmed)
    {
        live.AppliedRate = programmed.Rate;
        live.RateChanged = std::fabs(live.Rate - programmed.Rate) < kRateTolerance ? 0 : 1;
    }
    static float SampleRate(const Settings& s) { return s.RateChanged ? s.AppliedRate : s.Rate; }
    static void ExchangeSettings(CArchive& ar, Settings& s, bool storing, int)
    {
        qx5200::ExchangeSettings(ar, s, storing);
    }
    // The older format kept TimingState in the opposite sense.
    static void AfterLoad(Settings& s, int tag);
};

}  // namespace qx5200
