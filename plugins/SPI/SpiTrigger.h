#pragma once
// The SPI plug-in's trigger: its page (the word to trigger on, the line, the frame) and its two
// forms, the serial-word command for the second-generation analyzers and the chain of trigger
// records that waits for chip select, then checks each bit on its sampling edge. Both compare the
// first bit on the wire first.
#include "SpiSettings.h"
#include "framework/BusReader.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "platform/core/CString.h"

namespace spi_ids {
// Trigger page (4002 Chinese, 4003 English).
constexpr UINT kTriggerData = 20151, kTriggerMosi = 2004, kTriggerMiso = 2005, kTriggerLabel = 2038;
constexpr UINT kFrameTrigger = 2046, kFrameNumber = 2047;
}  // namespace spi_ids

class CSpiTriggerDlg : public CPlugTriggerDlg {
public:
    CSpiTriggerDlg(CSpiSettings* settings, UINT templateId, CWnd* parent);
    // The typed word, the line and the frame number into the settings; FALSE (nothing stored)
    // for a text that is not a number of the frame length.
    BOOL SaveTriggerSettings() override;
    // The page's templates of both languages.
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CSpiSettings* m_settings;
    CMyButton m_mosi, m_miso, m_frameTrigger;
    CMyStatic m_label;
    CMyNumEdit m_frameNumber;
};

// The low `count` bits of value in reverse order (bit 0 becomes bit count - 1); 0 above 32.
DWORD ReverseBits(DWORD value, int count);

// The command text. Clamps the frame number to 0..255 in the settings. FALSE (no text) when a
// bus holds a channel above 31, which the command cannot name.
BOOL BuildSpiCommand(CSpiSettings& settings, const CBusReader& clock, const CBusReader& chipSelect,
                     const CBusReader& mosi, const CBusReader& miso, CString* text);

inline constexpr int kTriggerStepBytes = 116;
// (frame length + 1) * 3 records into table (room for 256); their count. 0 when the chain would
// not fit or a bus holds a channel above 31.
int BuildSpiTriggerRecords(const CSpiSettings& settings, const CBusReader& clock, const CBusReader& chipSelect,
                           const CBusReader& mosi, const CBusReader& miso, BYTE* table);

// The trigger word typed in the trigger page: decimal, or "0x" and hex digits, below
// 2^frameLength. kRefused: not a number of the frame; kKeep: "0x" alone, nothing changes.
enum class TriggerTextResult { kValue, kKeep, kRefused };
TriggerTextResult ParseTriggerText(const CString& text, int frameLength, int* value);
