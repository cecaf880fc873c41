/*
 * Turns the DigRF trigger settings and the clock, enable and data buses into the two forms a
 * trigger can take: a command text and a table of step records. Both builders get their channel
 * masks from DigRfMasks, their edge from DigRfTriggerEdge and their word position from
 * FrameWordIndex, so the two forms describe the same condition. A bus that gives no mask stops
 * either builder before it produces a trigger. The dialog part only binds fields of the caller's
 * settings to the shared serial-word page.
 */
#include "DigRfTrigger.h"

#include <algorithm>

#include "PlugTriggerCommand.h"
#include "platform/core/Trace.h"

using namespace digrf_ids;

namespace {

const SerialTriggerLook kDigRfTriggerLook{"DigRF", "Data", kTriggerData, kTriggerLabel};

struct Masks {
    DWORD clock = 0, enable = 0, data = 0;
};

bool DigRfMasks(const CBusReader& clock, const CBusReader& enable, const CBusReader& data, Masks* masks, CString* why,
                int language)
{
    std::vector<DWORD> words;
    CString reason;
    // A caller may pass no string for the reason, but the trace below prints it, so a local one
    // takes its place.
    if (!why) why = &reason;
    if (!TriggerMasks({{&clock, "clock"}, {&enable, "enable"}, {&data, "data"}}, &words, why, language)) {
        VYN_TRACE("digrf", "trigger refused: %s", why->GetString());
        return false;
    }
    // The masks come back in the order of the list passed above: clock, enable, data.
    masks->clock = words[0], masks->enable = words[1], masks->data = words[2];
    return true;
}

}  // namespace

int DigRfTriggerEdge(const CDigRfSettings& s)
{
    return s.decodeType == kDigRfRxTx && s.triggerEdge == kDigRfFalling ? 1 : 0;
}

BOOL BuildDigRfCommand(CDigRfSettings& s, const CBusReader& clock, const CBusReader& enable, const CBusReader& data,
                       CString* text, CString* why, int language)
{
    text->Empty();
    // The clamp is written back to the caller's settings even when a bus is refused below: 300
    // becomes 255, -3 becomes 0.
    s.frameNumber = std::clamp(s.frameNumber, 0, 255);
    Masks masks;
    if (!DigRfMasks(clock, enable, data, &masks, why, language)) return FALSE;
    SerialWordTrigger trigger;
    trigger.clockMask = masks.clock;
    trigger.dataMask = masks.data;
    trigger.selectMask = masks.enable;
    trigger.length = kDigRfTriggerBits;
    trigger.fallingEdge = DigRfTriggerEdge(s);
    // Widening through the signed type keeps the sign, so -1 is sent as 18446744073709551615.
    trigger.data = static_cast<ULONGLONG>(static_cast<LONGLONG>(s.triggerValue));  // the first bit is bit 6
    trigger.frame = FrameWordIndex(s.frameTriggerOn, s.frameNumber);
    *text = BuildDigRfTriggerCommand(trigger);
    return TRUE;
}

int BuildDigRfTriggerRecords(const CDigRfSettings& s, const CBusReader& clock, const CBusReader& enable,
                             const CBusReader& data, BYTE* table, CString* why, int language)
{
    // The steps find the word that follows enable's rise; a later word of the frame is named only
    // in the command, which no first-generation analyzer takes.
    if (!StepsFindFrameWord(FrameWordIndex(s.frameTriggerOn, s.frameNumber), "DigRF", "使能", "enable rises", why,
                            language))
        return 0;
    Masks m;
    if (!DigRfMasks(clock, enable, data, &m, why, language)) return 0;
    SerialTriggerChain chain;
    chain.selectMask = m.enable, chain.clockMask = m.clock, chain.dataMask = m.data;
    chain.selectActiveHigh = true;  // enable is high through a frame
    chain.fallingEdge = DigRfTriggerEdge(s) == 1;
    // Highest bit first: 0x41 gives 1, 0, 0, 0, 0, 0, 1. Bits above bit 6 are dropped.
    for (int k = 0; k < kDigRfTriggerBits; ++k)
        chain.bits.push_back(((s.triggerValue >> (kDigRfTriggerBits - 1 - k)) & 1) != 0);
    return BuildSerialTriggerChain(chain, table);
}

void CDigRfTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    CSerialWordTriggerDlg::RegisterTemplates(module, kDigRfTriggerLook, kDigRfTriggerChinese, kDigRfTriggerEnglish);
}

// The page keeps pointers into the settings, so they must outlive the dialog.
CDigRfTriggerDlg::CDigRfTriggerDlg(CDigRfSettings* settings, UINT templateId, CWnd* parent)
    : CSerialWordTriggerDlg(kDigRfTriggerLook,
                            {&settings->triggerSignal, &settings->triggerText, &settings->frameTriggerOn,
                             &settings->frameNumber, &settings->triggerValue},
                            templateId, parent),
      m_settings(settings)
{}
