/*
 * Carries the host's calls to the settings dialog's analyzer and the trigger dialog's builder, and
 * keeps the state between them: the language, which parts have been used, and which windows are
 * out of date. A language change only marks windows dirty; the next ShowSetup or ShowTrigger
 * recreates them through EnsureWindow. Analyze and GetTrigger set the used flags that Serialize
 * writes and later reads to know which records follow. The exported functions at the end reach the
 * same object through a plain ILogicPlug pointer.
 */
#include "framework-old/PlugFacade.h"

#include "framework/PlugRows.h"
#include "framework/SampleRate.h"
#include "platform/core/CArchive.h"
#include "platform/core/Export.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowOwner.h"

CPlugFacade::CPlugFacade(const FacadeBuild& build, std::unique_ptr<COldSetupDlg> setup,
                         std::unique_ptr<COldTriggerDlg> trigger)
    : m_build(build),
      m_setup(std::move(setup)),
      m_trigger(std::move(trigger))
{
    m_setup->m_language = m_language;
    if (m_trigger) m_trigger->m_language = m_language;
}

CPlugFacade::~CPlugFacade()
{
    // Members are destroyed only after this body, when the scope has already ended, so the dialogs
    // are released here while it still holds.
    CResourceScope scope(AfxGetInstanceHandle());
    m_setup.reset();
    m_trigger.reset();
}

// A clean existing window is kept as it is, and templateId and parent are then ignored. A dirty
// one is destroyed and created again on the same dialog object, so the object's fields survive.
BOOL CPlugFacade::EnsureWindow(CDialog& dialog, bool dirty, UINT templateId, CWnd* parent)
{
    if (dialog.GetSafeHwnd() != nullptr) {
        if (!dirty) return TRUE;
        dialog.DestroyWindow();
    }
    if (dialog.Create(templateId, parent, AfxGetResourceHandle())) return TRUE;
    VYN_TRACE("plug", "dialog template %u could not be created", templateId);
    return FALSE;
}

BOOL CPlugFacade::ShowSetup(const PlugCaptureInfo* info)
{
    CResourceScope scope(AfxGetInstanceHandle());
    m_setup->Analyzer().SetCaptureInfo(info);
    const UINT id = IsChinese() ? m_build.setupChinese : m_build.setupEnglish;
    // The window belongs to the one it is opened from (the host's plug-in manager) and holds it
    // until the user is done: a window of no one's would sit behind the modal manager, out of
    // reach, and go when the manager closes.
    CWnd* owner = vyn::ui::SafeOwner();
    // Only an existing window can have the wrong owner. Treating that like a dirty window makes
    // EnsureWindow create it anew under the current one.
    const bool ownerChanged = m_setup->GetSafeHwnd() != nullptr && m_setup->GetOwner() != owner;
    if (!EnsureWindow(*m_setup, m_setupDirty || ownerChanged, id, owner)) return FALSE;
    // Cleared only after success, so a failed creation is tried again at the next call.
    m_setupDirty = false;
    vyn::ui::ShowOverOwner(*m_setup);
    return FALSE;  // shown, not yet confirmed: the confirmed-settings notice tells the host later
}

void CPlugFacade::SetConfirmedNotice(std::function<void()> notice) { m_setup->SetConfirmedNotice(std::move(notice)); }

BOOL CPlugFacade::Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source)
{
    // Set before the rate check, so even a refused capture marks the settings as used and
    // Serialize will store them.
    if (m_build.section == FacadeBuild::kFlaggedRecords) m_settingsUsed = true;
    if (info != nullptr && !AcceptsSampleRate(info->SampleRate, PlugTiming::kAnyRate)) {
        // The caller may pass a list still counting an earlier decode's rows; zero keeps them from
        // being taken for this result.
        if (rows != nullptr) rows->Count = 0;
        return FALSE;
    }
    return m_setup->Analyzer().Analyze(info, rows, source);
}

int CPlugFacade::GetItemText(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f)
{
    return m_setup->Analyzer().GetItemText(a, b, c, d, e, f);
}

int CPlugFacade::Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last)
{
    // The analyzer takes the row first, unlike this method.
    m_setup->Analyzer().Draw(row, dc, width, height, top, first, last);
    return 1;
}

void CPlugFacade::SetDrawRecorder(IDrawSurface* recorder) { m_setup->Analyzer().SetDrawRecorder(recorder); }

BOOL CPlugFacade::Serialize(CArchive* ar)
{
    if (ar == nullptr) return FALSE;
    int version = m_build.formatVersion;
    if (m_build.section == FacadeBuild::kSettingsAlways) {
        if (ar->IsStoring()) {
            *ar << version;
            m_setup->SerializeSettings(*ar, version);
            return TRUE;
        }
        *ar >> version;
        return LoadSettings(*ar, version);
    }
    // With format version 1, settings used and no trigger used, this writes 1, 1, 0 and then the
    // settings record alone.
    if (ar->IsStoring()) {
        *ar << version << static_cast<int>(m_settingsUsed) << static_cast<int>(m_triggerUsed);
        if (m_settingsUsed) m_setup->SerializeSettings(*ar, version);
    } else {
        int settingsUsed = 0, triggerUsed = 0;
        *ar >> version >> settingsUsed >> triggerUsed;
        // Refused settings end the read before either flag changes; the trigger record is not read
        // either.
        if (settingsUsed != 0 && !LoadSettings(*ar, version)) return FALSE;
        m_settingsUsed = settingsUsed != 0;
        // The flag can be true only when a trigger dialog exists, which the unchecked m_trigger
        // call below relies on. GetTrigger keeps the same rule by returning early without one.
        m_triggerUsed = triggerUsed != 0 && m_trigger != nullptr;
    }
    if (m_triggerUsed) m_trigger->SerializeTrigger(*ar);
    return TRUE;
}

BOOL CPlugFacade::LoadSettings(CArchive& ar, int version)
{
    if (m_setup->LoadSettings(ar, version)) return TRUE;
    VYN_TRACE("plug", "section refused: its settings cannot be read");
    return FALSE;
}

CWnd* CPlugFacade::ShowTrigger(const PlugCaptureInfo* info, CWnd* parent)
{
    if (!m_trigger) return nullptr;
    CResourceScope scope(AfxGetInstanceHandle());
    m_trigger->Builder().SetCaptureInfo(info);
    // Runs before the window is created, so the page can be built from what the settings dialog
    // passes on.
    m_setup->PrepareTriggerPage(*m_trigger);
    const UINT id = IsChinese() ? m_build.triggerChinese : m_build.triggerEnglish;
    if (!EnsureWindow(*m_trigger, m_triggerDirty, id, parent)) return nullptr;
    m_triggerDirty = false;
    return m_trigger.get();
}

// Returns what the builder built, or 0 for nothing. The order matters: old refusals are cleared
// first, then the settings' channels are shared, then the controls are read into the builder, and
// only then does it build.
int CPlugFacade::GetTrigger(char* buffer)
{
    ClearTriggerRefusal();
    if (!m_trigger) return 0;
    CResourceScope scope(AfxGetInstanceHandle());
    m_triggerUsed = true;
    CTriggerBuilder& builder = m_trigger->Builder();
    builder.ClearRefusal();
    m_setup->ShareTriggerChannels(*m_trigger);
    if (!m_trigger->SaveToBuilder()) {
        VYN_TRACE("plug", "no trigger: the trigger page holds an invalid value");
        return TriggerRefused();
    }
    // Without a buffer the page has been checked and saved to the builder, but nothing is built
    // and no refusal is recorded.
    if (buffer == nullptr) return 0;
    // The buffer's first byte is the caller's request and must be read before the builder writes
    // there. The unsigned cast keeps a byte of 0x80 or more from comparing as a negative number.
    const int built = static_cast<unsigned char>(buffer[0]) == kPlugTriggerTextRequest
                          ? builder.BuildTriggerProgram(buffer)
                          : builder.BuildTriggerRecords(reinterpret_cast<BYTE*>(buffer));
    return built != 0 ? built : TriggerRefused();
}

int CPlugFacade::TriggerRefused()
{
    // Returns 0 in every case, so GetTrigger can return it directly; the reason is passed on only
    // when the builder gave one.
    if (const CString& why = m_trigger->Builder().Refusal(); !why.IsEmpty()) RefuseTrigger("plug", why);
    return 0;
}

int CPlugFacade::SetLanguage(int codePage)
{
    // Open windows stay as they are until shown again. Switching away and back before that still
    // leaves them dirty, which costs one extra rebuild.
    if (codePage != m_language) {
        m_setupDirty = true;
        if (m_trigger) m_triggerDirty = true;
    }
    m_language = codePage;
    m_setup->m_language = codePage;
    if (m_trigger) m_trigger->m_language = codePage;
    return 1;
}

int CPlugFacade::GetName(char* text)
{
    if (IsChinese())
        m_setup->Analyzer().GetChineseName(text);
    else
        m_setup->Analyzer().GetEnglishName(text);
    return 1;
}

int CPlugFacade::GetDescription(char* text)
{
    if (IsChinese())
        m_setup->Analyzer().GetChineseDescription(text);
    else
        m_setup->Analyzer().GetEnglishDescription(text);
    return 1;
}

int CPlugFacade::GetVersion(char* text)
{
    CopyText(text, kPlugTextSize, m_build.version);
    return 1;
}

int CPlugFacade::GetId(char* text)
{
    CopyText(text, kPlugTextSize, m_build.id);
    return 1;
}

VYN_EXPORT CWnd* VynPlugSettingsWindow(ILogicPlug* plug)
{
    // The cast gives null for a null plug as well as for one that is not a facade.
    auto* facade = dynamic_cast<CPlugFacade*>(plug);
    return facade ? &facade->SetupDialog() : nullptr;
}

VYN_EXPORT void VynPlugSetConfirmedNotice(ILogicPlug* plug, void (*notice)(void* context), void* context)
{
    auto* facade = dynamic_cast<CPlugFacade*>(plug);
    if (facade == nullptr) return;
    // An empty function makes the dialog's OnOK skip the call; wrapping the null pointer in a
    // lambda would pass that test and then call null.
    if (notice == nullptr)
        facade->SetConfirmedNotice(nullptr);
    else
        facade->SetConfirmedNotice([notice, context] { notice(context); });
}
