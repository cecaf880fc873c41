#pragma once
// The changes of one line, or of two lines at once, fetched from the capture many at a time
// (ISampleSource::NextChanges) and kept, for decoders that ask about the same stretch more than
// once or step change by change: a kept change costs a look into an array instead of a call into
// the capture.
//
// Kept changes are every change after a base position, in order. A question from before the base
// starts afresh at its position; questions past the last kept change fetch on, and one far past it
// (thousands of changes) starts afresh at its position instead of keeping all the changes between.
//
// Lines are one channel each. With two lines (the clock and data of a two-wire bus) every change of
// either is kept with both lines' levels after it; with one line, optionally the value of a second
// bus alongside at each of its changes.
#include <cstdint>
#include <vector>

#include "framework/BusReader.h"

class CLineChanges {
public:
    // The bits of each line in the levels of a pair.
    static constexpr int kFirstLine = 1;
    static constexpr int kSecondLine = 2;

    // The line (loaded, and outliving this) over the samples of `context`; nothing kept. With a
    // second bus `alongside`, its value at each change of the line is kept too.
    void Start(const CBusReader& line, const DecodeContext& context, const CBusReader* alongside = nullptr);
    // Two lines (masks of one channel each, possibly the same) over `source`; nothing kept.
    void StartPair(ISampleSource* source, const ChannelMask& first, const ChannelMask& second);
    // The same for two loaded one-channel buses over the samples of `context`.
    void StartPair(const CBusReader& first, const CBusReader& second, const DecodeContext& context)
    {
        StartPair(context.source, first.Mask(), second.Mask());
    }

    // The index of the first change after `from` (Kept() when it is still to be fetched).
    size_t FirstAfter(LONGLONG from)
    {
        // A walk's usual question: about the last answer's change, or before it.
        size_t k = m_hints[kAnyHint];
        const size_t n = Kept();
        if (k < n && Position(k) <= from) ++k;
        if (k < n && Position(k) > from && (k > 0 ? Position(k - 1) <= from : m_base >= 0 && from >= m_base)) {
            m_hints[kAnyHint] = k;
            return k;
        }
        return LookUp(&m_hints[kAnyHint], from, m_hints[kAnyHint]);
    }
    // Change k is kept, fetched with those before it when needed; false when the lines do not
    // change again before the capture end.
    bool Has(size_t k) { return m_head + k < m_positions.size() || FetchTo(k); }
    LONGLONG Position(size_t k) const { return m_positions[m_head + k]; }
    // The (first) line's level after change k.
    bool LevelAfter(size_t k) const { return (m_levels[m_head + k] & kFirstLine) != 0; }
    // Both lines' levels after change k (kFirstLine, kSecondLine bits).
    int LevelsAfter(size_t k) const { return m_levels[m_head + k]; }
    // The value of the bus alongside at change k (0 without one).
    int AlongsideAt(size_t k) const { return m_alongsideValues.empty() ? 0 : m_alongsideValues[m_head + k]; }
    // The levels before change k (k may be Kept(): the levels after the last kept change).
    int LevelsBefore(size_t k) { return k > 0 ? LevelsAfter(k - 1) : LevelsAtBase(); }
    bool LevelBefore(size_t k) { return (LevelsBefore(k) & kFirstLine) != 0; }
    // The levels at a position.
    int LevelsAt(LONGLONG position) { return LevelsBefore(FirstAfter(position)); }
    size_t Kept() const { return m_positions.size() - m_head; }
    // The kept changes as arrays, for a decoder stepping through them in a loop of its own without
    // going through the vectors at each step: valid until the next call that may fetch or drop
    // (Has, FirstAfter, the lookups and steps, ForgetBefore, DropBefore).
    struct KeptView {
        const LONGLONG* positions;
        const unsigned char* levels;  // as LevelsAfter
        size_t count;
    };
    KeptView View() const { return {m_positions.data() + m_head, m_levels.data() + m_head, Kept()}; }
    // CBusReader's steps on the kept changes: the next change after *position with the line's
    // level after it (false, and the position at the capture end, when none follows); the line's
    // level at a position; SeekLow / SeekHigh (stays where the line is at the level, else moves
    // to the next change). With two lines, Next and Seek step to the next change of either.
    bool Next(LONGLONG* position, bool* level = nullptr)
    {
        // Here, not in a call: a decoder stepping change by change asks this at every change.
        const size_t k = FirstAfter(*position);
        if (!Has(k)) {
            *position = m_end;
            return false;
        }
        *position = Position(k);
        if (level != nullptr) *level = LevelAfter(k);
        return true;
    }
    bool IsHighAt(LONGLONG position) { return (LevelsAt(position) & kFirstLine) != 0; }
    bool Seek(LONGLONG* position, bool high) { return IsHighAt(*position) == high || Next(position); }
    // The next change of one line of a pair (kFirstLine or kSecondLine) after *position: false,
    // and the position at the capture end, when none follows; the line's level at *position
    // (before the change) into *levelBefore.
    bool NextOf(int line, LONGLONG* position, bool* levelBefore = nullptr)
    {
        // The usual question, at the line's last change with its next among the kept changes a
        // step or two on, is answered here.
        size_t& hint = m_hints[line == kFirstLine ? kFirstLineHint : kSecondLineHint];
        const size_t n = Kept();
        if (hint < n && Position(hint) == *position) {
            const unsigned char* levels = m_levels.data() + m_head;
            const int before = levels[hint] & line;
            for (size_t k = hint + 1; k < n && k <= hint + kQuickSteps; ++k) {
                if ((levels[k] & line) == before) continue;
                if (levelBefore != nullptr) *levelBefore = before != 0;
                hint = k;
                *position = Position(k);
                return true;
            }
        }
        return LookUpNextOf(line, position, levelBefore);
    }
    // The same by index: the first change of the line at index *k or later (its level differs
    // from the level before *k); false when none follows. Far ahead, the kept changes start
    // afresh just before it and *k is 0.
    bool NextChangeOf(int line, size_t* k)
    {
        // Mostly a step or two on among the kept changes.
        const size_t n = Kept();
        if (*k > 0 && *k < n) {
            const unsigned char* levels = m_levels.data() + m_head;
            const int before = levels[*k - 1] & line;
            for (size_t j = *k; j < n && j < *k + kQuickSteps; ++j) {
                if ((levels[j] & line) == before) continue;
                *k = j;
                return true;
            }
        }
        return LookUpNextChangeOf(line, k);
    }
    // Drops the changes before index k; k becomes index 0. Questions from before the position of
    // change k - 1 start afresh from then on.
    void DropBefore(size_t k);
    // Positions before `floor` will not be asked about again: the changes before them go once
    // they are a few batches.
    void ForgetBefore(LONGLONG floor)
    {
        if (m_head + kBatch < m_positions.size()) DropBefore(FirstAfter(floor));
    }
    // The same for the changes before index *k, which follows them (it becomes 0 when they go).
    void ForgetBefore(size_t* k)
    {
        if (m_head + kBatch >= m_positions.size()) return;
        DropBefore(*k);
        *k = 0;
    }

private:
    bool LookUpNextOf(int line, LONGLONG* position, bool* levelBefore);
    bool LookUpNextChangeOf(int line, size_t* k);
    // FirstAfter from a hint, which moves to the answer, or else from another.
    size_t LookUp(size_t* hint, LONGLONG from, size_t other);
    int LevelsAtBase();
    void Restart(LONGLONG from);
    bool FetchTo(size_t k);
    // A batch of changes after *at onto the kept ones (from index `kept`), with the levels and
    // the values alongside: as whole samples, or as the one word of the samples that holds every
    // channel read (most lines: an eighth of the memory to fill and read). How many were found.
    int FetchSamples(LONGLONG* at, size_t kept);
    int FetchGroupWords(LONGLONG* at, size_t kept);
    // The word of the samples that holds every channel of the mask; -1 when there is none or more.
    static int GroupOf(const ChannelMask& mask);
    // The answer to FirstAfter(from) in *k when it lies a few changes from the hint.
    bool NearHint(size_t hint, LONGLONG from, size_t* k) const;
    int LevelsOf(const ChannelMask& sample) const
    {
        return ((sample.Words[m_channels[0].word] & m_channels[0].bit) != 0 ? kFirstLine : 0) |
               ((sample.Words[m_channels[1].word] & m_channels[1].bit) != 0 ? kSecondLine : 0);
    }

    struct Channel {
        int word = 0;
        DWORD bit = 0;  // none: the level reads low
    };
    static Channel ChannelOf(const ChannelMask& mask);

    static constexpr int kBatch = 512;
    static constexpr int kHintSteps = 4;
    static constexpr size_t kQuickSteps = 4;
    // Changes fetched past every kept one to reach a question before it starts afresh there, and
    // changes of a pair looked through for one line's next change before the capture is asked
    // for it directly (it passes over whole blocks where the line stays).
    static constexpr size_t kMaxPassed = 4096;
    Channel m_channels[2];
    ChannelMask m_lineMasks[2];
    ChannelMask m_fetchMask;  // the line's, or both lines' of a pair
    int m_group = -1;         // the word holding the fetch mask and the bus alongside, or -1
    const CBusReader* m_alongside = nullptr;
    ISampleSource* m_source = nullptr;
    LONGLONG m_end = 0;       // the capture end
    LONGLONG m_base = -1;     // every change after it up to the last kept one is kept; -1: none yet
    int m_levelsAtBase = -1;  // -1: not read yet
    // Where the last answers were (of FirstAfter, and of NextOf for each line of a pair):
    // questions usually move on from them.
    enum { kAnyHint, kFirstLineHint, kSecondLineHint, kHints };
    size_t m_hints[kHints] = {};
    // The kept changes are those from m_head on; dropped ones before it go at the next fetch.
    size_t m_head = 0;
    std::vector<LONGLONG> m_positions;
    std::vector<unsigned char> m_levels;
    std::vector<int> m_alongsideValues;
    std::vector<ChannelMask> m_batchSamples;
    std::vector<DWORD> m_batchWords;
};

// A run's length in bit times, rounded to the nearest (beyond the int range the largest int), and
// the samples a bit it gives (the length over the bit count, or the whole length): how a line
// code sending one bit a bit time, its changes marking them (NRZI), reads its runs.
struct RunBits {
    int bitCount = 0;
    LONGLONG samplesPerBit = 0;
};
RunBits MeasureRunBits(LONGLONG length, double bitTime);

// MeasureRunBits at one bit time, the short runs (those inside a frame) measured ahead: a run
// costs a look instead of two divisions.
class CRunBitTable {
public:
    void Build(double bitTime);
    RunBits Measure(LONGLONG length) const
    {
        // One unsigned test for both ends (a length below 0 wraps past any table).
        if (static_cast<uint64_t>(length) < m_measured) [[likely]]
            return m_runs[static_cast<size_t>(length)];
        return MeasureRunBits(length, m_bitTime);
    }

private:
    double m_bitTime = 0;
    std::vector<RunBits> m_runs;
    uint64_t m_measured = 0;  // m_runs.size(), kept apart: a run costs a load instead of working it out
};

// The runs of a line pair's levels one after another, for a decoder that reads a line code run
// by run: a run goes from where it is asked to start up to the first change of either line more
// than a glitch limit after that (shorter segments are absorbed, the run taking the levels of
// the last one) or to the capture end. The usual step, from the change the last run ended at to
// the next kept change, is a look into the pair's kept changes, which the walk alone steps.
class CPairRuns {
public:
    // Two loaded one-channel buses over the samples of `context`, from the capture's start.
    void Start(const CBusReader& first, const CBusReader& second, const DecodeContext& context, LONGLONG glitchLimit);
    struct Run {
        LONGLONG end;
        int levels;  // both lines' levels over the run, as CLineChanges::LevelsAfter
    };
    // The run from `start`; false when none starts there: run->end is then `start` itself at or
    // past the capture end, else the capture end, which comes inside the glitch limit.
    bool Next(LONGLONG start, Run* run)
    {
        const Step step = RunFrom(start);
        *run = {start + step.length, step.levels};
        return step.levels != kNoRun;
    }
    // A run measured in bit times.
    struct BitRun : RunBits {
        LONGLONG start = 0;
        LONGLONG end = 0;
        int levels = 0;
    };
    // Runs read with bits (below) are measured by `table` (which outlives this, or the next call)
    // from now on.
    void MeasureBy(const CRunBitTable& table) { m_table = &table; }
    // The run from *position measured in bit times (MeasureBy first), *position moved to its end.
    // False when none starts there (as Next): the run's start is *position, which then moves to
    // the capture end where that comes inside the glitch limit; past the capture end it stays,
    // and so do the run's end and bits.
    bool Next(LONGLONG* position, BitRun* run)
    {
        const LONGLONG start = *position;
        run->start = start;
        const Step step = RunFrom(start);
        if (step.levels == kNoRun) [[unlikely]] {
            if (step.length != 0) run->end = *position = start + step.length;
            return false;
        }
        const RunBits bits = m_table->Measure(step.length);
        run->levels = step.levels;
        run->bitCount = bits.bitCount;
        run->samplesPerBit = bits.samplesPerBit;
        run->end = *position = start + step.length;
        return true;
    }
    // SeekHigh of one line of the pair (kFirstLine or kSecondLine): stays where it is high, else
    // goes on to its next change; a run from there starts at that change. False when none follows.
    bool SeekHigh(int line, LONGLONG* position);

private:
    static constexpr int kBothLines = CLineChanges::kFirstLine | CLineChanges::kSecondLine;
    // Changes looked through for the line's next high level before the pair is asked for it.
    static constexpr int kSeekLook = 8;
    // Changes looked back through from the walk's last one for the change after a position.
    static constexpr int kBackSteps = 4;
    // Changes looked through for a run's end past a glitch before the changes are asked.
    static constexpr size_t kGlitchSteps = 4;
    static constexpr int kNoRun = -1;  // the levels of a run that is none
    // A run from a start: its length and levels, returned whole so that it stays in registers.
    struct Step {
        LONGLONG length;
        int levels;
    };
    // The run from `start`, its levels kNoRun when none starts there (its end as Next tells it).
    // The usual step goes from the change the last run ended at to the next kept change.
    Step RunFrom(LONGLONG start)
    {
        const size_t k = m_next;  // never 0
        if (k < m_view.count && m_view.positions[k - 1] == start) {
            const LONGLONG end = m_view.positions[k];
            if (end - start > m_glitchLimit && end < m_end) {
                m_next = k + 1;
                return {end - start, m_view.levels[k - 1] & kBothLines};
            }
        }
        return RunAnywhere(start);
    }
    Step RunAnywhere(LONGLONG start);
    Step RunFromChanges(LONGLONG start);  // RunAnywhere from the change after `start`, wherever it is
    // CLineChanges::Has, the view taken again when it fetched.
    bool Has(size_t k)
    {
        if (k < m_view.count) return true;
        const bool kept = m_changes.Has(k);
        m_view = m_changes.View();
        return kept;
    }
    // The first change after `start` by its index (the usual step needs no search); the changes
    // before it may go.
    size_t ChangeAfter(LONGLONG start)
    {
        size_t k = m_next;
        if (k > m_view.count || m_view.positions[k - 1] != start) k = ChangeAfterNear(start);
        // The walk does not go back before a run's start: the changes behind it go now and then.
        const size_t kept = k;
        m_changes.ForgetBefore(&k);
        if (k != kept) m_view = m_changes.View();
        return k;
    }
    // The same for a start that is no change the walk stood on (the view taken again).
    size_t ChangeAfterNear(LONGLONG start);

    CLineChanges m_changes;
    CLineChanges::KeptView m_view{};  // taken again after every step that may fetch or drop
    LONGLONG m_end = 0;
    LONGLONG m_glitchLimit = 0;
    const CRunBitTable* m_table = nullptr;
    // The index of the change after the last one the walk stood on (the last run's end, mostly):
    // where the next run most likely ends. Before the first run, none (past any kept change).
    static constexpr size_t kNoNext = ~size_t{0};
    size_t m_next = kNoNext;
};

// The changes of a line pair before an end, for a walk that steps through them by index: a step
// is a look into the kept arrays, and only a step past the last kept change fetches (or a search,
// drop or far jump starts the arrays afresh). Indices are those of the pair's CLineChanges.
class CPairSteps {
public:
    // Two lines (masks of one channel each) over `source` up to `end`; nothing kept.
    void Start(ISampleSource* source, const ChannelMask& first, const ChannelMask& second, LONGLONG end);
    // Change k is kept and comes before the end, fetched with those before it when needed.
    bool Has(size_t k) { return IsKept(k) || Fetch(k); }
    // The same without fetching.
    bool IsKept(size_t k) const { return k < m_count; }
    LONGLONG Position(size_t k) const { return m_positions[k]; }
    int LevelsAfter(size_t k) const { return m_levels[k]; }
    int LevelsBefore(size_t k) { return k > 0 ? m_levels[k - 1] : m_changes.LevelsBefore(0); }
    size_t FirstAfter(LONGLONG from);
    static constexpr size_t kNoChange = ~size_t{0};
    // The index of the first change at index k or later after which one line (kFirstLine or
    // kSecondLine), low before k, is high: its rise; kNoChange when none comes before the end.
    // Mostly a step or two on; far ahead, the pair finds it (and the indices start afresh).
    size_t NextRiseOf(int line, size_t k)
    {
        // Mostly the change at k, or one after the other line's change: that step is taken
        // without a branch (which line changes first is the data's, and no branch predicts it).
        if (k + 1 < m_count) {
            k += (m_levels[k] & line) == 0;
            if ((m_levels[k] & line) != 0) return k;
        }
        while (k < m_count && (m_levels[k] & line) == 0)
            ++k;
        return k < m_count ? k : LookUpNextChangeOf(line, k);
    }
    // Drops the changes before index k (the walk does not go back before it): k becomes index 0.
    void DropBefore(size_t k);

private:
    bool Fetch(size_t k);
    size_t LookUpNextChangeOf(int line, size_t k);
    void TakeArrays();

    CLineChanges m_changes;
    LONGLONG m_end = 0;
    const LONGLONG* m_positions = nullptr;
    const unsigned char* m_levels = nullptr;
    size_t m_count = 0;  // the kept changes before the end
};

// The falls of the line after position `from` up to and including the first fall at or after
// `to`; all falls after `from` when none comes at or after `to`: as a walk with
// CBusReader::NextValue from `from` counts them. Changes before `to` are dropped as the count
// passes them, so a long stretch keeps a few batches; the next question is expected at or after
// `from`.
LONGLONG CountFallsUpTo(CLineChanges& line, LONGLONG from, LONGLONG to);
