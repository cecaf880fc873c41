#pragma once
// The SD card decoder in SPI mode: in each chip-select stretch it reads one command frame on
// DataIn (MOSI), names it from the command table, reads the card's response on DataOut (MISO) as
// the table says, and follows the data phase: data blocks with their start token and CRC16, data
// responses, busy periods, the stop token of a multiple-block write and data-error tokens. CMD55
// makes the next frame an application command. Everything travelling on MOSI goes to the In
// timeline, everything on MISO to the Out timeline; CRCs are shown as read, not checked.
//
// Both lines are sampled on the same clock edges: every second clock change from the start of a
// chip-select stretch (the first one in modes 0 and 1, the second in modes 2 and 3).
#include <vector>

#include "EdgeWalk.h"
#include "SdCommands.h"
#include "SdSerialSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

// Item types of both timelines.
enum SdSerialItemType {
    kSdStartItem = 1,  // a command's start bit (0) or a data block's start token
    kSdToHostItem,     // a transmission bit of 0: never read on MOSI
    kSdToCardItem,     // the transmission bit 1
    kSdEndItem,
    kSdArgument1Item,  // ARG[1] .. ARG[4]: the argument's bytes, most significant first
    kSdArgument4Item = kSdArgument1Item + 3,
    kSdCrcItem,  // CRC7 of a command, CRC16 of a data block
    kSdDataItem,
    kSdDataResponseItem,
    kSdR1Item,
    kSdR2FirstItem,
    kSdR2SecondItem,
    kSdR3FirstItem,
    kSdOcrItem,  // 32 bits in R3, 24 in R4
    kSdR4FirstItem,
    kSdR4SecondItem,
    kSdR5FirstItem,
    kSdR5SecondItem,
    kSdR7FirstItem,
    kSdR7SecondItem,
    kSdEchoBackItem,
    kSdCommandItem,  // a command's index
    kSdAppCommandItem,
    kSdCommandPacket,  // packets: the frame's span, its fields after it
    kSdAppCommandPacket,
    kSdDataPacket,
    kSdDataResponsePacket,
    kSdResponsePacket,
    kSdBusyItem,
    kSdStopItem,       // the stop token 0xFD of a multiple-block write
    kSdErrorDataItem,  // a data-error token, or a byte where a data response was expected
};

struct ItemStyle;

class CSdSerialDecoder {
public:
    CBusReader chipSelect, clock, dataIn, dataOut;
    ResultTimeline in, out;

    void ApplySettings(const CSdSerialSettings& settings);
    BOOL LoadBuses(const DecodeContext& context);
    BOOL Decode(const CSdSerialSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? in : out; }
    // How its item types look (in SdSerialPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();
    // Samples a clock period, from the clock text of the last decode.
    LONGLONG ClockPeriod() const { return m_clockPeriod; }

private:
    struct Field {
        int type;
        int bits;
    };

    bool StartFrame(LONGLONG& pos);
    // count bits of line, first sampled most significant; with start, where the first bit began:
    // pos, or its sampling edge when the clock paused before it (idle time is no part of a field).
    bool ReadBits(LONGLONG& pos, int count, const CBusReader& line, DWORD* value, LONGLONG* start = nullptr);
    // A field of `bits` bits into list; with endsInFrame it must end before the frame does.
    bool ReadField(LONGLONG& pos, const Field& field, const CBusReader& line, std::vector<ResultItem>& list,
                   bool endsInFrame);
    bool ReadByte(LONGLONG& pos, const CBusReader& line, DWORD* value, LONGLONG* start = nullptr)
    {
        return ReadBits(pos, 8, line, value, start);
    }
    bool ReadCommandFrame(LONGLONG& pos, int* index);
    bool HandleCommand(LONGLONG& pos, int index, bool application);
    bool ReadAppCommand(LONGLONG& pos);
    bool ReadResponse(LONGLONG& pos, int responseKind);
    bool WaitBusy(LONGLONG& pos, bool optional);
    bool RunDataPhase(LONGLONG& pos, int dataKind);
    bool ReadDataToken(LONGLONG& pos, const CBusReader& line, bool multipleWrite);
    bool ReadDataBlock(LONGLONG& pos, const CBusReader& line, ResultTimeline& timeline, bool multipleWrite);
    bool ReadDataResponse(LONGLONG& pos);
    bool ReadBlock(LONGLONG& pos) { return ReadDataBlock(pos, dataOut, out, false); }
    bool WriteBlock(LONGLONG& pos);
    bool ReadBlocks(LONGLONG& pos);
    bool WriteBlocks(LONGLONG& pos);
    bool IoExtended(LONGLONG& pos);
    // A packet item over the items, then the items. Commands and responses open an empty
    // timeline without the idle filler before them.
    static void EmitPacket(ResultTimeline& timeline, int type, const std::vector<ResultItem>& items,
                           bool openWithoutFiller);

    int m_spiMode = kSdSerialCpol0Cpha0;
    int m_blockLength = 512;
    CEdgeWalk m_clockWalk;  // SCK's changes, with the data lines' levels at them
    LONGLONG m_captureEnd = 0;
    LONGLONG m_clockPeriod = 0;
    LONGLONG m_frameEnd = 0;
    bool m_appCommandMark = false;  // the next frame is an application command
    bool m_stopMark = false;
    bool m_errorMark = false;
    std::vector<ResultItem> m_frameItems;  // the command frame being read
    std::vector<ResultItem> m_blockItems;  // the data block being read
};
