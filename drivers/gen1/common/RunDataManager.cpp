#include "RunDataManager.h"

#include <algorithm>
#include <bit>

#include "ILogicDevice.h"
#include "RunChanges.h"
#include "platform/core/ArchiveBlocks.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SortedSearch.h"

using Guard = std::lock_guard<std::recursive_mutex>;

static constexpr DWORD_PTR kShortCountLimit = 0xFFFF;  // counts from here on take the 6-byte form

// The archive form is little-endian: values as 32-bit words, ends as two 32-bit words, low first.
// On a little-endian host that is the arrays' own bytes, so they move as blocks (large captures
// hold millions of runs).
static_assert(std::endian::native == std::endian::little, "run arrays are archived as their memory");

// Checks the run ends piece by piece: the first is 0, each lies beyond the one before, and the
// last stays within a signed 64-bit position.
namespace {
class EndsChecker {
public:
    void operator()(const uint64_t* ends, size_t count)
    {
        bool unsound = m_first ? ends[0] != 0 : ends[0] <= m_previous;
        for (size_t i = 1; i < count; ++i)
            unsound |= ends[i] <= ends[i - 1];
        if (unsound || ends[count - 1] > uint64_t(INT64_MAX)) throw CArchiveException(CArchiveException::badSchema);
        m_previous = ends[count - 1];
        m_first = false;
    }

private:
    bool m_first = true;
    uint64_t m_previous = 0;
};
}  // namespace

CRunDataManager::PublishedRuns::Run CRunDataManager::RunAt(size_t run) const
{
    return {m_runs->ends[run], m_runs->ends[run + 1], m_runs->values[run]};
}

size_t CRunDataManager::Remember(size_t run)
{
    m_lastRun = run;
    m_published.Publish(RunAt(run), RunAt(run));
    return run;
}

void CRunDataManager::RememberSearch(size_t from, size_t to)
{
    m_lastRun = to;
    m_published.Publish(RunAt(from), RunAt(to));
}

bool CRunDataManager::RunHolds(size_t run, uint64_t position) const
{
    return run < m_runs->values.size() && m_runs->ends[run] <= position && position < m_runs->ends[run + 1];
}

long long CRunDataManager::FindRun(LONGLONG position)
{
    const auto& ends = m_runs->ends;
    const size_t runs = m_runs->values.size();
    if (runs == 0 || position < 0 || uint64_t(position) >= ends.back()) return -1;
    const uint64_t p = uint64_t(position);
    // A walk over the composite source asks each store from the run it answered last (its own
    // search's answer, then the sample there), so that run is tried first.
    const size_t r = std::min(m_lastRun, runs - 1);
    if (RunHolds(r, p)) return (long long)r;
    // Other readers ask within a run back or two runs on. Which of them holds the position is as
    // good as random and a mispredicted branch costs more than the lookup, so the run is counted
    // from the neighbouring ends without a branch (ends[0] is 0, so only a later run steps back;
    // a read beyond the last end reads the last end again).
    const size_t run = r + size_t(ends[r + 1] <= p) + size_t(ends[std::min(r + 2, runs)] <= p) - size_t(ends[r] > p);
    if (RunHolds(run, p)) return (long long)Remember(run);
    // the first end beyond the position closes the run that holds it; a walk that passed a few
    // runs finds it near the last one
    const auto hint = ends.begin() + std::ptrdiff_t(r + 1);
    const auto it = vyn::UpperBoundNear(ends.begin(), ends.end(), hint, p);
    return (long long)Remember(size_t(it - ends.begin()) - 1);
}

DWORD CRunDataManager::GetSample(LONGLONG position)
{
    DWORD sample = 0;
    if (m_published.Read(position, &sample)) return sample;
    Guard guard(m_lock);
    const long long k = FindRun(position);
    return k < 0 ? kNoSample : m_runs->values[size_t(k)];
}

DWORD CRunDataManager::NextChange(LONGLONG* position, DWORD mask)
{
    Guard guard(m_lock);
    if (!position) return kNoSample;
    const long long k = FindRun(*position);
    if (k < 0) return kNoSample;
    const gen1::RunArray<uint32_t>& values = m_runs->values;
    const DWORD here = values[size_t(k)];
    for (size_t i = size_t(k) + 1; i < values.size(); ++i) {
        if ((values[i] ^ here) & mask) {
            RememberSearch(size_t(k), i);
            *position = LONGLONG(m_runs->ends[i]);
            return values[i];
        }
    }
    return here;
}

int CRunDataManager::NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count)
{
    Guard guard(m_lock);
    if (!position) return 0;
    const long long k = FindRun(*position);
    if (k < 0) return 0;
    const uint32_t* values = m_runs->values.data();
    const uint64_t* ends = m_runs->ends.data();
    const size_t runs = m_runs->values.size();
    size_t found = 0;
    size_t last = size_t(k);  // the run of the last change found
    // At most count - found of the next runs can be changes, so a stretch of that many fits.
    for (size_t next = last + 1; found < size_t(std::max(count, 0)) && next < runs;) {
        const size_t stretch = std::min(size_t(count) - found, runs - next);
        found += ChangedRuns(
            next, stretch, mask, [ends](size_t run) { return LONGLONG(ends[run]); },  // ends lie below 2^63
            [values](size_t run) { return DWORD(values[run]); }, positions + found, samples + found, &last);
        next += stretch;
    }
    if (found == 0) return 0;
    RememberSearch(size_t(k), last);
    *position = positions[found - 1];
    return int(found);
}

DWORD CRunDataManager::PrevChange(LONGLONG* position, DWORD mask)
{
    Guard guard(m_lock);
    if (!position) return kNoSample;
    const long long k = FindRun(*position);
    if (k < 0) return kNoSample;
    const gen1::RunArray<uint32_t>& values = m_runs->values;
    const DWORD here = values[size_t(k)];
    for (long long i = k - 1; i >= 0; --i) {
        if ((values[size_t(i)] ^ here) & mask) {
            RememberSearch(size_t(k), size_t(i));
            *position = LONGLONG(m_runs->ends[size_t(i) + 1]) - 1;  // the last sample of that run
            return values[size_t(i)];
        }
    }
    return here;
}

LONGLONG CRunDataManager::GetEnd() { return m_end.load(std::memory_order_acquire); }

void CRunDataManager::Install(std::shared_ptr<const gen1::SampleRuns> runs)
{
    m_runs = std::move(runs);
    if (m_runs->values.empty())
        m_published.Publish({}, {});  // empty runs: every read takes the lock and finds nothing
    else
        Remember(0);
    m_end.store(m_runs->ends.empty() ? 0 : LONGLONG(m_runs->ends.back()), std::memory_order_release);
}

BOOL CRunDataManager::SetTriggerPos(LONGLONG position)
{
    Guard guard(m_lock);
    m_triggerPosition = position;
    return TRUE;
}

LONGLONG CRunDataManager::ReadTriggerPos()
{
    Guard guard(m_lock);
    return m_triggerPosition;
}

void CRunDataManager::Replace(gen1::SampleRuns&& runs, LONGLONG triggerPosition)
{
    Guard guard(m_lock);
    Install(std::make_shared<const gen1::SampleRuns>(std::move(runs)));
    m_triggerPosition = triggerPosition;
}

void CRunDataManager::Clear()
{
    Guard guard(m_lock);
    Install(std::make_shared<const gen1::SampleRuns>());
    m_triggerPosition = 0;
}

std::shared_ptr<const gen1::SampleRuns> CRunDataManager::Runs()
{
    Guard guard(m_lock);
    return m_runs;
}

static size_t CountFieldSize(size_t count) { return count < kShortCountLimit ? 2 : 6; }

size_t gen1::ArchivedSize(const SampleRuns& runs)
{
    const size_t values = runs.values.size();
    const size_t ends = runs.ends.size();
    return CountFieldSize(values) + sizeof(uint32_t) * values + CountFieldSize(ends) + sizeof(uint64_t) * ends;
}

void gen1::StoreRuns(CArchive& ar, const SampleRuns& runs)
{
    ar.WriteCount(runs.values.size());
    vyn::WriteBlock(ar, runs.values.data(), runs.values.size() * sizeof(uint32_t));
    ar.WriteCount(runs.ends.size());
    vyn::WriteBlock(ar, runs.ends.data(), runs.ends.size() * sizeof(uint64_t));
}

int CRunDataManager::GetSerializedSize() { return int(gen1::ArchivedSize(*Runs())); }

void CRunDataManager::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        gen1::StoreRuns(ar, *Runs());  // the capture of this moment, written without the lock held
        return;
    }
    gen1::SampleRuns runs;
    const DWORD_PTR valueCount = ar.ReadCount();
    vyn::ReadCheckedArray(ar, runs.values, valueCount, [](const uint32_t*, size_t) {});  // any word is a sample
    const DWORD_PTR endCount = ar.ReadCount();
    if (valueCount == 0 && endCount == 0) {
        runs.Reset();  // a store that never held a capture
    } else {
        if (endCount != valueCount + 1) throw CArchiveException(CArchiveException::badSchema);
        runs.ends.clear();
        vyn::ReadCheckedArray(ar, runs.ends, endCount, EndsChecker());
    }
    Guard guard(m_lock);
    Install(std::make_shared<const gen1::SampleRuns>(std::move(runs)));
}

// Every first-generation driver library hands out its run stores as its groups.
VYN_EXPORT IChangeBatch* GetChangeBatch(CGetData* group) { return dynamic_cast<CRunDataManager*>(group); }
