/*
 * Handles the host calls that both models answer alike, while a derived class supplies the trigger
 * compiler's setup through Compiler(). The settings page object is kept while its window comes and
 * goes. A cancelled read leaves a flag in ReadBehindDialog that the next ReportCancelledReadOnce
 * consumes.
 */
#include "Gen2Device.h"

#include <cstring>

#include "TriggerCheck.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Trace.h"

namespace gen2 {

CGen2Device::~CGen2Device() { DestroyPage(); }

void CGen2Device::DestroyPage()
{
    if (m_page && m_page->GetSafeHwnd()) m_page->DestroyWindow();
}

std::string CGen2Device::TriggerTextRefusal(const char* text) const
{
    // The gen2:: is required, since the member of the same name hides the free function here.
    return gen2::TriggerTextRefusal(text ? text : "", Compiler(), m_codePage == 936);
}

int CheckGen2TriggerText(ILogicDevice* device, const char* text, char* reason, int size)
{
    const auto* analyzer = dynamic_cast<const CGen2Device*>(device);
    return analyzer ? GiveTriggerCheck(analyzer->TriggerTextRefusal(text).c_str(), reason, size) : 1;
}

BOOL CGen2Device::VLI_SetLanguage(int codePage)
{
    m_codePage = codePage;
    return 1;
}

CWnd* CGen2Device::SetupPage(CWnd* parent, const std::function<std::unique_ptr<CSettingsPage>()>& make,
                             const char* area)
{
    if (!m_page) m_page = make();
    // The code page is read only when a window is created, so a language change does not reach a
    // page that is already open. After a failure the page object stays, and the next call retries
    // the window alone.
    if (!m_page->GetSafeHwnd() && !m_page->CreatePage(parent, m_codePage)) {
        VYN_TRACE(area, "the settings page could not be created");
        return nullptr;
    }
    return m_page.get();
}

bool CGen2Device::ReadBehindDialog(const ProgressDialogSetup& setup, CWorkProgressDlg::Work work,
                                   CWorkProgressDlg::Progress progress, CWorkProgressDlg::Abort abort,
                                   const std::function<void()>& discard)
{
    CWorkProgressDlg dialog(setup, std::move(work), std::move(progress), std::move(abort));
    dialog.DoModal();
    // A cancelled read keeps what was read; the next status poll reports the capture as ended.
    if (dialog.Cancelled()) m_readCancelled = true;
    if (dialog.StoppedEarly()) {
        VYN_TRACE("gen2", "read-out: stopped before its end without Cancel, the partial capture is discarded");
        discard();
    }
    // Cancel alone does not make this false: the result is whatever the work returned.
    return dialog.Succeeded();
}

bool CGen2Device::LoadBlobWhereItLies(void* blob, const std::function<void(CArchive&)>& load)
{
    int size = 0;
    std::memcpy(&size, blob, 4);
    // The size counts its own four bytes: 20 means 16 bytes of archive, 4 an empty archive, and a
    // negative size is refused here too.
    if (size < 4) return false;
    CMemFile file;
    file.Attach(static_cast<BYTE*>(blob) + 4, static_cast<UINT>(size - 4));
    CArchive ar(&file, CArchive::load, 4096);
    load(ar);
    return true;
}

void CGen2Device::ReportCancelledReadOnce(DeviceStatus& status)
{
    if (!m_readCancelled) return;
    // This overwrites State, so it has to run after the status record has been filled.
    status.State = kDeviceOffline;
    m_readCancelled = false;
}

}  // namespace gen2
