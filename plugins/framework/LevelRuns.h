#pragma once
// The runs of a line of one bit rate: the line is cut into runs of equal level between its
// changes, each run rounded to whole bit times with the bit length measured again on every run,
// so no clock and no sample point are needed. A run's level is 1 at the line's idle level
// (recessive; high, or low on an inverted line) and 0 at the other (dominant). The frame decoders
// of CAN and the battery-charger messages read their bits through it, and the character reader
// (CharacterReader.h: LIN, HART, ModBus) takes a character's bits from the runs it gives.
// Most runs are short and a whole number of bits: they are measured from a table and stepped
// through the changes the line's reader holds, so a run costs a look rather than a division and
// a call.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/BusReader.h"

// A run measured in bits: its whole bit count (half a bit rounding up, or down when asked),
// whether it lay exactly half-way between two counts, and the samples of one of its bits.
struct LevelRunBits {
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

class CLevelRuns {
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
    // A new walk from position 0 at a nominal bit length: the run state zeroed, the short runs
    // measured. FALSE when no bit length is given.
    BOOL ResetBitLength(double samplesPerBit, LONGLONG captureEnd);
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
    LevelRunBits MeasureRun(LONGLONG samples) const
    {
        if (static_cast<uint64_t>(samples) >= m_shortRunCount) return MeasureLongRun(samples, bitSamples, halfWayDown);
        const ShortRun& run = m_shortRunData[samples];
        const bool down = run.halfWay && halfWayDown;
        return {run.bits - (down ? 1 : 0), run.halfWay, down ? run.bitSamplesDown : run.bitSamples};
    }

    // The run and the walk over the line's changes where a frame began: what a frame read moves
    // on, kept at the frame's start so that it can be read again from there (a CAN frame whose
    // half-way runs may be taken either way), where a copy of the whole layer took a tenth of a
    // CAN decode.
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
    int runLevel = 0;  // 1 recessive (idle), 0 dominant
    int bitsLeft = 0;  // bits of the run not taken yet
    int sameBits = 0;  // bits of the run taken (a skipped stuff bit counts): the stuffing counter
    LONGLONG runBitSamples = 0;
    // A run exactly half-way between two bit counts (at two samples a bit, one sample more or
    // less than whole bits: the sender's clock drifting against the sampling) is taken as the
    // larger count, or the smaller with halfWayDown; halfWayRuns counts those met.
    bool halfWayDown = false;
    int halfWayRuns = 0;
    // Runs dropped as shorter than half a bit where their count was half-way and rounded down: a
    // reading that drops none is trusted before one that does.
    int halfWayDrops = 0;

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
    LevelRunBits MeasureSyncedRun();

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
    static LevelRunBits MeasureLongRun(LONGLONG samples, double bitSamples, bool halfWayDown);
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
