/*
 * Declares the driver object that a host drives through the ILogicDevice overrides. It holds the
 * command layer and the sample store as direct members, so both live exactly as long as the
 * object, while the model's constants are only referenced.
 */
#pragma once
// CQX5200Device: the driver object of the QX5200 family (built as QX5532, QX5632 and QX5332).
#include <memory>

#include "DeviceOpt.h"
#include "ILogicDevice.h"
#include "RunDataManager.h"
#include "platform/core/Guid.h"

class CQX5200Device : public ILogicDevice {
public:
    static constexpr DWORD kTriggerCaps = 0x3FFF;
    static constexpr int kDriverValue = 256;
    static constexpr int kDefaultCodePage = 936;

    CQX5200Device(int deviceIndex, const qx5200::ModelConstants& model, const char* imageFolder);
    ~CQX5200Device() override;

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

    // The reference points at a member, so it must not be kept beyond the life of this object.
    CDeviceOpt& DeviceOpt() { return m_deviceOpt; }

private:
    BOOL ReadBack();
    int BlobSize();
    BOOL StoreBlob(uint8_t* blob);
    BOOL LoadBlob(const uint8_t* blob);

    CRunDataManager m_store;
    const int m_deviceIndex;
    // Held by reference: the constants passed to the constructor must outlive the object, as the
    // static entries of kModels do.
    const qx5200::ModelConstants& m_model;
    int m_codePage = kDefaultCodePage;
    // Declared after the store, index and model, so it is constructed after them and destroyed
    // before them.
    CDeviceOpt m_deviceOpt;
    int m_blobSize = 0;
};
