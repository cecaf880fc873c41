/*
 * Feeds sample words through a stream decoder into one run list, on which the change index, the
 * queries and the document form all rest. SetExpectedBytes has to come before the pieces, because
 * AppendWords ends the capture by comparing its running byte total with that number. ResetRuns
 * zeroes the total, and a zero total makes the next piece start the decoder afresh.
 */
#include "SignalBufDataManager.h"

#include "platform/core/ArchiveBlocks.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"

namespace qx8351 {

using namespace gen2;

CSignalBufDataManager::CSignalBufDataManager(QX8351Settings* settings) : m_settings(settings) { ResetRuns(); }

// Read on each query, so a changed SoftFilter acts on the stored runs without decoding again. Null
// settings or a negative value give 0.
uint32_t CSignalBufDataManager::MinWidth() const
{
    return m_settings && m_settings->SoftFilter > 0 ? static_cast<uint32_t>(m_settings->SoftFilter) : 0;
}

DWORD CSignalBufDataManager::GetSample(LONGLONG position)
{
    // The search gets a copy to move; only the value is wanted here.
    int64_t p = position;
    return FilteredNextChange(m_index, m_runs, &p, 0xFFFFFFFFu, MinWidth());
}

DWORD CSignalBufDataManager::NextChange(LONGLONG* position, DWORD mask)
{
    int64_t p = *position;
    const DWORD value = FilteredNextChange(m_index, m_runs, &p, mask, MinWidth());
    *position = p;
    return value;
}

DWORD CSignalBufDataManager::PrevChange(LONGLONG* position, DWORD mask)
{
    int64_t p = *position;
    const DWORD value = FilteredPrevChange(m_index, m_runs, &p, mask, MinWidth());
    *position = p;
    return value;
}

LONGLONG CSignalBufDataManager::GetEnd() { return m_runs.End(); }

// Leaves m_expected alone, so it may be set before or after this call.
void CSignalBufDataManager::ResetRuns()
{
    m_index.Reset();
    m_decoder.Begin(0, 0);
    m_runs.Begin();
    m_received = 0;
}

BOOL CSignalBufDataManager::AppendWords(const TrigInfo& info, uint32_t bytes, const uint32_t* words)
{
    if (m_received == 0) {
        m_decoder.Begin(info[2], info[5]);
        m_runs.Begin();
    }
    // A partial last word is neither decoded nor counted: 10 bytes become 8, two words.
    bytes &= ~3u;
    m_received += bytes;
    const bool compressed = m_settings && m_settings->Compressed;
    if (compressed)
        m_decoder.DecodeCompressed32(words, bytes / 4);
    else
        m_decoder.DecodeRaw32(words, bytes / 4);
    if (m_received >= m_expected) {
        m_decoder.Finish();
        // Runs that don't fit together are dropped whole, so the index is built on a freshly begun
        // list instead.
        if (!m_runs.IsConsistent() || m_runs.values.empty()) m_runs.Begin();
        m_triggerSample = compressed ? m_decoder.DecodeTriggerPosition() + info[3] : info[2];
        m_index.Build();
    }
    return TRUE;
}

namespace {
int CountSize(size_t count) { return count < 0xFFFF ? 2 : 6; }
}  // namespace

// Has to match what SerializeRuns writes: 3 values and 4 positions take 2 + 12 + 2 + 32 = 48
// bytes.
int CSignalBufDataManager::GetSerializedSize() const
{
    return CountSize(m_runs.values.size()) + static_cast<int>(4 * m_runs.values.size()) +
           CountSize(m_runs.positions.size()) + static_cast<int>(8 * m_runs.positions.size());
}

void CSignalBufDataManager::SerializeRuns(CArchive& ar)
{
    // The values are the archive's 32-bit ints and the positions its 64-bit ones, byte for byte:
    // both arrays go through as blocks.
    if (ar.IsStoring()) {
        ar.WriteCount(m_runs.values.size());
        vyn::WriteBlock(ar, m_runs.values.data(), 4 * m_runs.values.size());
        ar.WriteCount(m_runs.positions.size());
        vyn::WriteBlock(ar, m_runs.positions.data(), 8 * m_runs.positions.size());
        return;
    }
    m_index.Reset();
    CRunList loaded;
    try {
        const auto anyPiece = [](const auto*, size_t) {};  // checked whole below
        vyn::ReadCheckedArray(ar, loaded.values, ar.ReadCount(), anyPiece);
        vyn::ReadCheckedArray(ar, loaded.positions, ar.ReadCount(), anyPiece);
        if (!loaded.IsConsistent()) {
            VYN_TRACE("QX8351", "document: %zu positions and %zu values do not form runs", loaded.positions.size(),
                      loaded.values.size());
            throw CArchiveException(CArchiveException::badIndex);
        }
    } catch (...) {
        // A refused document leaves no capture, neither its part nor the one before.
        ResetRuns();
        throw;
    }
    if (loaded.positions.empty()) loaded.Begin();
    // Moved into the same member object, since the index and decoder were constructed on it.
    m_runs = std::move(loaded);
    m_index.Build();
}

}  // namespace qx8351
