/*
 * Walks the clock's edges and turns the levels of CMD and DATA into timed items on two timelines.
 * Decode loops over CMD: it reads a command frame, looks its index up in the command table and
 * lets that entry choose the response format and the data phase. The readers share one sample
 * position, passed by reference and moved on as bits are consumed, so the order of calls is the
 * order of bits on the bus. Fields collect in m_cmdList or m_datList and reach a timeline through
 * EmitPacket when their packet ends. ApplySettings has to run before LoadBuses and Decode, which
 * rely on the bus width, block size and table it stores.
 */
#include "SdNativeDecoder.h"

#include <algorithm>
#include <limits>

#include "platform/core/Trace.h"

namespace {

constexpr int kAppCommand = 55;
constexpr LONGLONG kResyncPeriods = 50;  // after a broken frame the CMD line is read again past this quiet
constexpr LONGLONG kAnyPeriod = std::numeric_limits<LONGLONG>::max();  // CMD's bits: the clock may pause between them
constexpr int kPeriodsAtOnce = 64;                                     // periods read from the walk in one go

using Format = CSdNativeDecoder::Format;

// The fields after the start and transmission bits (a command's after its index) up to the end bit.
const Format kCommandFormat{{kSdnArgument1, 8, 1},
                            {kSdnArgument1 + 1, 8, 1},
                            {kSdnArgument1 + 2, 8, 1},
                            {kSdnArgument4, 8, 1},
                            {kSdnCrc, 7, 1}};
// The 45 bits listed here, with the start, transmission and end bits read by ReadResponse, make
// the 48-bit token: 6 + 16 + 16 + 7 + 3 = 48. Any change to a width must keep that sum, or the end
// bit is sought in the wrong place.
const Format kR1{{kSdnIndex, 6, 1}, {kSdnCardStatusHigh, 16, 1}, {kSdnCardStatusLow, 16, 1}, {kSdnCrc, 7, 1}};
// The fields sum to 133 bits, 136 with start, transmission and end bit. A count above 1 gives
// separate items: the name becomes five 8-bit items, not one 40-bit value.
const Format kR2Cid{{kSdnReserved, 6, 1}, {kSdnCidMid, 8, 1},      {kSdnCidOem, 8, 2},
                    {kSdnCidName, 8, 5},  {kSdnCidRevision, 4, 2}, {kSdnCidSerial, 32, 1},
                    {kSdnReserved, 4, 1}, {kSdnCidDate, 12, 1},    {kSdnCrc, 7, 1}};
// Seven 16-bit pieces and one of 15 bits cover the 127 register bits before the end bit. The CRC7
// has no item of its own here; it is the low seven bits of the last piece.
const Format kR2Csd{{kSdnReserved, 6, 1},  {kSdnCsd1, 16, 1},     {kSdnCsd1 + 1, 16, 1},
                    {kSdnCsd1 + 2, 16, 1}, {kSdnCsd1 + 3, 16, 1}, {kSdnCsd1 + 4, 16, 1},
                    {kSdnCsd1 + 5, 16, 1}, {kSdnCsd1 + 6, 16, 1}, {kSdnCsd8, 15, 1}};
// In R3 the index and CRC positions carry reserved bits, yet they are read under the same item
// types as in R1.
const Format kR3{{kSdnIndex, 6, 1}, {kSdnOcrHigh, 16, 1}, {kSdnOcrLow, 16, 1}, {kSdnCrc, 7, 1}};
const Format kR4{{kSdnIndex, 6, 1}, {kSdnR4High, 16, 1}, {kSdnR4Low, 16, 1}, {kSdnCrc, 7, 1}};
const Format kR5{{kSdnIndex, 6, 1}, {kSdnR5High, 16, 1}, {kSdnR5Low, 16, 1}, {kSdnCrc, 7, 1}};
const Format kR6{{kSdnIndex, 6, 1}, {kSdnRca, 16, 1}, {kSdnR6Status, 16, 1}, {kSdnCrc, 7, 1}};
// The 32 payload bits are split 20 + 4 + 8, so the token keeps its 48 bits.
const Format kR7{
    {kSdnIndex, 6, 1}, {kSdnReserved, 20, 1}, {kSdnVoltage, 4, 1}, {kSdnCheckPattern, 8, 1}, {kSdnCrc, 7, 1}};

// The response format of a response kind of the tables; null for "no response".
const Format* ResponseFormat(int responseKind)
{
    switch (responseKind) {
    case kSdNativeNoResponse: return nullptr;
    case kSdNativeR2Cid: return &kR2Cid;
    case kSdNativeR2Csd: return &kR2Csd;
    case kSdNativeR3: return &kR3;
    case kSdNativeR4: return &kR4;
    case kSdNativeR5: return &kR5;
    case kSdNativeR6: return &kR6;
    case kSdNativeR7: return &kR7;
    default: return &kR1;  // R1, and any kind the tables do not name
    }
}

}  // namespace

void CSdNativeDecoder::ApplySettings(const CSdNativeSettings& settings)
{
    clock.busIndex = settings.clockBus;
    cmd.busIndex = settings.cmdBus;
    data.busIndex = settings.dataBus;
    // Only the table's address is kept, so the table must outlive the decoder.
    m_commands = &SdNativeCommands(settings.cardType == kSdNativeMmcCard);
    m_busWidth = settings.busWidth;
    m_ddr = settings.samplingMode == kSdNativeDdr;
    m_blockSize = settings.blockSize;
}

BOOL CSdNativeDecoder::LoadBuses(const DecodeContext& context)
{
    // CLK and CMD are sampled as single lines, while DATA is checked against the width that
    // ApplySettings stored.
    if (!CheckBusWidth(clock, 1, context) || !CheckBusWidth(cmd, 1, context)) return FALSE;
    if (!CheckBusWidth(data, m_busWidth, context)) {
        VYN_TRACE("sdnative", "analysis refused: the DATA bus has %d lines, the bus width is %d", data.ChannelCount(),
                  m_busWidth);
        return FALSE;
    }
    return TRUE;
}

// Only the clock text is taken from the settings here; the other choices come from the members set
// by ApplySettings. The loop ends at the capture end or when Resync finds no further place to
// start.
BOOL CSdNativeDecoder::Decode(const CSdNativeSettings& settings, const DecodeContext& context)
{
    dataItems.Clear();
    cmdItems.Clear();
    m_captureEnd = context.end;
    ParseClockFrequency(settings.clockText, context.sampleRate, m_captureEnd, &m_clockPeriod);
    // CMD and DATA are handed to the walk along with the clock because later calls ask it for
    // their levels and for CMD's changes.
    m_walk = CEdgeWalk(clock, context, {&cmd, &data});
    LONGLONG pos = 0;
    while (pos < m_captureEnd) {
        int index = 0;
        if (!ReadCommandFrame(pos, false, &index)) {
            if (!Resync(pos)) break;
            continue;
        }
        // A command whose response cannot be read goes on right after its frame.
        const LONGLONG frameEnd = pos;
        // Only the position goes back. Packets already emitted for the response or the data phase
        // stay on their timelines.
        if (!HandleCommand(pos, index)) pos = frameEnd;
    }
    return TRUE;
}

void CSdNativeDecoder::EmitPacket(ResultTimeline& timeline, std::vector<ResultItem>& list, int type)
{
    // An empty list has no front or back to take the packet's span from.
    if (list.empty()) return;
    timeline.Append(type, 0, list.front().start, list.back().end);
    timeline.Push(list.data(), list.size());
    list.clear();
}

// Moves pos over two clock changes. From a falling edge at 0 with a period of 8 samples, e1 is 4
// and e2 is 8, so a caller sampling half way between them reads at 6, and pos is left at 8 for the
// next bit.
bool CSdNativeDecoder::ClockPeriodAt(LONGLONG& pos, LONGLONG* e1, LONGLONG* e2)
{
    if (!m_walk.Next(&pos)) return false;
    *e1 = pos;
    if (!m_walk.Next(&pos)) return false;
    *e2 = pos;
    return true;
}

// Bits are shifted in most significant first, so 1, 0, 1 gives 5. The value holds 32 bits, which
// the longest field, the CID serial number, fills completely; a longer count would push the first
// bits out. The item is added only after the last bit, so a failed read leaves no partial field in
// the list.
bool CSdNativeDecoder::ReadBits(LONGLONG& pos, const CBusReader& line, int count, LONGLONG longest,
                                std::vector<ResultItem>& list, int type)
{
    CEdgeWalk::Period periods[kPeriodsAtOnce];
    DWORD value = 0;
    LONGLONG first = pos, last = 0;
    for (int done = 0; done < count;) {
        const int want = std::min(count - done, kPeriodsAtOnce);
        if (SamplePeriods(pos, line, want, longest, periods) < want) return false;
        // The item starts at the first sampled period, not at the pos passed in, which may lie
        // earlier.
        if (done == 0) first = periods[0].start;
        for (int i = 0; i < want; ++i)
            value = (value << 1) | static_cast<DWORD>(periods[i].value & 1);
        last = periods[want - 1].end;
        done += want;
    }
    list.push_back({type, static_cast<int>(value), first, last});
    return true;
}

bool CSdNativeDecoder::ReadCmdBits(LONGLONG& pos, int count, int type)
{
    return ReadBits(pos, cmd, count, kAnyPeriod, m_cmdList, type);
}

int CSdNativeDecoder::SamplePeriods(LONGLONG& pos, const CBusReader& line, int count, LONGLONG longest,
                                    CEdgeWalk::Period* periods)
{
    bool ended = false;
    const int read = m_walk.SamplePeriods(&pos, line, count, longest, periods, &ended);
    // Placing pos at the capture end lets Decode's loop stop and lets callers tell a finished
    // clock from a slow one.
    if (ended) pos = m_captureEnd;
    return read;
}

bool CSdNativeDecoder::SampleData(LONGLONG& pos, int* value, LONGLONG* e1, LONGLONG* e2)
{
    const LONGLONG from = pos;
    if (!ClockPeriodAt(pos, e1, e2)) {
        pos = m_captureEnd;
        return false;
    }
    // The time is measured from the old pos rather than from e1, so a pause before the period's
    // first change counts too.
    if (*e2 - from > m_clockPeriod) return false;  // the clock stopped or runs slower than set
    *value = m_walk.ValueAt(data, (*e1 + *e2) / 2);
    return true;
}

// Samples exactly on the clock change, unlike SampleData, since with double data rate each change
// carries a value of its own.
bool CSdNativeDecoder::SampleDataAtChange(LONGLONG& pos, int* value)
{
    const LONGLONG from = pos;
    if (!m_walk.Next(&pos) || pos - from > m_clockPeriod) return false;
    *value = m_walk.ValueAt(data, pos);
    return true;
}

bool CSdNativeDecoder::ReadDatBits(LONGLONG& pos, int count, int type)
{
    // ReadBits keeps bit 0 of each level, which is DAT0 of the DATA bus. The limit of one clock
    // period makes a paused clock end the read, where ReadCmdBits would wait.
    return ReadBits(pos, data, count, m_clockPeriod, m_datList, type);  // DAT0
}

// Clearing the list first drops what a failed response left behind. If CMD is high, the search
// jumps to its next change instead of sampling the idle time; if it is already low, sampling
// starts at pos. On success the list holds just the start bit.
bool CSdNativeDecoder::FindCmdStart(LONGLONG& pos)
{
    m_cmdList.clear();
    if (m_walk.ValueAt(cmd, pos) != 0 && !m_walk.NextOf(cmd, &pos)) return false;
    // The line idles high: the first 0 bit is the start bit.
    for (;;) {
        if (!ReadCmdBits(pos, 1, kSdnStart)) return false;
        if (m_cmdList.back().value == 0) return true;
        m_cmdList.clear();
    }
}

bool CSdNativeDecoder::FindDatStart(LONGLONG& pos)
{
    if (!m_walk.SeekLow(&pos)) return false;
    for (;;) {
        if (!ReadDatBits(pos, 1, kSdnDatStart)) return false;
        if (m_datList.back().value == 0) return true;
        // Only the idle bit just read is removed; the callers have emptied the list beforehand.
        m_datList.pop_back();
    }
}

bool CSdNativeDecoder::ReadFields(LONGLONG& pos, const Format& format)
{
    for (const auto& [type, bits, times] : format)
        for (int i = 0; i < times; ++i)
            if (!ReadCmdBits(pos, bits, type)) return false;
    return true;
}

// On failure the list tells Resync what happened: items left in it are a broken frame to be shown,
// an empty list means there is nothing to show. The CRC does not decide success, but the end bit
// must be 1.
bool CSdNativeDecoder::ReadCommandFrame(LONGLONG& pos, bool application, int* index)
{
    if (!FindCmdStart(pos) || !ReadCmdBits(pos, 1, kSdnTransmission)) return false;
    if (m_cmdList.back().value != 1) {  // a card's token, not a command: it leaves nothing
        m_cmdList.clear();
        return false;
    }
    if (!ReadCmdBits(pos, 6, application ? kSdnAppIndex : kSdnIndex)) return false;
    *index = m_cmdList.back().value;
    if (!ReadFields(pos, kCommandFormat) || !ReadCmdBits(pos, 1, kSdnEnd) || m_cmdList.back().value != 1) return false;
    EmitPacket(cmdItems, m_cmdList, application ? kSdnAppCommandPacket : kSdnCommandPacket);
    return true;
}

bool CSdNativeDecoder::ReadResponse(LONGLONG& pos, const Format& format)
{
    // The transmission bit must be 0, so the host's next command is not taken for the response
    // when a card stays silent.
    if (!FindCmdStart(pos) || !ReadCmdBits(pos, 1, kSdnTransmission) || m_cmdList.back().value != 0) return false;
    if (!ReadFields(pos, format) || !ReadCmdBits(pos, 1, kSdnEnd) || m_cmdList.back().value != 1) return false;
    EmitPacket(cmdItems, m_cmdList, kSdnResponsePacket);
    return true;
}

bool CSdNativeDecoder::Resync(LONGLONG& pos)
{
    // Nothing was kept, so the search simply goes on from pos without skipping.
    if (m_cmdList.empty()) return pos < m_captureEnd;
    // A frame that broke off after its start bit: what was read of it, then a quiet CMD line.
    EmitPacket(cmdItems, m_cmdList, kSdnOtherPacket);
    const LONGLONG from = pos;
    // Steps from one CMD change to the next until one lies more than 50 periods after the break.
    // With a period of 8 samples that is the first change over 400 samples on, further than the
    // rest of a 48-bit token can reach at the set clock.
    while (pos - from <= kResyncPeriods * m_clockPeriod)
        if (!m_walk.NextOf(cmd, &pos)) return false;
    return true;
}

// Returns true for a command that expects no response, so Decode goes on from where the data phase
// ended.
bool CSdNativeDecoder::HandleCommand(LONGLONG& pos, int index)
{
    const SdNativeCommandEntry* entry = FindSdCommand(*m_commands, index);
    if (entry == nullptr) return ReadResponse(pos, kR1);  // an unknown command: most answer R1
    bool answered = true;
    if (entry->responseKind == kSdNativeR1ThenApplication)
        answered = ReadAppCommand(pos);
    else if (const Format* format = ResponseFormat(entry->responseKind))
        answered = ReadResponse(pos, *format);
    RunDataPhase(pos, *entry);  // whether or not the response was read
    return answered;
}

// Reads three tokens in a row: the R1 of the announcing command, the application command's frame
// and its response. An index missing from the application table is read as R1.
bool CSdNativeDecoder::ReadAppCommand(LONGLONG& pos)
{
    int index = 0;
    if (!ReadResponse(pos, kR1) || !ReadCommandFrame(pos, true, &index)) return false;
    // SD_APP_OP_COND answers R3; the other application commands R1.
    const SdNativeCommandEntry* entry = FindSdCommand(SdNativeAppCommands(), index);
    return ReadResponse(pos, entry != nullptr && entry->responseKind != kSdNativeR1 ? kR3 : kR1);
}

void CSdNativeDecoder::RunDataPhase(LONGLONG& pos, const SdNativeCommandEntry& entry)
{
    switch (entry.dataKind) {
    case kSdNativeReadBlock: ReadSingleBlock(pos, m_blockSize, m_captureEnd); break;
    case kSdNativeReadBlocks: ReadBlocks(pos, false); break;
    case kSdNativeWriteBlock: WriteBlock(pos); break;
    case kSdNativeWriteBlocks: ReadBlocks(pos, true); break;
    case kSdNativeBlockWithoutCrc: ReadStatusBlock(pos, entry.dataLength); break;
    default: break;
    }
}

// The limit is a sample position: a byte ending exactly on it is accepted, one ending beyond it
// fails the payload. That byte may already be in m_datList, so callers clear the list on failure.
bool CSdNativeDecoder::ReadPayload(LONGLONG& pos, int count, LONGLONG limit)
{
    switch (m_busWidth) {
    case 8: return m_ddr ? ReadBytes8Ddr(pos, count, limit) : ReadBytes8Sdr(pos, count, limit);
    case 4: return m_ddr ? ReadBytes4Ddr(pos, count, limit) : ReadBytes4Sdr(pos, count, limit);
    default: return ReadBytes1(pos, count, limit);  // one line, at either rate
    }
}

bool CSdNativeDecoder::ReadBytes1(LONGLONG& pos, int count, LONGLONG limit)
{
    for (int i = 0; i < count; ++i)
        if (!ReadDatBits(pos, 8, kSdnDataByte) || pos > limit) return false;
    return true;
}

bool CSdNativeDecoder::ReadBytes4Sdr(LONGLONG& pos, int count, LONGLONG limit)
{
    // Two periods a byte, high nibble first, read a stretch of bytes at a time.
    constexpr int kBytes = kPeriodsAtOnce / 2;
    CEdgeWalk::Period periods[2 * kBytes];
    for (int i = 0; i < count;) {
        const int bytes = std::min(count - i, kBytes);
        const int read = SamplePeriods(pos, data, 2 * bytes, m_clockPeriod, periods);
        // Only whole bytes are taken from a short read: 5 periods give two bytes and the fifth
        // nibble is dropped.
        for (int b = 0; 2 * b + 1 < read; ++b) {
            const CEdgeWalk::Period& high = periods[2 * b];
            const CEdgeWalk::Period& low = periods[2 * b + 1];
            m_datList.push_back({kSdnDataByte, (high.value & 0xF) << 4 | (low.value & 0xF), high.start, low.end});
            if (low.end > limit) {
                // The stretch was sampled ahead of this byte, so pos is set back to the byte's own
                // end.
                pos = low.end;
                return false;
            }
        }
        if (read < 2 * bytes) return false;
        i += bytes;
    }
    return true;
}

bool CSdNativeDecoder::ReadBytes4Ddr(LONGLONG& pos, int count, LONGLONG limit)
{
    // Two bytes on four clock changes: the first byte's nibbles on the first and third change,
    // the second byte's on the second and fourth.
    for (int i = 0; i < count; i += 2) {
        // Bytes 0xAB and 0xCD arrive as A, C, B, D, so nibbles 0 and 2 give 0xAB and nibbles 1 and
        // 3 give 0xCD. The nibbles interleave, but the items are drawn side by side, each over two
        // changes.
        const LONGLONG start = pos;
        int nibbles[4] = {};
        LONGLONG changes[4] = {};
        for (int k = 0; k < 4; ++k) {
            if (!SampleDataAtChange(pos, &nibbles[k])) return false;
            changes[k] = pos;
        }
        m_datList.push_back({kSdnDataByte, (nibbles[0] & 0xF) << 4 | (nibbles[2] & 0xF), start, changes[1]});
        // With an odd count the last pass still consumes four changes, but no item is made for the
        // second byte.
        if (i + 1 < count)
            m_datList.push_back({kSdnDataByte, (nibbles[1] & 0xF) << 4 | (nibbles[3] & 0xF), changes[1], changes[3]});
        if (pos > limit) return false;
    }
    return true;
}

bool CSdNativeDecoder::ReadBytes8Sdr(LONGLONG& pos, int count, LONGLONG limit)
{
    // Eight lines carry a whole byte in each clock period, so the item spans just the two changes
    // around its sample.
    for (int i = 0; i < count; ++i) {
        int value = 0;
        LONGLONG e1 = 0, e2 = 0;
        if (!SampleData(pos, &value, &e1, &e2)) return false;
        m_datList.push_back({kSdnDataByte, value & 0xFF, e1, e2});
        if (pos > limit) return false;
    }
    return true;
}

bool CSdNativeDecoder::ReadBytes8Ddr(LONGLONG& pos, int count, LONGLONG limit)
{
    // Each clock change brings one byte, whose item runs from the previous position to that
    // change.
    for (int i = 0; i < count; ++i) {
        const LONGLONG start = pos;
        int value = 0;
        if (!SampleDataAtChange(pos, &value)) return false;
        m_datList.push_back({kSdnDataByte, value & 0xFF, start, pos});
        if (pos > limit) return false;
    }
    return true;
}

// The block reaches the timeline whole or not at all; on failure pos stays where the read stopped.
// The CRC and end bit are read from DAT0 at one bit a period, even when the payload came at double
// data rate.
bool CSdNativeDecoder::ReadSingleBlock(LONGLONG& pos, int count, LONGLONG limit)
{
    m_datList.clear();
    if (!FindDatStart(pos) || !m_walk.SeekLow(&pos) || !ReadPayload(pos, count, limit) ||
        !ReadDatBits(pos, 16, kSdnDatCrc) || !ReadDatBits(pos, 1, kSdnDatEnd)) {
        m_datList.clear();
        return false;
    }
    EmitPacket(dataItems, m_datList, kSdnDataPacket);
    return true;
}

bool CSdNativeDecoder::ReadStatusBlock(LONGLONG& pos, int count)
{
    m_datList.clear();
    // The count comes from the command table, not from the block size setting, and the packet ends
    // with the last payload byte.
    if (!FindDatStart(pos) || !m_walk.SeekLow(&pos) || !ReadPayload(pos, count, m_captureEnd)) {
        m_datList.clear();
        return false;
    }
    EmitPacket(dataItems, m_datList, kSdnStatusPacket);
    return true;
}

bool CSdNativeDecoder::ReadCrcStatus(LONGLONG& pos)
{
    m_datList.clear();
    // The three status bits form one item: 0, 1, 0 on DAT0 gives the value 2.
    if (!FindDatStart(pos) || !ReadDatBits(pos, 3, kSdnCrcStatus) || !ReadDatBits(pos, 1, kSdnDatEnd)) {
        m_datList.clear();
        return false;
    }
    EmitPacket(dataItems, m_datList, kSdnCrcStatusPacket);
    return true;
}

bool CSdNativeDecoder::WaitBusy(LONGLONG& pos)
{
    // The card holds DAT0 low while it programs the data.
    m_datList.clear();
    const LONGLONG start = pos;
    for (;;) {
        int value = 0;
        LONGLONG e1 = 0, e2 = 0;
        if (!SampleData(pos, &value, &e1, &e2)) {
            m_datList.clear();
            return false;
        }
        if (value & 1) {
            m_datList.push_back({kSdnBusy, 0, start, e1});
            // SampleData has moved pos to the end of the period that read high. Going back to its
            // first change makes the end bit follow directly on the busy item.
            pos = e1;
            break;
        }
    }
    if (!ReadDatBits(pos, 1, kSdnDatEnd)) {
        m_datList.clear();
        return false;
    }
    EmitPacket(dataItems, m_datList, kSdnBusyPacket);
    return true;
}

void CSdNativeDecoder::WriteBlock(LONGLONG& pos)
{
    if (!ReadSingleBlock(pos, m_blockSize, m_captureEnd)) return;
    // An unreadable status alone does not end the write; the busy period is still looked for
    // unless the capture is over.
    if (!ReadCrcStatus(pos) && pos >= m_captureEnd) return;
    WaitBusy(pos);
}

// Two positions are used: pos runs ahead on CMD over the ending command and its R1, while blockPos
// starts again at the data's beginning. CMD has to come first, because its position bounds the
// blocks. The walk is therefore asked for samples earlier than those it has just read.
void CSdNativeDecoder::ReadBlocks(LONGLONG& pos, bool write)
{
    // The transfer ends with the next command (normally STOP_TRANSMISSION) and its R1: the
    // blocks are those that start before that.
    LONGLONG blockPos = pos;
    int index = 0;
    // Whatever index this command has, it is taken as the end of the transfer and gets no table
    // lookup or data phase.
    if (ReadCommandFrame(pos, false, &index)) ReadResponse(pos, kR1);
    const LONGLONG limit = std::min(pos, m_captureEnd);
    while (blockPos < limit) {
        // The first block that cannot be read in full before the limit ends the loop; pos keeps
        // its place after the ending command.
        if (!ReadSingleBlock(blockPos, m_blockSize, limit)) return;
        if (!write) continue;
        if (!ReadCrcStatus(blockPos) && blockPos >= limit) return;
        WaitBusy(blockPos);
    }
}
