#pragma once
// The SD and MMC command tables of the two memory-card decoders (SPI mode and the native bus):
// each command index's name, the response that follows it and the data phase after that, and
// the card clock text both decoders' settings hold.
#include <map>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

// SPI mode: the response kinds and data kinds of its CMD and ACMD tables.
enum SdSerialResponse {
    kSdSerialR1 = 0,
    kSdSerialR1b,
    kSdSerialR2,
    kSdSerialR3,
    kSdSerialR4,
    kSdSerialR5,
    kSdSerialR7
};
enum SdSerialData {
    kSdSerialNoData = 0,
    kSdSerialReadBlock,
    kSdSerialWriteBlock,
    kSdSerialReadBlocks,
    kSdSerialWriteBlocks,
    kSdSerialIoExtended,
};

struct SdCommandEntry {
    int responseKind = kSdSerialR1;
    int dataKind = kSdSerialNoData;
    const char* name = "";
};

// The native bus: its response kinds and data kinds.
enum SdNativeResponse {
    kSdNativeNoResponse = 0,
    kSdNativeR1,
    kSdNativeR2Cid,
    kSdNativeR2Csd,
    kSdNativeR3,
    kSdNativeR4,
    kSdNativeR5,
    kSdNativeR6,
    kSdNativeR7,
    kSdNativeR1ThenApplication,  // CMD55
};
enum SdNativeData {
    kSdNativeNoData = 0,
    kSdNativeNoDataBusy,  // commands with a busy response: no data phase is decoded
    kSdNativeReadBlock,
    kSdNativeReadBlocks,
    kSdNativeWriteBlock,
    kSdNativeWriteBlocks,
    kSdNativeBlockWithoutCrc,  // one block of dataLength bytes
};

struct SdNativeCommandEntry {
    int responseKind = kSdNativeR1;
    BYTE dataKind = kSdNativeNoData;
    WORD dataLength = 0;  // bytes of a kSdNativeBlockWithoutCrc block
    const char* name = "";
};

using SdSerialTable = std::map<int, SdCommandEntry>;
using SdNativeTable = std::map<int, SdNativeCommandEntry>;

const SdSerialTable& SdSerialCommands();
const SdSerialTable& SdSerialAppCommands();
// The native bus's command table for an SD card or, with mmc, an MMC card.
const SdNativeTable& SdNativeCommands(bool mmc);
const SdNativeTable& SdNativeAppCommands();

// The entry of index in table; null when the table has none.
template <class Table>
const typename Table::mapped_type* FindSdCommand(const Table& table, int index)
{
    const auto found = table.find(index);
    return found == table.end() ? nullptr : &found->second;
}

// The card clock from a text such as "25kHz" (compared in lower case; "g", "m", "k" or no prefix
// before "hz"): true with the clock period in samples at sampleRate. A text that is no positive
// frequency gives false, with the period of a 25 MHz clock; a text shorter than two characters
// gives false with the period captureEnd, and so does a capture without a rate (nothing is timed).
bool ParseClockFrequency(const CString& text, double sampleRate, LONGLONG captureEnd, LONGLONG* period);

// The settings dialogs' check of a clock text: false with the reason (Chinese or English) when it
// names no frequency.
bool CheckClockText(const CString& text, bool chinese, CString* why);
