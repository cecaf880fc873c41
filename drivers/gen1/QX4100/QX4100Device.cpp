// The QX4100 family's driver (built as QX4124 and QX4116): its ILogicDevice slots over its own
// command layer, the first-generation run store and settings blob, and the import of the older
// capture record.
#include <atomic>
#include <cstdio>
#include <new>

#include "CommandLayer.h"
#include "ILogicDevice.h"
#include "PortLib.h"
#include "TriggerCheck.h"
#include "drivers/gen1/common/Gen1Device.h"
#include "drivers/gen1/common/Gen1DeviceBase.h"
#include "drivers/gen1/common/InterfaceClass.h"
#include "drivers/gen1/common/RunDataManager.h"
#include "drivers/gen1/common/SettingsBlob.h"
#include "drivers/gen1/common/SetupDialog.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"

namespace qx4100 {
namespace {

constexpr int kDriverValue = 16;
constexpr int kPodChannels = 16;
constexpr int kFirstLegacyVersion = 1;
constexpr int kSecondLegacyVersion = 2;
constexpr UINT kEnglishSetupTemplate = 101;

using gen1::SetBus;
using gen1::SetPod;

// The 16 stored fields (the threshold volts are not stored).
void ExchangeSettings(CArchive& ar, CaptureSettings& s, bool storing)
{
    gen1::ExchangeFields(ar, storing, s.TriggerPercent, s.Rate, s.Depth, s.ClockMode, s.Unused[0], s.Unused[1], s.DacA,
                         s.DacB, s.Filter);
    for (auto& r : s.Reserved)
        gen1::ExchangeFields(ar, storing, r);
}

class CQX4100Device : public gen1::CGen1DeviceBase {
public:
    CQX4100Device(int deviceIndex, const ModelFacts& model, const std::string& folder)
        : CGen1DeviceBase(PageOptions()),
          m_model(model),
          m_opt(deviceIndex, model, folder)
    {
        InitializeInterfaceOfModel(&gen1::kQX4100InterfaceClass, model.name);
    }

    BOOL VLI_GetDevInf(DeviceInfo* info) override
    {
        if (!info) return FALSE;
        *info = DeviceInfo{};
        if (m_model.pods == 2) {
            info->PodCount = 2;
            SetPod(info->Pods[0], "PODA", 0x225C, 0, kPodChannels);
            SetPod(info->Pods[1], "PODB", 0x663300, kPodChannels, 8);
        } else {
            info->PodCount = 1;
            SetPod(info->Pods[0], "PODA", 0xBABABA, 0, kPodChannels);
        }
        info->DriverValue = kDriverValue;
        std::snprintf(info->ModelName, sizeof info->ModelName, "%s", m_model.name);
        return m_opt.ReadVersion(info);
    }
    BOOL VLI_GetDevStatus(DeviceStatus* status) override
    {
        if (!status) return FALSE;
        m_opt.GetDevStatus(status);
        return TRUE;
    }
    BOOL VLI_GetBusList(DeviceBus* buses, int* count) override
    {
        if (!buses || !count) return TRUE;
        if (m_model.pods == 2) {
            SetBus(buses[0], "MyBus0", 0x00000FFF);
            SetBus(buses[1], "MyBus1", 0x00000001);
            *count = 2;
        } else {
            SetBus(buses[0], "MyBus0", 0x000000FF);
            *count = 1;
        }
        return TRUE;
    }
    // The records go to the analyzer at once; no copy stays in the driver. A table the analyzer
    // cannot follow exactly is refused with the reason, and so is the start after it: a capture on
    // the trigger the analyzer held before would pass for one on this trigger.
    BOOL VLI_SetTrigger(const TriggerStep* steps, int count) override
    {
        if (!steps || count < 1 || count > kMaxHostSteps) {
            VYN_TRACE(kTraceArea, "trigger: %d records, 1..%d allowed", count, kMaxHostSteps);
            return FALSE;
        }
        const TriggerPlan plan = PlanTriggerTable(reinterpret_cast<const uint8_t*>(steps), count);
        m_triggerRefused = plan.refusal != TriggerRefusal::None;
        if (m_triggerRefused) {
            TellTriggerRefused(plan);
            return FALSE;
        }
        return m_opt.WriteTrigger(plan.records, plan.count);
    }
    BOOL VLI_Configure() override { return m_opt.Configure(); }
    BOOL VLI_Start(const DeviceBus*, int) override
    {
        if (m_triggerRefused) {
            VYN_TRACE(kTraceArea, "start: refused, the trigger was not taken");
            return FALSE;
        }
        return m_opt.StartCapture();
    }
    BOOL VLI_GetTrigCaps(DWORD* caps) override
    {
        if (caps) *caps = kTriggerCaps;
        return TRUE;
    }
    BOOL VLI_GetSampleRate(float* rate) override
    {
        if (rate) *rate = m_opt.GetSampleRate();
        return TRUE;
    }

private:
    // Template 2000 for code page 936, else 101.
    static gen1::SetupPageOptions PageOptions()
    {
        gen1::SetupPageOptions options;
        options.maxDepth = kMemorySamples;
        options.maxRate = kBaseRate;
        options.autoAdjust = false;
        options.fullPage = false;
        options.englishTemplate = kEnglishSetupTemplate;
        return options;
    }
    gen1::SetupFields ToSetup() const override
    {
        const CaptureSettings s = m_opt.Settings();
        gen1::SetupFields f;
        f.rate = s.Rate;
        f.depth = s.Depth;
        f.triggerPercent = s.TriggerPercent;
        f.clockMode = s.ClockMode;
        f.filter = s.Filter;
        f.dacA = s.DacA;
        f.thresholdA = s.ThresholdA;
        f.dacB = s.DacB;
        f.thresholdB = s.ThresholdB;
        return f;
    }
    // The page edits the rate, the filter and the trigger position; the rest stays.
    int FromSetup(const gen1::SetupFields& f) override
    {
        CaptureSettings s = m_opt.Settings();
        s.Rate = f.rate;
        s.TriggerPercent = f.triggerPercent;
        s.Filter = f.filter;
        return m_opt.SetSettings(s);
    }

    BOOL StopCapture() override { return m_opt.StopCapture(); }

    BOOL ReadCapture() override
    {
        ReadBackResult result;
        result.buffer.assign(kReadBufferBytes, 0);
        if (!m_opt.ReadSamples(result)) return FALSE;
        const ReadGeometry g = GeometryFor(result.triggered, result.wrapped, result.pointers, result.bytesRead);
        // the decoded samples must all have come from the analyzer
        if (g.length > result.bytesRead) {
            VYN_TRACE(kTraceArea, "read-back: %llu bytes of samples needed, %u came", (unsigned long long)g.length,
                      unsigned(result.bytesRead));
            return FALSE;
        }
        gen1::SampleRuns runs;
        if (!DecodeSamples(result.buffer.data(), result.buffer.size(), g.length, g.startSample, m_model.sampleMask,
                           runs)) {
            VYN_TRACE(kTraceArea, "read-back: %llu bytes from sample %u hold no capture", (unsigned long long)g.length,
                      unsigned(g.startSample));
            return FALSE;
        }
        m_store.Replace(std::move(runs), g.triggerPosition);
        return TRUE;
    }

    int BlobTag() const override { return m_model.blobTag; }
    void StoreSettings(CArchive& ar) override
    {
        CaptureSettings settings = m_opt.Settings();
        ExchangeSettings(ar, settings, true);
    }

    BOOL LoadBlob(const uint8_t* blob) override
    {
        // An older capture record begins with its version, 1 or 2, where a blob begins with its
        // size, a multiple of 4 (tag, 16 words, runs of 4 + 8 bytes, counts of 2 + 2 or 6 + 6).
        if (blob[0] == kFirstLegacyVersion || blob[0] == kSecondLegacyVersion) return ImportLegacy(blob);
        CaptureSettings settings = m_opt.Settings();
        bool defaulted = false;
        const BOOL loaded = gen1::LoadSettingsBlob(blob, {m_model.blobTag}, kTraceArea, [&](CArchive& ar, int) {
            ExchangeSettings(ar, settings, false);
            defaulted = !InRange(settings);  // would program the analyzer wrongly: its defaults instead
            if (defaulted) settings = CaptureSettings{};
            m_store.Serialize(ar);
            return true;
        });
        if (!loaded) return FALSE;
        if (defaulted) TellSettingsDefaulted(kTraceArea, m_model.name);
        m_opt.LoadSettings(settings);
        m_store.SetTriggerPos(0);
        return TRUE;
    }

    // The older capture record: Filter, TriggerPercent and Rate at byte 132, then the samples
    // (two words, a 64-bit count, one 32-bit word per sample). It carries no size of its own; the
    // host hands it over only when its first word equals the bytes it holds, so that word bounds
    // every read.
    BOOL ImportLegacy(const uint8_t* record)
    {
        const uint64_t size = GetU32(record);
        const uint64_t samplesAt = record[0] == kFirstLegacyVersion ? kLegacySamplesOffset1 : kLegacySamplesOffset2;
        if (size < samplesAt + kLegacySampleHeader) {
            VYN_TRACE(kTraceArea, "older capture record: %llu bytes, too short for its settings and count",
                      (unsigned long long)size);
            return FALSE;
        }
        CaptureSettings settings;
        std::memcpy(&settings.Filter, record + kLegacySettingsOffset, 4);
        std::memcpy(&settings.TriggerPercent, record + kLegacySettingsOffset + 4, 4);
        std::memcpy(&settings.Rate, record + kLegacySettingsOffset + 8, 4);
        if (!InRange(settings)) {
            VYN_TRACE(kTraceArea, "older capture record: settings out of range");
            return FALSE;
        }
        const uint8_t* block = record + samplesAt;
        uint64_t count = 0;
        std::memcpy(&count, block + 8, 8);
        const uint64_t held = (size - samplesAt - kLegacySampleHeader) / 4;
        if (count == 0 || count > kMemorySamples || count > held) {
            VYN_TRACE(kTraceArea, "older capture record: %llu samples, 1..%u possible, %llu held",
                      (unsigned long long)count, unsigned(kMemorySamples), (unsigned long long)held);
            return FALSE;
        }
        gen1::SampleRuns runs;
        for (uint64_t i = 0; i < count; ++i)
            runs.AppendSample(GetU32(block + kLegacySampleHeader + i * 4));
        m_opt.LoadSettings(settings);
        m_store.Replace(std::move(runs), 0);
        return TRUE;
    }

public:
    // Why the analyzer cannot give the table as meant, in its messages' language; empty when it can.
    std::string TriggerRefusalOf(const TriggerStep* steps, int count) const
    {
        if (!steps || count < 1) return {};
        const TriggerPlan plan = PlanTriggerTable(reinterpret_cast<const uint8_t*>(steps), count);
        return RefusalText(plan, m_model.name, m_codePage == kDefaultCodePage);
    }

private:
    // The program hears of the refusal only from the driver: it does not look at the result.
    void TellTriggerRefused(const TriggerPlan& plan) const
    {
        const std::string text = RefusalText(plan, m_model.name, m_codePage == kDefaultCodePage);
        VYN_TRACE(kTraceArea, "trigger refused: %s", RefusalText(plan, m_model.name, false).c_str());
        if (vyn::ui::HasApplication()) AfxMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
    }

    const ModelFacts& m_model;
    CQX4100DeviceOpt m_opt;
    std::atomic<bool> m_triggerRefused{false};
};

}  // namespace
}  // namespace qx4100

#ifndef QX4100_MODEL_NAME
#error "QX4100_MODEL_NAME names the build (QX4124 or QX4116)"
#endif

VYN_EXPORT ILogicDevice* CreateDevice(int deviceIndex)
{
    const qx4100::ModelFacts* model = qx4100::FindModel(QX4100_MODEL_NAME);
    if (!model) return nullptr;
    const std::string folder = gen1::LibraryFolderOf(reinterpret_cast<const void*>(&CreateDevice));
    return new (std::nothrow) qx4100::CQX4100Device(deviceIndex, *model, folder);
}

// What VLI_SetTrigger would refuse, asked before the table is confirmed.
VYN_EXPORT int CheckTrigger(ILogicDevice* device, const TriggerStep* steps, int count, char* text, int size)
{
    const auto* analyzer = dynamic_cast<const qx4100::CQX4100Device*>(device);
    return analyzer ? GiveTriggerCheck(analyzer->TriggerRefusalOf(steps, count).c_str(), text, size) : 1;
}
