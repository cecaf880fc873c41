/*
 * Keeps a sliding window of one line's level changes, read from the capture in batches, so that
 * repeated or stepwise questions are answered from arrays. Start has to run first, as it binds the
 * line and the sample source; FirstAfter turns a position into an index, and FetchTo extends the
 * window when an index lies past it. Indices count from m_head, so one held across DropBefore or a
 * restart no longer names the same change.
 */
#include "LineChanges.h"

#include <algorithm>

#include "framework/CaptureAccess.h"

void CLineChanges::Start(const CBusReader& line, const DecodeContext& context, const CBusReader* alongside)
{
    m_line = &line;
    m_alongside = alongside;
    m_source = context.source != nullptr ? context.source : StoredSampleSource();
    m_end = m_source != nullptr ? m_source->GetEnd() : 0;
    m_batchPositions.resize(kBatch);
    m_batchSamples.resize(kBatch);
    Restart(-1);
}

void CLineChanges::Restart(LONGLONG from)
{
    m_base = from;
    m_levelAtBase = -1;
    m_positions.clear();
    m_levels.clear();
    m_alongsideValues.clear();
    m_head = m_hint = 0;
}

size_t CLineChanges::FirstAfter(LONGLONG from)
{
    // Changes at or before the base are not kept, so an earlier question cannot be answered from
    // the window.
    if (m_base < 0 || from < m_base) Restart(from);
    const size_t n = Kept();
    // Questions mostly move on (or back) by a change or two from the last answer.
    size_t k = std::min(m_hint, n);
    for (int step = 0; step < kHintSteps && k < n && Position(k) <= from; ++step)
        ++k;
    for (int step = 0; step < kHintSteps && k > 0 && Position(k - 1) > from; ++step)
        --k;
    // The few steps from the hint may stop short of the answer, so the result is checked from both
    // sides before the binary search is skipped.
    const bool hinted = (k == n || Position(k) > from) && (k == 0 || Position(k - 1) <= from);
    if (!hinted) {
        const auto kept = m_positions.begin() + static_cast<std::ptrdiff_t>(m_head);
        k = static_cast<size_t>(std::upper_bound(kept, m_positions.end(), from) - kept);
    }
    // Past every kept change: fetch on until one comes after `from`.
    while (k == Kept() && FetchTo(k)) {
        while (k < Kept() && Position(k) <= from)
            ++k;
    }
    m_hint = k;
    return k;
}

bool CLineChanges::Next(LONGLONG* position, bool* level)
{
    const size_t k = FirstAfter(*position);
    if (!Has(k)) {
        *position = m_end;
        return false;
    }
    *position = Position(k);
    if (level != nullptr) *level = LevelAfter(k);
    return true;
}

bool CLineChanges::LevelBefore(size_t k)
{
    if (k > 0) return LevelAfter(k - 1);
    if (m_levelAtBase < 0) m_levelAtBase = m_line->IsHighAt(m_base) ? 1 : 0;
    return m_levelAtBase != 0;
}

void CLineChanges::DropBefore(size_t k)
{
    k = std::min(k, Kept());
    if (k == 0) return;
    // The last dropped change becomes the base, and its level is saved so LevelBefore(0) needs no
    // call into the capture.
    m_base = Position(k - 1);
    m_levelAtBase = LevelAfter(k - 1) ? 1 : 0;
    m_head += k;
    m_hint = m_hint > k ? m_hint - k : 0;
}

bool CLineChanges::FetchTo(size_t k)
{
    if (m_source == nullptr) return false;
    while (m_head + k >= m_positions.size()) {
        // The dropped changes go once they are the larger part, so the arrays stay a few batches long.
        if (m_head > 0 && m_head >= m_positions.size() / 2) {
            // Erasing the prefix and zeroing m_head together keeps the indices valid: with m_head
            // at 600, index 10 moves from slot 610 to slot 10.
            m_positions.erase(m_positions.begin(), m_positions.begin() + static_cast<std::ptrdiff_t>(m_head));
            m_levels.erase(m_levels.begin(), m_levels.begin() + static_cast<std::ptrdiff_t>(m_head));
            if (m_alongside != nullptr)
                m_alongsideValues.erase(m_alongsideValues.begin(),
                                        m_alongsideValues.begin() + static_cast<std::ptrdiff_t>(m_head));
            m_head = 0;
        }
        // Fetching resumes after the last kept change, or from the base when the window is empty.
        LONGLONG at = m_positions.size() > m_head ? m_positions.back() : m_base;
        const int found =
            m_source->NextChanges(&at, m_line->Mask(), m_batchPositions.data(), m_batchSamples.data(), kBatch);
        if (found <= 0) return false;
        for (int i = 0; i < found; ++i) {
            m_positions.push_back(m_batchPositions[i]);
            m_levels.push_back(m_line->ComposeValue(m_batchSamples[i]) != 0 ? 1 : 0);
            if (m_alongside != nullptr) m_alongsideValues.push_back(m_alongside->ComposeValue(m_batchSamples[i]));
        }
    }
    return true;
}

// With falls at 10, 20 and 30, from = 10 and to = 20 gives 1: the fall at 10 is not after `from`,
// and the one at 20 is counted and ends the walk.
LONGLONG CountFallsUpTo(CLineChanges& line, LONGLONG from, LONGLONG to)
{
    size_t k = line.FirstAfter(from);
    line.DropBefore(k);
    k = 0;
    bool high = line.LevelBefore(k);
    LONGLONG falls = 0;
    for (;; ++k) {
        // Index 0 is then the next change to fetch, while `high` carries the level across the
        // drop.
        if (k == line.Kept() && k > 0 && line.Position(k - 1) < to) {
            line.DropBefore(k);
            k = 0;
        }
        if (!line.Has(k)) break;
        const bool level = line.LevelAfter(k);
        if (high && !level) {
            ++falls;
            if (line.Position(k) >= to) break;
        }
        high = level;
    }
    return falls;
}
