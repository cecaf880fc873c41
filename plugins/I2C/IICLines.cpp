#include "IICLines.h"

#include <bit>

namespace {

// Changes looked through for one line's next change before the source is asked directly (it
// passes over whole blocks where the line stays), and the farthest the window walks ahead to
// reach a position before it starts afresh there: a line stuck at one level while the other
// toggles is not buffered whole.
constexpr size_t kMaxScan = 4096;
// Forgotten changes are dropped once they are this many and at least half of the window.
constexpr size_t kDropAfter = 4096;
constexpr int kBatch = 64;  // changes read from the source at once

}  // namespace

CChangeWindow::CChangeWindow(ISampleSource* source, const ChannelMask& scl, const ChannelMask& sda, LONGLONG end)
    : m_source(source),
      m_masks{scl, sda},
      m_both(scl | sda),
      m_end(end)
{
    for (int line = 0; line < 2; ++line) {
        const ChannelMask& mask = m_masks[line];
        for (int word = 0; word < ChannelMask::kWords; ++word) {
            if (mask.Words[word] == 0) continue;
            m_channels[line] = {word, DWORD{1} << std::countr_zero(mask.Words[word])};
            break;
        }
    }
}

BYTE CChangeWindow::LevelsOf(const ChannelMask& sample) const
{
    BYTE levels = 0;
    for (int line = 0; line < 2; ++line)
        if ((sample.Words[m_channels[line].word] & m_channels[line].bit) != 0) levels |= BYTE(1u << line);
    return levels;
}

void CChangeWindow::Restart(LONGLONG pos)
{
    m_dropped += m_changes.size();
    m_changes.clear();
    m_first = 0;
    m_complete = false;
    m_changes.push_back({pos, LevelsOf(m_source->GetSample(pos))});
}

bool CChangeWindow::Extend()
{
    if (m_complete) return false;
    // Changes are read a batch at a time: the source's walk then costs one call per batch.
    LONGLONG positions[kBatch];
    ChannelMask samples[kBatch];
    LONGLONG next = m_changes.back().at;
    const int found = m_source->NextChanges(&next, m_both, positions, samples, kBatch);
    const size_t before = m_changes.size();
    for (int k = 0; k < found && !m_complete; ++k) {
        if (positions[k] <= m_changes.back().at)
            m_complete = true;  // a source that does not move on
        else
            m_changes.push_back({positions[k], LevelsOf(samples[k])});
    }
    if (found == 0) m_complete = true;
    return m_changes.size() > before;
}

size_t CChangeWindow::IndexOf(LONGLONG pos, Hint* hint)
{
    if (m_changes.empty() || pos < m_changes[m_first].at) Restart(pos);
    for (const size_t from = m_changes.size(); m_changes.back().at <= pos && !m_complete;) {
        if (m_changes.size() - from >= kMaxScan) {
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

bool CChangeWindow::Stretch(Line line, LONGLONG pos, Hint* hint, bool* high, LONGLONG* next)
{
    const size_t i = IndexOf(pos, hint);
    const BYTE bit = BYTE(1u << line);
    const BYTE from = m_changes[i].levels & bit;
    *high = from != 0;
    size_t j = i + 1;
    for (; j - i <= kMaxScan; ++j) {
        if (j == m_changes.size() && !Extend()) return false;
        if ((m_changes[j].levels & bit) != from) {
            *next = m_changes[j].at;
            *hint = m_dropped + j;  // the line's next question is most likely about its change
            return true;
        }
    }
    // The line stays while the other changes on: the source finds its change from the last
    // change looked at.
    const LONGLONG looked = m_changes[j - 1].at;
    LONGLONG found = looked;
    m_source->NextChange(&found, m_masks[line]);
    if (found <= looked) return false;
    *next = found;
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

void CLineStretch::Begin(LONGLONG pos)
{
    m_from = pos;
    if (!m_window.Stretch(m_line, pos, &m_hint, &m_high, &m_to)) m_to = m_end;
}
