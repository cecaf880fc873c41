#pragma once
// CGen1DeviceBase: what every first-generation driver object does alike, whatever its command
// layer: the one run store handed out for every group, the trigger position, the code page, the
// settings blob (modes 0, 1 and 2), the read-back that leaves no capture behind when it fails,
// and the set-up page made on request. A driver supplies the rest through these members:
//
//   StopCapture(), ReadCapture()   VLI_ReadData: stop, then read and decode into the store
//   BlobTag(), StoreSettings(ar)   the blob's tag and settings fields (the store's runs follow)
//   LoadBlob(blob)                 mode 1, checked whole before anything is replaced
//   ToSetup(), FromSetup(fields)   the set-up page's copy of the settings, and back (0 or -1)
#include "ILogicDevice.h"
#include "RunDataManager.h"
#include "SettingsBlob.h"
#include "SetupDialog.h"

namespace gen1 {

class CGen1DeviceBase : public ILogicDevice {
public:
    static constexpr int kDefaultCodePage = 936;

    explicit CGen1DeviceBase(SetupPageOptions pageOptions);
    ~CGen1DeviceBase() override;

    BOOL VLI_SetLanguage(int codePage) override;
    // The page is made when there is none (after OK or Cancel ended the last one).
    CWnd* VLI_GetSetupWnd(CWnd* parent, const DeviceBus* buses, int count) override;
    BOOL VLI_Reserved(DWORD, DWORD, DWORD) override { return FALSE; }
    BOOL VLI_Serialize(int mode, void* p) override;
    BOOL VLI_ReadData() override;
    BOOL VLI_Close() override { return TRUE; }
    BOOL VLI_GetTrigPos(LONGLONG* position) override;
    BOOL VLI_GetDataManager(int group, CGetData** data) override;

protected:
    virtual BOOL StopCapture() = 0;
    virtual BOOL ReadCapture() = 0;
    virtual int BlobTag() const = 0;
    virtual void StoreSettings(CArchive& ar) = 0;
    virtual BOOL LoadBlob(const uint8_t* blob) = 0;
    virtual SetupFields ToSetup() const = 0;
    virtual int FromSetup(const SetupFields& fields) = 0;

    CRunDataManager m_store;
    CSetupDialog m_setup;
    int m_codePage = kDefaultCodePage;

private:
    void TellReadBackFailed() const;

protected:
    // A document's settings were out of range for this model and gave way to its defaults: the
    // trace and the program's status bar say so.
    void TellSettingsDefaulted(const char* traceArea, const char* model) const;

    SetupPageOptions m_pageOptions;
    CSettingsBlob m_blob;
};

}  // namespace gen1
