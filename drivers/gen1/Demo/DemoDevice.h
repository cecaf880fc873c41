#pragma once
// CDemoDevice: the QXK4164 driver object behind ILogicDevice, its two group stores and settings.
#include <atomic>
#include <memory>

#include "DemoDriver.h"
#include "ILogicDevice.h"
#include "SetupWindow.h"

namespace demo {

constexpr uint32_t kDriverValue = 16;

class CDemoDevice : public ILogicDevice {
public:
    explicit CDemoDevice(CDemoDriver& driver);
    ~CDemoDevice() override;

    BOOL VLI_GetDevInf(DeviceInfo* info) override;
    BOOL VLI_GetDevStatus(DeviceStatus* status) override;
    BOOL VLI_GetBusList(DeviceBus* buses, int* count) override;
    BOOL VLI_SetLanguage(int) override { return TRUE; }
    CWnd* VLI_GetSetupWnd(CWnd* parent, const DeviceBus* buses, int count) override;
    BOOL VLI_Reserved(DWORD, DWORD, DWORD) override { return FALSE; }
    BOOL VLI_SetTrigger(const TriggerStep* steps, int count) override;
    BOOL VLI_Serialize(int mode, void* p) override;
    BOOL VLI_Configure() override { return TRUE; }
    BOOL VLI_Start(const DeviceBus* buses, int count) override;
    BOOL VLI_ReadData() override;
    BOOL VLI_Close() override;
    BOOL VLI_GetTrigCaps(DWORD* caps) override;
    BOOL VLI_GetTrigPos(LONGLONG* position) override;
    BOOL VLI_GetDataManager(int group, CGetData** data) override;
    BOOL VLI_GetSampleRate(float* rate) override;

    CaptureSettings& Settings() { return settings_; }

private:
    CSimpleDataManager* Groups(int g) { return groups_[g].get(); }

    CDemoDriver& driver_;
    std::unique_ptr<CSetupAnalyzDlg> window_;
    std::unique_ptr<CSimpleDataManager> groups_[2];
    CaptureSettings settings_ = CaptureSettings::Defaults();
    std::atomic<bool> triggerRefused_{false};  // the last table was not taken: no start on it
    std::atomic<bool> setupOpen_{false};       // the set-up window is open: its settings are being edited
};

}  // namespace demo
