#pragma once
// SCL and SDA as the analyzer reads them: levels at positions, the next change of a line, and the
// seek to a level, answered from one forward walk over the changes of both lines.
//
// The analyzer asks about the two lines in turn. Asked of the sample source line by line, every
// question changes the source's mask, so each costs a fresh search that steps over the other
// line's edges; here the source walks under the mask of both lines, change by change, and each
// line keeps the stretch of one value it was last asked about.
#include <vector>

#include "ChannelMask.h"
#include "ISampleSource.h"
#include "platform/core/Types.h"

// The changes of the lines (the sample under their mask at each), read forwards and kept from the
// lowest position still to be asked about.
class CChangeWindow {
public:
    CChangeWindow(ISampleSource* source, const ChannelMask& lines, LONGLONG end);

    // Each reader keeps a hint, the change it last stood at, from which its next question is
    // looked up.
    using Hint = size_t;

    // The sample under the lines' mask at pos, inside the capture.
    ChannelMask ValueAt(LONGLONG pos, Hint* hint);
    // The next position after pos where the sample under `mask` (part of the lines' mask) differs,
    // with the sample under the lines' mask there; false when there is none.
    bool NextChange(LONGLONG* pos, const ChannelMask& mask, ChannelMask* value, Hint* hint);
    // Positions before `floor` will not be asked about again (a question about one starts the
    // window afresh there).
    void Forget(LONGLONG floor);

private:
    struct Change {
        LONGLONG at = 0;
        ChannelMask value;
    };
    size_t IndexOf(LONGLONG pos, Hint* hint);
    void Restart(LONGLONG pos);
    bool Extend();

    ISampleSource* m_source;
    ChannelMask m_lines;
    LONGLONG m_end;
    std::vector<Change> m_changes;  // from m_first on: [at, next at) holds value
    size_t m_first = 0;
    size_t m_dropped = 0;  // changes dropped before m_changes[0]: a hint counts them too
    bool m_complete = false;  // the last change is the capture's last
};

// One line (the channels of a mask inside the window's), kept as the stretch of one value around
// the position last asked about, with the line's value where the next stretch begins.
class CLineStretch {
public:
    CLineStretch(CChangeWindow& window, const ChannelMask& mask, LONGLONG end);

    // Whether every channel of the mask is high at pos, which lies inside the capture.
    bool HighAt(LONGLONG pos)
    {
        Cover(pos);
        return m_value == m_mask;
    }
    // The next change after pos (inside the capture); the capture end when there is none.
    LONGLONG NextChange(LONGLONG pos)
    {
        Cover(pos);
        return m_to;
    }
    // Moves pos to where every channel of the line is high (to where all are low): pos itself or,
    // as the older framework looks, the next change. FALSE with pos at the capture end when
    // neither is; FALSE with pos kept when pos is outside the capture.
    BOOL Seek(LONGLONG* pos, bool high);

private:
    void Cover(LONGLONG pos);
    void Begin(LONGLONG from, const ChannelMask& value);

    CChangeWindow& m_window;
    ChannelMask m_mask;
    LONGLONG m_end;
    CChangeWindow::Hint m_hint = 0;
    bool m_known = false;
    LONGLONG m_from = 0, m_to = 0;  // [m_from, m_to): the line's value is m_value
    ChannelMask m_value;
    ChannelMask m_nextValue;  // its value at m_to
};
