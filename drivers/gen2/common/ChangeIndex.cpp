/*
 * Finds where chosen channels of a run-length stored capture change, optionally passing over short
 * stretches. The build ORs the differences between neighbouring runs into blocks of four sizes. A
 * search turns a sample into a run number, walks the runs, jumps blocks whose bits miss the mask,
 * and turns the run found back into a sample. The index only refers to the run list, so it must be
 * rebuilt once the runs change. NextChange and PrevChange share one cached run and must not run at
 * the same time.
 */
#include "ChangeIndex.h"

#include <algorithm>

namespace gen2 {

void CRunList::Clear()
{
    positions.clear();
    values.clear();
}

void CRunList::Begin()
{
    Clear();
    positions.push_back(0);
}

// Begin must come first, since a run starts at the last boundary stored. The end is exclusive and
// must lie above that boundary; only IsConsistent checks this.
void CRunList::Append(int64_t end, uint32_t value)
{
    positions.push_back(end);
    values.push_back(value);
}

int64_t CRunList::RunAt(int64_t sample, size_t& cache) const
{
    if (values.empty() || sample < 0 || sample >= End()) return -1;
    if (cache < values.size() && positions[cache] <= sample && sample < positions[cache + 1]) return int64_t(cache);
    if (cache + 1 < values.size() && positions[cache + 1] <= sample && sample < positions[cache + 2]) {
        ++cache;
        return int64_t(cache);
    }
    // The last boundary not above the sample starts its run.
    auto it = std::upper_bound(positions.begin(), positions.end(), sample);
    // For boundaries 0, 5, 9 and sample 5, upper_bound stops at 9 (index 2), which gives run 1.
    // Boundary 0 is never above the sample, so the subtraction cannot wrap.
    cache = static_cast<size_t>(it - positions.begin()) - 1;
    return int64_t(cache);
}

bool CRunList::IsConsistent() const
{
    if (positions.empty()) return values.empty();
    if (positions.size() != values.size() + 1 || positions[0] != 0) return false;
    for (size_t i = 1; i < positions.size(); ++i) {
        if (positions[i] <= positions[i - 1]) return false;
    }
    return true;
}

uint32_t CChangeIndex::Transition(size_t run) const
{
    return run == 0 ? 0 : m_runs.values[run - 1] ^ m_runs.values[run];
}

CChangeIndex::~CChangeIndex() { StopBuild(); }

void CChangeIndex::StopBuild()
{
    if (!m_builder.joinable()) return;
    m_stopBuild.store(true, std::memory_order_relaxed);
    m_builder.join();
    // Lowered again after the join, or the next build would end at its first check.
    m_stopBuild.store(false, std::memory_order_relaxed);
}

void CChangeIndex::Reset()
{
    StopBuild();
    // Cleared after the join, because a worker past its last stop check still sets the flag.
    m_built.store(false, std::memory_order_release);
    for (auto& level : m_levels)
        level.clear();
    m_cache = 0;
    m_progress = 0;
}

void CChangeIndex::Build()
{
    Reset();
    BuildLevels();
}

void CChangeIndex::StartBuild()
{
    Reset();
    if (!Indexable()) return;
    m_building.store(true, std::memory_order_release);
    m_builder = std::thread([this] {
        BuildLevels();
        m_building.store(false, std::memory_order_release);
    });
}

// The finest level from the runs, block by block; each coarser level from the one below, whose
// blocks its own blocks are made of. Progress and a stop request are looked at every so many
// blocks.
void CChangeIndex::BuildLevels()
{
    static_assert(kStrides[1] % kStrides[0] == 0 && kStrides[2] % kStrides[1] == 0 && kStrides[3] % kStrides[2] == 0,
                  "each level's blocks are whole blocks of the level below");
    if (!Indexable()) return;
    const size_t n = m_runs.RunCount();
    // Rounded up so that a partial last block counts: 25 runs give 3, 1, 1 and 1 blocks.
    for (size_t l = 0; l < kStrides.size(); ++l)
        m_levels[l].assign((n + kStrides[l] - 1) / kStrides[l], 0);
    const uint32_t* values = m_runs.values.data();
    m_firstValue = values[0];
    constexpr size_t kBlocksBetweenChecks = 4096;
    Level& finest = m_levels[0];
    uint32_t changed = 0;
    for (size_t from = 0; from < finest.size(); from += kBlocksBetweenChecks) {
        if (m_stopBuild.load(std::memory_order_relaxed)) return;  // the runs are about to change
        m_progress.store(static_cast<int>(from * 100 / finest.size()), std::memory_order_relaxed);
        const size_t to = std::min(finest.size(), from + kBlocksBetweenChecks);
        for (size_t b = from; b < to; ++b) {
            const size_t first = std::max<size_t>(b * kStrides[0], 1);
            const size_t last = std::min(n, (b + 1) * kStrides[0]);
            uint32_t block = 0;
            for (size_t r = first; r < last; ++r)
                block |= values[r - 1] ^ values[r];
            finest[b] = block;
            changed |= block;
        }
    }
    for (size_t l = 1; l < kStrides.size(); ++l) {
        const size_t ratio = kStrides[l] / kStrides[l - 1];
        const Level& below = m_levels[l - 1];
        size_t b = 0;
        for (uint32_t& block : m_levels[l]) {
            // b carries on from block to block, so with 25 blocks below and a ratio of 10 the last
            // coarse block takes 20 to 24.
            for (const size_t end = std::min(below.size(), b + ratio); b < end; ++b)
                block |= below[b];
        }
    }
    m_constant = ~changed;
    m_progress = 0;
    // The release store pairs with the acquire in IsBuilt: a thread that sees true also sees the
    // finished levels and m_constant.
    m_built.store(true, std::memory_order_release);
}

// Single steps lead to a block boundary, then the strides grow. With no masked change around, run
// 7 goes to 8, 9, 10, then by tens to 100, then by hundreds. A skip past the last run ends the
// loop and returns n.
size_t CChangeIndex::FindForward(size_t r, uint32_t mask) const
{
    const size_t n = m_runs.RunCount();
    while (r < n) {
        if (Transition(r) & mask) return r;
        // Skip the largest block that starts here and holds no masked change.
        size_t skip = 1;
        for (size_t l = kStrides.size(); l-- > 0;) {
            const uint32_t stride = kStrides[l];
            if (r % stride == 0 && !(m_levels[l][r / stride] & mask)) {
                skip = stride;
                break;
            }
        }
        r += skip;
    }
    return n;
}

size_t CChangeIndex::FindBackward(size_t r, uint32_t mask) const
{
    for (;;) {
        if (r == 0) return 0;
        if (Transition(r) & mask) return r;
        // Skip the largest block that ends here and holds no masked change.
        size_t skip = 1;
        for (size_t l = kStrides.size(); l-- > 0;) {
            const uint32_t stride = kStrides[l];
            if ((r + 1) % stride == 0 && !(m_levels[l][r / stride] & mask)) {
                skip = stride;
                break;
            }
        }
        // Only the first block of a level can be longer than r, as with r = 9 and a skip of 10. It
        // holds no masked change, so none is left.
        if (skip > r) return 0;
        r -= skip;
    }
}

bool CChangeIndex::NextChange(int64_t* position, uint32_t* value, uint32_t mask)
{
    const int64_t run = m_runs.RunAt(*position, m_cache);
    if (run < 0) return false;
    *value = m_runs.values[size_t(run)] & mask;
    if ((mask & m_constant) == mask) return false;  // none of its channels ever changes
    const size_t found = FindForward(size_t(run) + 1, mask);
    if (found >= m_runs.RunCount()) return false;
    *position = m_runs.positions[found];
    m_cache = found;
    return true;
}

bool CChangeIndex::PrevChange(int64_t* position, uint32_t* value, uint32_t mask)
{
    if (*position <= 0 || *position > m_runs.End()) return false;
    // A position equal to End() counts as the last sample, so a backward walk can begin at the end
    // of the capture.
    const int64_t run = m_runs.RunAt(std::min(*position, m_runs.End() - 1), m_cache);
    if (run < 0) return false;
    *value = m_runs.values[size_t(run)] & mask;
    if ((mask & m_constant) == mask) return false;
    // The search includes the start of the current run. With boundaries 0, 5, 9 and position 7, a
    // change at run 1 moves the position to 4, the last sample of run 0.
    const size_t found = FindBackward(size_t(run), mask);
    if (found == 0) return false;
    *position = m_runs.positions[found] - 1;
    return true;
}

namespace {

uint32_t MaskedAt(const CRunList& runs, int64_t sample, uint32_t mask)
{
    size_t cache = 0;
    const int64_t run = runs.RunAt(sample, cache);
    return run < 0 ? 0 : runs.values[size_t(run)] & mask;
}

}  // namespace

uint32_t FilteredNextChange(CChangeIndex& index, const CRunList& runs, int64_t* position, uint32_t mask,
                            uint32_t minWidth)
{
    if (!index.IsBuilt()) return 0xFFFFFFFFu;
    const int64_t start = *position;
    uint32_t startValue = 0xFFFFFFFFu;
    int64_t first = start;
    if (!index.NextChange(&first, &startValue, mask)) return startValue;
    if (minWidth == 0) {
        *position = first;
        return startValue;
    }
    // Accept the first change that begins a stretch longer than the filter width with a value
    // other than the start's; when none follows, the last change found stays.
    int64_t candidate = first;
    // With boundaries 0, 10, 11, 20, 30, values 0, 1, 0, 1 and width 2, a search from 0 rejects 10
    // (length 1), then 11 (long, but the start's value), and stops at 20.
    for (;;) {
        int64_t next = candidate;
        uint32_t candidateValue = 0;
        const bool more = index.NextChange(&next, &candidateValue, mask);
        const int64_t length = (more ? next : runs.End()) - candidate;
        if (length > int64_t(minWidth) && candidateValue != startValue) break;
        if (!more) break;
        candidate = next;
    }
    *position = candidate;
    // A start inside a stretch no longer than the width reads as the stretch after it.
    int64_t stretchStart = start;
    uint32_t ignored = 0;
    if (!index.PrevChange(&stretchStart, &ignored, mask)) stretchStart = -1;
    // PrevChange gives the last sample before the stretch, hence the + 1; -1 stands for a stretch
    // that begins at sample 0. In the example above, a start at 10 has first = 11 and length 1, so
    // the value at 11 is returned.
    if (first - (stretchStart + 1) <= int64_t(minWidth)) return MaskedAt(runs, first, mask);
    return startValue;
}

uint32_t FilteredPrevChange(CChangeIndex& index, const CRunList& runs, int64_t* position, uint32_t mask,
                            uint32_t minWidth)
{
    if (!index.IsBuilt()) return 0xFFFFFFFFu;
    uint32_t startValue = 0xFFFFFFFFu;
    int64_t first = *position;
    if (!index.PrevChange(&first, &startValue, mask)) return startValue;
    if (minWidth == 0) {
        *position = first;
        return startValue;
    }
    // The stretch a candidate ends runs back to the change before it.
    int64_t candidate = first;
    for (;;) {
        int64_t previous = candidate;
        uint32_t ignored = 0;
        const bool more = index.PrevChange(&previous, &ignored, mask);
        // Both ends are last samples of stretches, so their difference is the length. With no
        // earlier change, -1 makes a stretch from 0 to 9 count as 10.
        const int64_t length = candidate - (more ? previous : -1);
        if (length > int64_t(minWidth) && MaskedAt(runs, candidate, mask) != startValue) break;
        if (!more) break;
        candidate = previous;
    }
    *position = candidate;
    return startValue;
}

}  // namespace gen2
