#pragma once
// The 1-Wire trigger: its page (reset, with or without a presence answer, or a 1 or 0 bit) and its
// two forms, a trigger-language program and the compiled trigger records, both from the pulse
// timings of the timing set the last decode loaded.
#include "MonowireSettings.h"
#include "XmlProtocolModel.h"
#include "framework/BusReader.h"
#include "framework/PlugDialogs.h"
#include "framework/TriggerForm.h"

class CMonowireTriggerDlg : public CTriggerFormPage {
public:
    CMonowireTriggerDlg(CMonowireSettings* settings, UINT templateId, CWnd* parent);
    // The page's choice into the settings (kept as it is while the page is not shown).
    BOOL SaveTriggerSettings() override { return StoreChoice(); }
    BOOL StoreChoice();
    static void RegisterTemplates(HINSTANCE module);

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CMonowireSettings* m_settings;
};

inline constexpr int kMonowireTriggerStepBytes = 116;

// What the builders work from: the settings' kind and response, the data line, the timing tables
// of the last decode at its sample rate.
struct MonowireTriggerSource {
    const CMonowireSettings& settings;
    const CBusReader& data;
    const XmlTimingTables& timing;
    double sampleRate;
};

// FALSE with the reason (traced) when the kind's timings are missing, the rate is unknown or the
// data line has a channel above 31.
BOOL BuildMonowireTriggerProgram(const MonowireTriggerSource& source, CString* text, CString* why = nullptr);
// The records' count (8 for a reset, 5 for a bit), 0 with the reason as above.
int BuildMonowireTriggerRecords(const MonowireTriggerSource& source, BYTE* table, CString* why = nullptr);
