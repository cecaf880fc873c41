// A CAN frame read from the changes the bit layer's walk holds, in one loop over its runs.
#include <algorithm>
#include <array>
#include <cstdint>

#include "CanBits.h"

namespace {
// Stuffing, as the frame decoders read it: after five equal bits the sender inserts one of the
// other level.
constexpr int kStuffLimit = 5;
// The unstuffed bits of a frame's head in their places: the SOF, identifier, SRR/RTR and IDE,
// then the extension, RTR and R1 of an extended frame, R0 and the DLC, the data and the CRC.
constexpr int kIdeBit = 13;
constexpr int kStandardHeadBits = 19;  // up to the DLC's end
constexpr int kExtendedHeadBits = 39;
constexpr int kStandardRtrBit = 12;
constexpr int kExtendedRtrBit = 32;
constexpr int kDlcBits = 4;
constexpr int kMostHeadBits = kExtendedHeadBits + 8 * kCanMaxDataBytes + kCanCrcBits;
// The most runs a head can hold (see readUntil in ReadHeldCanFrameRuns).
constexpr int kMostHeadRuns = kMostHeadBits + kMostHeadBits / 4 + 2;

// A frame's unstuffed bits from its SOF on as a 128-bit number in two words, the SOF the top
// bit of the first.
class FrameBitString {
public:
    // Bits from..from + count - 1 set (they were 0); from up to 127, count up to 63, bits past
    // the last dropped.
    void SetOnes(int from, int count)
    {
        const uint64_t ones = ~(~uint64_t{0} >> count);  // at the top
        if (from >= kWord) {
            m_low |= ones >> (from - kWord);
            return;
        }
        m_high |= ones >> from;
        if (from + count > kWord) m_low |= ones << (kWord - from);
    }
    // Bits from..from + count - 1 as a number, the first most significant (count 1..32).
    unsigned Field(int from, int count) const
    {
        const int shift = 2 * kWord - from - count;  // of the field's last bit
        const uint64_t word =
            shift >= kWord ? m_high >> (shift - kWord) : (m_low >> shift) | (m_high << (kWord - shift));
        return static_cast<unsigned>(word) & ((1u << count) - 1);
    }

private:
    static constexpr int kWord = 64;
    uint64_t m_high = 0;
    uint64_t m_low = 0;
};

// A run of a frame's head: where it begins (and the one before it ends), its bits (a stuff bit
// first among them when the run before held five) and where its unstuffed bits end among the
// frame's.
struct HeadRun {
    LONGLONG start, bitSamples;
    int bits, endBit;
    // The run's place after its bits before unstuffed bit `bit` (one of its own, or its end).
    LONGLONG PlaceBefore(int bit) const { return start + bitSamples * (bits - (endBit - bit)); }
};
// The layer's run as the field-by-field reading keeps it (CCanBitLayer's run fields), in locals.
struct LayerRun {
    LONGLONG start, end, bitSamples;
    int level, bitsLeft, sameBits;
};

// ReadCanFrame's reading of the tail after a head read from the held runs: the CRC delimiter
// (a stuff bit skipped before it), the ACK slot and delimiter, each a bit as the CAN decoder
// reads it, and the EOF, from the head's last run on through the walk's changes. Read returns false, with
// nothing kept, where a run is not held or not a whole number of bits, a stuff bit stands alone,
// the stuffing breaks, or a dominant bit or the capture end cuts the EOF's run: the
// field-by-field reading then tells what the tail is.
class HeldTailReader {
public:
    HeldTailReader(const CCanBitLayer& bits, const CCanBitLayer::RunWalk& walk, const LONGLONG* next,
                   const LayerRun& run)
        : m_bits(bits),
          m_walk(walk),
          m_next(next),
          m_run(run)
    {}
    // The tail into `fields`, as ReadCanFrame leaves them (the CRC and ACK reach over their
    // delimiters); the run it ends in and the walk's next change then in *run and *next.
    bool Read(std::array<CanFieldRecord, kCanFieldCount>* fields, LayerRun* run, const LONGLONG** next)
    {
        CanFieldRecord delimiter, ack, ackDelimiter, eof;
        if (!ReadField(&delimiter, 1, true) || !ReadField(&ack, 1, false) || !ReadField(&ackDelimiter, 1, false) ||
            !ReadField(&eof, kCanEofBits, false))
            return false;
        std::array<CanFieldRecord, kCanFieldCount>& f = *fields;
        f[kCanCrc].end = delimiter.end;
        f[kCanAck] = {ack.start, ackDelimiter.end, ack.value};
        f[kCanEof] = eof;
        f[kCanFrame] = {};
        *run = m_run;
        *next = m_next;
        return true;
    }

private:
    // `count` bits of one run into *record (only the EOF takes more than one).
    [[gnu::always_inline]] bool ReadField(CanFieldRecord* record, int count, bool stuffing)
    {
        LayerRun& r = m_run;
        if (r.bitsLeft == 0) {
            const bool stuffBit = stuffing && r.sameBits >= kStuffLimit;
            if (!NextRun()) return false;
            if (stuffBit) {
                if (r.bitsLeft == 1) return false;
                --r.bitsLeft;
                r.sameBits = 1;
            }
        }
        if (r.bitsLeft < count) return false;
        // A sixth equal bit where a stuff bit was due (only the delimiter is stuffed, a field of
        // one bit: that bit is the fifth when four came before it).
        if (stuffing && r.sameBits == kStuffLimit - 1 && r.bitsLeft > 1) return false;
        record->start = r.start + r.bitSamples * r.sameBits;
        record->value = r.level != 0 ? (1 << count) - 1 : 0;
        r.bitsLeft -= count;
        r.sameBits += count;
        record->end = r.bitsLeft > 0 ? r.start + r.bitSamples * r.sameBits : r.end;
        return true;
    }
    // The run after the current one, measured as the layer measures it; the line has one
    // channel, so its level turns (as the head was read).
    [[gnu::always_inline]] bool NextRun()
    {
        const CCanBitLayer::RunWalk& w = m_walk;
        if (m_next == w.positions + w.count) return false;
        const LONGLONG end = *m_next++;
        const auto samples = static_cast<uint64_t>(end - m_run.end);
        int whole = 0;
        LONGLONG bitSamples = 0;
        if (samples < w.shortRunCount) {
            whole = w.shortRuns[samples].wholeBits;
            bitSamples = w.shortRuns[samples].bitSamples;
        } else {  // the idle after the EOF, most often
            const LevelRunBits measured = m_bits.MeasureRun(static_cast<LONGLONG>(samples));
            whole = measured.halfWay ? 0 : measured.bits;
            bitSamples = measured.bitSamples;
        }
        if (whole == 0) return false;
        m_run = {m_run.end, end, bitSamples, m_run.level ^ 1, whole, 0};
        return true;
    }

    const CCanBitLayer& m_bits;
    const CCanBitLayer::RunWalk& m_walk;
    const LONGLONG* m_next;
    LayerRun m_run;
};
}  // namespace

CanHeldRead ReadHeldCanFrameRuns(CCanBitLayer& b, LONGLONG* pos, int* kind, bool* extended, bool withTail)
{
    const CCanBitLayer::RunWalk w = b.TakeWalk();
    constexpr CanHeldRead kNoHead = CanHeldRead::kNoHead;
    if (b.bitsLeft != 0 || b.sameBits != 0 || *pos != w.at || !w.oneChannel) return kNoHead;  // not at a SOF's run
    // The runs up to the CRC's end, their bits unstuffed into the frame's. They are fewer than
    // the array holds: while fewer than kMostHeadBits are unstuffed each run adds one or more,
    // but for a stuff bit alone, which follows a run that added four or five.
    std::array<HeadRun, kMostHeadRuns + 1> runs;
    FrameBitString frame;
    HeadRun* run = runs.data();
    const LONGLONG* next = w.positions + w.next;
    const LONGLONG* const heldEnd = w.positions + w.count;
    const auto* const shortRuns = w.shortRuns;
    const uint64_t shortRunCount = w.shortRunCount;
    LONGLONG at = w.at;
    int level = w.high != w.invert ? 1 : 0;  // turns at every change of a line of one channel
    int unstuffed = 0;
    int before = 0;  // the bits of the run before
    // Runs until `needed` bits are unstuffed; false where the walk cannot answer or a run before
    // the last holds more than five equal bits (a stuffing violation).
    auto readUntil = [&](int needed) {
        while (unstuffed < needed) {
            if (next == heldEnd || before > kStuffLimit) return false;
            const LONGLONG end = *next++;
            const auto samples = static_cast<uint64_t>(end - at);
            if (samples >= shortRunCount) return false;
            const int bits = shortRuns[samples].wholeBits;
            if (bits == 0) return false;
            const int from = unstuffed;
            unstuffed += bits - (before == kStuffLimit ? 1 : 0);
            if (level != 0) frame.SetOnes(from, unstuffed - from);
            *run++ = {at, shortRuns[samples].bitSamples, bits, unstuffed};
            before = bits;
            level ^= 1;
            at = end;
        }
        return true;
    };
    // How many bits the head has follows from the IDE bit, then from the RTR bit and the DLC.
    if (!readUntil(kIdeBit + 1)) return kNoHead;
    const bool isExtended = frame.Field(kIdeBit, 1) != 0;
    const int headBits = isExtended ? kExtendedHeadBits : kStandardHeadBits;
    if (!readUntil(headBits)) return kNoHead;
    const bool remote = frame.Field(isExtended ? kExtendedRtrBit : kStandardRtrBit, 1) != 0;
    const int bytes = remote ? 0 : std::min<int>(frame.Field(headBits - kDlcBits, kDlcBits), kCanMaxDataBytes);
    const int needed = headBits + 8 * bytes + kCanCrcBits;
    if (!readUntil(needed)) return kNoHead;
    // The last run may reach past the CRC: its fifth bit breaks the stuffing only inside the head.
    const HeadRun& last = run[-1];
    if (last.bits > kStuffLimit && last.endBit - last.bits + kStuffLimit - 1 < needed) return kNoHead;
    *run = {at, 0, 0, kMostHeadBits + 1};  // past the last: where it ends, and no bit of the head

    // The fields from the unstuffed bits, each placed in the runs that hold its first and last
    // bit. A field ending inside a run ends where the next begins; one ending with its run ends
    // at the run's end, and the next begins in a run after it (after a stuff bit, maybe).
    std::array<CanFieldRecord, kCanFieldCount>& f = b.fields;
    run = runs.data();
    int bit = 0;
    LONGLONG fieldStart = run->start;
    auto take = [&](int field, int count) {
        CanFieldRecord& record = f[static_cast<size_t>(field)];
        record.start = fieldStart;
        record.value = static_cast<int>(frame.Field(bit, count));
        bit += count;
        while (bit > run->endBit)
            ++run;
        if (bit < run->endBit) {
            record.end = fieldStart = run->PlaceBefore(bit);
            return;
        }
        record.end = run[1].start;
        do
            ++run;
        while (bit >= run->endBit);
        fieldStart = run->PlaceBefore(bit);
    };
    take(kCanSof, 1);
    take(kCanId, 11);
    take(kCanAfterId, 1);
    take(kCanIde, 1);
    if (isExtended) {
        take(kCanIdExtension, 18);
        take(kCanRtr, 1);
        take(kCanR1, 1);
    } else {  // as ReadCanFrameHead keeps it: the bit after the identifier is the RTR bit
        f[kCanRtr] = f[kCanAfterId];
        f[kCanAfterId].value = 0;
    }
    take(kCanR0, 1);
    take(kCanDlc, kDlcBits);
    for (int i = 0; i < bytes; ++i)
        take(kCanData0 + i, 8);
    take(kCanCrc, kCanCrcBits);

    // The layer as the field-by-field reading leaves it: in the last run, after the CRC (whose
    // last bit lies in that run), or after the tail.
    const int lastLeft = last.endBit - needed;
    const int crcLastLevel = static_cast<int>(frame.Field(needed - 1, 1));
    LayerRun layerRun{last.start, at, last.bitSamples, crcLastLevel, lastLeft, last.bits - lastLeft};
    if (withTail && !HeldTailReader(b, w, next, layerRun).Read(&b.fields, &layerRun, &next))
        return CanHeldRead::kNoTail;
    *extended = isExtended;
    *kind = remote ? kCanRemoteFrame : kCanDataFrame;
    b.runStart = layerRun.start;
    b.runEnd = layerRun.end;
    b.runBitSamples = layerRun.bitSamples;
    b.runLevel = layerRun.level;
    b.bitsLeft = layerRun.bitsLeft;
    b.sameBits = layerRun.sameBits;
    const int read = static_cast<int>(next - w.positions);
    b.PutWalk({w.positions, w.values, read, w.count, layerRun.end, w.values[read - 1] != 0});
    *pos = layerRun.end;
    return CanHeldRead::kRead;
}
