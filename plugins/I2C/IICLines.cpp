#include "IICLines.h"

namespace {

// Changes of the lines looked through for one line's next change before the source is asked
// directly (it passes over whole blocks where the line stays), and the farthest the window walks
// ahead to reach a position before it starts afresh there: a line stuck at one level while the
// other toggles is not buffered whole.
constexpr size_t kMaxScan = 4096;
// Forgotten changes are dropped once they are this many and at least half of the window.
constexpr size_t kDropAfter = 4096;
// A line's position this many stretches past its last is looked up afresh.
constexpr int kForwardSteps = 4;

}  // namespace

CChangeWindow::CChangeWindow(ISampleSource* source, const ChannelMask& lines, LONGLONG end)
    : m_source(source),
      m_lines(lines),
      m_end(end)
{}

void CChangeWindow::Restart(LONGLONG pos)
{
    m_dropped += m_changes.size();
    m_changes.clear();
    m_first = 0;
    m_complete = false;
    m_changes.push_back({pos, m_source->GetSample(pos) & m_lines});
}

bool CChangeWindow::Extend()
{
    if (m_complete) return false;
    LONGLONG next = m_changes.back().at;
    const ChannelMask sample = m_source->NextChange(&next, m_lines);
    if (next <= m_changes.back().at) {
        m_complete = true;
        return false;
    }
    m_changes.push_back({next, sample & m_lines});
    return true;
}

size_t CChangeWindow::IndexOf(LONGLONG pos, Hint* hint)
{
    if (m_changes.empty() || pos < m_changes[m_first].at) Restart(pos);
    for (size_t walked = 0; m_changes.back().at <= pos && !m_complete; ++walked) {
        if (walked == kMaxScan) {
            Restart(pos);
            break;
        }
        Extend();
    }
    size_t i = *hint < m_dropped + m_first ? m_first : *hint - m_dropped;
    if (i >= m_changes.size()) i = m_changes.size() - 1;
    while (i + 1 < m_changes.size() && m_changes[i + 1].at <= pos)
        ++i;
    while (m_changes[i].at > pos)
        --i;
    *hint = m_dropped + i;
    return i;
}

ChannelMask CChangeWindow::ValueAt(LONGLONG pos, Hint* hint) { return m_changes[IndexOf(pos, hint)].value; }

bool CChangeWindow::NextChange(LONGLONG* pos, const ChannelMask& mask, ChannelMask* value, Hint* hint)
{
    const size_t i = IndexOf(*pos, hint);
    const ChannelMask from = m_changes[i].value & mask;
    size_t j = i + 1;
    for (; j - i <= kMaxScan; ++j) {
        if (j == m_changes.size() && !Extend()) return false;
        if ((m_changes[j].value & mask) != from) {
            *pos = m_changes[j].at;
            *value = m_changes[j].value;
            return true;
        }
    }
    // The line stays while the other changes on: the source finds its change from the last
    // change looked at.
    const LONGLONG looked = m_changes[j - 1].at;
    LONGLONG next = looked;
    const ChannelMask sample = m_source->NextChange(&next, mask);
    if (next <= looked) return false;
    *pos = next;
    *value = sample & m_lines;
    return true;
}

void CChangeWindow::Forget(LONGLONG floor)
{
    while (m_first + 1 < m_changes.size() && m_changes[m_first + 1].at <= floor)
        ++m_first;
    if (m_first >= kDropAfter && 2 * m_first >= m_changes.size()) {
        m_changes.erase(m_changes.begin(), m_changes.begin() + static_cast<std::ptrdiff_t>(m_first));
        m_dropped += m_first;
        m_first = 0;
    }
}

CLineStretch::CLineStretch(CChangeWindow& window, const ChannelMask& mask, LONGLONG end)
    : m_window(window),
      m_mask(mask),
      m_end(end)
{}

BOOL CLineStretch::Seek(LONGLONG* pos, bool high)
{
    if (*pos < 0 || *pos >= m_end) return FALSE;
    const ChannelMask wanted = high ? m_mask : ChannelMask();
    Cover(*pos);
    if (m_value == wanted) return TRUE;
    if (m_to < m_end && m_nextValue == wanted) {
        *pos = m_to;
        return TRUE;
    }
    *pos = m_end;
    return FALSE;
}

void CLineStretch::Cover(LONGLONG pos)
{
    if (m_known && m_from <= pos && pos < m_to) return;
    if (m_known && pos >= m_to) {
        for (int step = 0; step < kForwardSteps && pos >= m_to && m_to < m_end; ++step)
            Begin(m_to, m_nextValue);
        if (pos < m_to) return;
    }
    Begin(pos, m_window.ValueAt(pos, &m_hint) & m_mask);
}

void CLineStretch::Begin(LONGLONG from, const ChannelMask& value)
{
    m_known = true;
    m_from = from;
    m_value = value;
    LONGLONG next = from;
    ChannelMask there;
    if (m_window.NextChange(&next, m_mask, &there, &m_hint)) {
        m_to = next;
        m_nextValue = there & m_mask;
    } else {
        m_to = m_end;
    }
}
