#pragma once
// The CAN bit layer: the line's runs (framework/LevelRuns.h) with the fields of the frame under
// way; a frame whose runs alone do not tell its bits is counted from its sync edges as a
// controller samples it (EdgeSync). The frame decoders (CAN, the battery-charger messages) read
// their bits through it and keep one field record per frame field. ReadCanFrameAtSof reads a
// frame from its SOF for both: in one loop over the line's changes where they are held and its
// runs whole bits (ReadHeldCanFrame), else its fields in frame order (ReadCanFrame).
#include <algorithm>
#include <array>

#include "framework/LevelRuns.h"

// One decoded field: the sample position of its first bit, the position just after its last bit,
// and its bits as a number (first bit received most significant).
struct CanFieldRecord {
    LONGLONG start = 0;
    LONGLONG end = 0;
    int value = 0;
};

// The fields of a frame, in the order of the frame.
enum CanField {
    kCanSof = 0,
    kCanId = 1,
    kCanAfterId = 2,  // SRR in an extended frame, RTR in a standard one
    kCanIde = 3,
    kCanIdExtension = 4,
    kCanRtr = 5,
    kCanR1 = 6,
    kCanR0 = 7,
    kCanDlc = 8,
    kCanData0 = 9,  // data bytes 0..7 in fields 9..16
    kCanCrc = 17,
    kCanAck = 18,
    kCanEof = 19,
    kCanFrame = 20,  // the whole frame, or the error or overload frame
    kCanFieldCount = 21,
};

inline constexpr int kCanMaxDataBytes = 8;  // a DLC of 9..15 carries eight bytes too
inline constexpr int kCanCrcBits = 15;

// What the frame under way turned out to be.
enum CanFrameKind { kCanDataFrame = 0, kCanRemoteFrame, kCanActiveError, kCanPassiveError, kCanOverload };

class CCanBitLayer : public CLevelRuns {
public:
    // A new walk from position 0: the run state zeroed, the nominal bit length from the rate.
    // FALSE (traced) when no bit length follows from them.
    BOOL Reset(double sampleRate, int kbitPerSecond, LONGLONG captureEnd);
    // The same with the nominal bit length given.
    BOOL ResetBitLength(double samplesPerBit, LONGLONG end)
    {
        heldHeadRefusedAt = -1;
        return CLevelRuns::ResetBitLength(samplesPerBit, end);
    }
    // Every field's value back to 0 (the positions stay).
    void ResetFieldRecords();

    std::array<CanFieldRecord, kCanFieldCount> fields{};
    // Whether the frame read last (ReadCanFrame, to its ACK delimiter) read its CRC delimiter and
    // ACK delimiter recessive, as a frame that holds together does.
    bool delimitersRecessive = false;
    // The SOF whose frame head the held runs did not give (ReadHeldCanFrame): a frame read again
    // from there does not ask them again.
    LONGLONG heldHeadRefusedAt = -1;
};

// The frame walks below read a frame's fields through the frame decoder itself, their Reader,
// which provides
//   bool ReadHeldFrame(LONGLONG* pos, int* kind, bool* extended, bool withTail): ReadCanFrameHead,
//       or withTail the whole frame with CAN's rules, its own faster way from the held runs
//       (ReadHeldCanFrame) where it can, else false with nothing moved;
//   bool ReadBits(LONGLONG* pos, int field, int count, bool stuffing): count bits into a field
//       the decoder's own way (its stuffing and violation rules); false ends the frame (a
//       violation, which the decoder has read as an error or overload frame, or the capture end);
//   void SaveFrameStart(), void RestoreFrameStart(): what the decoder keeps beside the bit layer,
//       saved at a frame's SOF and put back there to read the frame again.
// They are templates on the decoder's class, so that its ReadBits can go inline into the walk with
// each field's number and length known: a call per field through an interface took a sixth of a
// CAN decode.
// Where the frame decoders read the end of a frame differently.
struct CanFrameRules {
    bool crcDelimiterStuffed = true;  // a stuff bit after the CRC is skipped within the delimiter
    bool eofMayBeCut = true;          // a capture that ends inside the EOF still shows the frame
};

inline constexpr int kCanEofBits = 7;

// The frame read is a data or remote frame whose CRC field holds the CRC-15 of its fields.
bool CanCrcMatches(const CCanBitLayer& bits, int kind, bool extended);

// What ReadHeldCanFrameRuns gave.
enum class CanHeldRead {
    kNoHead,  // the held runs do not give the frame's head: nothing moved
    kNoTail,  // they give its head but not the tail asked for: nothing moved
    kRead,    // the layer and *pos after what was read
};
// ReadCanFrameHead from the SOF's run at *pos (the layer's run taken whole), and withTail
// ReadCanFrame's tail with CAN's rules (the whole frame, as ReadCanFrameEitherWay reads it when
// every run is a whole number of bits: it then meets no half-way run and keeps its first
// reading), from the runs the layer's walk holds: one loop over them with the walk in locals,
// the stuffed runs into the frame's unstuffed bits, then the fields from those. The held runs do
// not give it where a run is not held or not a short whole one, the line has more channels than
// one, or the stuffing breaks (the tail: a stuff bit alone, or a dominant bit or the capture end
// inside the EOF): the field-by-field reading then tells what the frame is.
CanHeldRead ReadHeldCanFrameRuns(CCanBitLayer& bits, LONGLONG* pos, int* kind, bool* extended, bool withTail);
// ReadHeldCanFrameRuns, but where they refused the head at this SOF already (a frame read again).
inline CanHeldRead ReadHeldCanFrame(CCanBitLayer& bits, LONGLONG* pos, int* kind, bool* extended, bool withTail)
{
    if (*pos == bits.heldHeadRefusedAt) return CanHeldRead::kNoHead;
    const CanHeldRead read = ReadHeldCanFrameRuns(bits, pos, kind, extended, withTail);
    if (read == CanHeldRead::kNoHead) bits.heldHeadRefusedAt = *pos;
    return read;
}

// The fields of one data or remote frame from the SOF to the CRC into bits.fields, in frame
// order: SOF, identifier, SRR/RTR, IDE, the extension, RTR and R1 of an extended frame, R0, DLC,
// the data bytes and the CRC. *extended follows the IDE bit; *kind becomes the data or remote
// frame kind once the DLC is read. False where a field ends the frame.
// Inline into ReadCanFrame, the one place that calls it: its reads of the fields go inline too.
template <class Reader>
[[gnu::always_inline]] inline bool ReadCanFrameHead(Reader& reader, CCanBitLayer& bits, LONGLONG* pos, int* kind,
                                                    bool* extended)
{
    std::array<CanFieldRecord, kCanFieldCount>& f = bits.fields;
    // The SOF counts towards the first five equal bits.
    if (!reader.ReadBits(pos, kCanSof, 1, true) || !reader.ReadBits(pos, kCanId, 11, true) ||
        !reader.ReadBits(pos, kCanAfterId, 1, true) || !reader.ReadBits(pos, kCanIde, 1, true))
        return false;
    *extended = f[kCanIde].value == 1;
    if (*extended) {
        if (!reader.ReadBits(pos, kCanIdExtension, 18, true) || !reader.ReadBits(pos, kCanRtr, 1, true) ||
            !reader.ReadBits(pos, kCanR1, 1, true))
            return false;
    } else {  // in a standard frame the bit after the identifier is the RTR bit
        f[kCanRtr] = f[kCanAfterId];
        f[kCanAfterId].value = 0;
    }
    if (!reader.ReadBits(pos, kCanR0, 1, true) || !reader.ReadBits(pos, kCanDlc, 4, true)) return false;
    *kind = f[kCanRtr].value == 1 ? kCanRemoteFrame : kCanDataFrame;
    if (*kind == kCanDataFrame) {
        const int bytes = std::min(f[kCanDlc].value, kCanMaxDataBytes);
        for (int i = 0; i < bytes; ++i)
            if (!reader.ReadBits(pos, kCanData0 + i, 8, true)) return false;
    }
    return reader.ReadBits(pos, kCanCrc, kCanCrcBits, true);
}

// The fields of one data or remote frame into bits.fields: ReadCanFrameHead's, read by the
// reader's ReadHeldFrame where it can (false, nothing moved, where it cannot), then the ACK
// and EOF. The CRC and ACK records reach over their delimiters. False where a field ends the frame.
template <class Reader>
bool ReadCanFrame(Reader& reader, CCanBitLayer& bits, const CanFrameRules& rules, LONGLONG* pos, int* kind,
                  bool* extended)
{
    std::array<CanFieldRecord, kCanFieldCount>& f = bits.fields;
    if (!reader.ReadHeldFrame(pos, kind, extended, false) && !ReadCanFrameHead(reader, bits, pos, kind, extended))
        return false;
    // The delimiters are read into the frame record as scratch, which starts as the field before
    // it: an error flag found in the CRC delimiter keeps the CRC's value.
    f[kCanFrame] = f[kCanCrc];
    if (!reader.ReadBits(pos, kCanFrame, 1, rules.crcDelimiterStuffed)) return false;
    f[kCanCrc].end = f[kCanFrame].end;
    const bool crcDelimiterRecessive = f[kCanFrame].value == 1;
    if (!reader.ReadBits(pos, kCanAck, 1, false)) return false;
    f[kCanFrame] = f[kCanAck];
    if (!reader.ReadBits(pos, kCanFrame, 1, false)) return false;
    f[kCanAck].end = f[kCanFrame].end;
    bits.delimitersRecessive = crcDelimiterRecessive && f[kCanFrame].value == 1;
    f[kCanFrame] = {};
    f[kCanEof] = {f[kCanAck].end, f[kCanAck].end, 0};
    if (reader.ReadBits(pos, kCanEof, kCanEofBits, false)) return true;
    if (!rules.eofMayBeCut) return false;
    f[kCanEof].end = std::max(bits.captureEnd, f[kCanEof].start);  // the EOF up to the capture end
    return true;
}

// ReadCanFrame from the SOF at *pos. Runs half-way between two bit counts are one sample longer
// than whole bits when the sender's clock is slower than the sampling or the line rises late,
// one shorter when the clock is faster or the line rises early, and which it was shows only in
// the frame. A frame that met such runs and does not hold together (cut by a violation, its CRC
// not that of its fields, or a delimiter after the CRC or the ACK slot read dominant) is read
// again with them rounded down, then as a controller samples it with each way of taking a
// half-way count at the two kinds of edge (EdgeSync). The first reading that holds together and
// drops no half-way run is kept (the ACK slot, outside the CRC, may be such a run), else the
// first that holds together, else the first reading.
template <class Reader>
bool ReadCanFrameEitherWay(Reader& reader, CCanBitLayer& bits, const CanFrameRules& rules, LONGLONG* pos, int* kind,
                           bool* extended)
{
    // A field's value and positions are written by the read of its bits before anything reads
    // them, but for the frame record's value, which an error frame reports: the decoders set it to
    // 0 at the SOF, and a reading again starts with every value 0.
    const CCanBitLayer::FrameMark atSof = bits.MarkFrameStart();
    const LONGLONG sof = *pos;
    reader.SaveFrameStart();
    bits.halfWayRuns = 0;
    auto holdsTogether = [&] { return bits.delimitersRecessive && CanCrcMatches(bits, *kind, *extended); };
    const bool whole = ReadCanFrame(reader, bits, rules, pos, kind, extended);
    // Without half-way runs there is no other reading: the CRC is not asked. Rounded up, none is
    // dropped.
    if (bits.halfWayRuns == 0 || (whole && holdsTogether())) return whole;
    struct Reading {
        bool halfWayDown;
        CCanBitLayer::EdgeSync sync;
    };
    // A late rise (a slow line) first, as buses mostly show it.
    static constexpr Reading kAgain[] = {{true, {}},
                                         {false, {true, true, true}},
                                         {false, {true, true, false}},
                                         {false, {true, false, true}},
                                         {false, {true, false, false}}};
    auto fromSof = [&](const Reading& reading) {
        bits.ReturnToFrameStart(atSof);
        bits.ResetFieldRecords();
        bits.halfWayDown = reading.halfWayDown;
        bits.SetEdgeSync(reading.sync);
        bits.halfWayDrops = 0;
        reader.RestoreFrameStart();
        *pos = sof;
        *kind = kCanDataFrame;
        const bool read = ReadCanFrame(reader, bits, rules, pos, kind, extended);
        bits.halfWayDown = false;
        bits.SetEdgeSync({});
        return read;
    };
    const Reading* dropping = nullptr;  // the first reading that holds together but drops a run
    for (const Reading& reading : kAgain) {
        if (!fromSof(reading) || !holdsTogether()) continue;
        if (bits.halfWayDrops == 0) return true;
        if (dropping == nullptr) dropping = &reading;
    }
    return fromSof(dropping != nullptr ? *dropping : Reading{false, {}});  // else the first reading again
}

// The frame from the SOF at *pos, the one call a frame decoder makes for it: read whole from the
// held runs where they give it (the reader's ReadHeldFrame with its tail, as ReadCanFrameEitherWay
// would read it), else ReadCanFrameEitherWay. False where a field ends the frame.
template <class Reader>
bool ReadCanFrameAtSof(Reader& reader, CCanBitLayer& bits, const CanFrameRules& rules, LONGLONG* pos, int* kind,
                       bool* extended)
{
    return reader.ReadHeldFrame(pos, kind, extended, true) ||
           ReadCanFrameEitherWay(reader, bits, rules, pos, kind, extended);
}
