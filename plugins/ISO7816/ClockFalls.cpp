#include "ClockFalls.h"

#include <algorithm>

#include "framework/CaptureAccess.h"

void CClockFalls::Start(const CBusReader& line, const DecodeContext& context)
{
    m_line = &line;
    m_source = context.source != nullptr ? context.source : StoredSampleSource();
    m_batchPositions.resize(kBatch);
    m_batchSamples.resize(kBatch);
    m_base = -1;
}

void CClockFalls::Restart(LONGLONG from)
{
    m_base = from;
    m_levelAtBase = m_line->IsHighAt(from) != FALSE;
    m_positions.clear();
    m_levels.clear();
    m_first = 0;
}

bool CClockFalls::Fetch()
{
    if (m_source == nullptr) return false;
    // Entries behind every later question make room first, so the lists stay a few batches long.
    if (m_first > 0) {
        m_base = m_positions[m_first - 1];
        m_levelAtBase = m_levels[m_first - 1];
        m_positions.erase(m_positions.begin(), m_positions.begin() + static_cast<std::ptrdiff_t>(m_first));
        m_levels.erase(m_levels.begin(), m_levels.begin() + static_cast<std::ptrdiff_t>(m_first));
        m_first = 0;
    }
    LONGLONG at = m_positions.empty() ? m_base : m_positions.back();
    const int found = m_source->NextChanges(&at, m_line->Mask(), m_batchPositions.data(), m_batchSamples.data(), kBatch);
    for (int k = 0; k < found; ++k) {
        m_positions.push_back(m_batchPositions[k]);
        m_levels.push_back(m_line->ComposeValue(m_batchSamples[k]) != 0);
    }
    return found > 0;
}

LONGLONG CClockFalls::CountUpToFallAfter(LONGLONG from, LONGLONG to)
{
    // Kept changes serve a question from inside them; any other starts afresh at `from`.
    if (m_base < 0 || from < m_base || m_positions.empty() || from >= m_positions.back()) Restart(from);
    size_t k = static_cast<size_t>(std::upper_bound(m_positions.begin(), m_positions.end(), from) - m_positions.begin());
    m_first = k;
    bool high = k == 0 ? m_levelAtBase : m_levels[k - 1];
    LONGLONG falls = 0;
    for (;; ++k) {
        if (k == m_positions.size()) {
            // Changes before `to` are behind the next question (which starts at or after this
            // one's run end, as a rule): only those from `to` on are kept across the fetch.
            if (k > 0 && m_positions[k - 1] < to) m_first = k;
            const size_t kept = k - m_first;
            if (!Fetch()) break;
            k = m_first + kept;
        }
        const bool level = m_levels[k];
        if (high && !level) {
            ++falls;
            if (m_positions[k] >= to) break;
        }
        high = level;
    }
    return falls;
}
