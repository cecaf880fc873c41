/*
 * Turns the analyzer's sample memory into a run list and answers sample queries, change searches
 * and document transfers from it. A read-out holds m_runsLock exclusively while it clears the
 * runs, decodes into them, settles the trigger sample and rebuilds the change index; queries only
 * try the shared side and give up at once. A save or load begins in BeginSerialize, which deals
 * with the counts, and goes on through All or repeated Step calls. Clearing the runs raises
 * m_generation, which is how a save spread over several steps notices that its capture is gone.
 */
#include "SignalDataManager.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "PipeTransport.h"
#include "platform/core/ArchiveBlocks.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace k8322a {

using namespace gen2;

namespace {
constexpr uint32_t kPieceBytes = 0x10000;
constexpr uint32_t kFixedBlockBytes = 0x5000;  // read above 1e9 samples per second
constexpr double kFixedBlockRate = 1e9;
constexpr uint64_t kLargeSerializedBytes = 0xFFFFF;  // larger documents go through the progress dialog
constexpr uint64_t kPositionsPerStep = 0x20000;      // 1 MiB of positions a step
constexpr uint64_t kValuesPerStep = 0x40000;         // 1 MiB of values a step
constexpr uint32_t kTestPatternPiece = 0x100000;
}  // namespace

CSignalDataManager::CSignalDataManager() = default;
CSignalDataManager::~CSignalDataManager() = default;

// The display and a repeated run's export ask on their threads while a read-out rebuilds the runs
// on another: a query never waits for a rebuild, it answers as an empty store meanwhile.
std::shared_lock<std::shared_mutex> CSignalDataManager::QueryLock() const
{
    return std::shared_lock<std::shared_mutex>(m_runsLock, std::try_to_lock);
}

DWORD CSignalDataManager::GetSample(LONGLONG position)
{
    const auto lock = QueryLock();
    if (!lock.owns_lock()) return 0xFFFFFFFFu;
    // Several queries may hold the shared lock at once, so RunAt works on a local copy of the
    // hint, which is stored back afterwards. The hint orders no other data, so relaxed access is
    // enough.
    size_t cache = m_cache.load(std::memory_order_relaxed);
    const int64_t run = m_runs.RunAt(position, cache);
    m_cache.store(cache, std::memory_order_relaxed);
    return run < 0 ? 0xFFFFFFFFu : m_runs.values[size_t(run)];
}

DWORD CSignalDataManager::NextChange(LONGLONG* position, DWORD mask)
{
    const auto lock = QueryLock();
    if (!lock.owns_lock()) return 0xFFFFFFFFu;
    // The shared lock lets several searches in together, but a search changes the place it
    // remembers, so searches run one at a time. When the store is busy, the return above leaves
    // *position as it was.
    const std::lock_guard searching(m_searchLock);
    int64_t p = *position;
    const DWORD value = FilteredNextChange(m_index, m_runs, &p, mask, m_settings ? m_settings->SoftFilter : 0);
    *position = p;
    return value;
}

DWORD CSignalDataManager::PrevChange(LONGLONG* position, DWORD mask)
{
    const auto lock = QueryLock();
    if (!lock.owns_lock()) return 0xFFFFFFFFu;
    const std::lock_guard searching(m_searchLock);
    int64_t p = *position;
    const DWORD value = FilteredPrevChange(m_index, m_runs, &p, mask, m_settings ? m_settings->SoftFilter : 0);
    *position = p;
    return value;
}

LONGLONG CSignalDataManager::GetEnd()
{
    const auto lock = QueryLock();
    return lock.owns_lock() ? m_runs.End() : 0;
}

BOOL CSignalDataManager::AbortRead()
{
    // Takes no lock: the read-out holds m_runsLock until it is done, so waiting for it here would
    // defeat the abort. ReadSampleMemory looks at the flag between pieces.
    m_abort = true;
    return TRUE;
}

void CSignalDataManager::Discard()
{
    const std::unique_lock clearing(m_runsLock);
    Clear();
}

// Takes no lock itself, because Discard, ReadCapture and FillTestPattern call it with m_runsLock
// already held exclusively, and a std::shared_mutex must not be locked again by its owner. The
// index refers to m_runs, so it is reset before the runs go.
void CSignalDataManager::Clear()
{
    ++m_generation;
    m_index.Reset();
    m_runs.Clear();
    m_cache = 0;
}

// Must follow every change of the runs by a read-out: the old hint means nothing for new runs, and
// the searches go through the index.
void CSignalDataManager::Rebuild()
{
    m_cache = 0;
    m_index.BuildNow();
}

BOOL CSignalDataManager::ReadCapture(CPipeTransport& transport)
{
    // Held until the return, through both read paths, so that no query sees runs without their
    // index.
    const std::unique_lock rebuilding(m_runsLock);
    TrigInfo info{};
    uint32_t control[3] = {};
    if (!transport.ReadBlock(REG_TRIGINFO, sizeof info, info.data()) ||
        !transport.ReadBlock(REG_CTRL_STATUS, sizeof control, control)) {
        VYN_TRACE("QXK8322A", "read-out: TRIGINFO or the control words could not be read");
        Clear();
        return FALSE;
    }
    // Without settings the depth comes from the trigger information instead, as info[1] + 1.
    const uint32_t depth = m_settings ? m_settings->Depth : info[1] + 1;
    const ReadWindow window = ComputeReadWindow(control[0], info, depth);
    // A first value in memory words; the read paths below refine it, and the fixed-block path
    // takes it as its input.
    m_triggerSample = window.triggerWord;
    m_abort = false;
    if (m_settings && m_settings->Rate > kFixedBlockRate) return ReadFixedBlock(transport, info, kFixedBlockBytes);
    const BOOL ok = ReadSampleMemory(transport, info, window);
    // Added only on this path, after ReadSampleMemory has settled the position; the fixed-block
    // read returns before it.
    if (ok) m_triggerSample += info[3];
    return ok;
}

BOOL CSignalDataManager::ReadSampleMemory(CPipeTransport& transport, const TrigInfo& info, const ReadWindow& window)
{
    Clear();
    const uint32_t bytes = window.wordCount * 4;
    // The window is given in groups of four words (16 bytes), with one group added to the length:
    // 1024 words are 4096 bytes, which gives 4096 / 16 + 1 = 257.
    const uint32_t windowWords[4] = {window.startWord / 4, bytes / 16 + 1, info[1], 0x60000};
    if (!transport.WriteRegisters(REG_DATA_SAMPLE, sizeof windowWords, windowWords)) {
        VYN_TRACE("QXK8322A", "read-out: the read window could not be written");
        return FALSE;
    }
    const bool compressed = info[6] != 0;
    const int mode = m_settings ? m_settings->ChannelMode : 0;
    CStreamDecoder decoder(m_runs);
    decoder.Begin(window.triggerWord, info[5]);
    bool ok = transport.BeginSampleRead(bytes) != 0;
    std::vector<uint32_t> piece(kPieceBytes / 4);
    uint32_t fetched = 0;
    // An abort ends the loop with ok still true, so the samples decoded so far are finished and
    // indexed like a full read. A failed piece clears ok and the store is emptied below.
    while (ok && !m_abort && fetched < bytes) {
        const uint32_t want = std::min(bytes - fetched, kPieceBytes);
        DWORD got = 0;
        // Zero bytes count as a failure, since fetched would not advance and the loop would not
        // end. A shorter piece than asked for is accepted and the next request covers the rest.
        if (!transport.ReadSamplePiece(piece.data(), want, &got) || got == 0) {
            VYN_TRACE("QXK8322A", "read-out: sample piece at byte %u of %u failed", fetched, bytes);
            ok = false;
            break;
        }
        const size_t words = got / 4;
        if (mode == 0) {
            compressed ? decoder.DecodeCompressed32(piece.data(), words) : decoder.DecodeRaw32(piece.data(), words);
        } else {
            compressed ? decoder.DecodeCompressed16(piece.data(), words) : decoder.DecodeRaw16(piece.data(), words);
        }
        fetched += got;
    }
    // Reached after success, abort and failure alike, so the transport's read is ended on each of
    // these paths.
    decoder.Finish();
    transport.EndSampleRead();
    if (!ok) {
        Clear();
        return FALSE;
    }
    // The compressed stream yields its own trigger position. Uncompressed data in mode 1 is
    // decoded as 16-bit samples, two to a memory word, so trigger word 500 becomes sample 1000.
    if (compressed)
        m_triggerSample = decoder.DecodeTriggerPosition();
    else if (mode == 1)
        m_triggerSample = m_triggerSample * 2;
    Rebuild();
    return TRUE;
}

BOOL CSignalDataManager::ReadFixedBlock(CPipeTransport& transport, const TrigInfo& info, uint32_t bytes)
{
    Clear();
    std::vector<uint32_t> block(bytes / 4, 0);
    // The byte count has to be written before the block is read. This path does not look at the
    // abort flag.
    if (!transport.WriteRegisters(REG_SAMPLE_MEMORY, 4, &bytes) ||
        !transport.ReadBlock(REG_SAMPLE_MEMORY, bytes, block.data(), 1)) {
        VYN_TRACE("QXK8322A", "read-out: the fixed sample block could not be read");
        Clear();
        return FALSE;
    }
    if (info[6]) {
        m_triggerSample =
            DecodeCompressedBlock(block.data(), block.size(), static_cast<uint32_t>(m_triggerSample), info[5], m_runs);
    } else {
        // Corrects the block in place, so it has to come before decoding.
        FixSkew(block.data(), block.size());
        DecodeBlock(block.data(), block.size(), m_runs);
    }
    Rebuild();
    // Needs the finished index to search in, hence after Rebuild; the position found so far is
    // passed along.
    if (m_triggerProgram) m_triggerSample = LocateTrigger(*m_triggerProgram, m_index, m_triggerSample);
    return TRUE;
}

uint64_t CSignalDataManager::SerializedBytes() const
{
    // Unlike the queries this waits for a read-out to end, so it must not be called by a thread
    // that holds the lock exclusively. Three positions and two values give 8 + 24 + 8 = 40 bytes.
    const std::shared_lock lock(m_runsLock);
    return 8 + 8 * uint64_t(m_runs.positions.size()) + 4 * uint64_t(m_runs.values.size());
}

bool CSignalDataManager::HoldsCapture() const
{
    const std::shared_lock lock(m_runsLock);
    return m_runs.End() > 0;
}

int CSignalDataManager::GetSerializedSize() const { return static_cast<int>(SerializedBytes()); }

void CSignalDataManager::RefuseDocument(const char* why)
{
    VYN_TRACE("QXK8322A", "document: %s", why);
    throw CArchiveException(CArchiveException::badIndex);
}

void CSignalDataManager::RefuseSave(const char* why)
{
    VYN_TRACE("QXK8322A", "save: %s", why);
    throw CArchiveException(CArchiveException::genericException);
}

CSignalDataManager::CTransfer CSignalDataManager::BeginSerialize(CArchive& ar)
{
    CTransfer transfer(*this, ar);
    transfer.Begin();
    return transfer;
}

CSignalDataManager::CTransfer::CTransfer(CSignalDataManager& store, CArchive& ar) : m_store(store), m_archive(&ar) {}

bool CSignalDataManager::CTransfer::IsLarge() const
{
    // When loading, Begin has already emptied the store, so the size of the runs says nothing and
    // the file length decides.
    if (m_store.SerializedBytes() > kLargeSerializedBytes) return true;
    return m_archive && m_archive->IsLoading() && m_archive->GetFile() &&
           m_archive->GetFile()->GetLength() > kLargeSerializedBytes;
}

void CSignalDataManager::CTransfer::Abandon()
{
    // A load that failed half-way leaves an empty store, never a part of the document.
    if (m_archive && m_archive->IsLoading()) m_store.Clear();
    Finish();
}

void CSignalDataManager::CTransfer::Finish()
{
    m_archive = nullptr;
    m_done = 0;
    m_progress = 0;
}

void CSignalDataManager::CTransfer::Begin()
{
    CArchive& ar = *m_archive;
    if (ar.IsStoring()) {
        // A read-out holds the runs while it replaces them: a save then has no capture to write.
        const std::shared_lock runs(m_store.m_runsLock, std::try_to_lock);
        // The lock is given up when Begin returns; from then on the generation noted here guards
        // the save.
        if (!runs.owns_lock()) RefuseSave("the capture is being read from the analyzer");
        m_generation = m_store.m_generation.load();
        m_positionCount = static_cast<uint32_t>(m_store.m_runs.positions.size());
        m_valueCount = static_cast<uint32_t>(m_store.m_runs.values.size());
        ar << m_positionCount << m_valueCount;
        return;
    }
    m_store.Clear();
    try {
        ar >> m_positionCount >> m_valueCount;
        // Two runs are kept as three positions, such as 0, 5, 9, and two values; an empty capture
        // has neither.
        if (m_positionCount != (m_valueCount ? m_valueCount + 1 : 0)) RefuseDocument("positions do not fit the values");
        // Checked before anything is allocated: the counts must fit what the document holds.
        ar.EnsureRemaining(8ull * m_positionCount + 4ull * m_valueCount);
    } catch (...) {
        Abandon();
        throw;
    }
    m_store.m_runs.positions.reserve(m_positionCount);
    m_store.m_runs.values.reserve(m_valueCount);
}

// Checked piece by piece while the piece is in the cache: runs start at 0 and are at least one
// sample long, across the pieces and steps before too.
void CSignalDataManager::CTransfer::LoadPositions(size_t count)
{
    auto& positions = m_store.m_runs.positions;
    bool first = positions.empty();
    int64_t previous = first ? 0 : positions.back();
    vyn::ReadCheckedArray(*m_archive, positions, count, [&](const int64_t* piece, size_t n) {
        // With 5 as the last position of the previous piece, a piece starting with 5 is refused,
        // as that run would have no length.
        bool unsound = first ? piece[0] != 0 : piece[0] <= previous;
        for (size_t i = 1; i < n; ++i)
            unsound |= piece[i] <= piece[i - 1];
        if (unsound) RefuseDocument("run positions out of order");
        first = false;
        previous = piece[n - 1];
    });
}

void CSignalDataManager::CTransfer::LoadValues(size_t count)
{
    vyn::ReadCheckedArray(*m_archive, m_store.m_runs.values, count,
                          [](const uint32_t*, size_t) {});  // any word is a sample
}

// The runs are read under the lock, and only while they are still the ones the save counted: a
// capture read between two steps (the progress dialog lets the program run) ends the save.
void CSignalDataManager::CTransfer::StorePiece(uint64_t positions, uint64_t values)
{
    const std::shared_lock runs(m_store.m_runsLock, std::try_to_lock);
    if (!runs.owns_lock() || m_store.m_generation.load() != m_generation)
        RefuseSave("the capture was read anew while it was being saved");
    const CRunList& list = m_store.m_runs;
    if (positions) vyn::WriteBlock(*m_archive, list.positions.data() + m_done, 8 * positions);
    // m_done counts positions and values on one scale, so the position count is taken off to index
    // the values: 131072 done plus 68929 positions, less 200001, starts at value 0.
    if (values) vyn::WriteBlock(*m_archive, list.values.data() + (m_done + positions - m_positionCount), 4 * values);
}

// Values begin in the same call that takes the last positions, which is what lets All finish with
// one call. With 200001 positions and 200000 values, the first step takes 131072 positions, the
// second the other 68929 and all the values. Once everything is done both amounts are 0.
void CSignalDataManager::CTransfer::Piece(uint64_t positionsPerPiece, uint64_t valuesPerPiece)
{
    const uint64_t total = uint64_t(m_positionCount) + m_valueCount;
    const uint64_t positions =
        m_done < m_positionCount ? std::min<uint64_t>(m_positionCount - m_done, positionsPerPiece) : 0;
    const uint64_t valuesFrom = m_done + positions;
    const uint64_t values = valuesFrom >= m_positionCount && valuesFrom < total
                                ? std::min<uint64_t>(total - valuesFrom, valuesPerPiece)
                                : 0;
    if (m_archive->IsStoring()) {
        StorePiece(positions, values);
    } else {
        if (positions) LoadPositions(static_cast<size_t>(positions));
        if (values) LoadValues(static_cast<size_t>(values));
    }
    m_done += positions + values;
}

void CSignalDataManager::CTransfer::All()
{
    if (!m_archive) return;
    try {
        Piece(m_positionCount, m_valueCount);  // each array as one block
    } catch (...) {
        Abandon();
        throw;
    }
    if (m_archive->IsLoading()) m_store.Rebuild();
    Finish();
}

bool CSignalDataManager::CTransfer::Step()
{
    if (!m_archive) return false;
    const uint64_t total = uint64_t(m_positionCount) + m_valueCount;
    const bool positionsInWork = m_done < m_positionCount;
    try {
        Piece(kPositionsPerStep, kValuesPerStep);
    } catch (...) {
        Abandon();
        throw;
    }
    const uint64_t whole = 2ull * m_positionCount + m_valueCount;
    if (whole) {
        // Positions weigh double, being 8 bytes against 4. A step that crosses into the values
        // still uses the first formula and can overshoot: 400001 * 200 / 600002 gives 133, hence
        // the limit of 100.
        const uint64_t progress = positionsInWork ? m_done * 200 / whole : (m_done + m_positionCount) * 100 / whole;
        m_progress = static_cast<int>(std::min<uint64_t>(progress, 100));
    }
    bool more = m_done < total;
    if (!more && m_archive->IsLoading()) {
        // Later steps come here again with nothing left to load, and must only poll the build, not
        // start another.
        if (!m_indexStarted) {
            m_store.m_cache = 0;
            m_store.m_index.StartBuild();
            m_indexStarted = true;
        }
        // Until the build has ended (a capture too short for an index ends it at once).
        more = m_store.m_index.BuildRunning();
    }
    if (!more) Finish();
    return more;
}

BOOL CSignalDataManager::FillTestPattern(uint32_t count)
{
    const std::unique_lock rebuilding(m_runsLock);
    Clear();
    const uint32_t tick = GetTickCount();
    CStreamDecoder decoder(m_runs);
    decoder.Begin(0, 0);
    std::vector<uint32_t> piece;
    // Advancing by the piece's real size ends exactly at count. A fixed advance would wrap to 0
    // for a count near 2^32 and never end.
    for (uint32_t start = 0; start < count; start += std::min<uint32_t>(count - start, kTestPatternPiece)) {
        piece.resize(std::min<uint32_t>(count - start, kTestPatternPiece));
        for (uint32_t k = 0; k < piece.size(); ++k)
            piece[k] = start + k + tick;
        decoder.DecodeRaw32(piece.data(), piece.size());
    }
    decoder.Finish();
    m_triggerSample = 0;
    Rebuild();
    return TRUE;
}

}  // namespace k8322a
