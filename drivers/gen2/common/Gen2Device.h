#pragma once
// What the two second-generation devices share as the host's ILogicDevice: the calls they
// answer alike, the code page the host gives, the settings page kept across the host's calls,
// and the read-out behind its progress dialog, whose Cancel the next status reports once as the
// capture's end.
#include <functional>
#include <memory>

#include "ILogicDevice.h"
#include "ProgressDialog.h"
#include "SettingsPage.h"
#include "TriggerLoad.h"

class CArchive;

namespace gen2 {

class CGen2Device : public ILogicDevice {
public:
    ~CGen2Device() override;

    BOOL VLI_SetLanguage(int codePage) override;
    BOOL VLI_Reserved(DWORD, DWORD, DWORD) override { return 0; }
    BOOL VLI_SetTrigger(const TriggerStep*, int) override { return 0; }
    BOOL VLI_Close() override { return 1; }

    // Why the trigger text would give no trigger at the next start, in the language the host
    // chose; empty when it would give one. Loads nothing.
    std::string TriggerTextRefusal(const char* text) const;

protected:
    explicit CGen2Device(int codePage) : m_codePage(codePage) {}

    // The settings page, made on the first call and created again after its window was
    // destroyed; null (and traced under `area`) when its window cannot be made.
    CWnd* SetupPage(CWnd* parent, const std::function<std::unique_ptr<CSettingsPage>()>& make, const char* area);
    // The read-out in the progress dialog's worker; true when it read everything. What a read
    // stopped by the user's Cancel read is kept; a read stopped because the dialog ended otherwise
    // is no capture: `discard` empties the store, so that a part never passes for the whole.
    bool ReadBehindDialog(const ProgressDialogSetup& setup, CWorkProgressDlg::Work work,
                          CWorkProgressDlg::Progress progress, CWorkProgressDlg::Abort abort,
                          const std::function<void()>& discard);
    // The section the host hands to a blob load: its size word, then the archive, read where the
    // host's blob lies and never past its own size (a copy of a large store first would cost more
    // than loading it). False, with nothing read, when the size cannot hold the size word.
    static bool LoadBlobWhereItLies(void* blob, const std::function<void(CArchive&)>& load);
    // After a cancelled read-out the device reads as offline once, so the host ends the capture.
    void ReportCancelledReadOnce(DeviceStatus& status);
    // The page's window goes first when a device ends, while all the page points at still lives.
    void DestroyPage();
    // How the trigger compiler is called for the present settings.
    virtual CompilerSetup Compiler() const = 0;

    int m_codePage;

private:
    std::unique_ptr<CSettingsPage> m_page;
    bool m_readCancelled = false;
};

// The drivers' CreateDevice: a device, or null when it could not be made.
template <class Device>
ILogicDevice* CreateGen2Device(int deviceIndex)
{
    try {
        return new Device(deviceIndex);
    } catch (...) {
        return nullptr;
    }
}

// The drivers' CheckTriggerText (TriggerCheck.h).
int CheckGen2TriggerText(ILogicDevice* device, const char* text, char* reason, int size);

}  // namespace gen2
