#include "CanDecoder.h"

#include <algorithm>

namespace {
constexpr int kStuffLimit = 5;                  // after five equal bits the sender inserts one of the other level
constexpr int kIdleBeforeSof = 8;               // recessive bits: ACK delimiter and EOF, when the run is known
constexpr int kErrorFrameBits = 14;             // a flag's six bits and the eight-bit delimiter
constexpr unsigned kCanCrcPolynomial = 0x4599;  // x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1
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
        if (ReadFrame(&pos)) EmitFrameRecords();
    }
    return TRUE;
}

bool CCanDecoder::ReadFrame(LONGLONG* pos)
{
    const CCanBitLayer atSof = m_bits;
    const LONGLONG sof = *pos;
    m_bits.halfWayRuns = 0;
    const bool whole = ReadCanFrame(*this, m_bits, {}, pos, &m_kind, &m_extended);
    if ((whole && CrcMatches()) || m_bits.halfWayRuns == 0) return whole || m_kind >= kCanActiveError;
    // Runs half-way between two bit counts: a sender's clock slower than the sampling's makes
    // them one sample longer than whole bits, a faster one shorter, and which it was shows only
    // in the frame. Read the other way, the frame is taken when it then holds together (its CRC
    // matches); otherwise the first reading stands.
    const CCanBitLayer first = m_bits;
    const LONGLONG firstEnd = *pos;
    const int firstKind = m_kind;
    const bool firstExtended = m_extended;
    m_bits = atSof;
    m_bits.halfWayDown = true;
    *pos = sof;
    m_kind = kCanDataFrame;
    const bool again = ReadCanFrame(*this, m_bits, {}, pos, &m_kind, &m_extended);
    m_bits.halfWayDown = false;
    if (again && CrcMatches()) return true;
    m_bits = first;
    *pos = firstEnd;
    m_kind = firstKind;
    m_extended = firstExtended;
    return whole || m_kind >= kCanActiveError;
}

bool CCanDecoder::CrcMatches() const
{
    const std::array<CanFieldRecord, kCanFieldCount>& f = m_bits.fields;
    if (m_kind != kCanDataFrame && m_kind != kCanRemoteFrame) return false;
    // The sender's CRC-15 over the unstuffed bits from the SOF to the last data bit.
    unsigned crc = 0;
    auto shift = [&crc](int value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            const bool feedback = (((static_cast<unsigned>(value) >> i) & 1u) != 0) != (((crc >> 14) & 1u) != 0);
            crc = (crc << 1) & 0x7FFFu;
            if (feedback) crc ^= kCanCrcPolynomial;
        }
    };
    shift(f[kCanSof].value, 1);
    shift(f[kCanId].value, 11);
    if (m_extended) {
        shift(f[kCanAfterId].value, 1);
        shift(f[kCanIde].value, 1);
        shift(f[kCanIdExtension].value, 18);
        shift(f[kCanRtr].value, 1);
        shift(f[kCanR1].value, 1);
    } else {
        shift(f[kCanRtr].value, 1);
        shift(f[kCanIde].value, 1);
    }
    shift(f[kCanR0].value, 1);
    shift(f[kCanDlc].value, 4);
    if (m_kind == kCanDataFrame)
        for (int i = 0; i < std::min(f[kCanDlc].value, kCanMaxDataBytes); ++i)
            shift(f[static_cast<size_t>(kCanData0 + i)].value, 8);
    return crc == static_cast<unsigned>(f[kCanCrc].value);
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
        for (int i = 0; i < std::min(f[kCanDlc].value, kCanMaxDataBytes); ++i)
            push(kCanDataItem, kCanData0 + i);
    push(kCanCrcItem, kCanCrc);
    push(kCanAckItem, kCanAck);
    push(kCanEofItem, kCanEof);
}
