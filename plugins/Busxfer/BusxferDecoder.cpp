#include "BusxferDecoder.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int kStuffRun = 5;         // five equal bits, then the sender inserts one of the other level
constexpr int kIdleBeforeSof = 8;    // recessive bits: the ACK delimiter and the EOF
constexpr int kErrorFrameBits = 14;  // a flag's six bits and the eight-bit delimiter
// A stuff bit due after the CRC is skipped as one due anywhere else (ReadBits); a frame needs its
// whole EOF.
constexpr CanFrameRules kFrameRules{false, false};

// One parameter: its item type over data bytes first..last (big-endian).
struct ParameterSpan {
    int type;
    int first;
    int last;
};

struct MessageSpec {
    int bytesNeeded;
    std::vector<ParameterSpan> items;
};

const MessageSpec kMessages[kBxMessageCount] = {
    {8, {{20, 0, 0}}},  // BRM: the rest depends on D0 (below)
    {8, {{9, 0, 4}, {20, 5, 5}, {25, 6, 6}, {26, 7, 7}}},
    {8, {{29, 0, 0}, {29, 1, 1}, {29, 2, 2}, {29, 3, 3}, {29, 4, 4}, {29, 5, 5}, {29, 6, 6}, {20, 7, 7}}},
    {8, {{34, 0, 0}, {42, 1, 1}, {43, 2, 3}, {47, 4, 5}, {48, 6, 7}}},
    {1, {{20, 0, 0}}},
    {1, {{20, 0, 0}}},
    {8, {{9, 0, 2}, {20, 3, 3}, {44, 4, 5}, {49, 6, 7}}},
    {8, {{35, 0, 0}, {54, 1, 1}, {37, 2, 2}, {38, 3, 3}, {45, 4, 5}, {50, 6, 7}}},
    {6, {{36, 0, 1}, {46, 2, 3}, {51, 4, 5}}},
    {4, {{20, 0, 0}, {20, 1, 1}, {20, 2, 2}, {20, 3, 3}}},
    {4, {{20, 0, 0}, {20, 1, 1}, {20, 2, 2}, {20, 3, 3}}},
    {8, {{9, 0, 1}, {52, 2, 3}, {53, 4, 5}, {55, 6, 6}, {56, 7, 7}}},
    {8, {{9, 0, 0}, {26, 1, 1}, {39, 2, 3}, {36, 4, 5}, {41, 6, 7}}},
    {4, {{20, 0, 0}, {20, 1, 1}, {20, 2, 2}, {20, 3, 3}}},
    {4, {{20, 0, 0}, {20, 1, 1}, {20, 2, 2}, {20, 3, 3}}},
};

// The BRM is multiplexed by the two low bits of D0.
const std::vector<ParameterSpan> kBrmPages[4] = {
    {},
    {{22, 1, 3}, {23, 4, 7}},
    {{9, 1, 1}, {24, 2, 3}, {40, 4, 5}, {28, 6, 6}, {28, 7, 7}},
    {{27, 1, 1}, {27, 2, 2}, {30, 3, 3}, {9, 4, 4}, {31, 5, 5}, {32, 6, 6}, {33, 7, 7}},
};

// A reserved run over several bytes carries no value.
bool IsReservedRun(const ParameterSpan& span) { return span.type == kBxReserve && span.last > span.first; }
}  // namespace

const unsigned kBusxferMessageIds[kBxMessageCount] = {
    0x18E4E5F4, 0x18E4F4E5, 0x18E5E5F4, 0x18E6F4E5, 0x18E7E5F4, 0x18BCF4E5, 0x183CE5F4, 0x183DE5F4,
    0x183CF4E5, 0x14E8E5F4, 0x14E8F4E5, 0x18E9E5F4, 0x18FF04E5, 0x10FF05F4, 0x10FF05E5,
};

int CBusxferDecoder::ClassifyIdentifier(unsigned identifier)
{
    for (int i = 0; i < kBxMessageCount; ++i)
        if (kBusxferMessageIds[i] == identifier) return kBxFirstMessage + i;
    return 0;
}

BOOL CBusxferDecoder::LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }

BOOL CBusxferDecoder::Decode(const CBusxferSettings& settings, const DecodeContext& context)
{
    frames.Clear();
    m_bits.SetLine(&line, settings.invert != 0);
    if (!m_bits.Reset(context.sampleRate, settings.busFrequency, context.end)) return FALSE;
    m_stuffPending = false;
    m_runBits = 0;
    LONGLONG pos = 0;
    while (pos < m_bits.captureEnd) {
        m_kind = kCanDataFrame;
        SeekFrameStart(&pos);  // at the end already when it fails: the next read fails too
        m_bits.bitsLeft = 0;
        // The one value read before the frame writes it: an error frame reports the frame record's
        // (0, or the CRC's or ACK's it was read over); every field's own comes with its bits.
        m_bits.fields[kCanFrame].value = 0;
        if (ReadCanFrameAtSof(*this, m_bits, kFrameRules, &pos, &m_kind, &m_extended) || m_kind >= kCanActiveError)
            EmitFrameRecords(settings.drawDetail != 0);
    }
    frames.Append(kIdleItemType, 0, 0, m_bits.captureEnd);
    return TRUE;
}

bool CBusxferDecoder::NextRun(LONGLONG* pos)
{
    if (!m_bits.ReadLevelRun(pos)) return false;
    m_runBits = m_bits.bitsLeft;
    return true;
}

bool CBusxferDecoder::ReadBits(LONGLONG* pos, int field, int count, bool stuffing)
{
    CCanBitLayer& b = m_bits;
    CanFieldRecord& record = b.fields[static_cast<size_t>(field)];
    unsigned value = 0;
    int remaining = count;
    LONGLONG takenEnd = 0;  // just after the bits taken from the current run
    while (remaining > 0) {
        if (b.bitsLeft <= 0) {
            if (!NextRun(pos)) return false;
            const int n = b.bitsLeft;  // counts a stuff bit at its start
            if (m_stuffPending) {
                --b.bitsLeft;
                b.runStart += b.runBitSamples;
                m_stuffPending = false;
            }
            // Stuffing covers the fields up to the CRC's last bit, not the delimiter after it:
            // the run's fifth bit (a skipped stuff bit counts) tells whether a stuff bit is due
            // after five and a longer run breaks the stuffing. A run begun in the CRC's last four
            // bits may reach on over the delimiter, the ACK and the EOF.
            const bool fifthBitStuffed = count != kCanCrcBits || (n - b.bitsLeft) + remaining >= kStuffRun;
            if (stuffing && fifthBitStuffed) {
                if (n == kStuffRun) {
                    m_stuffPending = true;
                } else if (n > kStuffRun) {
                    ReadErrorFrame(pos, field);
                    return false;
                }
            }
            continue;
        }
        if (remaining == count) record.start = b.runStart;
        const int k = std::min(b.bitsLeft, remaining);
        for (int i = 0; i < k; ++i)
            value = (value << 1) | static_cast<unsigned>(b.runLevel);
        b.bitsLeft -= k;
        remaining -= k;
        takenEnd = b.runStart + k * b.runBitSamples;
    }
    record.value = static_cast<int>(value);
    if (b.bitsLeft > 0) {
        // The field ended inside its run: it ends after the bits it took from that run (stuff
        // bits skipped on the way lie inside it), and the cursor moves there.
        record.end = takenEnd;
        b.runStart = takenEnd;
    } else {
        record.end = b.runEnd;
    }
    return true;
}

bool CBusxferDecoder::ReadHeldFrame(LONGLONG* pos, int* kind, bool* extended, bool withTail)
{
    if (m_stuffPending) return false;  // a stuff bit due at the SOF: ReadBits skips it
    if (ReadHeldCanFrame(m_bits, pos, kind, extended, withTail) != CanHeldRead::kRead) return false;
    // The held runs give a frame only where the stuffing holds as ReadBits reads it (up to the
    // CRC's last bit), and its tail with CAN's rules, which read it as kFrameRules do there: a
    // stuff bit after the CRC is skipped either way, and they give no EOF cut short. Their last
    // run, taken as ReadBits takes it: its whole bits, a stuff bit due after five of them when
    // they all lie in the CRC, and the run's start moved past the bits taken.
    CCanBitLayer& b = m_bits;
    m_runBits = b.sameBits + b.bitsLeft;
    m_stuffPending = m_runBits == kStuffRun && b.bitsLeft == 0;
    b.runStart += b.runBitSamples * b.sameBits;
    b.sameBits = 0;
    return true;
}

bool CBusxferDecoder::SeekFrameStart(LONGLONG* pos)
{
    CCanBitLayer& b = m_bits;
    // After a frame the current run holds the ACK delimiter, the EOF and the intermission: its
    // whole length counts, so a frame after the three-bit intermission is found.
    if (b.runLevel == 1 && b.bitsLeft > 0 && m_runBits >= kIdleBeforeSof) return true;
    while (NextRun(pos))
        if (b.runLevel == 1 && b.bitsLeft > kIdleBeforeSof) return true;
    return false;
}

bool CBusxferDecoder::ReadErrorFrame(LONGLONG* pos, int field)
{
    CCanBitLayer& b = m_bits;
    CanFieldRecord& frame = b.fields[kCanFrame];
    frame.start = b.runStart;
    if (b.runLevel == 1) {  // six recessive bits: a passive error flag
        m_kind = kCanPassiveError;
        frame.end = b.bitsLeft > kErrorFrameBits ? b.runStart + kErrorFrameBits * b.runBitSamples : b.runEnd;
        return true;
    }
    // Six dominant bits right after the SOF: an overload flag; elsewhere an error flag. The frame
    // ends in the recessive delimiter after it.
    m_kind = field == kCanId ? kCanOverload : kCanActiveError;
    frame.end = b.captureEnd;  // when the capture ends with the flag
    if (!NextRun(pos)) return false;
    // Never past the delimiter's run: a capture may end inside the fourteen bits.
    frame.end =
        b.bitsLeft > kIdleBeforeSof ? std::min(b.runStart + kErrorFrameBits * b.runBitSamples, b.runEnd) : b.runEnd;
    return true;
}

void CBusxferDecoder::AppendField(int field, int type)
{
    const CanFieldRecord& r = m_bits.fields[static_cast<size_t>(field)];
    if (type >= kBxOtherFrame)
        frames.Append(type, r.value, r.start, r.end);
    else
        Push(type, r.value, r.start, r.end);
}

void CBusxferDecoder::EmitFrameRecords(bool detail)
{
    std::array<CanFieldRecord, kCanFieldCount>& f = m_bits.fields;
    if (m_kind >= kCanActiveError) {
        frames.Append(kBxActiveError + (m_kind - kCanActiveError), f[kCanFrame].value, f[kCanFrame].start,
                      f[kCanFrame].end);
        return;
    }
    f[kCanFrame] = {f[kCanSof].start, f[kCanEof].end, 0};
    int message = 0;
    if (m_kind == kCanRemoteFrame) {
        AppendField(kCanFrame, kBxRemoteFrame);
    } else {
        if (m_extended)
            message = ClassifyIdentifier((static_cast<unsigned>(f[kCanId].value) << 18) +
                                         static_cast<unsigned>(f[kCanIdExtension].value));
        AppendField(kCanFrame, message != 0 ? message : kBxOtherFrame);
    }
    AppendField(kCanSof, kBxSof);
    if (detail && m_extended) {
        if (message != 0)
            SplitBaseIdentifier();
        else
            AppendField(kCanId, kBxIdBasic);
        AppendField(kCanAfterId, kBxSrr);
        AppendField(kCanIde, kBxIde);
        if (message != 0)
            SplitIdentifierExtension();
        else
            AppendField(kCanIdExtension, kBxIdExtend);
        AppendField(kCanRtr, kBxRtr);
        AppendField(kCanR1, kBxR1);
        AppendField(kCanR0, kBxR0);
        AppendField(kCanDlc, kBxDlc);
    } else if (detail) {
        AppendField(kCanId, kBxIdBasic);
        AppendField(kCanRtr, kBxRtr);
        AppendField(kCanIde, kBxIde);
        AppendField(kCanR0, kBxR0);
        AppendField(kCanDlc, kBxDlc);
    } else if (m_extended) {  // compact: the whole identifier, then the DLC from R1 on
        Push(kBxId, (f[kCanId].value << 18) + f[kCanIdExtension].value, f[kCanId].start, f[kCanRtr].end);
        Push(kBxDlc, f[kCanDlc].value, f[kCanR1].start, f[kCanDlc].end);
    } else {
        Push(kBxIdBasic, f[kCanId].value, f[kCanId].start, f[kCanRtr].end);
        Push(kBxDlc, f[kCanDlc].value, f[kCanIde].start, f[kCanDlc].end);
    }
    if (message != 0)
        ParseMessage(message);
    else if (m_kind == kCanDataFrame)
        for (int i = 0; i < std::min(f[kCanDlc].value, kCanMaxDataBytes); ++i)
            AppendField(kCanData0 + i, kBxData);
    AppendField(kCanCrc, kBxCrc);
    AppendField(kCanAck, kBxAck);
    AppendField(kCanEof, kBxEnd);
}

void CBusxferDecoder::SplitBaseIdentifier()
{
    const CanFieldRecord& r = m_bits.fields[kCanId];
    const int id = r.value;
    const LONGLONG s = r.start, w = (r.end - r.start) / 11;
    Push(kBxPriority, id >> 8, s, s + 3 * w);
    Push(kBxReserve, (id >> 7) & 1, s + 3 * w, s + 4 * w);
    Push(kBxDataPage, (id >> 6) & 1, s + 4 * w, s + 5 * w);
    Push(kBxPfHigh, id & 0x3F, s + 5 * w, r.end);
}

void CBusxferDecoder::SplitIdentifierExtension()
{
    const CanFieldRecord& r = m_bits.fields[kCanIdExtension];
    const int x = r.value;
    const LONGLONG s = r.start, w = (r.end - r.start) / 18;
    Push(kBxPfLow, x >> 16, s, s + 2 * w);
    Push(kBxPduSpecific, (x >> 8) & 0xFF, s + 2 * w, s + 10 * w);
    Push(kBxSourceAddress, x & 0xFF, s + 10 * w, r.end);
}

bool CBusxferDecoder::ParseMessage(int kind)
{
    if (kind < kBxFirstMessage || kind > kBxLastMessage) return false;
    const MessageSpec& spec = kMessages[kind - kBxFirstMessage];
    const std::array<CanFieldRecord, kCanFieldCount>& f = m_bits.fields;
    if (f[kCanDlc].value < spec.bytesNeeded) return false;
    auto emit = [this, &f](const ParameterSpan& span) {
        unsigned value = 0;
        if (!IsReservedRun(span))
            for (int i = span.first; i <= span.last; ++i)
                value = (value << 8) | static_cast<unsigned>(f[static_cast<size_t>(kCanData0 + i)].value);
        Push(span.type, static_cast<int>(value), f[static_cast<size_t>(kCanData0 + span.first)].start,
             f[static_cast<size_t>(kCanData0 + span.last)].end);
    };
    for (const ParameterSpan& span : spec.items)
        emit(span);
    if (kind == kBxBrm)
        for (const ParameterSpan& span : kBrmPages[f[kCanData0].value & 3])
            emit(span);
    return true;
}
