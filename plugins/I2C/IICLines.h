#pragma once
// SCL and SDA as the analyzer reads them: levels at positions, the next change of a line, and the
// seek to a level, answered from one forward walk over the changes of both lines.
//
// The analyzer asks about the two lines in turn. Asked of the sample source line by line, every
// question changes the source's mask, so each costs a fresh search that steps over the other
// line's edges; here the source walks under the mask of both lines, change by change, and each
// line keeps the stretch of one level it was last asked about.
#include <vector>

#include "ChannelMask.h"
#include "ISampleSource.h"
#include "platform/core/Types.h"

// The changes of two one-channel lines (both levels at each), read forwards and kept from the
// lowest position still to be asked about.
class CChangeWindow {
public:
    enum Line { kScl = 0, kSda = 1 };
    // Each reader keeps a hint, the change it last stood at, from which its next question is
    // looked up.
    using Hint = size_t;

    // Both masks have exactly one channel (they may be the same one).
    CChangeWindow(ISampleSource* source, const ChannelMask& scl, const ChannelMask& sda, LONGLONG end);

    // The line's level at pos (inside the capture) and its next change after pos: false (*next
    // untouched) when there is none.
    bool Stretch(Line line, LONGLONG pos, Hint* hint, bool* high, LONGLONG* next);
    // Positions before `floor` will not be asked about again (a question about one starts the
    // window afresh there).
    void Forget(LONGLONG floor);

private:
    struct Change {
        LONGLONG at = 0;
        BYTE levels = 0;  // bit k: line k is high
    };
    struct Channel {
        int word = 0;
        DWORD bit = 0;
    };
    BYTE LevelsOf(const ChannelMask& sample) const;
    size_t IndexOf(LONGLONG pos, Hint* hint);
    void Restart(LONGLONG pos);
    bool Extend();

    ISampleSource* m_source;
    ChannelMask m_masks[2];
    ChannelMask m_both;
    Channel m_channels[2];
    LONGLONG m_end;
    std::vector<Change> m_changes;  // from m_first on: [at, next at) holds levels
    size_t m_first = 0;
    size_t m_dropped = 0;     // changes dropped before m_changes[0]: a hint counts them too
    bool m_complete = false;  // the last change is the capture's last
};

// One line, kept as the stretch of one level around the position last asked about.
class CLineStretch {
public:
    CLineStretch(CChangeWindow& window, CChangeWindow::Line line, LONGLONG end)
        : m_window(window),
          m_line(line),
          m_end(end)
    {}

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

    CChangeWindow& m_window;
    CChangeWindow::Line m_line;
    LONGLONG m_end;
    CChangeWindow::Hint m_hint = 0;
    LONGLONG m_from = 0, m_to = 0;  // [m_from, m_to): the line's level is m_high; empty at first
    bool m_high = false;
};
