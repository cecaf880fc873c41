#include "EdgeCapture.h"

#include <algorithm>

#include "platform/core/SortedSearch.h"

CEdgeGroup::CEdgeGroup(std::vector<std::vector<LONGLONG>> toggles, DWORD initial, LONGLONG end)
    : m_toggles(std::move(toggles)),
      m_toggleCursor(m_toggles.size(), 0),
      m_initial(initial),
      m_end(end)
{
    // Merge the channels' toggles into runs of equal group samples.
    std::vector<std::pair<LONGLONG, DWORD>> changes;
    for (size_t c = 0; c < m_toggles.size(); ++c) {
        for (LONGLONG p : m_toggles[c])
            changes.push_back({p, DWORD{1} << c});
        if (!m_toggles[c].empty()) m_active |= DWORD{1} << c;
    }
    std::sort(changes.begin(), changes.end());
    m_runStarts.push_back(0);
    m_runValues.push_back(initial);
    for (size_t i = 0; i < changes.size();) {
        const LONGLONG at = changes[i].first;
        DWORD flips = 0;
        for (; i < changes.size() && changes[i].first == at; ++i)
            flips ^= changes[i].second;
        const DWORD value = m_runValues.back() ^ flips;
        if (at == 0) {
            m_runValues.back() = value;
        } else {
            m_runStarts.push_back(at);
            m_runValues.push_back(value);
        }
    }
    m_runStarts.insert(m_runStarts.end(), kEndMarkers, kNoRunStart);
}

size_t CEdgeGroup::RunAt(LONGLONG position)
{
    // A walk asks within a run back or two runs on from the remembered one. Which of them holds
    // the position is as good as random, and a mispredicted branch costs more than the whole
    // step, so the run is counted from the neighbouring starts (read at once) without a branch.
    // Run 0 starts at 0, so only a later run steps back; the end markers keep the reads forward
    // inside the array.
    const LONGLONG* starts = m_runStarts.data();
    const size_t r = m_runCursor;
    const size_t run = r + size_t(starts[r + 1] <= position) + size_t(starts[r + 2] <= position) -
                       size_t(r > 0 && starts[r] > position);
    if (starts[run] <= position && position < starts[run + 1]) return m_runCursor = run;
    const auto hint = m_runStarts.begin() + static_cast<std::ptrdiff_t>(r);
    const auto after = vyn::UpperBoundNear(m_runStarts.begin(), m_runStarts.end(), hint, position);
    m_runCursor = after == m_runStarts.begin() ? 0 : static_cast<size_t>(after - m_runStarts.begin()) - 1;
    return m_runCursor;
}

DWORD CEdgeGroup::GetSample(LONGLONG position) { return m_runValues[RunAt(position)]; }

size_t CEdgeGroup::ToggleAfter(int channel, LONGLONG position)
{
    const std::vector<LONGLONG>& toggles = m_toggles[static_cast<size_t>(channel)];
    size_t& cursor = m_toggleCursor[static_cast<size_t>(channel)];
    // The answer i has toggles[i - 1] <= position < toggles[i]; walks move it by one at a time.
    auto fits = [&](size_t i) {
        return i <= toggles.size() && (i == 0 || toggles[i - 1] <= position) &&
               (i == toggles.size() || toggles[i] > position);
    };
    if (fits(cursor)) return cursor;
    if (fits(cursor + 1)) return ++cursor;
    if (cursor > 0 && fits(cursor - 1)) return --cursor;
    const auto hint = toggles.begin() + static_cast<std::ptrdiff_t>(std::min(cursor, toggles.size()));
    cursor = static_cast<size_t>(vyn::UpperBoundNear(toggles.begin(), toggles.end(), hint, position) - toggles.begin());
    return cursor;
}

// A search first looks at the next few runs: a change under the mask is mostly among them, and
// the run cursor then lies where the caller reads the sample next. A mask whose channels change
// seldom among other channels' changes goes on over its own channels' toggles instead.
DWORD CEdgeGroup::NextChange(LONGLONG* position, DWORD mask)
{
    const size_t here = RunAt(*position);
    const size_t runs = m_runValues.size();
    const size_t scanEnd = std::min(runs, here + 1 + kScanRuns);
    for (size_t r = here + 1; r < scanEnd; ++r) {
        if (((m_runValues[r] ^ m_runValues[here]) & mask) != 0) {
            *position = m_runStarts[m_runCursor = r];
            return m_runValues[r];
        }
    }
    if (scanEnd == runs) return m_runValues[here];  // no change after
    LONGLONG nearest = m_end;
    for (DWORD bits = mask & m_active; bits != 0; bits &= bits - 1) {
        const int c = __builtin_ctz(bits);
        if (static_cast<size_t>(c) >= m_toggles.size()) break;
        const size_t i = ToggleAfter(c, *position);
        if (i < m_toggles[static_cast<size_t>(c)].size())
            nearest = std::min(nearest, m_toggles[static_cast<size_t>(c)][i]);
    }
    if (nearest < m_end) *position = nearest;
    return MaskedLevelsAt(*position, mask);
}

int CEdgeGroup::NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count)
{
    const size_t cursor = m_runCursor;
    const size_t runs = m_runValues.size();
    size_t here = RunAt(*position);
    LONGLONG at = *position;
    int found = 0;
    while (found < count) {
        // The next few runs are looked at in a row, as NextChange does; past them the channels'
        // toggles answer.
        const size_t scanEnd = std::min(runs, here + 1 + kScanRuns);
        size_t r = here + 1;
        while (r < scanEnd && ((m_runValues[r] ^ m_runValues[here]) & mask) == 0)
            ++r;
        if (r < scanEnd) {
            at = m_runStarts[r];
            here = r;
        } else {
            const LONGLONG before = at;
            if (scanEnd == runs || (NextChange(&at, mask), at == before)) break;
            here = RunAt(at);
        }
        positions[found] = at;
        samples[found++] = m_runValues[here];
    }
    if (found > 0) *position = at;
    // Back where the batch began, where the reader's own questions come from while it goes
    // through the batch.
    m_runCursor = cursor;
    return found;
}

DWORD CEdgeGroup::PrevChange(LONGLONG* position, DWORD mask)
{
    // The run before the nearest earlier differing one ends the search: its last sample.
    const size_t here = RunAt(*position);
    const size_t scanEnd = here > kScanRuns ? here - kScanRuns : 0;
    for (size_t r = here; r > scanEnd; --r) {
        if (((m_runValues[r - 1] ^ m_runValues[here]) & mask) != 0) {
            *position = m_runStarts[r] - 1;
            return m_runValues[m_runCursor = r - 1];
        }
    }
    if (scanEnd == 0) return m_runValues[here];  // no change before
    // The last toggle at or before position starts the current stretch; the sample before it
    // ends the preceding one.
    LONGLONG latest = 0;
    for (DWORD bits = mask & m_active; bits != 0; bits &= bits - 1) {
        const int c = __builtin_ctz(bits);
        if (static_cast<size_t>(c) >= m_toggles.size()) break;
        const size_t i = ToggleAfter(c, *position);
        if (i > 0) latest = std::max(latest, m_toggles[static_cast<size_t>(c)][i - 1]);
    }
    if (latest > 0) *position = latest - 1;
    return MaskedLevelsAt(*position, mask);
}

DWORD CEdgeGroup::MaskedLevelsAt(LONGLONG position, DWORD mask)
{
    // A channel's level flips at each of its toggles. Its toggle cursor lies next to the position
    // after a search, so this costs less than finding the position's run.
    DWORD levels = m_initial & mask & ~m_active;  // channels that never change
    for (DWORD bits = mask & m_active; bits != 0; bits &= bits - 1) {
        const int c = __builtin_ctz(bits);
        const DWORD passed = static_cast<DWORD>(ToggleAfter(c, position));  // toggles up to the position
        levels |= (((m_initial >> c) ^ passed) & 1u) << c;
    }
    return levels;
}

CEdgeCapture::CEdgeCapture(std::vector<std::unique_ptr<CEdgeGroup>> groups, LONGLONG end)
    : m_groups(std::move(groups)),
      m_end(end)
{
    std::vector<CGetData*> parts;
    std::vector<IChangeBatch*> batches;
    for (auto& g : m_groups) {
        parts.push_back(g.get());
        batches.push_back(g.get());
    }
    m_source.SetParts(parts.data(), static_cast<int>(parts.size()), batches.data());
}

CSignalBuilder::CSignalBuilder(int channels)
    : m_channels(channels),
      m_toggles(static_cast<size_t>(channels)),
      m_initial(static_cast<size_t>(channels), false),
      m_level(static_cast<size_t>(channels), false)
{}

void CSignalBuilder::Set(int channel, LONGLONG position, bool level)
{
    const size_t c = static_cast<size_t>(channel);
    m_last = std::max(m_last, position);
    if (position == 0 && m_toggles[c].empty()) {
        m_initial[c] = m_level[c] = level;
        return;
    }
    if (m_level[c] == level) return;
    m_level[c] = level;
    std::vector<LONGLONG>& toggles = m_toggles[c];
    if (!toggles.empty() && toggles.back() == position)
        toggles.pop_back();  // two changes at one position cancel
    else
        toggles.push_back(position);
}

std::unique_ptr<CEdgeCapture> CSignalBuilder::Build(LONGLONG end) const
{
    std::vector<std::unique_ptr<CEdgeGroup>> groups;
    for (int first = 0; first < m_channels; first += 32) {
        std::vector<std::vector<LONGLONG>> toggles;
        DWORD initial = 0;
        for (int c = first; c < std::min(first + 32, m_channels); ++c) {
            std::vector<LONGLONG> kept;
            for (LONGLONG p : m_toggles[static_cast<size_t>(c)])
                if (p < end) kept.push_back(p);
            toggles.push_back(std::move(kept));
            if (m_initial[static_cast<size_t>(c)]) initial |= DWORD{1} << (c - first);
        }
        groups.push_back(std::make_unique<CEdgeGroup>(std::move(toggles), initial, end));
    }
    return std::make_unique<CEdgeCapture>(std::move(groups), end);
}

std::unique_ptr<CEdgeCapture> CaptureFromRawSamples(const unsigned char* data, size_t bytes, int channels)
{
    const size_t unit = static_cast<size_t>((channels + 7) / 8);
    if (channels < 1 || channels > 256 || bytes % unit != 0) return nullptr;
    const LONGLONG samples = static_cast<LONGLONG>(bytes / unit);
    CSignalBuilder builder(channels);
    std::vector<unsigned char> previous(unit, 0);
    for (LONGLONG n = 0; n < samples; ++n) {
        const unsigned char* sample = data + static_cast<size_t>(n) * unit;
        for (size_t b = 0; b < unit; ++b) {
            const unsigned char changed = n == 0 ? 0xFF : static_cast<unsigned char>(sample[b] ^ previous[b]);
            for (unsigned bits = changed; bits != 0; bits &= bits - 1) {
                const int channel = static_cast<int>(b * 8) + __builtin_ctz(bits);
                if (channel < channels) builder.Set(channel, n, (sample[b] >> (channel % 8)) & 1);
            }
            previous[b] = sample[b];
        }
    }
    return builder.Build(samples);
}

PlugBusArray OneBusPerChannel(int channels)
{
    PlugBusArray buses;
    for (int c = 0; c < channels; ++c) {
        ChannelMask mask;
        mask.set(static_cast<size_t>(c));
        CString name;
        name.Format("ch%d", c);
        buses.push_back({mask, name});
    }
    return buses;
}
