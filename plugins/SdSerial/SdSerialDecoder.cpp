#include "SdSerialDecoder.h"

#include <cctype>
#include <climits>

namespace {

constexpr DWORD kIdleByte = 0xFF;             // what a line sends while it has nothing to say
constexpr DWORD kStartBlockToken = 0xFE;      // before a block of a read or a single-block write
constexpr DWORD kWriteBlocksToken = 0xFC;     // before each block of a multiple-block write
constexpr DWORD kStopTranToken = 0xFD;        // ends a multiple-block write
constexpr DWORD kLowestNonErrorToken = 0x10;  // data-error tokens are 0000xxxx
constexpr int kAppCommand = 55;
constexpr LONGLONG kBusyCheckPeriods = 16;  // a written block's frame shorter than this has no busy period

// The fields of a command after its index, and those of each response kind.
constexpr int kCommandFields[][2] = {{kSdArgument1Item, 8},
                                     {kSdArgument1Item + 1, 8},
                                     {kSdArgument1Item + 2, 8},
                                     {kSdArgument4Item, 8},
                                     {kSdCrcItem, 7}};

std::vector<std::pair<int, int>> ResponseFields(int responseKind)
{
    switch (responseKind) {
    case kSdSerialR2: return {{kSdR2FirstItem, 8}, {kSdR2SecondItem, 8}};
    case kSdSerialR3: return {{kSdR3FirstItem, 8}, {kSdOcrItem, 32}};
    case kSdSerialR4: return {{kSdR4FirstItem, 8}, {kSdR4SecondItem, 8}, {kSdOcrItem, 24}};
    case kSdSerialR5: return {{kSdR5FirstItem, 8}, {kSdR5SecondItem, 8}};
    case kSdSerialR7: return {{kSdR7FirstItem, 8}, {kSdR7SecondItem, 16}, {kSdEchoBackItem, 8}};
    default: return {{kSdR1Item, 8}};  // R1, R1b and any kind the tables do not name
    }
}

}  // namespace

int SdSerialBlockLength(const CString& text)
{
    const char* c = text.GetString();
    while (std::isspace(static_cast<unsigned char>(*c)))
        ++c;
    if (*c == '+') ++c;
    long long length = 0;
    for (; std::isdigit(static_cast<unsigned char>(*c)); ++c)
        length = std::min<long long>(length * 10 + (*c - '0'), INT_MAX);
    return static_cast<int>(length);
}

void CSdSerialDecoder::ApplySettings(const CSdSerialSettings& settings)
{
    chipSelect.busIndex = settings.chipSelectBus;
    clock.busIndex = settings.clockBus;
    dataIn.busIndex = settings.dataInBus;
    dataOut.busIndex = settings.dataOutBus;
}

BOOL CSdSerialDecoder::LoadBuses(const DecodeContext& context)
{
    return CheckBusWidth(chipSelect, 1, context) && CheckBusWidth(clock, 1, context) &&
           CheckBusWidth(dataIn, 1, context) && CheckBusWidth(dataOut, 1, context);
}

BOOL CSdSerialDecoder::Decode(const CSdSerialSettings& settings, const DecodeContext& context)
{
    in.Clear();
    out.Clear();
    m_captureEnd = context.end;
    ParseClockFrequency(settings.clockText, context.sampleRate, m_captureEnd, &m_clockPeriod);
    m_spiMode = settings.spiMode;
    m_blockLength = SdSerialBlockLength(settings.blockLength);
    m_appCommandMark = m_stopMark = m_errorMark = false;
    m_clockWalk = CEdgeWalk(clock, context);
    LONGLONG pos = 0;
    // Each chip-select stretch holds at most one command at the top level; what the command
    // reads after it (a response, data blocks found in later stretches) moves pos on.
    while (pos < m_captureEnd) {
        if (!StartFrame(pos)) break;
        const bool application = m_appCommandMark;
        int index = 0;
        if (!ReadCommandFrame(pos, &index) || !HandleCommand(pos, index, application)) pos = m_frameEnd;
    }
    return TRUE;
}

bool CSdSerialDecoder::StartFrame(LONGLONG& pos)
{
    // A frame runs from a falling edge of chip select to its next rising edge.
    if (!chipSelect.SeekHigh(&pos) || !chipSelect.SeekLow(&pos)) {
        pos = m_captureEnd;
        return false;
    }
    m_frameEnd = pos;
    if (!chipSelect.SeekHigh(&m_frameEnd)) m_frameEnd = m_captureEnd;  // selected up to the end
    // With CPHA = 1 the first clock change only sets the data up: the second one samples it.
    if (m_spiMode == kSdSerialCpol0Cpha1 || m_spiMode == kSdSerialCpol1Cpha1) m_clockWalk.Next(&pos);
    return true;
}

bool CSdSerialDecoder::ReadBits(LONGLONG& pos, int count, const CBusReader& line, DWORD* value, LONGLONG* start)
{
    DWORD bits = 0;
    for (int i = 0; i < count; ++i) {
        const LONGLONG before = pos;
        if (pos >= m_frameEnd || !m_clockWalk.Next(&pos)) return false;
        bits = (bits << 1) | (m_clockWalk.ValueAt(line, pos) != 0 ? 1u : 0u);  // sampled on the clock change
        const LONGLONG sample = pos;
        m_clockWalk.Next(&pos);  // the change after it
        if (pos > m_frameEnd) pos = m_frameEnd;
        // A bit reaches back at most as far as the half period after its sampling edge.
        if (i == 0 && start != nullptr) *start = sample - before > pos - sample ? sample : before;
    }
    *value = bits;
    return true;
}

bool CSdSerialDecoder::ReadField(LONGLONG& pos, const Field& field, const CBusReader& line,
                                 std::vector<ResultItem>& list, bool endsInFrame)
{
    LONGLONG start = pos;
    DWORD value = 0;
    if (!ReadBits(pos, field.bits, line, &value, &start) || (endsInFrame && pos >= m_frameEnd)) return false;
    list.push_back({field.type, static_cast<int>(value), start, pos});
    return true;
}

void CSdSerialDecoder::EmitPacket(ResultTimeline& timeline, int type, const std::vector<ResultItem>& items,
                                  bool openWithoutFiller)
{
    if (items.empty()) return;
    const ResultItem packet{type, 0, items.front().start, items.back().end};
    if (openWithoutFiller && timeline.IsEmpty())
        timeline.Push(packet);
    else
        timeline.Append(packet.type, packet.value, packet.start, packet.end);
    timeline.Push(items.data(), items.size());
}

bool CSdSerialDecoder::ReadCommandFrame(LONGLONG& pos, int* index)
{
    m_frameItems.clear();
    // The start bit is the first 0 on MOSI: the host sends 1s while it has nothing to say.
    LONGLONG start = pos;
    DWORD bit = 1;
    while (bit == 1)
        if (!ReadBits(pos, 1, dataIn, &bit, &start)) return false;
    m_frameItems.push_back({kSdStartItem, 0, start, pos});
    // The transmission bit is 1 from the host.
    if (!ReadBits(pos, 1, dataIn, &bit, &start) || pos >= m_frameEnd) return false;
    if (bit != 1) {
        pos = m_frameEnd;
        return false;
    }
    m_frameItems.push_back({kSdToCardItem, 1, start, pos});
    const bool application = m_appCommandMark;
    if (!ReadField(pos, {application ? kSdAppCommandItem : kSdCommandItem, 6}, dataIn, m_frameItems, true))
        return false;
    *index = m_frameItems.back().value;
    for (const auto& [type, bits] : kCommandFields)
        if (!ReadField(pos, {type, bits}, dataIn, m_frameItems, true)) return false;
    if (!ReadBits(pos, 1, dataIn, &bit, &start) || pos >= m_frameEnd) return false;
    if (bit != 1) {
        pos = m_frameEnd;
        return false;
    }
    m_frameItems.push_back({kSdEndItem, 1, start, pos});
    EmitPacket(in, application ? kSdAppCommandPacket : kSdCommandPacket, m_frameItems, true);
    m_appCommandMark = false;  // it names exactly one frame
    return true;
}

bool CSdSerialDecoder::HandleCommand(LONGLONG& pos, int index, bool application)
{
    if (application) {
        // An application command found in a chip-select stretch of its own (the host deselected
        // the card after CMD55): its response as the application table says, no data phase.
        const SdCommandEntry* entry = FindSdCommand(SdSerialAppCommands(), index);
        ReadResponse(pos, entry ? entry->responseKind : kSdSerialR1);
        return true;
    }
    const SdCommandEntry* entry = FindSdCommand(SdSerialCommands(), index);
    if (entry == nullptr) return false;      // an unknown command: its answer cannot be told
    ReadResponse(pos, entry->responseKind);  // a missing response leaves the data phase to run
    if (!RunDataPhase(pos, entry->dataKind)) return false;
    if (index == kAppCommand) return ReadAppCommand(pos);
    return true;
}

bool CSdSerialDecoder::ReadAppCommand(LONGLONG& pos)
{
    m_appCommandMark = true;
    int index = 0;
    if (!ReadCommandFrame(pos, &index)) return false;
    // An application command the table does not hold answers with R1, as most do.
    const SdCommandEntry* entry = FindSdCommand(SdSerialAppCommands(), index);
    ReadResponse(pos, entry ? entry->responseKind : kSdSerialR1);
    return true;
}

bool CSdSerialDecoder::RunDataPhase(LONGLONG& pos, int dataKind)
{
    switch (dataKind) {
    case kSdSerialReadBlock: return ReadBlock(pos);
    case kSdSerialWriteBlock: return WriteBlock(pos);
    case kSdSerialReadBlocks: return ReadBlocks(pos);
    case kSdSerialWriteBlocks: return WriteBlocks(pos);
    case kSdSerialIoExtended: return IoExtended(pos);
    default: return true;
    }
}

bool CSdSerialDecoder::ReadResponse(LONGLONG& pos, int responseKind)
{
    const std::vector<std::pair<int, int>> fields = ResponseFields(responseKind);
    std::vector<ResultItem> items;
    // The card answers after some idle bytes: its first byte has its top bit clear.
    for (DWORD value = kIdleByte; value & 0x80;) {
        LONGLONG start = pos;
        if (!ReadByte(pos, dataOut, &value, &start) || pos >= m_frameEnd) return false;
        items.assign(1, {fields[0].first, static_cast<int>(value), start, pos});
    }
    for (size_t i = 1; i < fields.size(); ++i)
        if (!ReadField(pos, {fields[i].first, fields[i].second}, dataOut, items, i + 1 < fields.size())) return false;
    EmitPacket(out, kSdResponsePacket, items, true);
    if (responseKind == kSdSerialR1b) WaitBusy(pos, true);
    return true;
}

bool CSdSerialDecoder::WaitBusy(LONGLONG& pos, bool optional)
{
    // The card holds MISO low, byte after byte, while it is busy.
    const LONGLONG before = pos;
    LONGLONG busyStart = pos;
    DWORD value = 0;
    if (!ReadByte(pos, dataOut, &value, &busyStart)) {
        pos = m_frameEnd;
        return false;
    }
    if (value != 0 && optional) {
        pos = before;  // no busy period: the byte belongs to what follows
        return true;
    }
    while (value != 0) {
        if (!ReadByte(pos, dataOut, &value, &busyStart)) {
            pos = m_frameEnd;
            return false;
        }
    }
    LONGLONG busyEnd = busyStart;  // the start of the last 0 byte read
    LONGLONG resume = busyEnd;
    while (pos < m_frameEnd) {
        const LONGLONG before = pos;
        LONGLONG start = pos;
        if (!ReadByte(pos, dataOut, &value, &start)) {
            pos = m_frameEnd;
            return false;
        }
        busyEnd = start;
        resume = before;
        if (value != 0) break;
    }
    out.Append(kSdBusyItem, 0, busyStart, busyEnd);
    pos = resume;
    return true;
}

bool CSdSerialDecoder::ReadDataToken(LONGLONG& pos, const CBusReader& line, bool multipleWrite)
{
    const DWORD startToken = multipleWrite ? kWriteBlocksToken : kStartBlockToken;
    bool first = true;
    for (;;) {
        // The token may come in a later chip-select stretch: the search goes on there.
        if (pos >= m_frameEnd && !StartFrame(pos)) return false;
        LONGLONG start = pos;
        DWORD value = 0;
        if (!ReadByte(pos, line, &value, &start) || pos > m_frameEnd) {
            pos = m_frameEnd;  // a byte cut off by chip select is read again in the next stretch
            continue;
        }
        if (value == kIdleByte) continue;
        if (value == startToken) {
            m_blockItems.push_back({kSdStartItem, static_cast<int>(value), start, pos});
            return true;
        }
        // The first byte other than idle may end the transfer instead of starting a block.
        if (first && multipleWrite && value == kStopTranToken) {
            m_stopMark = true;
            in.Append(kSdStopItem, static_cast<int>(value), start, pos);
            return true;
        }
        if (first && !multipleWrite && value < kLowestNonErrorToken) {
            m_errorMark = true;
            out.Append(kSdErrorDataItem, static_cast<int>(value), start, pos);
            return true;
        }
        first = false;
    }
}

bool CSdSerialDecoder::ReadDataBlock(LONGLONG& pos, const CBusReader& line, ResultTimeline& timeline,
                                     bool multipleWrite)
{
    // The marks tell what this block's token search found, whatever earlier transfers met.
    m_stopMark = m_errorMark = false;
    m_blockItems.clear();
    if (!ReadDataToken(pos, line, multipleWrite)) return false;
    if (m_stopMark || m_errorMark) return true;
    for (int i = 0; i < m_blockLength; ++i)
        if (!ReadField(pos, {kSdDataItem, 8}, line, m_blockItems, true)) {
            pos = m_frameEnd;
            return false;
        }
    if (!ReadField(pos, {kSdCrcItem, 16}, line, m_blockItems, false)) {
        pos = m_frameEnd;
        return false;
    }
    EmitPacket(timeline, kSdDataPacket, m_blockItems, false);
    return true;
}

bool CSdSerialDecoder::ReadDataResponse(LONGLONG& pos)
{
    LONGLONG start = pos;
    DWORD value = 0;
    if (!ReadByte(pos, dataOut, &value, &start)) return false;
    // A data response reads xxx0sss1.
    if ((value & 0x01) != 0 && (value & 0x10) == 0) {
        out.Append(kSdDataResponsePacket, static_cast<int>(value), start, pos);
        out.Push({kSdDataResponseItem, static_cast<int>(value), start, pos});
    } else {
        out.Append(kSdErrorDataItem, static_cast<int>(value), start, pos);
    }
    return true;
}

bool CSdSerialDecoder::WriteBlock(LONGLONG& pos)
{
    if (!ReadDataBlock(pos, dataIn, in, false) || !ReadDataResponse(pos)) return false;
    if (m_frameEnd - pos < kBusyCheckPeriods * m_clockPeriod) return true;
    return WaitBusy(pos, true);
}

bool CSdSerialDecoder::ReadBlocks(LONGLONG& pos)
{
    // The host ends the transfer with a command (normally STOP_TRANSMISSION) while the card is
    // still sending: the blocks are those before that command's end.
    LONGLONG blockPos = pos;
    int index = 0;
    if (!ReadCommandFrame(pos, &index)) return false;
    while (blockPos < pos)
        if (!ReadBlock(blockPos)) return false;
    pos = blockPos;
    return HandleCommand(pos, index, false);
}

bool CSdSerialDecoder::WriteBlocks(LONGLONG& pos)
{
    if (!ReadDataBlock(pos, dataIn, in, true)) return false;
    for (;;) {
        if (m_stopMark) {
            WaitBusy(pos, false);
            return true;
        }
        if (!ReadDataResponse(pos) || !WaitBusy(pos, true) || !ReadDataBlock(pos, dataIn, in, true)) return false;
    }
}

bool CSdSerialDecoder::IoExtended(LONGLONG& pos)
{
    // The argument's first byte holds the R/W flag (bit 7) and the block mode (bit 3).
    int argument = in.IsEmpty() ? 0 : in[0].value;
    for (size_t i = in.Size(); i-- > 0;)
        if (in[i].type == kSdArgument1Item) {
            argument = in[i].value;
            break;
        }
    const bool write = (argument & 0x80) != 0;
    const bool blockMode = (argument & 0x08) != 0;
    if (write) return blockMode ? WriteBlocks(pos) : WriteBlock(pos);
    return blockMode ? ReadBlocks(pos) : ReadBlock(pos);
}
