#pragma once
// CPlugBase: the current framework's ILogicPlug, bound at build time to a plug-in's settings
// record, settings dialog and trigger dialog. The plug-in class derives from it and supplies the
// decoder (ApplySettings, CheckBuses, Decode, GetRows), Draw, the texts and, when it has one, the
// trigger builders.
//
//   Settings   default-constructible, BOOL Serialize(CArchive&) (format version first)
//   SetupDlg   SetupDlg(const PlugCaptureInfo*, Settings*, int language, UINT templateId, CWnd*)
//              with DoModal
//   TriggerDlg derived from CPlugTriggerDlg, TriggerDlg(Settings*, UINT templateId, CWnd*)
#include <memory>

#include "framework/PlugCore.h"
#include "framework/PlugDialogs.h"
#include "platform/core/CArchive.h"
#include "platform/ui/Resources.h"

template <class Settings, class SetupDlg, class TriggerDlg>
class CPlugBase : public CPlugCore {
public:
    explicit CPlugBase(UINT setupTemplate = kPlugSetupDialog, UINT triggerTemplate = kPlugTriggerDialog)
        : m_setupTemplate(setupTemplate),
          m_triggerTemplate(triggerTemplate),
          m_triggerDlg(std::make_unique<TriggerDlg>(&m_settings, triggerTemplate, nullptr))
    {
        m_triggerDlg->SetLanguage(m_language);
    }
    ~CPlugBase() override
    {
        CResourceScope scope(AfxGetInstanceHandle());
        m_triggerDlg.reset();
    }

    BOOL ShowSetup(const PlugCaptureInfo* info) override
    {
        CResourceScope scope(AfxGetInstanceHandle());
        const UINT id = static_cast<UINT>(PlugDialogResource(static_cast<int>(m_setupTemplate), m_language));
        // The dialog edits a copy: Cancel leaves the record as it was, whatever the dialog wrote.
        Settings edited = m_settings;
        SetupDlg dialog(info, &edited, m_language, id, nullptr);
        if (dialog.DoModal() != IDOK) return FALSE;
        m_settings = edited;
        m_context.TakeInfo(info);
        ApplySettings();
        OnSettingsConfirmed();
        return TRUE;
    }

    BOOL Serialize(CArchive* ar) override
    {
        if (ar == nullptr || !m_settings.Serialize(*ar)) return FALSE;
        if (ar->IsLoading()) {
            ApplySettings();
            OnSettingsLoaded();
        }
        return TRUE;
    }

    CWnd* ShowTrigger(const PlugCaptureInfo*, CWnd* parent) override
    {
        CResourceScope scope(AfxGetInstanceHandle());
        if (!m_triggerDlg->CreatePage(m_triggerTemplate, parent)) return nullptr;
        return m_triggerDlg.get();
    }

    const Settings& GetSettings() const { return m_settings; }
    Settings& GetSettings() { return m_settings; }
    TriggerDlg& GetTriggerDlg() { return *m_triggerDlg; }

protected:
    // The user confirmed the settings dialog; a record was loaded from a document.
    virtual void OnSettingsConfirmed() {}
    virtual void OnSettingsLoaded() {}
    CString SaveTriggerSettings() override
    {
        m_triggerDlg->ClearValueRefusal();
        m_triggerDlg->SaveTriggerSettings();
        return m_triggerDlg->ValueRefusal();
    }
    void SetTriggerDialogLanguage(int codePage) override { m_triggerDlg->SetLanguage(codePage); }

    Settings m_settings;  // first, so the trigger dialog can be given its address

private:
    UINT m_setupTemplate;
    UINT m_triggerTemplate;
    std::unique_ptr<TriggerDlg> m_triggerDlg;
};
