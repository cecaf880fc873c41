#pragma once
// Trigger texts that protocol plug-ins hand to the host in place of, or at the head of, a trigger
// program: the serial-word trigger commands ("//PLUG/SPI/...", "//PLUG/DigRF/...") and the bus
// declaration line that trigger-language programs begin with.
//
// A serial-word command is one line ending in CR LF. The second-generation drivers recognise it by
// its first ten characters and scan it field by field, so a reader sees the same fields whether or
// not the line break is there, and a text that stops after TDATA (the SSI form) reads TFRAME as 0.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

// What the drivers compare a trigger text's beginning with to tell a command from a program.
inline constexpr char kPlugSpiCommandTag[] = "//PLUG/SPI";  // first ten characters
inline constexpr char kQueueCommandTag[] = "//QUEUE";       // first seven characters

inline constexpr char kPlugSpiCommandFormat[] =
    "//PLUG/SPI/CLK(%d);DATA(%d);CS(%d);LEN(%d);MOD(%d);TDATA(%s);TFRAME(%d);\r\n";
inline constexpr char kPlugDigRfCommandFormat[] =
    "//PLUG/DigRF/CLK(%d);DATA(%d);CS(%d);LEN(%d);MOD(%d);TDATA(%s);TFRAME(%d);\r\n";
inline constexpr char kPlugSsiCommandFormat[] = "//PLUG/SPI/CLK(%d);DATA(%d);CS(%d);LEN(%d);MOD(%d);TDATA(%d);\r\n";

// The fields of a serial-word trigger. The masks are channel sets of channels 0 to 31 (word 0 of
// a bus's channel mask), not channel numbers: channel 5 alone is 32.
struct SerialWordTrigger {
    DWORD clockMask = 0;
    DWORD dataMask = 0;
    DWORD selectMask = 0;  // chip select
    int length = 0;        // word length in bits; bit length-1 of data is the first bit on the wire
    int fallingEdge = 0;   // MOD: 1 samples on the falling clock edge, 0 on the rising one
    ULONGLONG data = 0;    // the word to trigger on
    int frame = 0;         // TFRAME: which word after chip select must match
};

// "//PLUG/SPI/CLK(..);DATA(..);CS(..);LEN(..);MOD(..);TDATA(..);TFRAME(..);\r\n". The masks are
// printed as signed 32-bit numbers (channel 31 alone gives -2147483648), TDATA as unsigned 64-bit.
CString BuildSpiTriggerCommand(const SerialWordTrigger& trigger);

// The same fields under the prefix "//PLUG/DigRF/" (no driver decodes it; it reaches the outside
// trigger compiler like a program).
CString BuildDigRfTriggerCommand(const SerialWordTrigger& trigger);

// The SSI form: the SPI command without TFRAME, TDATA a signed 32-bit decimal.
CString BuildSsiTriggerCommand(DWORD clockMask, DWORD dataMask, DWORD selectMask, int length, int fallingEdge,
                               int data);

// "\n bus NAME =0x1f;\r\n": declares a bus of a trigger-language program by word 0 of its mask.
CString BuildBusDeclaration(const char* name, DWORD maskWord0);
