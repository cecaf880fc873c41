#pragma once
// The level runs of a one-channel line, one after another, for the decoders that measure runs
// (DMX512, PROFIBUS): each run goes from where the last one ended to the line's next change. The
// changes the reader holds are stepped through a pointer here, so that a decoder's handler of
// runs costs a compare and a load a run; past them the reader reads on.
#include <cstddef>
#include <type_traits>

#include "framework/BusReader.h"

class CRunWalk {
public:
    // The first run: from `from` to the line's next change (or the capture end).
    CRunWalk(const CBusReader& line, LONGLONG from, LONGLONG captureEnd)
        : m_walk(&line),
          m_captureEnd(captureEnd),
          start(from),
          end(from),
          high(line.IsHighAt(from) != FALSE)
    {
        // Read as the step to the first run; its level is the one at `from`.
        high = !high;
        m_more = NextReadOnCopy();
    }

    // The runs from the walk's run on, in order: visit(start, end, high) for each. A visit that
    // returns void takes every run up to the one that ends the capture. One that returns bool
    // takes runs until it returns false: the walk then stands at that run, not taken (the next
    // ForEach or Next begins there). True when a visit stopped the walk, false when the runs ran
    // out (the walk's runs are all taken).
    template <class Visit>
    [[gnu::always_inline]] bool ForEach(Visit&& visit)
    {
        while (m_more) {
            // The walk's run, then the runs among the changes held after it two at a time, the
            // walk's place in locals: a loop with no call of its own, where the visit, inline,
            // keeps its state in registers beside it. The pair's first run is at the other level
            // and its second at the walk's, so that neither the level nor a run's end is moved
            // from one run to the next.
            const bool level = high;
            LONGLONG runStart = start;
            LONGLONG runEnd = end;
            const LONGLONG* held = m_held;
            const LONGLONG* const heldEnd = m_heldEnd;
            const LONGLONG* const pairsEnd = held + ((heldEnd - held) & ~std::ptrdiff_t{1});
            if (!Visits(visit, runStart, runEnd, level)) return true;
            for (; held != pairsEnd; held += 2) {
                if (!Visits(visit, runEnd, held[0], !level)) return Stop(runEnd, held[0], !level, held + 1);
                runStart = held[0];
                runEnd = held[1];
                if (!Visits(visit, runStart, runEnd, level)) return Stop(runStart, runEnd, level, held + 2);
            }
            bool lastLevel = level;
            if (held != heldEnd) {
                // The one change held past the pairs.
                if (!Visits(visit, runEnd, held[0], !level)) return Stop(runEnd, held[0], !level, held + 1);
                runStart = runEnd;
                runEnd = *held++;
                lastLevel = !level;
            }
            Keep(runStart, runEnd, lastLevel, held);
            m_more = NextReadOnCopy();
        }
        return false;
    }
    // The walk on at the next run; false when the walk's run ends the capture (nothing left).
    // The change walk is stepped in place: in a decoder that asks run by run, the copy
    // NextReadOnCopy makes costs more than the registers it frees. Past the last run no change
    // is held and NextRead finds the capture end, so the step needs no check of its own.
    bool Next()
    {
        if (m_held == m_heldEnd) return m_more = NextRead(m_walk);
        start = end;
        end = *m_held++;
        high = !high;
        return true;
    }

    // The step past the next run to the one after it, at this run's level: Next() twice.
    bool NextButOne()
    {
        if (m_heldEnd - m_held < 2) return Next() && Next();
        start = m_held[0];
        end = m_held[1];
        m_held += 2;
        return true;
    }

private:
    template <class Visit>
    [[gnu::always_inline]] static bool Visits(Visit& visit, LONGLONG runStart, LONGLONG runEnd, bool level)
    {
        if constexpr (std::is_void_v<decltype(visit(runStart, runEnd, level))>) {
            visit(runStart, runEnd, level);
            return true;
        } else {
            return visit(runStart, runEnd, level);
        }
    }
    void Keep(LONGLONG runStart, LONGLONG runEnd, bool level, const LONGLONG* held)
    {
        start = runStart;
        end = runEnd;
        high = level;
        m_held = held;
    }
    // The walk stopped by a visit at the run it did not take.
    bool Stop(LONGLONG runStart, LONGLONG runEnd, bool level, const LONGLONG* held)
    {
        Keep(runStart, runEnd, level, held);
        return true;
    }
    // NextRead on a local copy of the change walk: a call given the walk's own address would
    // keep all of this walk's fields in memory, also through ForEach's loop.
    bool NextReadOnCopy()
    {
        CChangeWalk walk = m_walk;
        const bool more = NextRead(walk);
        m_walk = walk;
        return more;
    }
    // The step to the next run through the reader, which then holds the changes after it for
    // ForEach; false when this run ends at the capture end.
    bool NextRead(CChangeWalk& walk)
    {
        if (end >= m_captureEnd) return false;
        LONGLONG next = end;
        int value = 0;
        const bool changed = walk.Next(&next, &value);
        start = end;
        end = changed ? next : m_captureEnd;
        // The run ends where the line takes `value`; without a change the run after the last one
        // (or from `from`) holds to the capture end.
        high = changed ? value == 0 : !high;
        m_held = m_heldEnd = nullptr;
        if (changed) {
            const CBusReader::HeldChanges ahead = walk.HeldAfter(next);
            m_held = ahead.positions;
            m_heldEnd = ahead.positions + ahead.count;
            if (ahead.count > 0) walk.Skip(ahead.count);
        }
        return true;
    }

    CChangeWalk m_walk;
    const LONGLONG* m_held = nullptr;  // the changes held after the walk's run, up to m_heldEnd
    const LONGLONG* m_heldEnd = nullptr;
    LONGLONG m_captureEnd;
    bool m_more = false;  // the walk's run is there to take

public:
    LONGLONG start;  // the walk's run: from start up to end, at the line's level `high`
    LONGLONG end;
    bool high;
};
