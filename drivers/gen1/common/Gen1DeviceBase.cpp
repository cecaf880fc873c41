#include "Gen1DeviceBase.h"

#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "platform/ui/StatusNotice.h"
#include "platform/ui/UiApp.h"

namespace gen1 {

void TellSettingsDefaulted(const char* traceArea, const char* model, bool chinese)
{
    VYN_TRACE(traceArea, "settings blob: settings out of range for the %s, its defaults are used", model);
    CString text;
    text.Format(chinese ? "文档中的采样设置超出 %s 的范围，已改用默认设置。"
                        : "The document's sampling settings are out of range for the %s; its defaults are used.",
                model);
    // A notice, not a bare line in the bar: the program keeps it with the document being loaded.
    vyn::ui::ShowStatusNotice(text);
}

CGen1DeviceBase::CGen1DeviceBase(SetupPageOptions pageOptions)
    : m_setup([this] { return ToSetup(); }, [this](const SetupFields& f) { return FromSetup(f); }, pageOptions),
      m_pageOptions(pageOptions)
{}

CGen1DeviceBase::~CGen1DeviceBase()
{
    if (m_setup.GetSafeHwnd()) m_setup.DestroyWindow();
}

BOOL CGen1DeviceBase::VLI_SetLanguage(int codePage)
{
    m_codePage = codePage;
    return TRUE;
}

CWnd* CGen1DeviceBase::VLI_GetSetupWnd(CWnd* parent, const DeviceBus*, int)
{
    if (m_setup.GetSafeHwnd()) return &m_setup;
    CSetupDialog::RegisterTemplates(AfxGetInstanceHandle(), m_pageOptions);
    return m_setup.Create(m_codePage, parent) ? &m_setup : nullptr;
}

// The blob is fixed at the size query (the settings as bytes, the capture's runs shared), so the
// bytes written later are the ones counted, whatever is captured in between.
BOOL CGen1DeviceBase::VLI_Serialize(int mode, void* p)
{
    if (!p) return FALSE;
    switch (mode) {
    case kSerializeQuerySize: {
        const bool kept = m_blob.Snapshot(
            BlobTag(), [&](CArchive& ar) { StoreSettings(ar); }, m_store.Runs());
        *static_cast<int*>(p) = m_blob.Size();
        return kept ? TRUE : FALSE;
    }
    case kSerializeStoreBlob: return m_blob.Store(static_cast<uint8_t*>(p));
    case kSerializeLoadBlob: return LoadBlob(static_cast<const uint8_t*>(p));
    default: return FALSE;
    }
}

BOOL CGen1DeviceBase::VLI_ReadData()
{
    if (!StopCapture()) return FALSE;
    if (ReadCapture()) return TRUE;
    // A failed read-back leaves no capture behind rather than the previous one or a zero-filled
    // buffer presented as this one, and the user hears of it: the program does not look at the
    // result, and an empty capture alone would look like a capture that saw nothing.
    m_store.Clear();
    TellReadBackFailed();
    return FALSE;
}

// The program reads the samples on its UI thread; a process without a UI only traces it.
void CGen1DeviceBase::TellReadBackFailed() const
{
    VYN_TRACE("gen1", "read-back failed: the capture is empty");
    if (!vyn::ui::HasApplication()) return;
    AfxMessageBox(m_codePage == kDefaultCodePage ? "无法从分析仪读出采样数据，本次采集为空，请重新采集。"
                                                 : "The samples could not be read from the analyzer. The capture is "
                                                   "empty; please run it again.",
                  MB_OK | MB_ICONWARNING);
}

void CGen1DeviceBase::TellSettingsDefaulted(const char* traceArea, const char* model) const
{
    gen1::TellSettingsDefaulted(traceArea, model, m_codePage == kDefaultCodePage);
}

BOOL CGen1DeviceBase::VLI_GetTrigPos(LONGLONG* position)
{
    if (position) *position = m_store.ReadTriggerPos();
    return TRUE;
}

BOOL CGen1DeviceBase::VLI_GetDataManager(int, CGetData** data)
{
    if (data) *data = &m_store;  // one group: the same store for any index
    return TRUE;
}

}  // namespace gen1
