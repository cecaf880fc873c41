#pragma once
// CQX8351Device: the QX8351 driver's ILogicDevice; the analyzer reports itself as "QXK8321".
#include <atomic>
#include <memory>
#include <vector>

#include "CaptureSettings.h"
#include "CapturedSampling.h"
#include "DeviceOperation.h"
#include "Gen2Device.h"
#include "SetupCommands.h"
#include "SetupDialog.h"
#include "SignalBufDataManager.h"

namespace qx8351 {

class CQX8351Device final : public gen2::CGen2Device {
public:
    explicit CQX8351Device(int deviceIndex);
    ~CQX8351Device() override;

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

    gen2::QX8351Settings& Settings() { return m_settings; }

private:
    gen2::CompilerSetup Compiler() const override { return m_operation.Compiler(); }
    BOOL ReadFixedCapture(const gen2::TrigInfo& info);
    // What a read-out of the sample pipe shares with its progress dialog, and how it ended.
    struct PieceReadState {
        std::atomic<bool> cancel{false};
        std::atomic<int> percent{0};
        std::atomic<bool> samplePipeFailed{false};
        bool storeEmptied = false;  // for this read-out, once the read request was taken
    };
    // The read window's pieces under the device's lock, behind the progress dialog when large.
    BOOL ReadSampleWindow(const gen2::ReadWindow& window, const gen2::TrigInfo& info, PieceReadState& state);
    BOOL ReadPieces(const gen2::TrigInfo& info, uint32_t bytes, PieceReadState& state);
    void TellSampleReadTimedOut() const;
    // A document's section (tag, settings, runs); false for another model's section. A damaged one
    // throws an archive error and changes no setting.
    bool LoadSection(CArchive& ar);

    gen2::QX8351Settings m_settings;
    CSignalBufDataManager m_store{&m_settings};
    // The settings the store's capture was taken with (as loaded, for a document's), whose time
    // base the host is told and a save keeps while the record's differs from it.
    gen2::CCapturedSampling<gen2::QX8351Settings> m_captured;
    CDeviceOperation m_operation;
    gen2::CAutoAdjustCommand m_autoAdjustCommand;  // the page's auto-adjust buttons
    int m_serializedSize = 0;
};

}  // namespace qx8351
