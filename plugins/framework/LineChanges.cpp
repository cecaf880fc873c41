#include "framework/LineChanges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Runs up to this many bit times are measured ahead (but no more than kMaxTableRuns).
constexpr double kTableBits = 16.0;
constexpr double kMaxTableRuns = 4096;
constexpr double kLargestInt = 2147483647.0;

}  // namespace

CLineChanges::Channel CLineChanges::ChannelOf(const ChannelMask& mask)
{
    for (int word = 0; word < ChannelMask::kWords; ++word)
        if (mask.Words[word] != 0) return {word, DWORD{1} << std::countr_zero(mask.Words[word])};
    return {};
}

void CLineChanges::Start(const CBusReader& line, const DecodeContext& context, const CBusReader* alongside)
{
    StartPair(context.source, line.Mask(), ChannelMask());
    m_alongside = alongside;
    if (alongside != nullptr && m_group >= 0 && GroupOf(alongside->Mask()) != m_group) m_group = -1;
}

int CLineChanges::GroupOf(const ChannelMask& mask)
{
    int group = -1;
    for (int word = 0; word < ChannelMask::kWords; ++word) {
        if (mask.Words[word] == 0) continue;
        if (group >= 0) return -1;
        group = word;
    }
    return group;
}

void CLineChanges::StartPair(ISampleSource* source, const ChannelMask& first, const ChannelMask& second)
{
    m_lineMasks[0] = first;
    m_lineMasks[1] = second;
    m_channels[0] = ChannelOf(first);
    m_channels[1] = ChannelOf(second);
    m_fetchMask = first | second;
    m_group = GroupOf(m_fetchMask);
    m_alongside = nullptr;
    m_source = source;
    m_end = m_source != nullptr ? m_source->GetEnd() : 0;
    m_batchSamples.resize(kBatch);
    m_batchWords.resize(kBatch);
    Restart(-1);
}

void CLineChanges::Restart(LONGLONG from)
{
    m_base = from;
    m_levelsAtBase = -1;
    m_positions.clear();
    m_levels.clear();
    m_alongsideValues.clear();
    m_head = 0;
    for (size_t& hint : m_hints)
        hint = 0;
}

bool CLineChanges::NearHint(size_t hint, LONGLONG from, size_t* k) const
{
    const size_t n = Kept();
    size_t i = std::min(hint, n);
    for (int step = 0; step < kHintSteps && i < n && Position(i) <= from; ++step)
        ++i;
    for (int step = 0; step < kHintSteps && i > 0 && Position(i - 1) > from; ++step)
        --i;
    *k = i;
    return (i == n || Position(i) > from) && (i == 0 || Position(i - 1) <= from);
}

size_t CLineChanges::LookUp(size_t* hint, LONGLONG from, size_t other)
{
    if (m_base < 0 || from < m_base) Restart(from);
    // Questions mostly move on (or back) by a change or two from the hint, else from the other.
    size_t k = 0;
    if (!NearHint(*hint, from, &k) && !NearHint(other, from, &k)) {
        const auto kept = m_positions.begin() + static_cast<std::ptrdiff_t>(m_head);
        k = static_cast<size_t>(std::upper_bound(kept, m_positions.end(), from) - kept);
    }
    // Past every kept change: fetch on until one comes after `from`, or start afresh at `from`
    // when it lies far ahead.
    for (size_t passed = 0; k == Kept();) {
        if (passed > kMaxPassed) {
            Restart(from);
            k = 0;
            break;
        }
        const size_t before = Kept();
        if (!FetchTo(k)) break;
        passed += Kept() - before;
        while (k < Kept() && Position(k) <= from)
            ++k;
    }
    *hint = k;
    return k;
}

bool CLineChanges::LookUpNextOf(int line, LONGLONG* position, bool* levelBefore)
{
    // Each line of a pair has a hint of its own: decoders ask about the two in turn.
    const bool first = line == kFirstLine;
    size_t& hint = m_hints[first ? kFirstLineHint : kSecondLineHint];
    // The usual question is about the line's last change: the first change after it is the next.
    // Else it is mostly about a change of the other line.
    size_t k = hint < Kept() && Position(hint) == *position
                   ? hint + 1
                   : LookUp(&hint, *position, m_hints[first ? kSecondLineHint : kFirstLineHint]);
    if (levelBefore != nullptr) *levelBefore = (LevelsBefore(k) & line) != 0;
    if (!NextChangeOf(line, &k)) {
        *position = m_end;
        return false;
    }
    hint = k;  // the line's next question is most likely about this change
    *position = Position(k);
    return true;
}

bool CLineChanges::LookUpNextChangeOf(int line, size_t* k)
{
    size_t j = *k;
    const int before = LevelsBefore(j) & line;
    for (size_t looked = 0; looked < kMaxPassed; ++looked, ++j) {
        if (!Has(j)) return false;
        if ((LevelsAfter(j) & line) != before) {
            *k = j;
            return true;
        }
    }
    // The line stays while the other changes on: the capture finds its change from the last
    // change looked at, and the kept changes start afresh just before it.
    const LONGLONG looked = Position(j - 1);
    LONGLONG found = looked;
    m_source->NextChange(&found, m_lineMasks[line == kFirstLine ? 0 : 1]);
    if (found <= looked) return false;
    Restart(found - 1);
    *k = 0;
    return Has(0);
}

int CLineChanges::LevelsAtBase()
{
    if (m_levelsAtBase < 0) m_levelsAtBase = m_source != nullptr ? LevelsOf(m_source->GetSample(m_base)) : 0;
    return m_levelsAtBase;
}

void CLineChanges::DropBefore(size_t k)
{
    k = std::min(k, Kept());
    if (k == 0) return;
    m_base = Position(k - 1);
    m_levelsAtBase = LevelsAfter(k - 1);
    m_head += k;
    for (size_t& hint : m_hints)
        hint = hint > k ? hint - k : 0;
}

bool CLineChanges::FetchTo(size_t k)
{
    if (m_source == nullptr) return false;
    while (m_head + k >= m_positions.size()) {
        // The dropped changes go once they are the larger part, so the arrays stay a few batches long.
        if (m_head > 0 && m_head >= m_positions.size() / 2) {
            m_positions.erase(m_positions.begin(), m_positions.begin() + static_cast<std::ptrdiff_t>(m_head));
            m_levels.erase(m_levels.begin(), m_levels.begin() + static_cast<std::ptrdiff_t>(m_head));
            if (m_alongside != nullptr)
                m_alongsideValues.erase(m_alongsideValues.begin(),
                                        m_alongsideValues.begin() + static_cast<std::ptrdiff_t>(m_head));
            m_head = 0;
        }
        LONGLONG at = m_positions.size() > m_head ? m_positions.back() : m_base;
        // The positions go straight to the end of the kept ones.
        const size_t kept = m_positions.size();
        m_positions.resize(kept + kBatch);
        const int found = m_group >= 0 ? FetchGroupWords(&at, kept) : FetchSamples(&at, kept);
        m_positions.resize(kept + static_cast<size_t>(std::max(found, 0)));
        if (found <= 0) return false;
    }
    return true;
}

int CLineChanges::FetchSamples(LONGLONG* at, size_t kept)
{
    const int found = m_source->NextChanges(at, m_fetchMask, m_positions.data() + kept, m_batchSamples.data(), kBatch);
    m_levels.resize(kept + static_cast<size_t>(std::max(found, 0)));
    for (int i = 0; i < found; ++i)
        m_levels[kept + static_cast<size_t>(i)] = static_cast<unsigned char>(LevelsOf(m_batchSamples[i]));
    if (m_alongside != nullptr)
        for (int i = 0; i < found; ++i)
            m_alongsideValues.push_back(m_alongside->ComposeValue(m_batchSamples[i]));
    return found;
}

int CLineChanges::FetchGroupWords(LONGLONG* at, size_t kept)
{
    const DWORD mask = m_fetchMask.Words[m_group];
    const int found =
        m_source->NextGroupChanges(at, m_group, mask, m_positions.data() + kept, m_batchWords.data(), kBatch);
    m_levels.resize(kept + static_cast<size_t>(std::max(found, 0)));
    // Both lines' channels are bits of the word (a line without one reads low). The words are read
    // through a pointer of their own: as far as the compiler knows, a level stored could change the
    // vector's, which would then be read again for every change.
    const DWORD first = m_channels[0].bit, second = m_channels[1].bit;
    unsigned char* levels = m_levels.data() + kept;
    const DWORD* words = m_batchWords.data();
    for (int i = 0; i < found; ++i)
        levels[i] = static_cast<unsigned char>(((words[i] & first) != 0 ? kFirstLine : 0) |
                                               ((words[i] & second) != 0 ? kSecondLine : 0));
    if (m_alongside != nullptr) {
        // The bus alongside lies in the same word: its value is read from that word alone.
        ChannelMask sample;
        for (int i = 0; i < found; ++i) {
            sample.Words[m_group] = m_batchWords[static_cast<size_t>(i)];
            m_alongsideValues.push_back(m_alongside->ComposeValue(sample));
        }
    }
    return found;
}

LONGLONG CountFallsUpTo(CLineChanges& line, LONGLONG from, LONGLONG to)
{
    size_t k = line.FirstAfter(from);
    line.DropBefore(k);
    k = 0;
    bool high = line.LevelBefore(k);
    LONGLONG falls = 0;
    for (;; ++k) {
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

void CPairSteps::Start(ISampleSource* source, const ChannelMask& first, const ChannelMask& second, LONGLONG end)
{
    m_changes.StartPair(source, first, second);
    m_end = end;
    TakeArrays();
}

void CPairSteps::TakeArrays()
{
    const CLineChanges::KeptView view = m_changes.View();
    m_positions = view.positions;
    m_levels = view.levels;
    m_count = view.count;
    if (m_count > 0 && m_positions[m_count - 1] >= m_end)
        m_count = static_cast<size_t>(std::lower_bound(m_positions, m_positions + m_count, m_end) - m_positions);
}

bool CPairSteps::Fetch(size_t k)
{
    if (k < m_changes.Kept()) return false;  // kept, but at or past the end
    const bool kept = m_changes.Has(k);
    TakeArrays();
    return kept && k < m_count;
}

size_t CPairSteps::FirstAfter(LONGLONG from)
{
    const size_t k = m_changes.FirstAfter(from);
    TakeArrays();
    return k;
}

size_t CPairSteps::LookUpNextChangeOf(int line, size_t k)
{
    const bool found = m_changes.NextChangeOf(line, &k);
    TakeArrays();
    return found && k < m_count ? k : kNoChange;
}

void CPairSteps::DropBefore(size_t k)
{
    m_changes.DropBefore(k);
    TakeArrays();
}

RunBits MeasureRunBits(LONGLONG length, double bitTime)
{
    const auto samples = static_cast<double>(length);
    const double bits = std::trunc(samples / bitTime + 0.5);
    RunBits run;
    run.bitCount = bits < kLargestInt ? static_cast<int>(bits) : std::numeric_limits<int>::max();
    run.samplesPerBit = bits > 1.0 ? static_cast<LONGLONG>(samples / bits) : length;
    return run;
}

void CRunBitTable::Build(double bitTime)
{
    m_bitTime = bitTime;
    // The runs inside a frame: a few bit times, and a glitch or a longer end of frame beside them.
    const double longest = std::min(kTableBits * bitTime, kMaxTableRuns);
    m_runs.resize(static_cast<size_t>(std::max(longest, 0.0)) + 1);
    for (size_t length = 0; length < m_runs.size(); ++length)
        m_runs[length] = MeasureRunBits(static_cast<LONGLONG>(length), bitTime);
    m_measured = m_runs.size();
}

void CPairRuns::Start(const CBusReader& first, const CBusReader& second, const DecodeContext& context,
                      LONGLONG glitchLimit)
{
    m_changes.StartPair(first, second, context);
    m_end = context.end;
    m_glitchLimit = glitchLimit;
    m_next = kNoNext;
    m_view = m_changes.View();
}

CPairRuns::Step CPairRuns::RunAnywhere(LONGLONG start)
{
    // On real lines the two rarely change at the same sample: a run from the walk's last change
    // mostly begins with a glitch, the run's end a step or two on among the kept changes.
    const size_t next = m_next;
    if (next < m_view.count && m_view.positions[next - 1] == start) {
        for (size_t k = next + 1; k < m_view.count && k <= next + kGlitchSteps; ++k) {
            const LONGLONG end = m_view.positions[k];
            if (end - start <= m_glitchLimit) continue;
            if (end >= m_end) break;
            m_next = k + 1;
            return {end - start, m_view.levels[k - 1] & kBothLines};
        }
    }
    return RunFromChanges(start);
}

CPairRuns::Step CPairRuns::RunFromChanges(LONGLONG start)
{
    if (start >= m_end) return {0, kNoRun};
    size_t k = ChangeAfter(start);
    // The run ends at the first change past the glitch limit: segments within it are absorbed.
    LONGLONG end = m_end;
    for (; Has(k); ++k) {
        end = m_view.positions[k];
        if (end - start > m_glitchLimit || end >= m_end) break;
        end = m_end;
    }
    if (end - start <= m_glitchLimit) return {end - start, kNoRun};  // the capture ends inside the glitch limit
    const int levels = (k > 0 ? m_view.levels[k - 1] : m_changes.LevelsBefore(k)) & kBothLines;
    m_next = k + 1;
    return {end - start, levels};
}

size_t CPairRuns::ChangeAfterNear(LONGLONG start)
{
    // A decoder may take a run up a step or two before the change after the walk's last run (a
    // field read back from inside the one before): the kept changes tell it without a search.
    size_t k = std::min(m_next, m_changes.Kept());
    for (int step = 0; step < kBackSteps && k > 0 && m_changes.Position(k - 1) > start; ++step)
        --k;
    const bool found =
        k > 0 && k < m_changes.Kept() && m_changes.Position(k - 1) <= start && m_changes.Position(k) > start;
    if (!found) k = m_changes.FirstAfter(start);
    m_view = m_changes.View();
    return k;
}

bool CPairRuns::SeekHigh(int line, LONGLONG* position)
{
    size_t k = ChangeAfter(*position);
    if ((m_changes.LevelsBefore(k) & line) != 0) return true;
    // Else mostly a few changes on, or the line pair finds it.
    for (int looked = 0; looked < kSeekLook && Has(k); ++looked, ++k) {
        if ((m_view.levels[k] & line) == 0) continue;
        *position = m_view.positions[k];
        m_next = k + 1;  // the next run starts here
        return true;
    }
    const bool found = m_changes.NextOf(line, position);
    m_view = m_changes.View();
    return found;
}
