#pragma once
// The serial-word trigger that SPI-style plug-ins share: the trigger page (the word to trigger
// on, the line it travels on, the frame that must match) and the chain of trigger records that
// waits for the select line to fall, then checks each bit on its sampling edge. The page edits the
// trigger fields of a plug-in's own settings record, wherever they sit in it.
#include <vector>

#include "framework/BusReader.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "framework/TriggerForm.h"
#include "platform/core/CString.h"

// The trigger fields of a plug-in's settings record.
struct SerialTriggerFields {
    int* signal;          // 0 the second line ("MISO"), 1 the first line
    CString* text;        // the word as typed
    int* frameTriggerOn;  // frame trigger ticked
    int* frameNumber;     // which word after the select line falls must match, from 0 (TFRAME)
    int* value;           // the word, set from the text each time a trigger is built
};

// What tells one plug-in's page from another's.
struct SerialTriggerLook {
    const char* busName;    // "SPI", "DigRF": in the group title and the tooltips
    const char* firstLine;  // "MOSI", "Data": the first radio
    UINT dataEdit;          // the edit of the typed word
    UINT label;             // the label repeating it
};

namespace serial_trigger_ids {
constexpr UINT kFirstLine = 2004, kMiso = 2005, kFrameTrigger = 2046, kFrameNumber = 2047;
}  // namespace serial_trigger_ids

// The trigger word typed in the page: decimal, or "0x" and hex digits, below 2^bits (bits above
// 31: any 32-bit value). kRefused: not such a number; kKeep: "0x" alone, nothing changes.
enum class TriggerTextResult { kValue, kKeep, kRefused };
TriggerTextResult ParseTriggerText(const CString& text, int bits, int* value);

class CSerialWordTriggerDlg : public CTriggerFormPage {
public:
    CSerialWordTriggerDlg(const SerialTriggerLook& look, SerialTriggerFields fields, UINT templateId, CWnd* parent);
    // The typed word, the line and the frame number into the record; FALSE (nothing stored, the
    // reason kept) for a text that is not a number of the word's length.
    BOOL SaveTriggerSettings() override;
    // The page's templates of both languages under the given ids.
    static void RegisterTemplates(HINSTANCE module, const SerialTriggerLook& look, UINT chineseId, UINT englishId);

protected:
    // The bits a typed word may hold.
    virtual int WordBits() const = 0;
    // Which of the two line radios the user may choose.
    virtual bool FirstLineEnabled() const = 0;
    virtual bool MisoEnabled() const = 0;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    const SerialTriggerLook& m_look;
    SerialTriggerFields m_fields;
    CMyButton m_firstLine, m_miso, m_frameTrigger;
    CMyStatic m_label;
    CMyNumEdit m_frameNumber;
};

// The word of the frame a trigger compares, counted from 0 (the first after the select line falls):
// the stored frame number, clamped to 0..255, when the frame trigger is ticked; else the first.
int FrameWordIndex(int frameTriggerOn, int frameNumber);
// Trigger steps find the first word after the select line changes. True for that word (index 0);
// for a later one, false with the reason in *why (when given) in `language`, naming the bus and
// how its select line begins a frame ("片选", "chip select").
bool StepsFindFrameWord(int frameWord, const char* bus, const char* selectChinese, const char* selectEnglish,
                        CString* why, int language);

// The low `count` bits of value in reverse order (bit 0 becomes bit count - 1); 0 above 32.
DWORD ReverseBits(DWORD value, int count);

// A trigger bus: the reader, the name a refusal gives it, and whether the trigger does without it
// (SPI without a chip select).
struct TriggerBus {
    const CBusReader* reader;
    const char* name;
    bool optional = false;
};
// Word 0 of each bus's channel set into masks (in the same order); false, with the reason in
// *why (in `language`) naming the bus, when a bus has no channel yet (not resolved against a
// capture) or holds a channel above 31, which the analyzer cannot trigger on.
bool TriggerMasks(const std::vector<TriggerBus>& buses, std::vector<DWORD>* masks, CString* why,
                  int language = kPlugLanguageEnglish);

inline constexpr int kTriggerStepBytes = 116;

// The record chain of a serial-word trigger.
struct SerialTriggerChain {
    DWORD selectMask = 0;  // falls to start a word, stays low through it (or rises and stays high)
    bool selectActiveHigh = false;
    DWORD clockMask = 0;
    DWORD dataMask = 0;
    bool fallingEdge = false;  // bits are sampled on the falling clock edge
    std::vector<bool> bits;    // the expected levels in wire order
};
// (bits + 1) * 3 records into table (room for 256); their count, or 0 when the chain would not
// fit (or has no bit).
int BuildSerialTriggerChain(const SerialTriggerChain& chain, BYTE* table);
