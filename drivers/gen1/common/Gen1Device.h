#pragma once
// CGen1DeviceT: the ILogicDevice of the 32-byte-packet families (QX5200, QX4300): two pods of 16
// channels and the command layer CDeviceOptT on the shared driver object (Gen1DeviceBase.h).
// Besides the hooks CDeviceOptT asks for (Gen1DeviceOpt.h), the Family supplies:
//
//   kTriggerCaps                          VLI_GetTrigCaps
//   kPlainTriggerBack                     plain read-back: trigger position = trigger word - this
//   InRange(s, model)                     a record read from a document is whole and sound
//   ExchangeSettings(ar, s, storing, tag) the record's fields in the blob, for the given tag
//   AfterLoad(s, tag)                     what loading a blob of that tag changes (older formats)
//   kPriorityPosition, kMaxRate, kAutoAdjust   the set-up page: the record's position-priority
//                                         value, the highest rate offered, the calibration buttons

#include <cstring>
#include <new>
#include <string>

#include "Gen1DeviceBase.h"
#include "Gen1DeviceOpt.h"
#include "drivers/portlib/PortLib.h"
#include "platform/core/Guid.h"

namespace gen1 {

// The folder of the driver library that holds the given address: the images lie beside it.
std::string LibraryFolderOf(const void* address);

// One pod of `channels` channels from `first`, enabled; one bus of the default list (flag 1).
void SetPod(PodInfo& pod, const char* name, COLORREF colour, int first, int channels);
void SetBus(DeviceBus& bus, const char* name, DWORD mask);
// The two pods and two default buses every build of these families shows the host.
void FillTwoPodInfo(DeviceInfo* info, const char* modelName);
void FillDefaultBuses(DeviceBus* buses, int* count);

template <class Family>
class CGen1DeviceT : public CGen1DeviceBase {
public:
    using Settings = typename Family::Settings;
    using DeviceOpt = CDeviceOptT<Family>;

    CGen1DeviceT(int deviceIndex, const ModelFacts& model, const char* imageFolder, const GUID& interfaceClass)
        : CGen1DeviceBase(SetupPageOptions{model.maxDepth, Family::kMaxRate, Family::kAutoAdjust}),
          m_model(model),
          m_deviceOpt(deviceIndex, model, imageFolder)
    {
        InitializeInterfaceOfModel(&interfaceClass, model.name);
        if (Family::kAutoAdjust) {
            m_setup.SetCalibration([this](int pod, float* volts, const std::function<void(int)>& progress,
                                          const std::function<bool()>& stopped) {
                float start = kMinThresholdVolts;  // the sweeps start at both ends of the range
                float end = kMaxThresholdVolts;
                return m_deviceOpt.AutoAdjust(progress, pod, &start, &end, volts, stopped) != 0;
            });
        }
    }
    ~CGen1DeviceT() override
    {
        if (m_setup.GetSafeHwnd()) m_setup.DestroyWindow();  // ends the calibration worker first
    }

    BOOL VLI_GetDevInf(DeviceInfo* info) override
    {
        if (!info) return FALSE;
        FillTwoPodInfo(info, m_model.name);
        return m_deviceOpt.ReadVersion(info);
    }
    BOOL VLI_GetDevStatus(DeviceStatus* status) override
    {
        if (!status) return FALSE;
        m_deviceOpt.GetDevStatus(status);
        return TRUE;
    }
    BOOL VLI_GetBusList(DeviceBus* buses, int* count) override
    {
        if (buses && count) FillDefaultBuses(buses, count);
        return TRUE;
    }
    BOOL VLI_SetTrigger(const TriggerStep* steps, int count) override
    {
        return m_deviceOpt.SetTriggerTable(steps, count);
    }
    BOOL VLI_Configure() override { return m_deviceOpt.Configure(); }
    BOOL VLI_Start(const DeviceBus* buses, int count) override
    {
        DWORD channels = 0;
        for (int i = 0; buses && i < count; ++i)
            channels |= buses[i].Mask.Words[0];
        return m_deviceOpt.SetupCapture(channels) && m_deviceOpt.RunCapture();
    }
    BOOL VLI_GetTrigCaps(DWORD* caps) override
    {
        if (caps) *caps = Family::kTriggerCaps;
        return TRUE;
    }
    BOOL VLI_GetSampleRate(float* rate) override
    {
        if (rate) *rate = m_deviceOpt.GetSampleRate();
        return TRUE;
    }

    DeviceOpt& DeviceOptions() { return m_deviceOpt; }

private:
    SetupFields ToSetup() const override
    {
        Settings s;
        m_deviceOpt.GetSettings(&s);
        return {
            s.Rate,   s.Depth, s.TriggerPercent, s.ClockMode, s.TimingState, s.Priority == Family::kPriorityPosition,
            s.Filter, s.DacA,  s.ThresholdA,     s.DacB,      s.ThresholdB};
    }
    int FromSetup(const SetupFields& f) override
    {
        Settings s;
        m_deviceOpt.GetSettings(&s);
        s.Rate = f.rate;
        s.Depth = f.depth;
        s.TriggerPercent = f.triggerPercent;
        s.ClockMode = f.clockMode;
        s.TimingState = f.timingState;
        s.Priority = f.positionPriority ? Family::kPriorityPosition : 1 - Family::kPriorityPosition;
        s.Filter = f.filter;
        s.DacA = f.dacA;
        s.ThresholdA = f.thresholdA;
        s.DacB = f.dacB;
        s.ThresholdB = f.thresholdB;
        return m_deviceOpt.SetSettings(s);
    }

    BOOL StopCapture() override { return m_deviceOpt.StopCapture(); }

    BOOL ReadCapture() override
    {
        ReadBackRecord record;
        try {
            record.buffer.assign(m_model.readBufferBytes, 0);
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
        int64_t triggerWord = 0;
        int64_t extra = 0;
        if (!m_deviceOpt.ReadSamples(record) || !m_deviceOpt.GetTriggerInfo(&triggerWord, &extra)) return FALSE;
        gen1::ReadBack readBack{record.buffer.data(), record.bytesRead,  record.marker,
                                record.carrierBit,    record.doubleRate, Family::kPlainTriggerBack};
        SampleRuns runs;
        const DecodeResult decoded = DecodeReadBack(readBack, {triggerWord, extra}, runs);
        if (!decoded.ok) {
            VYN_TRACE(Family::kTraceArea, "read-back: %zu bytes hold no sample", record.bytesRead);
            return FALSE;
        }
        m_store.Replace(std::move(runs), decoded.triggerPosition);
        return TRUE;
    }

    int BlobTag() const override { return m_model.blobTagCurrent; }
    void StoreSettings(CArchive& ar) override
    {
        Settings settings;
        m_deviceOpt.GetSettings(&settings);
        Family::ExchangeSettings(ar, settings, true, m_model.blobTagCurrent);
    }

    // The blob comes from a document: its tag, size and every field are checked before anything
    // is used; a bad blob leaves the settings and the capture as they were and reports failure.
    // Settings this model cannot take would program it wrongly: the model's defaults take their
    // place and the capture still opens.
    BOOL LoadBlob(const uint8_t* blob) override
    {
        // fields an older format lacks keep their present values
        Settings settings;
        m_deviceOpt.GetSettings(&settings);
        bool defaulted = false;
        const BOOL loaded = LoadSettingsBlob(blob, {m_model.blobTagCurrent, m_model.blobTagOld}, Family::kTraceArea,
                                             [&](CArchive& ar, int tag) {
                                                 Family::ExchangeSettings(ar, settings, false, tag);
                                                 Family::AfterLoad(settings, tag);
                                                 defaulted = !Family::InRange(settings, m_model);
                                                 if (defaulted) settings = Family::Defaults(m_model);
                                                 m_store.Serialize(ar);  // replaces the capture only when sound
                                                 return true;
                                             });
        if (!loaded) return FALSE;
        if (defaulted) TellSettingsDefaulted(Family::kTraceArea, m_model.name);
        m_deviceOpt.LoadSettings(settings);
        m_store.SetTriggerPos(0);
        return TRUE;
    }

    const ModelFacts& m_model;
    DeviceOpt m_deviceOpt;
};

}  // namespace gen1
