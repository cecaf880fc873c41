#pragma once
// The Spiform plug-in's trigger: a page that picks an opcode by name, and the trigger-language
// program that waits for chip select to fall and then for the opcode's bits on SI.
#include "SpiformSettings.h"
#include "framework/BusReader.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "framework/TriggerForm.h"

class CSpiformTriggerDlg : public CTriggerFormPage {
public:
    CSpiformTriggerDlg(CSpiformSettings* settings, UINT templateId, CWnd* parent);
    // The chosen name's opcode into the settings; FALSE, the stored opcode kept, for a text that
    // names no opcode.
    BOOL SaveTriggerSettings() override;
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;

private:
    CSpiformSettings* m_settings;
};

// The opcode of a name in the trigger list; -1 for none.
int SpiformOpcodeByName(const CString& name);

// The program text; FALSE (no text), with the reason in *why in `language`, when a bus is not
// resolved or holds a channel above 31.
BOOL BuildSpiformProgram(const CSpiformSettings& settings, const CBusReader& chipSelect, const CBusReader& clock,
                         const CBusReader& si, CString* text, CString* why = nullptr,
                         int language = kPlugLanguageEnglish);
