#include "CanDecoder.h"

#include <algorithm>

namespace {
constexpr int kStuffLimit = 5;       // after five equal bits the sender inserts one of the other level
constexpr int kIdleBeforeSof = 8;    // recessive bits: ACK delimiter and EOF, when the run is known
constexpr int kErrorFrameBits = 14;  // a flag's six bits and the eight-bit delimiter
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
        // The one value read before the frame writes it: an error frame reports the frame record's
        // (0, or the CRC's or ACK's it was read over); every field's own comes with its bits.
        m_bits.fields[kCanFrame].value = 0;
        if (ReadCanFrameAtSof(*this, m_bits, {}, &pos, &m_kind, &m_extended) || m_kind >= kCanActiveError)
            EmitFrameRecords();
    }
    return TRUE;
}

bool CCanDecoder::ReadBits(LONGLONG* pos, int field, int count, bool stuffing)
{
    CCanBitLayer& b = m_bits;
    unsigned value = 0;
    for (int i = 0; i < count;) {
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
        // The bits the run still has, as many as the field takes, at once.
        int take = std::min(b.bitsLeft, count - i);
        // A sixth equal bit where a stuff bit was due: the run goes on past the fifth.
        bool violation = false;
        if (stuffing && b.sameBits < kStuffLimit && b.sameBits + take >= kStuffLimit) {
            take = kStuffLimit - b.sameBits;
            violation = b.bitsLeft > take;
        }
        value = (value << take) | (b.runLevel != 0 ? (1u << take) - 1 : 0u);
        b.bitsLeft -= take;
        b.sameBits += take;
        i += take;
        if (violation) {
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
        for (int i = 0; i < std::min(f[kCanDlc].value, kCanMaxDataBytes); ++i)
            push(kCanDataItem, kCanData0 + i);
    push(kCanCrcItem, kCanCrc);
    push(kCanAckItem, kCanAck);
    push(kCanEofItem, kCanEof);
}
