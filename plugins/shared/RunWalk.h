#pragma once
// The level runs of a one-channel line, one after another, for the decoders that measure runs
// (DMX512, PROFIBUS): each run goes from where the last one ended to the line's next change. The
// changes the reader holds are stepped through a pointer here, so that a decoder's handler of
// runs costs a compare and a load a run; past them the reader reads on.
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
    bool ForEach(Visit&& visit)
    {
        while (m_more) {
            // The walk's run and the runs among the changes held after it, the walk's place in
            // locals: a loop with no call of its own, where the visit, inline, keeps its state in
            // registers beside it.
            LONGLONG runStart = start;
            LONGLONG runEnd = end;
            bool level = high;
            const LONGLONG* held = m_held;
            const LONGLONG* const heldEnd = m_heldEnd;
            for (;;) {
                if (!Visits(visit, runStart, runEnd, level)) {
                    Keep(runStart, runEnd, level, held);
                    return true;
                }
                if (held == heldEnd) break;
                // The next run ends at the next change, at the other level.
                runStart = runEnd;
                runEnd = *held++;
                level = !level;
            }
            Keep(runStart, runEnd, level, held);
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
    static bool Visits(Visit& visit, LONGLONG runStart, LONGLONG runEnd, bool level)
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
