#pragma once
// The SPI plug-in's trigger: its page (the shared serial-word page on the SPI record) and its two
// forms, the serial-word command for the second-generation analyzers and the chain of trigger
// records. Both compare the first bit on the wire first.
#include "SerialWordTrigger.h"
#include "SpiSettings.h"

namespace spi_ids {
// Trigger page (4002 Chinese, 4003 English).
constexpr UINT kTriggerData = 20151, kTriggerLabel = 2038;
constexpr UINT kTriggerMosi = serial_trigger_ids::kFirstLine, kTriggerMiso = serial_trigger_ids::kMiso;
constexpr UINT kFrameTrigger = serial_trigger_ids::kFrameTrigger, kFrameNumber = serial_trigger_ids::kFrameNumber;
}  // namespace spi_ids

class CSpiTriggerDlg : public CSerialWordTriggerDlg {
public:
    CSpiTriggerDlg(CSpiSettings* settings, UINT templateId, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);

protected:
    int WordBits() const override { return m_settings->frameLength; }
    bool FirstLineEnabled() const override { return m_settings->mosiUsed != 0; }
    bool MisoEnabled() const override { return m_settings->misoUsed != 0; }

private:
    CSpiSettings* m_settings;
};

// The command text. Clamps the frame number to 0..255 in the settings. FALSE (no text), with the
// reason in *why in `language`, when a bus is not resolved or holds a channel above 31, which the
// command cannot name.
BOOL BuildSpiCommand(CSpiSettings& settings, const CBusReader& clock, const CBusReader& chipSelect,
                     const CBusReader& mosi, const CBusReader& miso, CString* text, CString* why = nullptr,
                     int language = kPlugLanguageEnglish);

// (frame length + 1) * 3 records into table (room for 256); their count. 0 when the chain would
// not fit, or (with the reason) when a bus is not resolved or holds a channel above 31.
int BuildSpiTriggerRecords(const CSpiSettings& settings, const CBusReader& clock, const CBusReader& chipSelect,
                           const CBusReader& mosi, const CBusReader& miso, BYTE* table, CString* why = nullptr,
                           int language = kPlugLanguageEnglish);
