#include "EdgeWalk.h"

#include <algorithm>

CEdgeWalk::CEdgeWalk(const CBusReader& clock, const DecodeContext& context,
                     std::initializer_list<const CBusReader*> alongside)
    : m_clock(&clock),
      m_source(context.source),
      m_end(m_source != nullptr ? m_source->GetEnd() : 0),
      m_mask(clock.Mask())
{
    m_keptLines.push_back(&clock);
    for (const CBusReader* line : alongside) {
        m_mask |= line->Mask();
        m_keptLines.push_back(line);
    }
    const LineWords kept = WordsOf(m_mask);
    m_firstWord = kept.first;
    m_width = kept.end - kept.first;
    m_clockWords = WordsOf(clock.Mask());
    m_clockInOneWord = m_clockWords.end - m_clockWords.first == 1;
    m_clockWord = m_clockWords.first;
    m_clockBits = clock.Mask().Words[m_clockWord];
    // One bit set, tested without a bit count (a library call on the baseline build).
    m_clockOneChannel = m_clockInOneWord && m_clockBits != 0 && (m_clockBits & (m_clockBits - 1)) == 0;
    m_clockAlone = m_clockOneChannel && m_mask == clock.Mask();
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
        m_words.resize(m_positions.size() * static_cast<size_t>(m_width));
    }
    m_positions[0] = position;
    KeepSample(0, m_source->GetSample(position));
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
        const auto width = static_cast<std::ptrdiff_t>(m_width);
        std::copy(m_words.begin() + static_cast<std::ptrdiff_t>(dropped) * width,
                  m_words.begin() + static_cast<std::ptrdiff_t>(m_count) * width, m_words.begin());
        m_count -= dropped;
        m_at -= dropped;
    }
    if (m_count + kBatch > m_positions.size()) {
        m_positions.resize(2 * m_positions.size());
        m_words.resize(m_positions.size() * static_cast<size_t>(m_width));
    }
    LONGLONG at = m_positions[m_count - 1];
    int found = 0;
    if (m_width == 1) {
        found = m_source->NextGroupChanges(&at, m_firstWord, m_mask.Words[m_firstWord], &m_positions[m_count],
                                           &m_words[m_count], kBatch);
    } else {
        m_staged.resize(kBatch);
        found = m_source->NextChanges(&at, m_mask, &m_positions[m_count], m_staged.data(), kBatch);
        for (int k = 0; k < found; ++k)
            KeepSample(m_count + static_cast<size_t>(k), m_staged[static_cast<size_t>(k)]);
    }
    if (found > 0) m_count += static_cast<size_t>(found);
    m_ended = found == 0;  // a source may give fewer than asked before its end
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
    if (m_positions[k] == position || Kept(line)) return KeptValue(line, k);
    // Between kept changes a line the walk does not keep may have changed.
    return line.ComposeValue(m_source->GetSample(position));
}

int CEdgeWalk::KeptValueChannelByChannel(const CBusReader& line, size_t k) const
{
    const LineWords words = WordsOf(line.Mask());
    if (!HoldsWord(words.first) || !HoldsWord(words.end - 1))
        return line.ComposeValue(m_source->GetSample(m_positions[k]));
    ChannelMask sample;
    for (int w = words.first; w < words.end; ++w)
        sample.Words[w] = KeptWord(k, w);
    return line.ComposeValue(sample);
}

void CEdgeWalk::KeepSample(size_t k, const ChannelMask& sample)
{
    std::copy_n(sample.Words + m_firstWord, m_width, &m_words[k * static_cast<size_t>(m_width)]);
}

CEdgeWalk::LineWords CEdgeWalk::WordsOf(const ChannelMask& mask)
{
    LineWords words{&mask, 0, ChannelMask::kWords};
    while (words.first + 1 < words.end && mask.Words[words.first] == 0)
        ++words.first;
    while (words.end - 1 > words.first && mask.Words[words.end - 1] == 0)
        --words.end;
    return words;
}

size_t CEdgeWalk::ChangeAfter(size_t k, const LineWords& line)
{
    // The next kept change after k, fetched when needed; false when there is none.
    auto step = [this, &k] {
        if (k + 1 == m_count) {
            if (m_count - m_at > kLookAhead) return false;  // kFar
            const size_t at = m_at;
            if (!Fetch()) return false;
            k -= at - m_at;  // the changes well behind the walk that went
        }
        ++k;
        return true;
    };
    const DWORD* mask = line.mask->Words;
    if (line.end - line.first == 1) {  // most lines: one word to compare
        const int w = line.first;
        const DWORD bits = mask[w];
        const DWORD from = KeptWord(k, w) & bits;
        for (;;) {
            // Through the kept changes with the arrays in registers, then fetching on.
            const Column words = ColumnOf(w);
            for (const size_t kept = m_count; k + 1 < kept;)
                if ((words[++k] & bits) != from) return k;
            if (!step()) return m_ended ? kNone : kFar;
            if ((KeptWord(k, w) & bits) != from) return k;
        }
    }
    DWORD from[ChannelMask::kWords] = {};
    for (int w = line.first; w < line.end; ++w)
        from[w] = KeptWord(k, w) & mask[w];
    while (step())
        for (int w = line.first; w < line.end; ++w)
            if ((KeptWord(k, w) & mask[w]) != from[w]) return k;
    return m_ended ? kNone : kFar;
}

bool CEdgeWalk::CaptureChangeOf(const CBusReader& line, LONGLONG from, LONGLONG* position, ChannelMask* sample)
{
    *position = from;
    *sample = m_source->NextChange(position, line.Mask());
    return *position != from;
}

BOOL CEdgeWalk::StepToChangeOf(const CBusReader& line, const LineWords& words, LONGLONG* position)
{
    const size_t k = ChangeAfter(m_at, words);
    if (k != kFar) return StepTo(k, position);
    LONGLONG at = 0;
    ChannelMask sample;
    // The line is at the same level from the change asked about to the last kept one.
    if (!CaptureChangeOf(line, m_positions[m_count - 1], &at, &sample)) return StepTo(kNone, position);
    Restart(at);  // nothing between is kept: the walk goes on from there
    return StandAt(0, position);
}

BOOL CEdgeWalk::StepTo(size_t k, LONGLONG* position)
{
    if (k == kNone) {
        m_at = m_count - 1;
        *position = m_end;
        return FALSE;
    }
    m_at = k;
    *position = m_positions[k];
    return TRUE;
}

BOOL CEdgeWalk::NextOf(const CBusReader& line, LONGLONG* position)
{
    if (m_source == nullptr || !Kept(line)) {
        // The walk does not see this line's changes: CBusReader's own step.
        if (m_source != nullptr) return line.Next(position);
        *position = m_end;
        return FALSE;
    }
    IndexAt(*position);
    return StepToChangeOf(line, &line == m_clock ? m_clockWords : WordsOf(line.Mask()), position);
}

BOOL CEdgeWalk::PeekNextOf(const CBusReader& line, LONGLONG* position, int* value)
{
    if (m_source == nullptr || !Kept(line) || m_count == 0 || *position < m_positions[0]) {
        // Outside what the walk keeps: it moves there.
        if (!NextOf(line, position)) return FALSE;
        if (value != nullptr) *value = ValueAt(line, *position);
        return TRUE;
    }
    // From inside the kept changes, through them (fetching on a little); from past them, or when
    // the line stays put for long, the capture answers and the walk stays.
    const LONGLONG lastKept = m_positions[m_count - 1];
    size_t k = kFar;
    if (*position <= lastKept)
        k = ChangeAfter(*position == lastKept ? m_count - 1 : Locate(*position), WordsOf(line.Mask()));
    ChannelMask far;
    const LONGLONG from = std::max(*position, m_positions[m_count - 1]);  // the kept ones may have grown
    if (k == kNone || (k == kFar && !CaptureChangeOf(line, from, position, &far))) {
        *position = m_end;
        return FALSE;
    }
    if (k != kFar) *position = m_positions[k];
    if (value != nullptr) *value = k == kFar ? line.ComposeValue(far) : KeptValue(line, k);
    return TRUE;
}

BOOL CEdgeWalk::NextEdgeStepwise(LONGLONG* position, bool high)
{
    if (!Next(position)) return FALSE;
    return (ValueAt(*m_clock, *position) != 0) == high ? TRUE : Next(position);
}

int CEdgeWalk::ShiftIn(LONGLONG* position, const CBusReader& line, bool rising, int most, LONGLONG before, DWORD* bits,
                       bool* ended)
{
    *ended = false;
    if (!StandsAt(*position) || !m_clockOneChannel)
        return ShiftInStepwise(position, line, rising, most, before, bits, ended);
    const DWORD sampledLevel = rising ? m_clockBits : 0;  // the clock's at its sampling edges
    size_t k = m_at;
    int count = 0;
    DWORD value = *bits;
    for (;;) {
        // Edges inside the kept changes without a call (a serial word's bits come at every
        // other clock change): the arrays held in registers.
        const size_t kept = m_count;
        const LONGLONG* positions = m_positions.data();
        const Column clock = ColumnOf(m_clockWord);
        const auto clockAt = [clock, bits = m_clockBits](size_t at) { return clock[at] & bits; };
        const LineColumn lineAt = LineColumnOf(line);
        while (count < most && positions[k] < before) {
            value = (value << 1) | static_cast<DWORD>(lineAt(k) != 0);
            if (++count == most) break;
            const size_t next = NextSamplingChange(clockAt, k, kept, sampledLevel);
            if (next >= kept) {
                // The edge lies past the kept changes: found step by step, fetching on.
                m_at = k;
                LONGLONG at = positions[k];
                if (!NextEdge(&at, rising)) {
                    *bits = value;
                    *ended = true;
                    *position = at;
                    return count;
                }
                if (!StandsAt(at)) {
                    *bits = value;
                    count += ShiftInStepwise(&at, line, rising, most - count, before, bits, ended);
                    *position = at;
                    return count;
                }
                k = m_at;
                break;  // the arrays again
            }
            k = next;
        }
        if (count == most || m_positions[k] >= before) break;
    }
    *bits = value;
    StandAt(k, position);
    return count;
}

int CEdgeWalk::ShiftInStepwise(LONGLONG* position, const CBusReader& line, bool rising, int most, LONGLONG before,
                               DWORD* bits, bool* ended)
{
    int count = 0;
    DWORD value = *bits;
    while (count < most && *position < before) {
        value = (value << 1) | static_cast<DWORD>(ValueAt(line, *position) != 0);
        if (++count < most && !NextEdge(position, rising)) {
            *ended = true;
            break;
        }
    }
    *bits = value;
    return count;
}

int CEdgeWalk::SamplePeriods(LONGLONG* position, const CBusReader& line, int count, LONGLONG longest, Period* periods,
                             bool* ended)
{
    *ended = false;
    if (!StandsAt(*position) || !m_clockInOneWord || !Kept(line))
        return SamplePeriodsStepwise(position, line, count, longest, periods, ended);
    size_t k = m_at;
    int i = 0;
    while (i < count) {
        // Periods inside the kept changes without a call.
        bool tooLong = false;
        const LineColumn lineAt = LineColumnOf(line);
        i += m_width == 1 ? PeriodsAmongKept<1>(&k, lineAt, count - i, longest, periods + i, &tooLong)
                          : PeriodsAmongKept<0>(&k, lineAt, count - i, longest, periods + i, &tooLong);
        if (tooLong) {
            StandAt(k, position);
            return i;
        }
        if (i == count) break;
        // A period reaching past the kept changes: step by step, fetching on.
        m_at = k;
        LONGLONG at = m_positions[k];
        if (SamplePeriodsStepwise(&at, line, 1, longest, periods + i, ended) == 0) {
            *position = at;
            return i;
        }
        ++i;
        if (!StandsAt(at)) {
            i += SamplePeriodsStepwise(&at, line, count - i, longest, periods + i, ended);
            *position = at;
            return i;
        }
        k = m_at;
    }
    StandAt(k, position);
    return count;
}

template <size_t kWidth>
int CEdgeWalk::PeriodsAmongKept(size_t* k, const LineColumn& line, int count, LONGLONG longest, Period* periods,
                                bool* tooLong) const
{
    // The arrays as plain pointers and the width fixed where it can be: everything in registers.
    const size_t kept = m_count;
    const LONGLONG* positions = m_positions.data();
    const size_t width = kWidth != 0 ? kWidth : static_cast<size_t>(m_width);
    const Column clock{m_words.data() + (m_clockWord - m_firstWord), width};
    const auto clockAt = [clock, bits = m_clockBits](size_t at) { return clock[at] & bits; };
    const LineColumn levelAt{line.walk, line.line, {line.column.words, width}, line.value, line.direct};
    size_t at = *k;
    int i = 0;
    for (; i < count; ++i) {
        const DWORD level = clockAt(at);
        size_t first = at + 1;
        while (first < kept && clockAt(first) == level)
            ++first;
        if (first >= kept) break;
        const DWORD between = clockAt(first);
        size_t second = first + 1;
        while (second < kept && clockAt(second) == between)
            ++second;
        if (second >= kept) break;
        const LONGLONG from = positions[at], start = positions[first], end = positions[second];
        at = second;
        if (end - from > longest) {
            *tooLong = true;
            break;
        }
        // Every change of the line is kept: its level in mid-period is that of the last kept
        // change at or before it (the period's start at the earliest).
        const LONGLONG middle = (start + end) / 2;
        size_t middleAt = second - 1;
        while (positions[middleAt] > middle)
            --middleAt;
        periods[i] = {start, end, levelAt(middleAt)};
    }
    *k = at;
    return i;
}

int CEdgeWalk::EndedAfter(int count, LONGLONG* position, bool* ended)
{
    *ended = true;
    StepTo(kNone, position);
    return count;
}

int CEdgeWalk::SamplePeriodsStepwise(LONGLONG* position, const CBusReader& line, int count, LONGLONG longest,
                                     Period* periods, bool* ended)
{
    for (int i = 0; i < count; ++i) {
        const LONGLONG from = *position;
        if (!Next(position)) return EndedAfter(i, position, ended);
        const LONGLONG start = *position;
        if (!Next(position)) return EndedAfter(i, position, ended);
        const LONGLONG end = *position;
        if (end - from > longest) return i;
        periods[i] = {start, end, ValueAt(line, (start + end) / 2)};
    }
    return count;
}
