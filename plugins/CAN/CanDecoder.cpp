#include "CanDecoder.h"

#include <algorithm>

namespace {
constexpr int kEofBits = 7;
constexpr int kStuffLimit = 5;       // after five equal bits the sender inserts one of the other level
constexpr int kIdleBeforeSof = 8;    // recessive bits: ACK delimiter and EOF, when the run is known
constexpr int kErrorFrameBits = 14;  // a flag's six bits and the eight-bit delimiter
constexpr int kMaxDataBytes = 8;
}  // namespace

void CCanDecoder::ApplySettings(const CCanSettings& settings) { line.busIndex = settings.busIndex; }

BOOL CCanDecoder::LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }

BOOL CCanDecoder::Decode(const CCanSettings& settings, const DecodeContext& context)
{
    frames.Clear();
    m_bits.SetLine(&line, settings.invert != 0);
    if (!m_bits.Reset(context.sampleRate, settings.busFrequency, context.end)) return FALSE;
    LONGLONG pos = 0;
    while (pos < m_bits.captureEnd) {
        m_kind = kCanDataFrame;
        SeekFrameStart(&pos);  // at the end already when it fails: the next read fails too
        m_bits.bitsLeft = 0;
        m_bits.sameBits = 0;
        m_bits.ResetFieldRecords();
        if (ReadFrame(&pos) || m_kind >= kCanActiveError) EmitFrameRecords();
    }
    return TRUE;
}

bool CCanDecoder::ReadFrame(LONGLONG* pos)
{
    std::array<CanFieldRecord, kCanFieldCount>& f = m_bits.fields;
    // The SOF is not stuffed but counts towards the first five equal bits.
    if (!ReadBits(pos, kCanSof, 1, false) || !ReadBits(pos, kCanId, 11, true) || !ReadBits(pos, kCanAfterId, 1, true) ||
        !ReadBits(pos, kCanIde, 1, true))
        return false;
    m_extended = f[kCanIde].value == 1;
    if (m_extended) {
        if (!ReadBits(pos, kCanIdExtension, 18, true) || !ReadBits(pos, kCanRtr, 1, true) ||
            !ReadBits(pos, kCanR1, 1, true))
            return false;
    } else {  // in a standard frame the bit after the identifier is the RTR bit
        f[kCanRtr] = f[kCanAfterId];
        f[kCanAfterId].value = 0;
    }
    if (!ReadBits(pos, kCanR0, 1, true) || !ReadBits(pos, kCanDlc, 4, true)) return false;
    m_kind = f[kCanRtr].value == 1 ? kCanRemoteFrame : kCanDataFrame;
    if (m_kind == kCanDataFrame) {
        const int bytes = std::min(f[kCanDlc].value, kMaxDataBytes);  // DLC 9..15 carry eight bytes
        for (int i = 0; i < bytes; ++i)
            if (!ReadBits(pos, kCanData0 + i, 8, true)) return false;
    }
    // The CRC delimiter is read under the stuffing rule, so a stuff bit after the CRC is skipped;
    // the CRC and ACK items reach over their delimiters.
    if (!ReadBits(pos, kCanCrc, 15, true)) return false;
    f[kCanFrame] = f[kCanCrc];
    if (!ReadBits(pos, kCanFrame, 1, true)) return false;
    f[kCanCrc].end = f[kCanFrame].end;
    if (!ReadBits(pos, kCanAck, 1, false)) return false;
    f[kCanFrame] = f[kCanAck];
    if (!ReadBits(pos, kCanFrame, 1, false)) return false;
    f[kCanAck].end = f[kCanFrame].end;
    f[kCanFrame] = {};  // the delimiters' scratch record back to empty
    // A capture that ends inside the EOF still shows the frame, its EOF up to the capture end.
    f[kCanEof] = {f[kCanAck].end, f[kCanAck].end, 0};
    if (!ReadBits(pos, kCanEof, kEofBits, false)) f[kCanEof].end = std::max(m_bits.captureEnd, f[kCanEof].start);
    return true;
}

bool CCanDecoder::ReadBits(LONGLONG* pos, int field, int count, bool stuffing)
{
    CCanBitLayer& b = m_bits;
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        while (b.bitsLeft <= 0) {
            if (!b.ReadLevelRun(pos)) return false;
            if (stuffing && b.sameBits >= kStuffLimit) {  // the new run's first bit is a stuff bit
                --b.bitsLeft;
                b.sameBits = 1;
            } else {
                b.sameBits = 0;
            }
        }
        if (i == 0) b.fields[static_cast<size_t>(field)].start = b.runStart + b.runBitSamples * b.sameBits;
        value = (value << 1) | static_cast<unsigned>(b.runLevel);
        --b.bitsLeft;
        ++b.sameBits;
        // A sixth equal bit where a stuff bit was due.
        if (stuffing && b.sameBits == kStuffLimit && b.bitsLeft > 0) {
            ReadErrorFrame(pos, field);
            return false;
        }
    }
    CanFieldRecord& record = b.fields[static_cast<size_t>(field)];
    record.value = static_cast<int>(value);
    record.end = b.bitsLeft > 0 ? b.runStart + b.runBitSamples * b.sameBits : b.runEnd;
    return true;
}

bool CCanDecoder::SeekFrameStart(LONGLONG* pos)
{
    CCanBitLayer& b = m_bits;
    // After a frame the current run holds the ACK delimiter and the EOF: the frame may follow it.
    if (b.runLevel == 1 && b.sameBits + b.bitsLeft >= kIdleBeforeSof) return true;
    while (b.ReadLevelRun(pos))
        if (b.runLevel == 1 && b.bitsLeft > kIdleBeforeSof) return true;
    return false;
}

void CCanDecoder::ReadErrorFrame(LONGLONG* pos, int field)
{
    CCanBitLayer& b = m_bits;
    CanFieldRecord& frame = b.fields[kCanFrame];
    frame.start = b.runStart;
    if (b.runLevel == 1) {  // six recessive bits: a passive error flag
        m_kind = kCanPassiveError;
        frame.end =
            b.sameBits + b.bitsLeft > kErrorFrameBits ? b.runStart + kErrorFrameBits * b.runBitSamples : b.runEnd;
        return;
    }
    // Six dominant bits: an overload flag when it begins right after the SOF, else an error flag;
    // the frame ends in the recessive delimiter after it.
    m_kind = field == kCanId ? kCanOverload : kCanActiveError;
    frame.end = b.captureEnd;  // when the capture ends with the flag
    if (!b.ReadLevelRun(pos)) return;
    frame.end = b.bitsLeft > kIdleBeforeSof ? b.runStart + kErrorFrameBits * b.runBitSamples : b.runEnd;
}

void CCanDecoder::EmitFrameRecords()
{
    const std::array<CanFieldRecord, kCanFieldCount>& f = m_bits.fields;
    if (m_kind >= kCanActiveError) {
        const int type = kCanActiveErrorItem + (m_kind - kCanActiveError);
        frames.Append(type, f[kCanFrame].value, f[kCanFrame].start, f[kCanFrame].end);
        return;
    }
    frames.Append(m_kind == kCanRemoteFrame ? kCanRemoteFrameItem : kCanDataFrameItem, 0, f[kCanSof].start,
                  f[kCanEof].end);
    auto push = [this, &f](int type, int field) {
        const CanFieldRecord& r = f[static_cast<size_t>(field)];
        frames.Push({type, r.value, r.start, r.end});
    };
    push(kCanSofItem, kCanSof);
    push(kCanIdItem, kCanId);
    if (m_extended) {
        push(kCanSrrItem, kCanAfterId);
        push(kCanIdeItem, kCanIde);
        push(kCanIdExtensionItem, kCanIdExtension);
        push(kCanRtrItem, kCanRtr);
        push(kCanR1Item, kCanR1);
    } else {
        push(kCanRtrItem, kCanRtr);
        push(kCanIdeItem, kCanIde);
    }
    push(kCanR0Item, kCanR0);
    push(kCanDlcItem, kCanDlc);
    if (m_kind == kCanDataFrame)
        for (int i = 0; i < std::min(f[kCanDlc].value, kMaxDataBytes); ++i)
            push(kCanDataItem, kCanData0 + i);
    push(kCanCrcItem, kCanCrc);
    push(kCanAckItem, kCanAck);
    push(kCanEofItem, kCanEof);
}
