#pragma once
// The 8051 plug-in's records: C8051Settings (what its dialog shows and edits), C8051BusSetup (what
// the decoder and the export read, built on OK) and C8051BusContext (the host buses, the declared
// rows and the item colours), with the control ids of its dialog.
#include "ChannelMask.h"
#include "framework-old/EarlyAnalyzer.h"
#include "platform/core/CString.h"

namespace mcs51_ids {
constexpr UINT kSetupChinese = 1001, kSetupEnglish = 1002;
constexpr UINT kHelp = 1003, kAle = 1009, kPsen = 1010, kP0 = 1011, kP2 = 1012;
constexpr UINT kShowCode = 1013, kShowAsm = 1014, kExportBin = 1015, kExportTxt = 1016;
constexpr UINT kEntryAddress = 1017, kNopFill = 1018, kCodeColour = 1019, kAsmColour = 1020;
constexpr UINT kBinPath = 1022, kTxtPath = 1023, kAleEdge = 1024;
}  // namespace mcs51_ids

// Item kinds of the two rows.
inline constexpr BYTE kMachineCodeKind = 1;  // "BIN": the code bytes
inline constexpr BYTE kDisassemblyKind = 2;  // "ASM": address, mnemonic and operands

struct C8051Settings {
    int aleChoice = 0;   // among the one-channel buses
    int psenChoice = 0;  // among the one-channel buses
    int p0Choice = 0;    // among the wider buses
    int p2Choice = 0;    // among the wider buses
    int showMachineCode = 0;
    int showDisassembly = 1;
    int nopFill = 0;
    int exportBin = 0;
    CString entryAddressText = "0000";
    CString binPath;
    int exportTxt = 0;
    CString txtPath;
    int machineCodeColour = 0x00FF00;  // green
    int disassemblyColour = 0x00FFFF;  // yellow
    int aleEdgeNumber = 1;
};

struct C8051BusSetup {
    ChannelMask aleMask, psenMask, p0Mask, p2Mask;
    int outputPosition = 0;  // the P0 bus's host index: the rows go there
    int showMachineCode = 0;
    int showDisassembly = 0;
    int nopFill = 0;
    uint16_t entryAddress = 0;  // added to every fetched address
    int exportBin = 0;
    CString binPath;
    int exportTxt = 0;
    CString txtPath;
    int reserved1 = 0;
    int reserved2 = 0;
    int aleEdgeNumber = 0;  // the ALE falling edge decoding starts at (1 the first)
};

struct C8051BusContext : AnalyzerTables {
    C8051BusSetup setup;
};

class CArchive;

// The plug-in's section after its format version: the bus context's part and the settings'
// part. Loading fills the given records only when the whole part reads; FALSE (with the reason
// traced) for a count or a name length that is negative, longer than what is left, or (names)
// over 255 bytes.
BOOL SerializeBusContext(CArchive& ar, C8051BusContext& context);
BOOL SerializeSettings(CArchive& ar, C8051Settings& settings);
