#include "SpiTrigger.h"

#include <algorithm>

#include "PlugTriggerCommand.h"
#include "platform/core/Trace.h"

using namespace spi_ids;

namespace {

const SerialTriggerLook kSpiTriggerLook{"SPI", "MOSI", kTriggerData, kTriggerLabel};

struct Masks {
    DWORD clock = 0, chipSelect = 0, data = 0;
};

// The readers' channel sets as words of channels 0-31; false, with the reason, when a bus is not
// resolved or reaches above 31.
bool SpiMasks(const CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect, const CBusReader& mosi,
              const CBusReader& miso, Masks* masks, CString* why, int language)
{
    const bool onMiso = s.triggerSignal == kSpiTriggerMiso;
    std::vector<DWORD> words;
    if (!TriggerMasks(
            {{&clock, "clock"}, {&chipSelect, "chip-select", true}, {onMiso ? &miso : &mosi, onMiso ? "MISO" : "MOSI"}},
            &words, why, language)) {
        VYN_TRACE("spi", "trigger refused: %s", why->GetString());
        return false;
    }
    masks->clock = words[0], masks->chipSelect = words[1], masks->data = words[2];
    return true;
}

bool FallingEdgeSampling(int mode) { return mode == kSpiMode1 || mode == kSpiMode2; }

// The expected level of the k-th bit on the wire.
bool PatternBit(const CSpiSettings& s, int k)
{
    const LONGLONG value = s.triggerValue;  // sign-extended
    const int index = s.bitOrder == kSpiMsbFirst ? s.frameLength - 1 - k : k;
    return index >= 0 && index < 64 && ((value >> index) & 1) != 0;
}

}  // namespace

BOOL BuildSpiCommand(CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect, const CBusReader& mosi,
                     const CBusReader& miso, CString* text, CString* why, int language)
{
    text->Empty();
    s.frameNumber = std::clamp(s.frameNumber, 0, 255);
    Masks masks;
    CString reason;
    if (!SpiMasks(s, clock, chipSelect, mosi, miso, &masks, why ? why : &reason, language)) return FALSE;
    SerialWordTrigger trigger;
    trigger.clockMask = masks.clock;
    trigger.dataMask = masks.data;
    trigger.selectMask = masks.chipSelect;
    trigger.length = s.frameLength;
    trigger.fallingEdge = FallingEdgeSampling(s.mode) ? 1 : 0;
    // The command's TDATA holds the first bit on the wire at bit LEN-1.
    trigger.data = s.bitOrder == kSpiMsbFirst ? static_cast<ULONGLONG>(static_cast<LONGLONG>(s.triggerValue))
                                              : ReverseBits(static_cast<DWORD>(s.triggerValue), s.frameLength);
    trigger.frame = FrameWordIndex(s.frameTriggerOn, s.frameNumber);
    *text = BuildSpiTriggerCommand(trigger);
    return TRUE;
}

int BuildSpiTriggerRecords(const CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect,
                           const CBusReader& mosi, const CBusReader& miso, BYTE* table, CString* why, int language)
{
    // The length comes from a record, whatever its range: the chain refuses what would not fit.
    if (s.frameLength < 1 || s.frameLength > kPlugMaxTriggerSteps) {
        VYN_TRACE("spi", "trigger records refused: a %d-bit word does not fit the table", s.frameLength);
        return 0;
    }
    // The steps find the word that follows chip select's fall; a later word of the frame is named
    // only in the trigger text, which the analyzers of the QXK8300 on take.
    if (!StepsFindFrameWord(FrameWordIndex(s.frameTriggerOn, s.frameNumber), "SPI", "片选", "chip select", why,
                            language))
        return 0;
    Masks m;
    CString reason;
    if (!SpiMasks(s, clock, chipSelect, mosi, miso, &m, why ? why : &reason, language)) return 0;
    SerialTriggerChain chain;
    chain.selectMask = m.chipSelect, chain.clockMask = m.clock, chain.dataMask = m.data;
    chain.fallingEdge = FallingEdgeSampling(s.mode);
    for (int k = 0; k < s.frameLength; ++k)
        chain.bits.push_back(PatternBit(s, k));
    return BuildSerialTriggerChain(chain, table);
}

void CSpiTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    CSerialWordTriggerDlg::RegisterTemplates(module, kSpiTriggerLook, kPlugTriggerDialog, kPlugTriggerDialog + 1);
}

CSpiTriggerDlg::CSpiTriggerDlg(CSpiSettings* settings, UINT templateId, CWnd* parent)
    : CSerialWordTriggerDlg(kSpiTriggerLook,
                            {&settings->triggerSignal, &settings->triggerText, &settings->frameTriggerOn,
                             &settings->frameNumber, &settings->triggerValue},
                            templateId, parent),
      m_settings(settings)
{}
