#pragma once
// The trigger texts the host hands the second-generation drivers, told apart by their beginning:
// a serial-word command ("//PLUG/SPI"), a data-queue command ("//QUEUE") or a trigger program for
// the outside compiler. The two command forms are decoded here into the 20-byte parameter block
// and pattern words that the trigger pattern registers take.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PlugTriggerCommand.h"

namespace gen2 {

enum class TriggerKind : int { Program = 0, SerialWord = 1, DataQueue = 2 };

TriggerKind ClassifyTriggerText(std::string_view text);

inline constexpr size_t kTriggerBufferSize = 8196;
inline constexpr size_t kParameterBlockSize = 20;
inline constexpr size_t kMaxPatternWords = (kTriggerBufferSize - kParameterBlockSize) / 4;  // 2044

// What the trigger hardware is loaded with: the parameter block and pattern words for the
// command forms (count = the pattern bytes), or a compiled program (count = its bytes).
struct TriggerBuffer {
    uint8_t bytes[kTriggerBufferSize] = {};
    uint32_t count = 0;

    uint32_t Word(size_t index) const;
    void SetWord(size_t index, uint32_t value);
    const uint8_t* Pattern() const { return bytes + kParameterBlockSize; }
    // The first count bytes of the buffer, which the sample store reads the trigger set-up from.
    std::vector<uint8_t> LoadedCopy() const;
};

// The fields scanned from a serial-word text; those that do not match stay 0.
SerialWordTrigger ScanSerialWordText(std::string_view text);
// Fills the buffer from a serial-word text. LEN is bounded by the pattern space (and a negative
// LEN counts as 0), so no text can make the decoder write past the buffer.
void DecodeSerialWord(std::string_view text, TriggerBuffer& out);
// The serial word as a trigger-language program, for a command that samples on the falling clock
// edge (MOD(1): SPI modes 1 and 2). The trigger pattern registers have no field for the edge and
// sample on the rising one, which in those modes is where the data line changes; the program takes
// each bit where the clock falls while chip select is low, counts words from chip select's fall,
// and starts over when chip select rises. It reads the clock's level at chip select's fall, so a
// first clock edge within the same sample as that fall is not seen.
std::string FallingEdgeSerialWordProgram(const SerialWordTrigger& trigger);

// Fills the buffer from "//QUEUE/MASK(m);DATA(v v v ...)"; values past the pattern space are dropped.
void DecodeDataQueue(std::string_view text, TriggerBuffer& out);

}  // namespace gen2
