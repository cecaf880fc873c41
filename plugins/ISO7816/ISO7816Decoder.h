#pragma once
// The ISO 7816 decoder: it cuts the card's I/O line into characters of the asynchronous
// half-duplex protocol (start bit, 8 data bits, parity bit, guard time) by measuring level runs
// in elementary time units (etu), either by counting CLK cycles or from a baud rate, and groups
// the characters into the packets of the higher layer: ATR, PPS, T=0 commands, T=1 blocks.
// Reset cycles run from one assertion of RST to the next.
#include <vector>

#include "ISO7816Settings.h"
#include "LongPulse.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/LineChanges.h"
#include "framework/ResultTimeline.h"

// Frame timeline item types.
enum IsoFrameItem {
    kIsoStartBitItem = 1,
    kIsoDataItem = 2,
    kIsoParityItem = 3,
    kIsoResetItem = 4,
    kIsoRightFrame = 6,  // a character whose guard time was high
    kIsoErrorFrame = 7,  // the receiver pulled the guard time low
};

// Packet timeline kinds; field items follow their packet with types kIsoFirstField + IsoField.
enum IsoPacketKind {
    kIsoAtrPacket = 1,
    kIsoPpsPacket,
    kIsoCommandPacket,
    kIsoIBlock,
    kIsoRBlock,
    kIsoSBlock,
    kIsoErrorPacket,
};

enum IsoField {
    kIsoTS = 0,
    kIsoT0,
    kIsoTA,
    kIsoTA1,
    kIsoTA2,
    kIsoTB,
    kIsoTB1,
    kIsoTB2,
    kIsoTC,
    kIsoTC1,
    kIsoTC2,
    kIsoTD,
    kIsoK,
    kIsoTCK,
    kIsoPPST,
    kIsoPPS0,
    kIsoPPS1,
    kIsoPPS2,
    kIsoPPS3,
    kIsoPCK,
    kIsoCLA,
    kIsoINS,
    kIsoP1,
    kIsoP2,
    kIsoP3,
    kIsoNULL,
    kIsoACK,
    kIsoSW1,
    kIsoSW2,
    kIsoNAD,
    kIsoPCB,
    kIsoLEN,
    kIsoDATA,
    kIsoEDC,
    kIsoFieldCount,
};
inline constexpr int kIsoFirstField = 8;
inline constexpr int IsoFieldType(IsoField field) { return kIsoFirstField + field; }
// The names the packet row shows, by field.
extern const char* const kIsoFieldNames[kIsoFieldCount];

// Samples an etu from a baud text ("9600", "40K", "1M"): the sample rate over the rate the text
// names; 1 when the text does not read or the result is below 1.
LONGLONG IsoSamplesPerEtu(const CString& baud, double sampleRate);
// The ETU that a TA1 or PPS1 byte announces: Fi / Di from its high and low nibble.
unsigned IsoEtuFromFiDi(int byte);

struct ItemStyle;

class CISO7816Decoder {
public:
    CBusReader clk, io, rst;
    ResultTimeline frames;
    ResultTimeline packets;

    void ApplySettings(const CISO7816Settings& settings);
    BOOL LoadBuses(const DecodeContext& context);
    // With the auto-modify flag the ATR and PPS write the protocol and the ETU into `settings`.
    BOOL Decode(CISO7816Settings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? frames : packets; }
    // How its item types look (in ISO7816Plug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    void PrepareDecode(const DecodeContext& context);
    void DecodeResetCycle(LONGLONG start, LONGLONG end);
    void DecodeBeforeReset(LONGLONG start, LONGLONG end);
    void ReadPackets(LONGLONG* pos);
    bool ReadLevelRun(LONGLONG* pos);
    LONGLONG RunEtu();
    void ForgetRun();
    bool ReadBits(LONGLONG* pos, LONGLONG* start, LONGLONG* end, unsigned count);
    bool SeekStartBit(LONGLONG* pos);
    bool ReadCharacter(LONGLONG* pos);
    void EmitCharacter(bool accepted);
    bool ReadField(LONGLONG* pos, IsoField field, int* value = nullptr);
    void AddField(IsoField field, int value, LONGLONG start, LONGLONG end);
    void EmitPacket(IsoPacketKind kind);
    bool ReadAtr(LONGLONG* pos);
    bool ReadInterfaceBytes(LONGLONG* pos, int t0, int* ta1, int* td1);
    bool ReadPps(LONGLONG* pos);
    bool ReadPpsAfterPpst(LONGLONG* pos);
    bool ReadT0Command(LONGLONG* pos);
    bool ReadT1Block(LONGLONG* pos);
    bool ReadEdc(LONGLONG* pos);
    void ModifyTiming(int protocol, int fiDi);

    CISO7816Settings* m_settings = nullptr;
    LONGLONG m_end = 0;
    LONGLONG m_cycleStart = 0;
    LONGLONG m_cycleEnd = 0;
    int m_protocol = kIsoProtocolT0;
    LONGLONG m_samplesPerEtu = 1;
    CLineChanges m_clockChanges;  // CLK, for counting its falls

    // The level run being read.
    LONGLONG m_runStart = -1;
    LONGLONG m_runEnd = -1;
    bool m_runLevel = false;
    LONGLONG m_runLength = 0;      // etu
    LONGLONG m_consumed = 0;       // etu already read from it
    LONGLONG m_levelKnownAt = -1;  // the position of the last I/O change read, with the level after it
    bool m_knownLevel = false;
    CChangeWalk m_ioWalk;  // the I/O line's changes, run after run (set for each decode)

    // The character being read.
    LONGLONG m_startBitStart = 0;
    LONGLONG m_startBitEnd = 0;
    LONGLONG m_dataEnd = 0;
    LONGLONG m_parityEnd = 0;
    int m_byte = 0;
    int m_parity = 0;
    CBitVector m_bits;

    std::vector<ResultItem> m_fields;  // of the packet being read
};
