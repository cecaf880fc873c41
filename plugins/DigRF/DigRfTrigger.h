#pragma once
// The DigRF plug-in's trigger: the shared serial-word page on the DigRF record, the command text
// (the "//PLUG/DigRF/" form, which no analyzer reads) and the record chain over the enable, clock
// and data lines with a fixed word of 7 bits, the first on the wire first.
#include "DigRfSettings.h"
#include "SerialWordTrigger.h"

inline constexpr int kDigRfTriggerBits = 7;

class CDigRfTriggerDlg : public CSerialWordTriggerDlg {
public:
    CDigRfTriggerDlg(CDigRfSettings* settings, UINT templateId, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);

protected:
    int WordBits() const override { return 32; }
    bool FirstLineEnabled() const override { return m_settings->decodeType == kDigRfRxTx; }
    bool MisoEnabled() const override { return true; }

private:
    CDigRfSettings* m_settings;
};

// The sampling edge the trigger waits for: 1 falling, 0 rising (control frames: rising).
int DigRfTriggerEdge(const CDigRfSettings& settings);

// The command text. Clamps the frame number to 0..255 in the settings. FALSE (no text), with the
// reason in *why in `language`, when a bus is not resolved or holds a channel above 31.
BOOL BuildDigRfCommand(CDigRfSettings& settings, const CBusReader& clock, const CBusReader& enable,
                       const CBusReader& data, CString* text, CString* why = nullptr,
                       int language = kPlugLanguageEnglish);

// 24 records into table; their count, 0 (with the reason) when a bus is not resolved or holds a
// channel above 31, or when the frame trigger chooses a word after the first.
int BuildDigRfTriggerRecords(const CDigRfSettings& settings, const CBusReader& clock, const CBusReader& enable,
                             const CBusReader& data, BYTE* table, CString* why = nullptr,
                             int language = kPlugLanguageEnglish);
