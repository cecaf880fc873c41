#pragma once
// The SD/MMC native-bus decoder: 48-bit command and response tokens and 136-bit R2 responses on
// CMD (each bit sampled in the middle of its clock period), named and followed by their response
// and data phase as the SD or MMC command table says; on DATA the start bit, the data block by
// bus width (1, 4 or 8 lines) and data rate (SDR or DDR), CRC16 and end bit on DAT0, the CRC
// status token of writes and busy periods. Commands and responses go to the CMD timeline, what
// travels on DATA to the DATA timeline; CRCs are shown as read, not checked.
#include <vector>

#include "EdgeWalk.h"
#include "SdCommands.h"
#include "SdNativeSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

// Items of the CMD timeline.
enum SdNativeCmdItemType {
    kSdnBusFree = 0,
    kSdnCommandPacket,
    kSdnAppCommandPacket,
    kSdnResponsePacket,
    kSdnOtherPacket,  // a frame that broke off
    kSdnStart,
    kSdnTransmission,  // 1 host to card, 0 card to host
    kSdnCrc,
    kSdnEnd,
    kSdnIndex,  // a command's index, also the index field of R1 and R3 to R7
    kSdnAppIndex,
    kSdnReserved,
    kSdnArgument1,  // ARG[1] .. ARG[4], most significant first
    kSdnArgument4 = kSdnArgument1 + 3,
    kSdnCardStatusHigh,
    kSdnCardStatusLow,
    kSdnCidMid,
    kSdnCidOem,
    kSdnCidName,
    kSdnCidRevision,
    kSdnCidSerial,
    kSdnCidDate,
    kSdnCsd1,  // CSD[1] .. CSD[8]: 16-bit pieces, the last 15 bits
    kSdnCsd8 = kSdnCsd1 + 7,
    kSdnOcrHigh,
    kSdnOcrLow,
    kSdnRca,
    kSdnR6Status,
    kSdnR4High,
    kSdnR4Low,
    kSdnR5High,
    kSdnR5Low,
    kSdnVoltage,
    kSdnCheckPattern,
    kSdnCmdOther,  // not produced
};

// Items of the DATA timeline.
enum SdNativeDatItemType {
    kSdnDataPacket = 1,
    kSdnCrcStatusPacket,
    kSdnBusyPacket,
    kSdnStatusPacket,  // a block without CRC (SWITCH_FUNC's status)
    kSdnDatStart,
    kSdnDataByte,
    kSdnDatCrc,
    kSdnDatEnd,
    kSdnCrcStatus,
    kSdnBusy,
    kSdnDatOther,  // not produced
};

class CSdNativeDecoder {
public:
    // A response or command format: fields of `bits` bits, each read `count` times as items of its own.
    struct Field {
        int type;
        int bits;
        int count;
    };
    using Format = std::vector<Field>;

    CBusReader clock, cmd, data;
    ResultTimeline dataItems, cmdItems;

    void ApplySettings(const CSdNativeSettings& settings);
    // CLK and CMD of one channel, DATA of as many as the bus width; FALSE (traced) otherwise.
    BOOL LoadBuses(const DecodeContext& context);
    BOOL Decode(const CSdNativeSettings& settings, const DecodeContext& context);

    // The items of output row `output`: the form's DATA row first, then CMD.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? dataItems : cmdItems; }

private:
    // Sampling: a bit in the middle of the next clock period (between the next two changes).
    bool ClockPeriodAt(LONGLONG& pos, LONGLONG* e1, LONGLONG* e2);
    bool ReadCmdBits(LONGLONG& pos, int count, int type);
    // The DATA bus in the middle of the next clock period; false when the clock stopped or runs
    // slower than the configured clock (pos then at the period's end).
    bool SampleData(LONGLONG& pos, int* value, LONGLONG* e1, LONGLONG* e2);
    // Up to `count` periods' levels of a line kept by the walk, in mid-period, into periods: how
    // many were read (fewer: the clock stopped (pos at the capture end) or a period ran longer
    // than `longest` (pos at its end)).
    int SamplePeriods(LONGLONG& pos, const CBusReader& line, int count, LONGLONG longest, CEdgeWalk::Period* periods);
    // `count` bits of the line's first channel, a period each, as an item of `type` into list;
    // false when fewer periods could be read.
    bool ReadBits(LONGLONG& pos, const CBusReader& line, int count, LONGLONG longest, std::vector<ResultItem>& list,
                  int type);
    // The DATA bus at the next clock change, within a clock period of pos (double data rate).
    bool SampleDataAtChange(LONGLONG& pos, int* value);
    bool ReadDatBits(LONGLONG& pos, int count, int type);

    bool FindCmdStart(LONGLONG& pos);
    bool FindDatStart(LONGLONG& pos);
    bool ReadFields(LONGLONG& pos, const Format& format);
    bool ReadCommandFrame(LONGLONG& pos, bool application, int* index);
    bool ReadResponse(LONGLONG& pos, const Format& format);
    bool Resync(LONGLONG& pos);
    bool HandleCommand(LONGLONG& pos, int index);
    bool ReadAppCommand(LONGLONG& pos);
    void RunDataPhase(LONGLONG& pos, const SdNativeCommandEntry& entry);

    bool ReadPayload(LONGLONG& pos, int count, LONGLONG limit);
    bool ReadBytes1(LONGLONG& pos, int count, LONGLONG limit);
    bool ReadBytes4Sdr(LONGLONG& pos, int count, LONGLONG limit);
    bool ReadBytes4Ddr(LONGLONG& pos, int count, LONGLONG limit);
    bool ReadBytes8Sdr(LONGLONG& pos, int count, LONGLONG limit);
    bool ReadBytes8Ddr(LONGLONG& pos, int count, LONGLONG limit);
    bool ReadSingleBlock(LONGLONG& pos, int count, LONGLONG limit);
    bool ReadStatusBlock(LONGLONG& pos, int count);
    bool ReadCrcStatus(LONGLONG& pos);
    bool WaitBusy(LONGLONG& pos);
    void WriteBlock(LONGLONG& pos);
    void ReadBlocks(LONGLONG& pos, bool write);

    // A packet item over the list's items, then the items; the list is emptied.
    static void EmitPacket(ResultTimeline& timeline, std::vector<ResultItem>& list, int type);

    CEdgeWalk m_walk;  // CLK's edges, with CMD and DATA kept beside them (sampled in mid-period)
    const SdNativeTable* m_commands = &SdNativeCommands(false);
    int m_busWidth = 4;
    bool m_ddr = false;
    int m_blockSize = 512;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_clockPeriod = 0;
    std::vector<ResultItem> m_cmdList;
    std::vector<ResultItem> m_datList;
};
