#pragma once
// The earlier revisions of CPlugBase that some plug-ins are built on. Each differs from the
// current base only where its plug-ins observe a difference; everything else is CPlugBase's.
//
// COlderPlugBase: the current base as it stands.
// CSeventeenSlotPlugBase: the settings dialog does not keep the
//   capture info, the language stays with the base (the trigger page is not told), and the
//   plug-in answers GetTrigger itself, with text only (AnswerTextTrigger): there are no
//   trigger-builder slots. Settings are applied when a document is loaded, never when one is
//   stored, so a repeat-run save on the acquisition thread leaves the decoder that Draw reads alone.
// CNoTriggerPlugBase (plug-ins that build no trigger): the trigger page object exists but is never
//   shown, and GetTrigger answers 0 to both requests without writing anything.
#include "framework/PlugBase.h"

template <class Settings, class SetupDlg, class TriggerDlg>
using COlderPlugBase = CPlugBase<Settings, SetupDlg, TriggerDlg>;

template <class Settings, class SetupDlg, class TriggerDlg>
class CSeventeenSlotPlugBase : public CPlugBase<Settings, SetupDlg, TriggerDlg> {
    using Base = CPlugBase<Settings, SetupDlg, TriggerDlg>;

public:
    using Base::Base;

    BOOL ShowSetup(const PlugCaptureInfo* info) override
    {
        if (info != nullptr) this->m_sampleRate = info->SampleRate;
        CResourceScope scope(AfxGetInstanceHandle());
        const UINT id = static_cast<UINT>(PlugDialogResource(kPlugSetupDialog, this->m_language));
        // The dialog edits a copy: Cancel leaves the record as it was, whatever the dialog wrote.
        Settings edited = this->m_settings;
        SetupDlg dialog(info, &edited, this->m_language, id, nullptr);
        if (dialog.DoModal() != IDOK) return FALSE;
        this->m_settings = edited;
        this->ApplySettings();
        this->OnSettingsConfirmed();
        return TRUE;
    }

    int SetLanguage(int codePage) override
    {
        this->m_language = codePage;
        return 1;
    }

    // The plug-in's own: usually AnswerTextTrigger with its builder.
    int GetTrigger(char* buffer) override = 0;

    // No trigger-builder slots in this revision.
    BOOL BuildTriggerProgram(CString* text) final { return CPlugCore::BuildTriggerProgram(text); }
    int BuildTriggerRecords(BYTE*) final { return 0; }

protected:
    // The trigger page's controls into the settings record (0 when the page refuses a value);
    // then, for the host's text request (first byte 0xFF), the builder's program text: 1 when it is longer than 4 characters, 0 on
    // a builder failure. Every other call gets 0 and nothing written: no compiled records.
    template <class Builder>
    int AnswerTextTrigger(char* buffer, Builder build)
    {
        if (!this->SaveTriggerPage()) return 0;
        if (buffer == nullptr || static_cast<unsigned char>(buffer[0]) != kPlugTriggerTextRequest) return 0;
        CString text;
        if (!build(&text)) return 0;
        return CPlugCore::AnswerTextRequest(buffer, text);
    }
};

// The trigger page object of a plug-in without a trigger: made like any page, bound to nothing.
template <class Settings>
class CUnusedTriggerDlg : public CPlugTriggerDlg {
public:
    CUnusedTriggerDlg(Settings*, UINT templateId, CWnd* parent) : CPlugTriggerDlg(templateId, parent) {}
};

template <class Settings, class SetupDlg>
class CNoTriggerPlugBase : public CPlugBase<Settings, SetupDlg, CUnusedTriggerDlg<Settings>> {
    using Base = CPlugBase<Settings, SetupDlg, CUnusedTriggerDlg<Settings>>;

public:
    using Base::Base;

    CWnd* ShowTrigger(const PlugCaptureInfo*, CWnd*) override { return nullptr; }
    BOOL BuildTriggerProgram(CString* text) final { return CPlugCore::BuildTriggerProgram(text); }
    int BuildTriggerRecords(BYTE*) final { return 0; }
};
