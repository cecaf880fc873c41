#pragma once
// The level runs of a one-channel line, one after another, for the decoders that measure runs
// (DMX512): each run goes from where the last one ended to the line's next change. The changes
// the reader holds are stepped through a pointer here, so that a decoder's handler of runs costs
// a compare and a load a run; past them the reader reads on.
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
        NextRead();
    }

    // Every run from the first to the one that ends the capture, in order: visit(start, end, high).
    // The runs among the changes held go by in locals.
    template <class Visit>
    void ForEach(Visit&& visit)
    {
        do {
            visit(start, end, high);
            LONGLONG runStart = start;
            LONGLONG runEnd = end;
            bool level = high;
            const LONGLONG* const last = m_heldEnd;
            for (const LONGLONG* held = m_held; held != last; ++held) {
                runStart = runEnd;
                runEnd = *held;
                level = !level;
                visit(runStart, runEnd, level);
            }
            start = runStart;
            end = runEnd;
            high = level;
        } while (NextRead());
    }

    // The step to the next run, for a decoder that asks for its runs one by one: the changes held
    // go by through the pointer, past them the reader reads on. False when this run ends at the
    // capture end.
    bool Next()
    {
        if (m_held == m_heldEnd) return NextRead();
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

    // The runs after this one handed to take(start, end, high) one by one while it asks for more
    // (returns true); the walk then stands at the run it took last. False when the capture ends
    // while it still asks. The runs among the changes held go by in locals.
    template <class Take>
    bool NextWhile(Take&& take)
    {
        for (;;) {
            const LONGLONG* held = m_held;
            const LONGLONG* const last = m_heldEnd;
            LONGLONG runStart = start;
            LONGLONG runEnd = end;
            bool level = high;
            bool more = true;
            while (more && held != last) {
                runStart = runEnd;
                runEnd = *held++;
                level = !level;
                more = take(runStart, runEnd, level);
            }
            m_held = held;
            start = runStart;
            end = runEnd;
            high = level;
            if (!more) return true;
            if (!NextRead()) return false;
            if (!take(start, end, high)) return true;
        }
    }

private:
    // The step to the next run through the reader, which then holds the changes after it for
    // ForEach; false when this run ends at the capture end.
    bool NextRead()
    {
        if (end >= m_captureEnd) return false;
        LONGLONG next = end;
        int value = 0;
        const bool changed = m_walk.Next(&next, &value);
        start = end;
        end = changed ? next : m_captureEnd;
        // The run ends where the line takes `value`; without a change the run after the last one
        // (or from `from`) holds to the capture end.
        high = changed ? value == 0 : !high;
        m_held = m_heldEnd = nullptr;
        if (changed) {
            const CBusReader::HeldChanges ahead = m_walk.HeldAfter(next);
            m_held = ahead.positions;
            m_heldEnd = ahead.positions + ahead.count;
            if (ahead.count > 0) m_walk.Skip(ahead.count);
        }
        return true;
    }

    CChangeWalk m_walk;
    const LONGLONG* m_held = nullptr;
    const LONGLONG* m_heldEnd = nullptr;
    LONGLONG m_captureEnd;

public:
    LONGLONG start;  // the run: from start up to end, at the line's level `high`
    LONGLONG end;
    bool high;
};
