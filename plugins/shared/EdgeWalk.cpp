#include "EdgeWalk.h"

#include <algorithm>
#include <bit>

#include "framework/CaptureAccess.h"

CEdgeWalk::CEdgeWalk(const CBusReader& clock, const DecodeContext& context,
                     std::initializer_list<const CBusReader*> alongside)
    : m_clock(&clock),
      m_source(context.source != nullptr ? context.source : StoredSampleSource()),
      m_end(m_source != nullptr ? m_source->GetEnd() : 0),
      m_mask(clock.Mask())
{
    m_keptLines.push_back(&clock);
    for (const CBusReader* line : alongside) {
        m_mask |= line->Mask();
        m_keptLines.push_back(line);
    }
    while (m_clockWord + 1 < ChannelMask::kWords && clock.Mask().Words[m_clockWord] == 0)
        ++m_clockWord;
    m_clockBits = clock.Mask().Words[m_clockWord];
    m_clockInOneWord = clock.Mask().count() == static_cast<size_t>(std::popcount(m_clockBits));
}

bool CEdgeWalk::Kept(const CBusReader& line) const
{
    if (IsKeptLine(line)) return true;
    for (int w = 0; w < ChannelMask::kWords; ++w)
        if ((line.Mask().Words[w] & ~m_mask.Words[w]) != 0) return false;
    return true;
}

void CEdgeWalk::Restart(LONGLONG position)
{
    if (m_positions.empty()) {
        m_positions.resize(kKeepBehind + 4 * kBatch);
        m_samples.resize(m_positions.size());
    }
    m_positions[0] = position;
    m_samples[0] = m_source->GetSample(position);
    m_count = 1;
    m_at = 0;
    m_ended = false;
}

bool CEdgeWalk::Fetch()
{
    if (m_ended) return false;
    // The changes well behind the walk go, so the arrays stay a few batches long.
    if (m_at > kKeepBehind + 2 * kBatch) {
        const size_t dropped = m_at - kKeepBehind;
        std::copy(m_positions.begin() + static_cast<std::ptrdiff_t>(dropped),
                  m_positions.begin() + static_cast<std::ptrdiff_t>(m_count), m_positions.begin());
        std::copy(m_samples.begin() + static_cast<std::ptrdiff_t>(dropped),
                  m_samples.begin() + static_cast<std::ptrdiff_t>(m_count), m_samples.begin());
        m_count -= dropped;
        m_at -= dropped;
    }
    if (m_count + kBatch > m_positions.size()) {
        m_positions.resize(2 * m_positions.size());
        m_samples.resize(m_positions.size());
    }
    LONGLONG at = m_positions[m_count - 1];
    const int found = m_source->NextChanges(&at, m_mask, &m_positions[m_count], &m_samples[m_count], kBatch);
    if (found > 0) m_count += static_cast<size_t>(found);
    m_ended = found < kBatch;
    return found > 0;
}

size_t CEdgeWalk::IndexAt(LONGLONG position)
{
    if (m_count == 0 || position < m_positions[0]) {
        Restart(position);
        return 0;
    }
    if (m_positions[m_at] == position) return m_at;
    const auto kept = m_positions.begin();
    if (m_positions[m_at] > position) {
        // Back from the last answer: a change or so, else a search.
        if (m_positions[m_at - 1] <= position) return --m_at;
        m_at =
            static_cast<size_t>(std::upper_bound(kept, kept + static_cast<std::ptrdiff_t>(m_at), position) - kept) - 1;
        return m_at;
    }
    // On from the last answer: questions mostly move by a change or two, else a search.
    for (int step = 0;; ++step) {
        if (m_at + 1 == m_count && !Fetch()) return m_at;
        if (m_positions[m_at + 1] > position) return m_at;
        if (step < 4) {
            ++m_at;
            continue;
        }
        m_at = static_cast<size_t>(std::upper_bound(kept + static_cast<std::ptrdiff_t>(m_at + 1),
                                                    kept + static_cast<std::ptrdiff_t>(m_count), position) -
                                   kept) -
               1;
    }
}

size_t CEdgeWalk::Locate(LONGLONG position) const
{
    size_t k = m_at;
    for (int step = 0; step < 4; ++step) {
        if (m_positions[k] > position)
            --k;
        else if (m_positions[k + 1] <= position)
            ++k;
        else
            return k;
    }
    const auto kept = m_positions.begin();
    return static_cast<size_t>(std::upper_bound(kept, kept + static_cast<std::ptrdiff_t>(m_count), position) - kept) -
           1;
}

int CEdgeWalk::ValueElsewhere(const CBusReader& line, LONGLONG position)
{
    if (m_source == nullptr) return 0;
    // No sample holds past the capture's last: the source says what it reads there.
    if (position >= m_end) return line.ComposeValue(m_source->GetSample(position));
    // Inside the kept changes the walk stays where it stands (a decoder looking back into the
    // clock period it just stepped over goes on from its end); elsewhere it moves there.
    const bool inside = m_count > 0 && position >= m_positions[0] && position < m_positions[m_count - 1];
    const size_t k = inside ? Locate(position) : IndexAt(position);
    if (m_positions[k] == position || Kept(line)) return line.ComposeValue(m_samples[k]);
    // Between kept changes a line the walk does not keep may have changed.
    return line.ComposeValue(m_source->GetSample(position));
}

BOOL CEdgeWalk::NextOf(const CBusReader& line, LONGLONG* position)
{
    if (m_source == nullptr || !Kept(line)) {
        // The walk does not see this line's changes: CBusReader's own step.
        if (m_source != nullptr) return line.Next(position);
        *position = GetCaptureEnd();
        return FALSE;
    }
    IndexAt(*position);
    const ChannelMask& mask = line.Mask();
    int first = 0, end = ChannelMask::kWords;  // the words that hold the line's channels
    while (first + 1 < end && mask.Words[first] == 0)
        ++first;
    while (end - 1 > first && mask.Words[end - 1] == 0)
        --end;
    if (end - first == 1) return NextInWord(first, mask.Words[first], position);
    const ChannelMask from = m_samples[m_at];
    for (;;) {
        if (m_at + 1 == m_count && !Fetch()) {
            *position = GetCaptureEnd();
            return FALSE;
        }
        const DWORD* sample = m_samples[++m_at].Words;
        for (int w = first; w < end; ++w) {
            if (((sample[w] ^ from.Words[w]) & mask.Words[w]) != 0) {
                *position = m_positions[m_at];
                return TRUE;
            }
        }
    }
}

BOOL CEdgeWalk::NextInWord(int word, DWORD bits, LONGLONG* position)
{
    const DWORD from = m_samples[m_at].Words[word] & bits;
    for (;;) {
        if (m_at + 1 == m_count && !Fetch()) {
            *position = GetCaptureEnd();
            return FALSE;
        }
        if ((m_samples[++m_at].Words[word] & bits) != from) {
            *position = m_positions[m_at];
            return TRUE;
        }
    }
}

BOOL CEdgeWalk::NextHighEdge(LONGLONG* position)
{
    if (!Next(position)) return FALSE;
    return ValueAt(*m_clock, *position) != 0 ? TRUE : Next(position);
}

BOOL CEdgeWalk::NextLowEdge(LONGLONG* position)
{
    if (!Next(position)) return FALSE;
    return ValueAt(*m_clock, *position) == 0 ? TRUE : Next(position);
}
