#include "RunDataManager.h"

#include <algorithm>
#include <bit>

#include "platform/core/Exceptions.h"
#include "platform/core/SortedSearch.h"

using Guard = std::lock_guard<std::recursive_mutex>;

static constexpr DWORD_PTR kShortCountLimit = 0xFFFF;  // counts from here on take the 6-byte form

// The archive form is little-endian: values as 32-bit words, ends as two 32-bit words, low first.
// On a little-endian host that is the arrays' own bytes, so they move as blocks (large captures
// hold millions of runs), cut into pieces the archive's 32-bit byte counts can take.
static_assert(std::endian::native == std::endian::little, "run arrays are archived as their memory");
static constexpr size_t kBlockBytes = size_t(1) << 30;

static void WriteBlock(CArchive& ar, const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < bytes; done += kBlockBytes)
        ar.Write(p + done, UINT(std::min(kBlockBytes, bytes - done)));
}

static void ReadBlock(CArchive& ar, void* data, size_t bytes)
{
    auto* p = static_cast<uint8_t*>(data);
    for (size_t done = 0; done < bytes; done += kBlockBytes) {
        const UINT piece = UINT(std::min(kBlockBytes, bytes - done));
        if (ar.Read(p + done, piece) != piece) throw CArchiveException(CArchiveException::endOfFile);
    }
}

bool CRunDataManager::RunHolds(size_t run, uint64_t position) const
{
    return run < m_runs.values.size() && m_runs.ends[run] <= position && position < m_runs.ends[run + 1];
}

long long CRunDataManager::FindRun(LONGLONG position)
{
    const auto& ends = m_runs.ends;
    const size_t runs = m_runs.values.size();
    if (runs == 0 || position < 0 || uint64_t(position) >= ends.back()) return -1;
    const uint64_t p = uint64_t(position);
    // A walk asks within a run back or two runs on from the one it was given last. Which of them
    // holds the position is as good as random and a mispredicted branch costs more than the
    // lookup, so the run is counted from the neighbouring ends without a branch (ends[0] is 0, so
    // only a later run steps back; a read beyond the last end reads the last end again).
    const size_t r = std::min(m_lastRun, runs - 1);
    const size_t run = r + size_t(ends[r + 1] <= p) + size_t(ends[std::min(r + 2, runs)] <= p) - size_t(ends[r] > p);
    if (RunHolds(run, p)) return (long long)(m_lastRun = run);
    // the first end beyond the position closes the run that holds it; a walk that passed a few
    // runs finds it near the last one
    const auto hint = ends.begin() + std::ptrdiff_t(r + 1);
    const auto it = vyn::UpperBoundNear(ends.begin(), ends.end(), hint, p);
    m_lastRun = size_t(it - ends.begin()) - 1;
    return (long long)m_lastRun;
}

DWORD CRunDataManager::GetSample(LONGLONG position)
{
    Guard guard(m_lock);
    const long long k = FindRun(position);
    return k < 0 ? kNoSample : m_runs.values[size_t(k)];
}

DWORD CRunDataManager::NextChange(LONGLONG* position, DWORD mask)
{
    Guard guard(m_lock);
    if (!position) return kNoSample;
    const long long k = FindRun(*position);
    if (k < 0) return kNoSample;
    const DWORD here = m_runs.values[size_t(k)];
    for (size_t i = size_t(k) + 1; i < m_runs.values.size(); ++i) {
        if ((m_runs.values[i] ^ here) & mask) {
            m_lastRun = i;
            *position = LONGLONG(m_runs.ends[i]);
            return m_runs.values[i];
        }
    }
    return here;
}

DWORD CRunDataManager::PrevChange(LONGLONG* position, DWORD mask)
{
    Guard guard(m_lock);
    if (!position) return kNoSample;
    const long long k = FindRun(*position);
    if (k < 0) return kNoSample;
    const DWORD here = m_runs.values[size_t(k)];
    for (long long i = k - 1; i >= 0; --i) {
        if ((m_runs.values[size_t(i)] ^ here) & mask) {
            m_lastRun = size_t(i);
            *position = LONGLONG(m_runs.ends[size_t(i) + 1]) - 1;  // the last sample of that run
            return m_runs.values[size_t(i)];
        }
    }
    return here;
}

LONGLONG CRunDataManager::GetEnd()
{
    Guard guard(m_lock);
    return m_runs.ends.empty() ? 0 : LONGLONG(m_runs.ends.back());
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
    m_runs = std::move(runs);
    m_lastRun = 0;
    m_triggerPosition = triggerPosition;
}

void CRunDataManager::Clear()
{
    Guard guard(m_lock);
    m_runs.Reset();
    m_lastRun = 0;
    m_triggerPosition = 0;
}

static int CountFieldSize(size_t count) { return count < kShortCountLimit ? 2 : 6; }

int CRunDataManager::GetSerializedSize()
{
    Guard guard(m_lock);
    const size_t values = m_runs.values.size();
    const size_t ends = m_runs.ends.size();
    return int(CountFieldSize(values) + 4 * values + CountFieldSize(ends) + 8 * ends);
}

void CRunDataManager::Serialize(CArchive& ar)
{
    Guard guard(m_lock);
    if (ar.IsStoring()) {
        ar.WriteCount(m_runs.values.size());
        WriteBlock(ar, m_runs.values.data(), m_runs.values.size() * sizeof(uint32_t));
        ar.WriteCount(m_runs.ends.size());
        WriteBlock(ar, m_runs.ends.data(), m_runs.ends.size() * sizeof(uint64_t));
        return;
    }
    gen1::SampleRuns runs;
    const DWORD_PTR valueCount = ar.ReadCount();
    ar.EnsureRemaining(uint64_t(valueCount) * 4);
    runs.values.resize(valueCount);
    ReadBlock(ar, runs.values.data(), runs.values.size() * sizeof(uint32_t));
    const DWORD_PTR endCount = ar.ReadCount();
    ar.EnsureRemaining(uint64_t(endCount) * 8);
    runs.ends.resize(endCount);
    ReadBlock(ar, runs.ends.data(), runs.ends.size() * sizeof(uint64_t));
    if (valueCount == 0 && endCount == 0) runs.Reset();  // a store that never held a capture
    const bool shaped =
        runs.ends.size() == runs.values.size() + 1 && runs.ends.front() == 0 &&
        std::adjacent_find(runs.ends.begin(), runs.ends.end(), std::greater_equal<>()) == runs.ends.end() &&
        runs.ends.back() <= uint64_t(INT64_MAX);
    if (!shaped) throw CArchiveException(CArchiveException::badSchema);
    m_runs = std::move(runs);
    m_lastRun = 0;
}
