#pragma once
// A walk along one clock line's changes that keeps the whole samples of the changes ahead: the
// clock's level and the data lines' levels at each edge are read from the kept sample instead of
// being looked up again, and the changes come from the capture many at a time (a call into the
// capture per edge costs more than the decoding of the bit). Its operations are those of
// CBusReader and give the same positions and values, whatever position the caller asks about:
// a question before the kept changes starts the walk afresh there.
//
// The walk keeps the changes of the clock and of the lines given beside it: a line among them is
// read anywhere from the kept samples (a decoder that samples between the clock's edges), any
// other line only at a kept change, elsewhere it is looked up. Of each sample it keeps the words
// that hold those lines (one word of 32 channels for most buses): a line in other words is
// looked up at a kept change too.
#include <initializer_list>
#include <vector>

#include "framework/BusReader.h"

class CEdgeWalk {
public:
    CEdgeWalk() = default;
    // Walks `clock` over the samples of `context`, keeping the changes of `alongside` too (the
    // readers loaded before the first step, and outliving the walk).
    CEdgeWalk(const CBusReader& clock, const DecodeContext& context,
              std::initializer_list<const CBusReader*> alongside = {});

    // The level of `line` at position (line may be the clock).
    int ValueAt(const CBusReader& line, LONGLONG position)
    {
        // At the change the walk stands at (where decoders mostly ask) the kept sample is exact,
        // and for a kept line just before it (in the clock period the walk has just crossed).
        if (StandsAt(position)) return KeptValue(line, m_at);
        if (m_at > 0 && m_positions[m_at - 1] <= position && position < m_positions[m_at] && IsKeptLine(line))
            return KeptValue(line, m_at - 1);
        return ValueElsewhere(line, position);
    }
    // CBusReader's stepping operations on the clock, each leaving the walk at its answer.
    BOOL Next(LONGLONG* position)
    {
        // The common step: on from the change the walk stands at to the clock's next edge, over
        // the kept changes of the lines beside it.
        if (!StandsAt(*position) || !m_clockInOneWord) return NextOf(*m_clock, position);
        const DWORD level = ClockWord(m_at);
        for (size_t k = m_at + 1; k < m_count; ++k)
            if (ClockWord(k) != level) return StandAt(k, position);
        m_at = m_count - 1;  // the clock's level there is still the level it leaves
        return StepToChangeOf(*m_clock, m_clockWords, position);
    }
    BOOL SeekLow(LONGLONG* position) { return ValueAt(*m_clock, *position) == 0 ? TRUE : Next(position); }
    BOOL SeekHigh(LONGLONG* position) { return ValueAt(*m_clock, *position) != 0 ? TRUE : Next(position); }
    // The first sample leaving 0 / back at 0 after the position: the clock's next change if it
    // goes there, else the change after it.
    BOOL NextHighEdge(LONGLONG* position) { return NextEdge(position, true); }
    BOOL NextLowEdge(LONGLONG* position) { return NextEdge(position, false); }
    // The levels of `line` (a bit each: 0 or not) at the clock's sampling edges, shifted into
    // *bits first to last: from the edge at *position on, each next one as NextHighEdge (rising)
    // or NextLowEdge finds it, until `most` are read or an edge at or past `before` is reached
    // (not read). *position is left at the last edge read or the edge that stopped the reading,
    // the walk there. Returns how many were read; *ended when the capture ended first (position
    // at its end), as the step that found no edge would.
    int ShiftIn(LONGLONG* position, const CBusReader& line, bool rising, int most, LONGLONG before, DWORD* bits,
                bool* ended);
    // A line as ForEachEdge's visits read it: set up once, before the walk.
    struct KeptLine {
        const CBusReader* line;
        size_t word;  // the line's word among a kept change's words
        CBusReader::WordValue value;
        bool direct;  // the line's channels are neighbours in that word; else it is composed
    };
    KeptLine KeptLineOf(const CBusReader& line) const
    {
        const int w = line.ValueWord();
        const bool direct = HoldsWord(w);
        return {&line, direct ? static_cast<size_t>(w - m_firstWord) : 0, line.ValueInWord(), direct};
    }
    // The levels of the lines at a change the walk keeps: what ValueAt gives there. Valid inside
    // the visit that is handed it.
    class Levels {
    public:
        int operator()(const KeptLine& line) const
        {
            return line.direct ? InWord(line) : m_walk->KeptValue(*line.line, m_change);
        }
        // The same for a line known to be direct: a visit that checked its lines once, before the
        // walk, reads them without the test.
        int InWord(const KeptLine& line) const { return line.value(m_words[line.word]); }

    private:
        friend class CEdgeWalk;
        Levels(const CEdgeWalk* walk, size_t change)
            : Levels(walk, change, walk->m_words.data() + change * static_cast<size_t>(walk->m_width))
        {}
        Levels(const CEdgeWalk* walk, size_t change, const DWORD* words)
            : m_walk(walk),
              m_change(change),
              m_words(words)
        {}
        const CEdgeWalk* m_walk;
        size_t m_change;
        const DWORD* m_words;
    };
    // The clock's sampling edges one after another from *position on, each as NextHighEdge
    // (rising) or NextLowEdge finds it from the one before: visit(edge, levels) with the lines'
    // levels there, until it returns false (TRUE, *position at that edge and the walk there) or
    // no edge is left (FALSE, *position at the capture end). The visit must not use the walk.
    template <class Visit>
    BOOL ForEachEdge(LONGLONG* position, bool rising, Visit&& visit);
    // A clock period: from the clock's next change to the one after it, and the level of a line
    // in its middle ((start + end) / 2).
    struct Period {
        LONGLONG start;
        LONGLONG end;
        int value;
    };
    // Up to `count` periods from *position on, each starting where the one before ended, with the
    // levels of `line` (a line kept beside the clock: read anywhere). Stops at a period ending more
    // than `longest` after it began, *position then at that end. Returns how many were read, into
    // periods; *ended when the capture ended first (position at its end), as the step that found
    // no change would.
    int SamplePeriods(LONGLONG* position, const CBusReader& line, int count, LONGLONG longest, Period* periods,
                      bool* ended);
    // CBusReader::Next of the clock or of a line kept beside it.
    BOOL NextOf(const CBusReader& line, LONGLONG* position);
    // CBusReader::NextValue of a line kept beside the clock, the walk staying where it stands: a
    // decoder looking ahead on another line while it walks the clock.
    BOOL PeekNextOf(const CBusReader& line, LONGLONG* position, int* value = nullptr);

private:
    bool StandsAt(LONGLONG position) const { return m_count > 0 && m_positions[m_at] == position; }
    // Word w of kept change k (w one of the kept words).
    DWORD KeptWord(size_t k, int w) const { return m_words[k * m_width + static_cast<size_t>(w - m_firstWord)]; }
    bool HoldsWord(int w) const { return w >= m_firstWord && w < m_firstWord + m_width; }
    // The clock's channels in kept change k (a clock in one word of the samples).
    DWORD ClockWord(size_t k) const { return KeptWord(k, m_clockWord) & m_clockBits; }
    // The level of `line` at kept change k.
    int KeptValue(const CBusReader& line, size_t k) const
    {
        const int w = line.ValueWord();
        if (HoldsWord(w)) return line.ValueInWord()(KeptWord(k, w));
        return KeptValueChannelByChannel(line, k);
    }
    // The same for a line whose channels are not neighbours in one kept word.
    int KeptValueChannelByChannel(const CBusReader& line, size_t k) const;
    // Keeps the kept words of a whole sample as change k.
    void KeepSample(size_t k, const ChannelMask& sample);
    // One kept word of every kept change, as the arrays are now (a fetch may move them): for the
    // loops that read many changes.
    struct Column {
        const DWORD* words;
        size_t width;
        DWORD operator[](size_t k) const { return words[k * width]; }
    };
    Column ColumnOf(int w) const { return {m_words.data() + (w - m_firstWord), static_cast<size_t>(m_width)}; }
    // A line's level at any kept change: from its column when the line is a kept word's
    // neighbouring channels, else as KeptValue finds it.
    struct LineColumn {
        const CEdgeWalk* walk;
        const CBusReader* line;
        Column column;
        CBusReader::WordValue value;
        bool direct;
        int operator()(size_t k) const { return direct ? value(column[k]) : walk->KeptValue(*line, k); }
    };
    LineColumn LineColumnOf(const CBusReader& line) const
    {
        const int w = line.ValueWord();
        return {this, &line, ColumnOf(HoldsWord(w) ? w : m_firstWord), line.ValueInWord(), HoldsWord(w)};
    }
    // The periods among the kept changes from change *k on (as SamplePeriods reads them), up to
    // `count` or one ending more than `longest` after it began (*tooLong) or the last kept change;
    // *k at the last period's end. kWidth: the words a kept change when fixed, else 0.
    template <size_t kWidth>
    int PeriodsAmongKept(size_t* k, const LineColumn& line, int count, LONGLONG longest, Period* periods,
                         bool* tooLong) const;
    // The kept change of the next sampling edge after change k, as NextEdge finds it: past the rest
    // of the sampled level (the clock's next change goes the other way), then to where it comes
    // back; `kept` or past it when it lies past the kept changes.
    template <class ClockAt>
    size_t NextSamplingChange(const ClockAt& clockAt, size_t k, size_t kept, DWORD sampledLevel) const
    {
        // Where every kept change flips the clock, the edge is the next change or the one after
        // it, without reading the levels between.
        if (m_clockAlone) return k + (clockAt(k) == sampledLevel ? 2 : 1);
        size_t next = k + 1;
        if (clockAt(k) == sampledLevel)
            while (next < kept && clockAt(next) == sampledLevel)
                ++next;
        while (next < kept && clockAt(next) != sampledLevel)
            ++next;
        return next;
    }
    BOOL StandAt(size_t k, LONGLONG* position)
    {
        m_at = k;
        *position = m_positions[k];
        return TRUE;
    }
    BOOL NextEdge(LONGLONG* position, bool high)
    {
        // A decoder sampling on one edge passes the other one here, among the kept changes.
        if (StandsAt(*position) && m_clockInOneWord) {
            DWORD level = ClockWord(m_at);
            bool second = false;
            for (size_t k = m_at + 1; k < m_count; ++k) {
                const DWORD next = ClockWord(k);
                if (next == level) continue;
                if (second || (next != 0) == high) return StandAt(k, position);
                second = true;
                level = next;
            }
        }
        return NextEdgeStepwise(position, high);
    }
    // NextEdge past the kept changes: a step, and another when the first went the other way.
    BOOL NextEdgeStepwise(LONGLONG* position, bool high);
    // SamplePeriods away from the kept changes, or of a line not kept: step by step.
    int SamplePeriodsStepwise(LONGLONG* position, const CBusReader& line, int count, LONGLONG longest, Period* periods,
                              bool* ended);
    // The answer of a walk that found no more edges after `count` were read: at the capture end.
    int EndedAfter(int count, LONGLONG* position, bool* ended);
    // ShiftIn away from the kept changes, or with a clock of several channels: edge by edge.
    int ShiftInStepwise(LONGLONG* position, const CBusReader& line, bool rising, int most, LONGLONG before, DWORD* bits,
                        bool* ended);
    int ValueElsewhere(const CBusReader& line, LONGLONG position);
    // The index of the kept change at or before a position inside the kept ones (before the last).
    size_t Locate(LONGLONG position) const;
    // A line's mask and the words of the samples that hold its channels.
    struct LineWords {
        const ChannelMask* mask = nullptr;
        int first = 0;
        int end = 0;
    };
    static LineWords WordsOf(const ChannelMask& mask);
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kFar = static_cast<size_t>(-2);
    // The index of the first kept change after index k where the line's channels differ from
    // their levels at k, fetching on as needed (k follows the kept changes when older ones go);
    // kNone when the line does not change again; kFar when it has not changed in the next
    // kLookAhead changes past the walk's place (the others kept, k the last of them).
    size_t ChangeAfter(size_t k, const LineWords& line);
    // The line's next change after `from`, asked of the capture (which passes the others'
    // changes without the walk keeping them); false when there is none.
    bool CaptureChangeOf(const CBusReader& line, LONGLONG from, LONGLONG* position, ChannelMask* sample);
    // The walk to the line's next change after the change it stands at (NextOf's step).
    BOOL StepToChangeOf(const CBusReader& line, const LineWords& words, LONGLONG* position);
    // The walk to change k (kNone: to the last kept change, the position to the capture end).
    BOOL StepTo(size_t k, LONGLONG* position);
    // The index of the kept change at or before position, fetching on as needed; the walk
    // starts afresh at a position before the first kept change.
    size_t IndexAt(LONGLONG position);
    void Restart(LONGLONG position);
    // More changes after the last kept one; false when there are none.
    bool Fetch();
    // Every change of the line is kept.
    bool Kept(const CBusReader& line) const;
    // The clock or a line given beside it (a quicker test than Kept, for the common lines).
    bool IsKeptLine(const CBusReader& line) const
    {
        for (const CBusReader* kept : m_keptLines)
            if (kept == &line) return true;
        return false;
    }

    static constexpr int kBatch = 512;
    static constexpr size_t kKeepBehind = 64;  // kept before the walk's place when older changes go
    // A line looked for further ahead than this (a frame line that stays put while the clock
    // runs on) is found by the capture itself: keeping every change up to it would hold the
    // whole capture's clock in memory.
    static constexpr size_t kLookAhead = 8 * kBatch;

    const CBusReader* m_clock = nullptr;
    ISampleSource* m_source = nullptr;
    LONGLONG m_end = 0;                          // the capture end
    ChannelMask m_mask;                          // the clock's and the lines' beside it
    std::vector<const CBusReader*> m_keptLines;  // the clock and the lines beside it
    LineWords m_clockWords;
    // The clock's channels in one word of the samples (most clocks), for the quick step.
    bool m_clockInOneWord = false;
    int m_clockWord = 0;
    DWORD m_clockBits = 0;
    bool m_clockOneChannel = false;  // in one word, a single bit of it: the edge-reading loops
    // One channel, and no line kept beside it has channels of its own: the kept changes are the
    // clock's alone, so each one after the first flips it.
    bool m_clockAlone = false;
    // The kept changes, the first m_count of the arrays: each sample holds from its position up to
    // the next one's. The first is where the walk started (looked up there) or a change kept from
    // before. Of each sample the words m_firstWord to m_firstWord + m_width - 1 are kept, those of
    // the clock and the lines beside it: m_width words a change.
    std::vector<LONGLONG> m_positions;
    std::vector<DWORD> m_words;
    int m_firstWord = 0;
    int m_width = 1;
    std::vector<ChannelMask> m_staged;  // whole samples fetched, when more than one word is kept
    size_t m_count = 0;
    size_t m_at = 0;       // where the last answer was: questions usually move on from it
    bool m_ended = false;  // no change after the last kept one
};

template <class Visit>
BOOL CEdgeWalk::ForEachEdge(LONGLONG* position, bool rising, Visit&& visit)
{
    if (!StandsAt(*position) || !m_clockOneChannel) {
        // Edge by edge: each step leaves the walk at the edge it finds.
        for (;;) {
            if (!NextEdge(position, rising)) return FALSE;
            if (!visit(*position, Levels(this, m_at))) return TRUE;
        }
    }
    const DWORD sampledLevel = rising ? m_clockBits : 0;  // the clock's at its sampling edges
    size_t k = m_at;
    for (;;) {
        // Edges inside the kept changes without a call: the arrays held in registers.
        const size_t kept = m_count;
        const LONGLONG* positions = m_positions.data();
        const DWORD* words = m_words.data();
        const size_t width = static_cast<size_t>(m_width);
        const Column clock = ColumnOf(m_clockWord);
        const auto clockAt = [clock, bits = m_clockBits](size_t at) { return clock[at] & bits; };
        for (;;) {
            const size_t next = NextSamplingChange(clockAt, k, kept, sampledLevel);
            if (next >= kept) break;
            k = next;
            if (!visit(positions[k], Levels(this, k, words + k * width))) return StandAt(k, position);
        }
        // The edge lies past the kept changes: found by a step, fetching on.
        m_at = k;
        LONGLONG at = positions[k];
        if (!NextEdge(&at, rising)) {
            *position = at;
            return FALSE;
        }
        k = m_at;
        if (!visit(at, Levels(this, k))) return StandAt(k, position);
    }
}
