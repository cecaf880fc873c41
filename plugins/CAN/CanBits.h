#pragma once
// The CAN bit layer: the line is cut into runs of equal level between its changes, each run
// rounded to whole bit times with the bit length measured again on every run, so no clock and no
// sample point are needed; a frame whose runs alone do not tell its bits is counted from its sync
// edges as a controller samples it (EdgeSync). The frame decoders (CAN, the battery-charger
// messages) read their bits through it and keep one field record per frame field; the character
// readers (LIN, HART, Modbus) take a character's bits from the runs it gives them.
// ReadCanFrame walks a frame's fields in frame order for both frame decoders; where the line's
// changes are held and its runs whole bits, ReadHeldCanFrame reads a frame in one loop over them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/BusReader.h"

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

// A run measured in bits: its whole bit count (half a bit rounding up, or down when asked),
// whether it lay exactly half-way between two counts, and the samples of one of its bits.
struct CanRunBits {
    int bits = 0;
    bool halfWay = false;
    LONGLONG bitSamples = 0;  // 0 without bits
};

// A run as a character reader takes its bits: where the bits not taken yet begin, where the run
// ends, the bits not taken yet and the level (1 recessive or idle, 0 dominant). A reader keeps it
// in its own variables while it reads one character, apart from the layer's run.
struct LevelRun {
    LONGLONG start = 0;
    LONGLONG end = 0;
    int bits = 0;
    int level = 0;
};

// What the frame under way turned out to be.
enum CanFrameKind { kCanDataFrame = 0, kCanRemoteFrame, kCanActiveError, kCanPassiveError, kCanOverload };

class CCanBitLayer {
    // A short run measured both ways (bits rounded up; bitSamplesDown for one bit fewer).
    struct ShortRun {
        uint16_t bitSamples = 0;
        uint16_t bitSamplesDown = 0;
        uint8_t bits = 0;
        bool halfWay = false;
        uint8_t wholeBits = 0;  // bits when a whole number of them (not half-way, not a glitch), else 0
    };

public:
    // The longest run measured from the table, in bit times: a short run has at most one bit more.
    static constexpr int kShortRunBits = 32;
    // The line to read and whether it is inverted (a low line then reads recessive).
    void SetLine(const CBusReader* line, bool invert)
    {
        m_line = line;
        ForgetHeld();
        m_invert = invert;
        m_oneChannel = line != nullptr && line->ChannelCount() == 1;
    }
    const CBusReader* Line() const { return m_line; }
    // A new walk from position 0: the run state zeroed, the nominal bit length from the rate.
    // FALSE (traced) when no bit length follows from them.
    BOOL Reset(double sampleRate, int kbitPerSecond, LONGLONG captureEnd);
    // The same with the nominal bit length given (a line whose rate is in bit/s).
    BOOL ResetBitLength(double samplesPerBit, LONGLONG captureEnd);
    // Every field's value back to 0 (the positions stay).
    void ResetFieldRecords();
    // The run beginning at *pos: its level, whole bit count and measured bit length. A run
    // shorter than half a bit is dropped and the next one read from its end. False at the end.
    // Inline for the run that begins where the last one ended with its end among the line's
    // changes held (decoders read a run at every edge); other runs are read out of line.
    bool ReadLevelRun(LONGLONG* pos)
    {
        const LONGLONG from = *pos;
        LONGLONG next = 0;
        bool high = false;
        if (StepHeld(from, &next, &high)) {
            *pos = next;
            if (TakeRun(from, high, next)) return true;
        }
        return ReadLevelRunRead(pos);
    }
    // The same for a character reader, which keeps the run in *run alone: a short run of whole
    // bits (most runs) leaves the layer's run as it was.
    bool ReadLevelRun(LONGLONG* pos, LevelRun* run)
    {
        const LONGLONG from = *pos;
        LONGLONG next = 0;
        bool high = false;
        if (StepHeld(from, &next, &high)) {
            *pos = next;
            if (const ShortRun* whole = WholeShortRun(next - from)) {
                *run = {from, next, whole->bits, high != m_invert ? 1 : 0};
                return true;
            }
            if (TakeRun(from, high, next)) return CopyRun(run);
        }
        return ReadLevelRunRead(pos) && CopyRun(run);
    }
    // The layer's walk over the line's changes in a character reader's own variables: a reader
    // that reads a character's runs in one loop takes it from the layer (TakeWalk), reads its runs
    // and seeks its levels through it with no store to the layer at each, and puts it back
    // (PutWalk) before it uses the layer in any other way. The changes it holds are the reader's:
    // nothing else may read the line while the walk is out. Where the walk cannot answer (a
    // change not held, a run that is not a whole number of bits, a position elsewhere) the layer
    // does, and the walk is taken again after it.
    struct RunWalk {
        const LONGLONG* positions = nullptr;  // the changes held after `at`, from `next` up to `count`
        const int* values = nullptr;
        int next = 0;
        int count = 0;
        LONGLONG at = -1;   // the change last given
        bool high = false;  // the line's level after it (not inverted)
        bool invert = false;
        bool oneChannel = false;  // the line's level turns at every change
        const ShortRun* shortRuns = nullptr;
        uint64_t shortRunCount = 0;
    };
    RunWalk TakeWalk() const
    {
        const int count = m_heldRead == m_line->ReadCount() ? m_heldCount : m_heldNext;
        return {m_heldPositions, m_heldValues, m_heldNext,   count,          m_knownPosition,
                m_knownHigh,     m_invert,     m_oneChannel, m_shortRunData, m_tableRunCount};
    }
    void PutWalk(const RunWalk& walk)
    {
        m_heldNext = walk.next;
        m_knownPosition = walk.at;
        m_knownHigh = walk.high;
    }
    // ReadLevelRun(pos, run) through the walk.
    bool ReadLevelRun(LONGLONG* pos, LevelRun* run, RunWalk* walk)
    {
        RunWalk& w = *walk;
        const LONGLONG from = *pos;
        if (from == w.at && w.next < w.count) {
            const LONGLONG next = w.positions[w.next];
            const auto samples = static_cast<uint64_t>(next - from);
            const int bits = samples < w.shortRunCount ? w.shortRuns[samples].wholeBits : 0;
            if (bits != 0) {
                *run = {from, next, bits, w.high != w.invert ? 1 : 0};
                w.high = w.values[w.next] != 0;
                ++w.next;
                w.at = next;
                *pos = next;
                return true;
            }
        }
        PutWalk(w);
        LONGLONG at = from;  // kept apart, so that *pos need not live in memory
        const bool read = ReadLevelRun(&at, run);
        *pos = at;
        w = TakeWalk();
        return read;
    }
    // SeekLevel(pos, high) through the walk.
    bool SeekLevel(LONGLONG* pos, bool high, RunWalk* walk)
    {
        RunWalk& w = *walk;
        if (*pos == w.at) {
            if (w.high == high) return true;
            if (w.next < w.count) {
                *pos = w.at = w.positions[w.next];
                w.high = w.values[w.next] != 0;
                ++w.next;
                return true;
            }
        }
        PutWalk(w);
        LONGLONG at = *pos;
        const bool found = SeekLevel(&at, high);
        *pos = at;
        w = TakeWalk();
        return found;
    }
    // NextChange(pos) through the walk. A position the walk has passed (a reader going on from
    // where a character it tried began) is found among the changes held before the line is read.
    bool NextChange(LONGLONG* pos, RunWalk* walk)
    {
        RunWalk& w = *walk;
        if (*pos == w.at && w.next < w.count) {
            *pos = w.at = w.positions[w.next];
            w.high = w.values[w.next] != 0;
            ++w.next;
            return true;
        }
        PutWalk(w);
        LONGLONG at = *pos;
        if (at != m_knownPosition) StepBack(at);
        const bool found = NextChange(&at);
        *pos = at;
        w = TakeWalk();
        return found;
    }
    // Stays at *pos when the line (not inverted) is at level `high` there, else steps to its next
    // change: the reader's SeekHigh or SeekLow, answered from the level the layer knows and its walk
    // where it can, so that the runs read next go on from there without a search. False (*pos at
    // the capture end) when the line does not change again.
    bool SeekLevel(LONGLONG* pos, bool high)
    {
        if (*pos != m_knownPosition && !StepBack(*pos)) {
            m_knownPosition = *pos;
            m_knownHigh = m_line->ValueAt(*pos) != 0;
            ForgetHeld();  // the held changes follow the change last given, not this position
        }
        return m_knownHigh == high || NextChange(pos);
    }
    // Goes back to `position` when it is a change held that the walk has passed (a reader going
    // back to where a field it tried began), so that the walk goes on from there without reading
    // the line again; false otherwise.
    bool StepBack(LONGLONG position);
    // The line's next change after *pos (the reader's Next) through the layer's walk.
    bool NextChange(LONGLONG* pos)
    {
        LONGLONG next = 0;
        bool high = false;
        if (StepHeld(*pos, &next, &high)) {
            *pos = next;
            return true;
        }
        int value = 0;
        if (!StepRead(pos, &value)) return false;
        m_knownPosition = *pos;
        m_knownHigh = value != 0;
        return true;
    }
    // A run of `samples` (0 or more) at the nominal bit length, as halfWayDown rounds it; a table
    // answers for the short runs that make up a busy line, without a division.
    CanRunBits MeasureRun(LONGLONG samples) const
    {
        if (static_cast<uint64_t>(samples) >= m_shortRunCount) return MeasureLongRun(samples, bitSamples, halfWayDown);
        const ShortRun& run = m_shortRunData[samples];
        const bool down = run.halfWay && halfWayDown;
        return {run.bits - (down ? 1 : 0), run.halfWay, down ? run.bitSamplesDown : run.bitSamples};
    }

    // The run and the walk over the line's changes where a frame began: what a frame read moves
    // on, kept at its SOF so that the frame can be read again from there (ReadCanFrameEitherWay),
    // where a copy of the whole layer took a tenth of a CAN decode.
    struct FrameMark {
        LONGLONG runStart, runEnd, runBitSamples;
        int runLevel, bitsLeft, sameBits;
        const LONGLONG* heldPositions;
        const int* heldValues;
        int heldNext, heldCount;
        unsigned heldRead;
        LONGLONG knownPosition;
        bool knownHigh;
    };
    FrameMark MarkFrameStart() const
    {
        return {runStart,     runEnd,     runBitSamples, runLevel,   bitsLeft,        sameBits,   m_heldPositions,
                m_heldValues, m_heldNext, m_heldCount,   m_heldRead, m_knownPosition, m_knownHigh};
    }
    void ReturnToFrameStart(const FrameMark& mark)
    {
        runStart = mark.runStart;
        runEnd = mark.runEnd;
        runBitSamples = mark.runBitSamples;
        runLevel = mark.runLevel;
        bitsLeft = mark.bitsLeft;
        sameBits = mark.sameBits;
        m_heldPositions = mark.heldPositions;
        m_heldValues = mark.heldValues;
        m_heldNext = mark.heldNext;
        m_heldCount = mark.heldCount;
        m_heldRead = mark.heldRead;
        m_knownPosition = mark.knownPosition;
        m_knownHigh = mark.knownHigh;
        if (m_heldRead != m_line->ReadCount()) ForgetHeld();  // read again since: those held are gone
    }

    double bitSamples = 0;  // nominal samples per bit (the resets set it)
    LONGLONG captureEnd = 0;
    LONGLONG runStart = 0;
    LONGLONG runEnd = 0;
    int runLevel = 0;  // 1 recessive, 0 dominant
    int bitsLeft = 0;  // bits of the run not taken yet
    int sameBits = 0;  // bits of the run taken (a skipped stuff bit counts): the stuffing counter
    LONGLONG runBitSamples = 0;
    std::array<CanFieldRecord, kCanFieldCount> fields{};
    // A run exactly half-way between two bit counts (at two samples a bit, one sample more or
    // less than whole bits: the sender's clock drifting against the sampling) is taken as the
    // larger count, or the smaller with halfWayDown; halfWayRuns counts those met.
    bool halfWayDown = false;
    int halfWayRuns = 0;
    // Runs dropped as shorter than half a bit where their count was half-way and rounded down: a
    // reading that drops none is trusted before one that does.
    int halfWayDrops = 0;
    // Whether the frame read last (ReadCanFrame, to its ACK delimiter) read its CRC delimiter and
    // ACK delimiter recessive, as a frame that holds together does.
    bool delimitersRecessive = false;
    // The SOF whose frame head the held runs did not give (ReadHeldCanFrame): a frame read again
    // from there does not ask them again.
    LONGLONG heldHeadRefusedAt = -1;

    // A frame read as a controller samples it: the bits of each run counted from the last
    // recessive-to-dominant edge, where a controller resynchronises, to the run's end, less those
    // counted before the run. A count exactly half-way between two is taken as the smaller or the
    // larger by the edge that ends it: a dominant run ends where the line rises, which a slow rise
    // makes late; a recessive run ends at the next sync edge, which a sender slower than the
    // sampling makes late. Runs alone cannot tell such a frame's bits where one holds runs of both
    // kinds (a slow rise and a fast sender): counted from the sync edges they can.
    struct EdgeSync {
        bool on = false;
        bool dominantDown = false;   // a half-way dominant run: the smaller count
        bool recessiveDown = false;  // a half-way count at the next sync edge: the smaller
    };
    // Counts the runs read from now on so (on), or each run alone again; the next sync edge is the
    // first the count starts from.
    void SetEdgeSync(const EdgeSync& sync)
    {
        m_sync = sync;
        m_syncEdge = -1;
        m_syncBits = 0;
        m_tableRunCount = sync.on ? 0 : m_shortRunCount;  // every run measured, none from the table
    }

private:
    bool ReadLevelRunRead(LONGLONG* pos);
    // The line's next change after `from` and the level before it, when `from` is the change
    // last given and the reader still holds the changes after it: the known level and position
    // move on to it. A held change lies before the capture end, so `from` lies before its last
    // sample, as a run needs.
    bool StepHeld(LONGLONG from, LONGLONG* next, bool* high)
    {
        const int k = m_heldNext;
        if (from != m_knownPosition || k == m_heldCount) return false;
        *next = m_heldPositions[k];
        *high = m_knownHigh;
        m_knownPosition = *next;
        m_knownHigh = m_heldValues[k] != 0;
        m_heldNext = k + 1;
        return true;
    }
    // The reader's next change after *pos (*pos at the capture end when there is none), and the
    // changes it holds after that one from then on.
    bool StepRead(LONGLONG* pos, int* value);
    void ForgetHeld() { m_heldNext = m_heldCount = 0; }
    // The table's entry for a run of `samples` when it is short and a whole number of bits long
    // (not half-way, not a glitch); null otherwise.
    const ShortRun* WholeShortRun(LONGLONG samples) const
    {
        if (static_cast<uint64_t>(samples) >= m_tableRunCount) return nullptr;
        const ShortRun* run = &m_shortRunData[samples];
        return run->wholeBits == 0 ? nullptr : run;
    }
    // The layer's run into *run; true, so that a read can end with it.
    bool CopyRun(LevelRun* run) const
    {
        *run = {runStart, runEnd, bitsLeft, runLevel};
        return true;
    }
    // The run from start to end at the line's level `high` as the current run; false when it is
    // shorter than half a bit. Inline for most runs: short, and a whole number of bits long.
    bool TakeRun(LONGLONG start, bool high, LONGLONG end)
    {
        runStart = start;
        runEnd = end;
        runLevel = high != m_invert ? 1 : 0;
        const LONGLONG samples = end - start;
        if (static_cast<uint64_t>(samples) >= m_tableRunCount || m_shortRunData[samples].halfWay)
            return TakeMeasuredRun(samples);
        const ShortRun& run = m_shortRunData[samples];
        bitsLeft = run.bits;
        if (bitsLeft == 0) return false;  // a glitch: its samples belong to no run
        runBitSamples = run.bitSamples;
        return true;
    }
    // TakeRun's bit count and bit length for a run of any length.
    bool TakeMeasuredRun(LONGLONG samples);
    // The current run's bits counted from the last sync edge (EdgeSync).
    CanRunBits MeasureSyncedRun();

    const CBusReader* m_line = nullptr;
    // The layer's walk over the line's changes: those its reader holds after the change last
    // given (m_knownPosition while any are left), up to the capture end, valid while the reader
    // has not read again. Only the layer reads its line, and it forgets them (or reads anew)
    // wherever it may have made the reader read: so a run need not ask the reader. Its own
    // rather than a CChangeWalk: knowing the change last given and the capture end, one test of
    // the position serves where the walk and the layer each made theirs at every run.
    const LONGLONG* m_heldPositions = nullptr;
    const int* m_heldValues = nullptr;
    int m_heldNext = 0;
    int m_heldCount = 0;
    unsigned m_heldRead = 0;
    bool m_invert = false;
    bool m_oneChannel = false;  // a line of one channel, so its level turns at every change
    // The level after the last change read, so the next run need not read it again.
    LONGLONG m_knownPosition = -1;
    bool m_knownHigh = false;
    static CanRunBits MeasureLongRun(LONGLONG samples, double bitSamples, bool halfWayDown);
    // The short runs' measures by their samples from 0 up, for the bit length reset last; shared
    // by the copies a frame decoder keeps of the layer.
    std::shared_ptr<const std::vector<ShortRun>> m_shortRuns = std::make_shared<std::vector<ShortRun>>();
    // Its entries and count, read at every run (they stay valid as long as m_shortRuns holds them).
    const ShortRun* m_shortRunData = nullptr;
    uint64_t m_shortRunCount = 0;
    // Runs shorter than this are taken from the table by the inline reads and the walks: the
    // table's count, or none while the runs are counted from the sync edges.
    uint64_t m_tableRunCount = 0;
    EdgeSync m_sync;
    LONGLONG m_syncEdge = -1;  // where the last recessive-to-dominant edge fell (-1: none yet)
    int m_syncBits = 0;        // the bits counted from it to the end of the last run
};

// How a character reader frames an asynchronous character: a start bit (level 0), the data bits,
// an optional parity bit, then the stop bits, which the reader judges itself.
struct CharacterFraming {
    int dataBits = 8;
    bool parity = false;
    int maxStartBits = 0;        // a low run longer than this is a break, not a start bit
    bool bitsInsideRun = false;  // a bit taken from a run ends before the run's last sample
    // A bit inside a run is the nominal length cut to whole samples long: the start bit ends that
    // many samples after its start, the data bits as many a bit before the end of a run reaching
    // over the stop bit (the nominal length counts on from their start otherwise).
    bool wholeSampleBits = false;
    // Each field starts where the one before it ended: the start bit where the line fell, the data
    // bits where the start bit ended, before any glitch the read dropped there (where the run after
    // it begins otherwise).
    bool fieldsAbut = false;
};
// A character's bits as ReadCharacterBits reads them: where its fields begin and end (a field
// ending inside a run ends a whole number of nominal bit lengths after it began), the data bits
// as received (the first in bit 0), the parity bit's level and the run holding the stop bits,
// from the first of them on. afterStart: where the start bit's run ended (the capture end when
// no start bit was found), where a reader may search again after a character that failed.
// firstRun: the run read where the start bit was due when the step-by-step reading failed on it
// (high where a glitch shorter than half a bit was dropped, or low for longer than a start bit).
struct CharacterBits {
    LONGLONG start = 0, startEnd = 0, dataStart = 0, dataEnd = 0, parityStart = 0, parityEnd = 0;
    LONGLONG afterStart = 0;
    unsigned long long data = 0;
    int parityLevel = 0;
    LevelRun stop;
    LevelRun firstRun;
};

// The end of a character's field that ends inside a run: a whole number of nominal bit lengths
// after it began.
inline LONGLONG FieldEndInRun(LONGLONG fieldStart, int fieldBits, double bitSamples, LONGLONG runEnd, bool insideRun)
{
    const auto end = static_cast<LONGLONG>(static_cast<double>(fieldStart) + fieldBits * bitSamples);
    return insideRun ? std::min(end, runEnd - 1) : end;
}

// Takes one bit from the front of a run: where it ends (the run's end for its last bit).
inline LONGLONG TakeCharacterBit(LevelRun* run, double bitSamples, bool insideRun)
{
    LONGLONG bitEnd = run->end;
    if (run->bits > 1) {
        bitEnd = FieldEndInRun(run->start, 1, bitSamples, run->end, insideRun);
        run->start = bitEnd;
    }
    --run->bits;
    return bitEnd;
}

// ReadCharacterBits's reading of a character whose start, data and parity bits lie in runs the
// walk holds, each a short run of whole bits (most characters), on a line of one channel, whose
// level turns at every change: one loop over the held changes, the character's levels gathered
// bit by bit in one word as they turn, its fields' ends taken after the loop from the runs that
// cross them. The start bit falls at `start`, the changes after it held from `next` on. The run
// the stop bits begin in too, when it began before them or is held as well; otherwise
// (c->stop.bits 0) the caller reads it. Gives the change after the last one read, or null where
// the held changes cannot answer so (a change not held, a run not a short whole one) or the
// framing breaks: the step-by-step reading then gives the answer. The caller has checked that
// the framing's bits fit in the word (HeldCharacterFits).
inline const LONGLONG* ReadHeldCharacterFrom(const CCanBitLayer::RunWalk& w, LONGLONG start, const LONGLONG* next,
                                             double bitSamples, const CharacterFraming& framing, CharacterBits* c)
{
    const int dataBits = framing.dataBits;
    const int dataEndBit = 1 + dataBits;  // the character's bits counted from its start bit
    const int stopBit = dataEndBit + (framing.parity ? 1 : 0);
    const LONGLONG* const heldEnd = w.positions + w.count;
    LONGLONG at = start;
    // The next held run's end and whole bits; false where there is none.
    LONGLONG end = 0;
    int bits = 0;
    auto nextRun = [&] {
        if (next == heldEnd) return false;
        end = *next++;
        const auto samples = static_cast<uint64_t>(end - at);
        if (samples >= w.shortRunCount) return false;
        bits = w.shortRuns[samples].wholeBits;
        at = end;
        return bits != 0;
    };
    if (!nextRun() || bits > framing.maxStartBits) return nullptr;
    const int startBits = bits;
    const LONGLONG afterStart = end;
    // The character's level-1 bits, its start bit bit 0: each run turns the level of the bits
    // from its first on.
    uint64_t ones = 0;
    int taken = bits;  // the character's bits in the runs read
    while (taken < dataEndBit) {
        if (!nextRun()) return nullptr;
        ones ^= ~0ULL << taken;
        taken += bits;
    }
    auto levelOf = [&ones](int bit) { return static_cast<int>(ones >> bit & 1); };
    // A low run read for the data bits must end before the stop bit (only the last can reach it).
    if (taken > stopBit && taken != startBits && levelOf(taken - 1) == 0) return nullptr;
    const bool insideRun = framing.bitsInsideRun;
    LONGLONG startEnd = startBits == 1 ? afterStart : FieldEndInRun(start, 1, bitSamples, afterStart, insideRun);
    LONGLONG dataEnd = taken == dataEndBit ? end : FieldEndInRun(startEnd, dataBits, bitSamples, end, insideRun);
    if (framing.wholeSampleBits) {
        const auto bit = static_cast<LONGLONG>(bitSamples);
        if (startBits != 1) startEnd = start + bit;
        if (taken != dataEndBit) dataEnd = end - (taken - dataEndBit) * bit;
    }
    LONGLONG stopStart = dataEnd;
    if (framing.parity) {
        if (taken == dataEndBit) {
            if (!nextRun()) return nullptr;
            ones ^= ~0ULL << taken;
            taken += bits;
        }
        stopStart = taken == stopBit ? end : FieldEndInRun(dataEnd, 1, bitSamples, end, insideRun);
        c->parityStart = dataEnd;
        c->parityEnd = stopStart;
        c->parityLevel = levelOf(dataEndBit);
    }
    c->afterStart = afterStart;
    c->start = start;
    c->startEnd = c->dataStart = startEnd;
    c->dataEnd = dataEnd;
    c->data = ones >> 1 & ~(~0ULL << dataBits);
    c->stop = {stopStart, end, taken - stopBit, levelOf(taken - 1)};
    // The stop bits' run when they begin one and it is held too (but after a frame's last character).
    const LONGLONG* read = next;
    if (taken == stopBit && nextRun()) {
        c->stop = {c->stop.end, end, bits, 1 - c->stop.level};
        read = next;
    }
    return read;
}

// Whether the walk's held changes can answer for a character of the framing: a line of one
// channel, and the bits before a run and the run's gathered in one word.
inline bool HeldCharacterFits(const CCanBitLayer::RunWalk& w, const CharacterFraming& framing)
{
    constexpr int kMostRunBits = CCanBitLayer::kShortRunBits + 1;
    const int stopBit = 1 + framing.dataBits + (framing.parity ? 1 : 0);
    return w.oneChannel && framing.dataBits > 0 && stopBit + kMostRunBits <= 64;
}

// The walk moved on to the change before `read`, the end of a character's last run read.
inline void WalkOnTo(CCanBitLayer::RunWalk* walk, const LONGLONG* read)
{
    const auto held = static_cast<int>(read - walk->positions);
    walk->high = walk->values[held - 1] != 0;
    walk->next = held;
    walk->at = read[-1];
}

// ReadHeldCharacterFrom from *pos, the change the walk gave last, where the line is low or falls
// next, as SeekLevel finds the start bit; the walk and *pos moved to the end of the last run read.
// False, with nothing moved, where it gives null.
inline bool ReadHeldCharacter(CCanBitLayer::RunWalk* walk, double bitSamples, const CharacterFraming& framing,
                              LONGLONG* pos, CharacterBits* c)
{
    const CCanBitLayer::RunWalk& w = *walk;
    if (*pos != w.at || !HeldCharacterFits(w, framing)) return false;
    const LONGLONG* next = w.positions + w.next;
    LONGLONG start = w.at;
    if (w.high != w.invert) {  // the line is high: its next change starts the character
        if (next == w.positions + w.count) return false;
        start = *next++;
    }
    const LONGLONG* const read = ReadHeldCharacterFrom(w, start, next, bitSamples, framing, c);
    if (read == nullptr) return false;
    *pos = c->stop.end;
    WalkOnTo(walk, read);
    return true;
}

// Characters sent one after another from *pos, the change the walk gave last, where the line is
// low: each read by ReadHeldCharacterFrom with its stop bits' run held, the next one's start bit
// falling where that run ends, and handed to take(c), which says whether it took it. A loop over
// the held changes alone, with the walk's place in one pointer: the reader's loop around it, with
// the walk's every field and the checks of the step-by-step reading, keeps far fewer of them in
// registers. Ends at the first character not so read, or not taken, with *pos at its start bit.
// True when that character's bits were read but its stop bits' run is not held (the last one
// before a pause, mostly): *c is then the character as ReadHeldCharacter leaves it, the walk at
// c->stop.end, for ReadCharacterStop to finish. False otherwise, the walk at *pos, for the
// reader's own read.
template <class Take>
inline bool ReadHeldCharacters(CCanBitLayer::RunWalk* walk, double bitSamples, const CharacterFraming& framing,
                               LONGLONG* pos, CharacterBits* c, Take&& take)
{
    const CCanBitLayer::RunWalk& w = *walk;
    if (*pos != w.at || w.high != w.invert || !HeldCharacterFits(w, framing)) return false;
    const LONGLONG* next = w.positions + w.next;
    LONGLONG start = w.at;
    CharacterBits held;  // apart from *c, which the reader keeps in memory
    for (;;) {
        const LONGLONG* const read = ReadHeldCharacterFrom(w, start, next, bitSamples, framing, &held);
        if (read != nullptr && held.stop.bits == 0) {
            *c = held;
            *pos = start;
            WalkOnTo(walk, read);
            return true;
        }
        // A high stop bits' run: the line falls where it ends.
        if (read == nullptr || held.stop.level != 1 || !take(held)) break;
        next = read;
        start = held.stop.end;
    }
    // On a line of one channel the level after a fall is low again: the walk's level stays.
    walk->next = static_cast<int>(next - w.positions);
    walk->at = *pos = start;
    return false;
}

// The run the stop bits begin in, read from *pos, where the character's last run ended, when
// ReadHeldCharacter left it to the caller (c->stop.bits 0). False at the capture end.
inline bool ReadCharacterStop(CCanBitLayer& runs, CCanBitLayer::RunWalk* walk, LONGLONG* pos, CharacterBits* c)
{
    if (c->stop.bits > 0) return true;
    LevelRun stop;
    if (!runs.ReadLevelRun(pos, &stop, walk)) return false;
    c->stop = stop;
    return true;
}

// ReadCharacterBits's reading step by step, where the held runs do not answer.
inline bool ReadCharacterBitsStepwise(CCanBitLayer& runs, CCanBitLayer::RunWalk* walk, const CharacterFraming& framing,
                                      LONGLONG* pos, CharacterBits* c)
{
    LevelRun run;
    LONGLONG fall = 0;  // where the line fell
    if (!runs.SeekLevel(pos, walk->invert, walk) || (fall = *pos, !runs.ReadLevelRun(pos, &run, walk))) {
        *pos = c->afterStart = runs.captureEnd;
        return false;
    }
    c->afterStart = *pos;
    if (run.level != 0 || run.bits > framing.maxStartBits) {
        c->firstRun = run;
        return false;
    }
    const double bitSamples = runs.bitSamples;
    c->start = framing.fieldsAbut ? fall : run.start;
    const LONGLONG runStart = run.start;
    c->startEnd = TakeCharacterBit(&run, bitSamples, framing.bitsInsideRun);
    if (framing.wholeSampleBits && run.bits > 0) c->startEnd = run.start = runStart + static_cast<LONGLONG>(bitSamples);
    // The data bits run by run; a low run reaching past the data and parity bits covers the stop bit.
    const int dataBits = framing.dataBits;
    const int parityBits = framing.parity ? 1 : 0;
    unsigned long long data = 0;
    // The run after one whose bits the data took all of, as the data bits go on.
    auto nextDataRun = [&](int taken) {
        return runs.ReadLevelRun(pos, &run, walk) && (run.level != 0 || run.bits <= dataBits - taken + parityBits);
    };
    if (dataBits > 0) {
        if (run.bits <= 0 && !nextDataRun(0)) return false;
        c->dataStart = framing.fieldsAbut ? c->startEnd : run.start;
        for (int taken = 0;;) {
            const int take = std::min(run.bits, dataBits - taken);
            // take ones from bit `taken` up (those past the top bit are lost).
            if (run.level != 0 && taken < 64) data |= (~0ULL >> (64 - std::min(take, 64))) << taken;
            run.bits -= take;
            taken += take;
            if (taken == dataBits) break;
            if (!nextDataRun(taken)) return false;  // the run's bits were all taken
        }
    }
    c->data = data;
    if (run.bits <= 0) {
        c->dataEnd = run.end;
    } else {
        c->dataEnd = framing.wholeSampleBits
                         ? run.end - run.bits * static_cast<LONGLONG>(bitSamples)
                         : FieldEndInRun(c->dataStart, dataBits, bitSamples, run.end, framing.bitsInsideRun);
        run.start = c->dataEnd;
    }
    if (framing.parity) {
        if (run.bits <= 0 && !runs.ReadLevelRun(pos, &run, walk)) return false;
        c->parityStart = run.start;
        c->parityLevel = run.level;
        c->parityEnd = TakeCharacterBit(&run, bitSamples, framing.bitsInsideRun);
    }
    if (run.bits <= 0 && !runs.ReadLevelRun(pos, &run, walk)) return false;
    c->stop = run;
    return true;
}

// Reads one character from the first level-0 run at or after *pos through the walk: start bit,
// data bits, parity bit, and the run the stop bits begin in (not judged: the readers differ
// there). False where the framing breaks: a break instead of a start bit, a low run reaching over
// the stop bit, or the capture end. Inline, so that a reader's character loop holds the whole read.
inline bool ReadCharacterBits(CCanBitLayer& runs, CCanBitLayer::RunWalk* walk, const CharacterFraming& framing,
                              LONGLONG* pos, CharacterBits* c)
{
    if (ReadHeldCharacter(walk, runs.bitSamples, framing, pos, c)) return ReadCharacterStop(runs, walk, pos, c);
    return ReadCharacterBitsStepwise(runs, walk, framing, pos, c);
}

// Where a character reader's search goes on after a character it could not read or did not take.
enum class CharacterResume {
    kAfterStartRun,  // from the end of the start bit's run
    // From the end of the start bit's run where a read failed past it, else from the line's next
    // change after the start bit: a character not taken may begin at a change inside it.
    kNextChange,
};

// A character reader's whole walk: every character from `pos` to the capture end, each handed to
// take(c), which says whether it took it. Characters sent one after another are read from the
// changes held alone (ReadHeldCharacters), the last before a pause and any other step by step
// (ReadCharacterBits); the search goes on after a character not read or not taken as `resume`
// says. The layer's walk is held in this loop's own variables from `pos` to the capture end:
// nothing else may read the line while it runs. Inline, so that the reader's take and the
// character's framing fold into one loop.
template <class Take>
inline void ReadEveryCharacter(CCanBitLayer& runs, const CharacterFraming& framing, CharacterResume resume,
                               LONGLONG pos, Take&& take)
{
    const LONGLONG end = runs.captureEnd;
    CCanBitLayer::RunWalk walk = runs.TakeWalk();
    CharacterBits c;  // the character under way
    while (pos < end) {
        LONGLONG next = 0;
        bool read = false;
        if (ReadHeldCharacters(&walk, runs.bitSamples, framing, &pos, &c, take)) {
            next = c.stop.end;
            read = ReadCharacterStop(runs, &walk, &next, &c);
        } else {
            if (pos >= end || !runs.SeekLevel(&pos, walk.invert, &walk)) break;
            next = pos;
            read = ReadCharacterBits(runs, &walk, framing, &next, &c);
        }
        if (read && take(c)) {
            pos = next;
        } else if (resume == CharacterResume::kAfterStartRun || (!read && c.afterStart > pos)) {
            // A read fails the same way from any change before the first run it kept (it drops
            // the runs shorter than half a bit before it): a line toggling far faster than the
            // bit rate (a wrong channel, noise) would otherwise be read ahead again from each.
            pos = c.afterStart;
        } else if (!runs.NextChange(&pos, &walk)) {
            break;  // no further change: the line is done
        }
    }
    runs.PutWalk(walk);
}

// The frame walks below read a frame's fields through the frame decoder itself, their Reader,
// which provides
//   bool ReadHeldFrameHead(LONGLONG* pos, int* kind, bool* extended): ReadCanFrameHead its own
//       faster way where it can, else false with nothing moved;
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
// reader's ReadHeldFrameHead where it can (false, nothing moved, where it cannot), then the ACK
// and EOF. The CRC and ACK records reach over their delimiters. False where a field ends the frame.
template <class Reader>
bool ReadCanFrame(Reader& reader, CCanBitLayer& bits, const CanFrameRules& rules, LONGLONG* pos, int* kind,
                  bool* extended)
{
    std::array<CanFieldRecord, kCanFieldCount>& f = bits.fields;
    if (!reader.ReadHeldFrameHead(pos, kind, extended) && !ReadCanFrameHead(reader, bits, pos, kind, extended))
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
