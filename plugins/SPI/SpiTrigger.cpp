#include "SpiTrigger.h"

#include <algorithm>
#include <cstring>

#include "PlugTriggerCommand.h"
#include "framework/PlugControls.h"
#include "platform/core/Trace.h"

namespace {

// Byte offsets of the fields the chain writes in a trigger record.
constexpr int kMaskOffset = 0;
constexpr int kLevelsOffset = 32;
constexpr int kKindOffset = 100;  // bits 0-2 kind, bit 7 flag
constexpr int kNextOffset = 102;
constexpr int kNextFlagsOffset = 103;  // bits 4-5
constexpr int kElseOffset = 104;
constexpr int kElseFlagsOffset = 105;  // bits 4-5
constexpr BYTE kKindCompare = 2;
constexpr BYTE kKindFinal = 1;
constexpr BYTE kFlagBit7 = 0x80;
constexpr BYTE kLastStepFlag = 0x10;  // 01 in bits 4-5
constexpr int kMaxSteps = 256;

struct Masks {
    DWORD clock = 0, chipSelect = 0, data = 0;
};

// The readers' channel sets as words of channels 0-31; false when a bus reaches above 31.
bool TriggerMasks(const CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect, const CBusReader& mosi,
                  const CBusReader& miso, Masks* masks)
{
    const CBusReader& data = s.triggerSignal == kSpiTriggerMiso ? miso : mosi;
    if (clock.LowChannelWord(&masks->clock) && chipSelect.LowChannelWord(&masks->chipSelect) &&
        data.LowChannelWord(&masks->data))
        return true;
    VYN_TRACE("spi", "trigger refused: a trigger bus holds a channel above 31, which the analyzer cannot trigger on");
    return false;
}

bool FallingEdgeSampling(int mode) { return mode == kSpiMode1 || mode == kSpiMode2; }

void WriteStep(BYTE* step, DWORD mask, DWORD levels, BYTE kind, BYTE next, BYTE otherwise)
{
    std::memcpy(step + kMaskOffset, &mask, sizeof mask);
    std::memcpy(step + kLevelsOffset, &levels, sizeof levels);
    step[kKindOffset] = kind;
    step[kNextOffset] = next;
    step[kElseOffset] = otherwise;
}

// The expected level of the k-th bit on the wire.
bool PatternBit(const CSpiSettings& s, int k)
{
    const LONGLONG value = s.triggerValue;  // sign-extended
    const int index = s.bitOrder == kSpiMsbFirst ? s.frameLength - 1 - k : k;
    return index >= 0 && index < 64 && ((value >> index) & 1) != 0;
}

}  // namespace

DWORD ReverseBits(DWORD value, int count)
{
    if (count > 32 || count < 0) return 0;
    DWORD reversed = 0;
    for (int i = 0; i < count; ++i)
        if ((value >> i) & 1u) reversed |= DWORD{1} << (count - 1 - i);
    return reversed;
}

BOOL BuildSpiCommand(CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect, const CBusReader& mosi,
                     const CBusReader& miso, CString* text)
{
    text->Empty();
    s.frameNumber = std::clamp(s.frameNumber, 0, 255);
    Masks masks;
    if (!TriggerMasks(s, clock, chipSelect, mosi, miso, &masks)) return FALSE;
    SerialWordTrigger trigger;
    trigger.clockMask = masks.clock;
    trigger.dataMask = masks.data;
    trigger.selectMask = masks.chipSelect;
    trigger.length = s.frameLength;
    trigger.fallingEdge = FallingEdgeSampling(s.mode) ? 1 : 0;
    // The command's TDATA holds the first bit on the wire at bit LEN-1.
    trigger.data = s.bitOrder == kSpiMsbFirst ? static_cast<ULONGLONG>(static_cast<LONGLONG>(s.triggerValue))
                                              : ReverseBits(static_cast<DWORD>(s.triggerValue), s.frameLength);
    trigger.frame = s.frameNumber;
    *text = BuildSpiTriggerCommand(trigger);
    return TRUE;
}

int BuildSpiTriggerRecords(const CSpiSettings& s, const CBusReader& clock, const CBusReader& chipSelect,
                           const CBusReader& mosi, const CBusReader& miso, BYTE* table)
{
    const int n = s.frameLength;
    const int count = (n + 1) * 3;
    if (n < 1 || count > kMaxSteps) {
        VYN_TRACE("spi", "trigger records refused: a %d-bit word needs %d records, the table holds %d", n, count,
                  kMaxSteps);
        return 0;
    }
    Masks m;
    if (!TriggerMasks(s, clock, chipSelect, mosi, miso, &m)) return 0;
    const bool falling = FallingEdgeSampling(s.mode);
    std::vector<BYTE> steps(static_cast<size_t>(count) * kTriggerStepBytes, 0);
    auto step = [&](int i) { return steps.data() + static_cast<size_t>(i) * kTriggerStepBytes; };
    WriteStep(step(0), m.chipSelect, m.chipSelect, kKindCompare, 1, 0);  // chip select high ...
    WriteStep(step(1), m.chipSelect, 0, kKindCompare, 2, 1);             // ... then low: a falling edge
    step(1)[kKindOffset] |= kFlagBit7;
    for (int k = 0; k < n; ++k) {
        const int level = 3 * k + 2, edge = level + 1, data = level + 2;
        // The clock at the level before the sampling edge, then after it.
        WriteStep(step(level), m.clock, falling ? m.clock : 0, kKindCompare, BYTE(edge), BYTE(level));
        if (k > 0) step(level)[kKindOffset] |= kFlagBit7;
        WriteStep(step(edge), m.clock, falling ? 0 : m.clock, kKindCompare, BYTE(data), BYTE(edge));
        // Chip select still low and the data line at the expected level, else start over.
        WriteStep(step(data), m.chipSelect | m.data, PatternBit(s, k) ? m.data : 0, kKindCompare, BYTE(data + 1), 0);
    }
    const int last = 3 * n + 2;
    WriteStep(step(last), 0, 0, kKindFinal, BYTE(last), BYTE(last));
    step(last - 1)[kNextFlagsOffset] |= kLastStepFlag;
    step(last)[kNextFlagsOffset] |= kLastStepFlag;
    step(last)[kElseFlagsOffset] |= kLastStepFlag;
    std::memcpy(table, steps.data(), steps.size());
    return count;
}

TriggerTextResult ParseTriggerText(const CString& text, int frameLength, int* value)
{
    const bool hex = text.GetLength() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && text.GetLength() == 2) return TriggerTextResult::kKeep;
    // A word of n bits holds values below 2^n (longer frames: any 32-bit value).
    return CheckNumText(text, std::min(frameLength, 32), value) ? TriggerTextResult::kValue
                                                                : TriggerTextResult::kRefused;
}
