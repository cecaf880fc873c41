#pragma once
// CQXK8322ADevice: the QXK8322A driver's ILogicDevice. It owns the settings record, the
// controller with its transport, the sample store and the trigger text, and turns each host call
// into controller, store and trigger operations.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CaptureSettings.h"
#include "CapturedSampling.h"
#include "DeviceCtrl.h"
#include "Gen2Device.h"
#include "SetupCommands.h"
#include "SetupDialog.h"
#include "SignalDataManager.h"
#include "TriggerLoad.h"

namespace k8322a {

class CQXK8322ADevice final : public gen2::CGen2Device {
public:
    explicit CQXK8322ADevice(int deviceIndex);
    ~CQXK8322ADevice() override;

    BOOL VLI_GetDevInf(DeviceInfo* info) override;
    BOOL VLI_GetDevStatus(DeviceStatus* status) override;
    BOOL VLI_GetBusList(DeviceBus* buses, int* count) override;
    CWnd* VLI_GetSetupWnd(CWnd* parent, const DeviceBus* buses, int count) override;
    BOOL VLI_Serialize(int mode, void* p) override;
    BOOL VLI_Configure() override;
    BOOL VLI_Start(const DeviceBus* buses, int count) override;
    BOOL VLI_ReadData() override;
    BOOL VLI_GetTrigCaps(DWORD* caps) override;
    BOOL VLI_GetTrigPos(LONGLONG* position) override;
    BOOL VLI_GetDataManager(int group, CGetData** data) override;
    BOOL VLI_GetSampleRate(float* rate) override;
    BOOL VLI_SetTrigString(const char* text) override;

    BOOL ApplyHardwareSettings(const gen2::K8322ASettings* settings);
    // The threshold sweep of one pod over the channels of the mask; the record keeps the result.
    BOOL AutoAdjustThreshold(uint32_t channelMask, int pod);
    BOOL AutoAdjustPodA(uint32_t channelMask) { return AutoAdjustThreshold(channelMask, 0); }
    BOOL AutoAdjustPodB(uint32_t channelMask) { return AutoAdjustThreshold(channelMask, 1); }
    // POD B only when POD A succeeded; nonzero when both did.
    BOOL AutoAdjustBothPods(uint32_t channelMask);
    // The controller's calibration of both pods; the analyzer has none, so this reports failure.
    BOOL CalibratePods(int argument);
    // The bus mask of the last set-up page or capture.
    uint32_t GetSetupResult() const { return m_lastBusMask; }
    // The commands the settings page is given: auto-adjust, apply and calibrate.
    gen2::CAutoAdjustCommand& AutoAdjustCommand() { return m_autoAdjustCommand; }
    gen2::ISetupCommand& ApplyCommand() { return m_applyCommand; }
    gen2::ISetupCommand& CalibrateCommand() { return m_calibrateCommand; }
    // The record as it stands: the acquisition thread, the sweep and the page each take or change
    // it under the settings lock.
    gen2::K8322ASettings Settings() const;
    template <class Edit>
    void EditSettings(Edit&& edit)
    {
        std::lock_guard guard(m_settingsLock);
        edit(m_settings);
    }

private:
    uint32_t CompressionCheck(uint32_t mask);
    bool Present(uint8_t* reply64);
    BOOL Offline(DeviceStatus& status);
    // The kept text as the trigger hardware takes it, for the compiler set-up of now: made again
    // only when the text or that set-up changed. False when it cannot be made.
    bool PrepareTrigger();
    // Loads the prepared trigger and keeps a copy for the store; false when it could not be.
    bool ApplyTrigger();
    // The settings record, then the store; inSteps: a large store goes behind the progress dialog.
    void SerializeSection(CArchive& ar, bool inSteps);
    void AnnounceSize(int size);
    int AnnouncedSize();
    gen2::CompilerSetup Compiler() const override;

    bool m_thresholdsSet = false;
    mutable std::recursive_mutex m_settingsLock;  // the page may take it again from a nested command
    gen2::K8322ASettings m_settings;
    // The settings the store's capture was taken with (as loaded, for a document's), whose time
    // base the host is told and a save keeps while the record's differs from it.
    gen2::CCapturedSampling<gen2::K8322ASettings> m_captured;
    CSignalDataManager m_store;
    std::string m_triggerText;
    struct PreparedTrigger {
        gen2::TriggerKind kind = gen2::TriggerKind::Program;
        gen2::CompilerSetup compiler;
        gen2::TriggerBuffer buffer;
    };
    std::unique_ptr<PreparedTrigger> m_prepared;
    std::vector<uint8_t> m_triggerCopy;  // what the trigger hardware was last loaded with
    uint32_t m_lastBusMask = 0;
    std::mutex m_announcedLock;
    std::map<std::thread::id, int> m_announcedSizes;  // the section's size as mode 0 gave it to each thread
    CDeviceCtrl m_ctrl;
    gen2::CAutoAdjustCommand m_autoAdjustCommand;
    gen2::CApplyCommand<gen2::K8322ASettings> m_applyCommand;
    gen2::CCalibrateCommand m_calibrateCommand;
};

}  // namespace k8322a
