#pragma once
// CQX7134Device: the QX7134's ILogicDevice. Two stores (channels 0-31; the two clock channels
// 32-33), the trigger position, the embedded set-up dialog, and the driver-wide calibration and
// the settings last sent to the analyzer.
#include <atomic>
#include <memory>
#include <string>

#include "CommandLayer.h"
#include "ILogicDevice.h"
#include "SelfTest.h"
#include "drivers/gen1/QX7134Setup/SetupDlg.h"
#include "drivers/gen1/common/RunDataManager.h"
#include "drivers/gen1/common/SettingsBlob.h"

namespace qx7134 {

// The run store of one channel group: run values and the position where each begins, then the
// end of the last; read by the host through CGetData, stored as two counted arrays.
using CArrayDataManager = CRunDataManager;

constexpr int kBlobTag = 256;
constexpr uint32_t kDefaultDepth = kRingRecords;
// The settings of a new device, and of a document whose settings the analyzer cannot take.
constexpr int kDefaultStartMode = 1;
constexpr int kDefaultTriggerPosition = 10;  // percent
constexpr float kDefaultRate = 500e6f;
constexpr float kDefaultThreshold = 1.7f;  // volts, both pods

class CQX7134Device : public ILogicDevice {
public:
    // imageFolder: where Configure100.dll and the other images lie.
    explicit CQX7134Device(std::string imageFolder);
    ~CQX7134Device() override;

    BOOL VLI_GetDevInf(DeviceInfo* info) override;
    BOOL VLI_GetDevStatus(DeviceStatus* status) override;
    BOOL VLI_GetBusList(DeviceBus* buses, int* count) override;
    BOOL VLI_SetLanguage(int codePage) override;
    CWnd* VLI_GetSetupWnd(CWnd* parent, const DeviceBus* buses, int count) override;
    BOOL VLI_Reserved(DWORD, DWORD, DWORD) override { return FALSE; }
    BOOL VLI_SetTrigger(const TriggerStep* steps, int count) override;
    BOOL VLI_Serialize(int mode, void* p) override;
    BOOL VLI_Configure() override;
    BOOL VLI_Start(const DeviceBus* buses, int count) override;
    BOOL VLI_ReadData() override;
    BOOL VLI_Close() override { return TRUE; }
    BOOL VLI_GetTrigCaps(DWORD* caps) override;
    BOOL VLI_GetTrigPos(LONGLONG* position) override;
    BOOL VLI_GetDataManager(int group, CGetData** data) override;
    BOOL VLI_GetSampleRate(float* rate) override;
    BOOL VLI_SetTrigString(const char*) override { return FALSE; }

    // How the user hears of the first-use self-test (SelfTest.h); by default on the UI thread.
    void SetSelfTestPrompt(std::shared_ptr<ISelfTestPrompt> prompt);
    bool SelfTestRunning() const { return m_selfTest.Running(); }
    CSetupDlg& Setup() { return m_setup; }

private:
    bool EnsureCalibration();
    struct SelfTestNotices {
        const char* starting;
        const char* finished;
        const char* failed;
    };
    void RunFirstUseSelfTest(uint32_t deviceNumber, const SelfTestNotices& notices,
                             const std::atomic<bool>& stopRequested);
    bool WriteDac();
    static uint32_t Depth(const CSetupDlg::Values& page);
    std::string ImagePath(Image image) const;
    void UseDefaultSettings();
    BOOL QuerySize(int* size);
    BOOL StoreBlob(uint8_t* blob);
    BOOL LoadBlob(const uint8_t* blob);

    CArrayDataManager m_group0;
    CArrayDataManager m_group1;
    std::atomic<LONGLONG> m_triggerPosition{-1};  // written by the read-out, read by the acquisition thread
    std::atomic<bool> m_triggerRefused{false};    // the last table was not taken: no start on it
    CSetupDlg m_setup;
    gen1::CSettingsBlob m_blob;

    const std::string m_imageFolder;
    CCommandLayer m_link;
    std::shared_ptr<ISelfTestPrompt> m_prompt;
    CSelfTestThread m_selfTest;  // last: a running self-test ends before the rest goes
};

}  // namespace qx7134
