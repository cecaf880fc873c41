#pragma once
// SCL and SDA as the analyzer reads them: levels at positions, the next change of a line, and the
// seek to a level, answered from the kept changes of both lines.
//
// The analyzer asks about the two lines in turn. Asked of the sample source line by line, every
// question changes the source's mask, so each costs a fresh search that steps over the other
// line's edges; here the changes of both lines are fetched together in batches and kept (from
// the lowest position still to be asked about), and each line keeps the stretch of one level it
// was last asked about.
#include "LineChanges.h"

// One line of the pair (CLineChanges::kFirstLine or kSecondLine), kept as the stretch of one
// level around the position last asked about.
class CLineStretch {
public:
    CLineStretch(CLineChanges& changes, int line, LONGLONG end) : m_changes(changes), m_line(line), m_end(end) {}

    // The level at pos, which lies inside the capture.
    bool HighAt(LONGLONG pos)
    {
        Cover(pos);
        return m_high;
    }
    // The next change after pos (inside the capture); the capture end when there is none.
    LONGLONG NextChange(LONGLONG pos)
    {
        Cover(pos);
        return m_to;
    }
    // Moves pos to where the line is high (low): pos itself or the next change. FALSE with pos at
    // the capture end when there is neither; FALSE with pos kept when pos is outside the capture.
    BOOL Seek(LONGLONG* pos, bool high)
    {
        if (*pos < 0 || *pos >= m_end) return FALSE;
        Cover(*pos);
        if (m_high == high) return TRUE;
        *pos = m_to;  // the level turns there, or the capture ends
        return m_to < m_end;
    }

private:
    void Cover(LONGLONG pos)
    {
        if (pos < m_from || pos >= m_to) Begin(pos);
    }
    void Begin(LONGLONG pos);

    CLineChanges& m_changes;
    int m_line;
    LONGLONG m_end;
    LONGLONG m_from = 0, m_to = 0;  // [m_from, m_to): the line's level is m_high; empty at first
    bool m_high = false;
};
