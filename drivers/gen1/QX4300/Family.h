#pragma once
// The QX4300 family's answers to the hooks of the first-generation command layer and driver
// object (Gen1DeviceOpt.h, Gen1Device.h).
#include "Protocol.h"
#include "drivers/gen1/common/CommandLayer.h"
#include "platform/core/CArchive.h"

namespace qx4300 {

// The fields in blob order; the older tag stores 16 of them (no Filter, no last reserved word).
void ExchangeSettings(CArchive& ar, CaptureSettings& settings, bool storing, bool older);
bool IsOlderTag(int tag);

struct Family {
    using Settings = CaptureSettings;
    static constexpr const char* kMutexName = "QX4300DeviceOpt";
    static constexpr const char* kTraceArea = "qx4300";
    static constexpr int kRepliesAfterImage = 1;
    static constexpr DWORD kTriggerCaps = 0x3FFF;
    static constexpr int kPlainTriggerBack = 3;  // with the +1 of TriggerInfoFor: two before the trigger word
    static constexpr int kPriorityPosition = qx4300::kPriorityPosition;
    static constexpr double kMaxRate = kBaseRate100;
    static constexpr bool kAutoAdjust = false;

    static Settings Defaults(const ModelFacts& model) { return DefaultSettings(model); }
    static bool Validate(Settings& s, const ModelFacts& model) { return qx4300::Validate(s, model); }
    static bool InRange(const Settings& s, const ModelFacts& model) { return qx4300::InRange(s, model); }
    static bool ClockReadBack(const Settings&, int*) { return false; }
    static bool DoubleRate(const Settings&) { return false; }
    static std::string ImagePath(const std::string& folder, const Settings& s, const ModelFacts& model)
    {
        return qx4300::ImagePath(folder, s, model);
    }
    // The thresholds follow the image, and once more as the download returns.
    static BOOL AfterImage(gen1::CRegisterAccess& access, const Settings& s)
    {
        return access.SetDac(s.DacA, s.DacB) && access.SetDac(s.DacA, s.DacB);
    }
    static std::vector<uint8_t> CaptureClockBytes(Settings& s, uint32_t channelsInUse)
    {
        return qx4300::CaptureClockBytes(s, channelsInUse);
    }
    static uint8_t ControlValue(const Settings& s) { return qx4300::ControlValue(s); }
    static TriggerInfo TriggerInfoFor(const CaptureInfo& info, const Settings&) { return qx4300::TriggerInfoFor(info); }
    static std::vector<uint8_t> PackTrigger(const uint8_t* steps, int count)
    {
        return gen1::PackTriggerTable(steps, count, false);
    }
    static void OnIdentity(Settings& s, const Identity& id, const ModelFacts& model)
    {
        if (std::strcmp(model.name, "QX4332") == 0) s.Revision = RevisionOf(id);
    }
    static void Applied(Settings&, const Settings&) {}
    static float SampleRate(const Settings& s) { return s.Rate; }
    static void ExchangeSettings(CArchive& ar, Settings& s, bool storing, int tag)
    {
        qx4300::ExchangeSettings(ar, s, storing, IsOlderTag(tag));
    }
    static void AfterLoad(Settings&, int) {}
};

}  // namespace qx4300
