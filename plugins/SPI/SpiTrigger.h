#pragma once
// The SPI plug-in's two trigger forms: the serial-word command for the second-generation analyzers
// and the chain of trigger records that waits for chip select, then checks each bit on its
// sampling edge. Both compare the first bit on the wire first.
#include "SpiSettings.h"
#include "framework/BusReader.h"
#include "platform/core/CString.h"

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
