#include "SignalDataManager.h"

#include <vector>

#include "PipeTransport.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"

namespace k8322a {

using namespace gen2;

namespace {
constexpr uint32_t kPieceBytes = 0x10000;
constexpr uint32_t kFixedBlockBytes = 0x5000;  // read above 1e9 samples per second
constexpr double kFixedBlockRate = 1e9;
}  // namespace

CSignalDataManager::CSignalDataManager() = default;
CSignalDataManager::~CSignalDataManager() = default;

DWORD CSignalDataManager::GetSample(LONGLONG position)
{
    const int64_t run = m_runs.RunAt(position, m_cache);
    return run < 0 ? 0xFFFFFFFFu : m_runs.values[size_t(run)];
}

DWORD CSignalDataManager::NextChange(LONGLONG* position, DWORD mask)
{
    int64_t p = *position;
    const DWORD value = FilteredNextChange(m_index, m_runs, &p, mask, m_settings ? m_settings->SoftFilter : 0);
    *position = p;
    return value;
}

DWORD CSignalDataManager::PrevChange(LONGLONG* position, DWORD mask)
{
    int64_t p = *position;
    const DWORD value = FilteredPrevChange(m_index, m_runs, &p, mask, m_settings ? m_settings->SoftFilter : 0);
    *position = p;
    return value;
}

LONGLONG CSignalDataManager::GetEnd() { return m_reading ? 0 : m_runs.End(); }

BOOL CSignalDataManager::AbortRead()
{
    m_abort = true;
    return TRUE;
}

void CSignalDataManager::Clear()
{
    m_index.Reset();
    m_runs.Clear();
    m_cache = 0;
}

void CSignalDataManager::Rebuild()
{
    m_cache = 0;
    m_index.Build();
}

BOOL CSignalDataManager::ReadCapture(CPipeTransport& transport)
{
    TrigInfo info{};
    uint32_t control[3] = {};
    if (!transport.ReadBlock(REG_TRIGINFO, sizeof info, info.data()) ||
        !transport.ReadBlock(REG_CTRL_STATUS, sizeof control, control)) {
        VYN_TRACE("QXK8322A", "read-out: TRIGINFO or the control words could not be read");
        Clear();
        return FALSE;
    }
    const uint32_t depth = m_settings ? m_settings->Depth : info[1] + 1;
    const ReadWindow window = ComputeReadWindow(control[0], info, depth);
    m_triggerSample = window.triggerWord;
    m_abort = false;
    if (m_settings && m_settings->Rate > kFixedBlockRate) return ReadFixedBlock(transport, info, kFixedBlockBytes);
    const BOOL ok = ReadSampleMemory(transport, info, window);
    if (ok) m_triggerSample += info[3];
    return ok;
}

BOOL CSignalDataManager::ReadSampleMemory(CPipeTransport& transport, const TrigInfo& info, const ReadWindow& window)
{
    Clear();
    const uint32_t bytes = window.wordCount * 4;
    const uint32_t windowWords[4] = {window.startWord / 4, bytes / 16 + 1, info[1], 0x60000};
    if (!transport.WriteRegisters(REG_DATA_SAMPLE, sizeof windowWords, windowWords)) {
        VYN_TRACE("QXK8322A", "read-out: the read window could not be written");
        return FALSE;
    }
    const bool compressed = info[6] != 0;
    const int mode = m_settings ? m_settings->ChannelMode : 0;
    CStreamDecoder decoder(m_runs);
    decoder.Begin(window.triggerWord, info[5]);
    m_reading = true;
    bool ok = transport.BeginSampleRead(bytes) != 0;
    std::vector<uint32_t> piece(kPieceBytes / 4);
    uint32_t fetched = 0;
    while (ok && !m_abort && fetched < bytes) {
        const uint32_t want = std::min(bytes - fetched, kPieceBytes);
        DWORD got = 0;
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
    decoder.Finish();
    transport.EndSampleRead();
    m_reading = false;
    if (!ok) {
        Clear();
        return FALSE;
    }
    if (compressed)
        m_triggerSample = decoder.DecodeTriggerPosition();
    else if (mode == 1)
        m_triggerSample *= 2;
    Rebuild();
    return TRUE;
}

BOOL CSignalDataManager::ReadFixedBlock(CPipeTransport& transport, const TrigInfo& info, uint32_t bytes)
{
    Clear();
    std::vector<uint32_t> block(bytes / 4, 0);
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
        FixSkew(block.data(), block.size());
        DecodeBlock(block.data(), block.size(), m_runs);
    }
    Rebuild();
    if (m_triggerProgram) m_triggerSample = LocateTrigger(*m_triggerProgram, m_index, m_triggerSample);
    return TRUE;
}

int CSignalDataManager::GetSerializedSize() const
{
    return static_cast<int>(8 + 8 * m_runs.positions.size() + 4 * m_runs.values.size());
}

void CSignalDataManager::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<uint32_t>(m_runs.positions.size()) << static_cast<uint32_t>(m_runs.values.size());
        for (int64_t p : m_runs.positions)
            ar << static_cast<long long>(p);
        for (uint32_t v : m_runs.values)
            ar << v;
        return;
    }
    Clear();
    uint32_t positions = 0, values = 0;
    ar >> positions >> values;
    if (positions != (values ? values + 1 : 0)) {
        VYN_TRACE("QXK8322A", "document: %u positions do not fit %u values", positions, values);
        throw CArchiveException(CArchiveException::badIndex);
    }
    ar.EnsureRemaining(8ull * positions + 4ull * values);
    m_runs.positions.resize(positions);
    m_runs.values.resize(values);
    for (auto& p : m_runs.positions) {
        long long v;
        ar >> v;
        p = v;
    }
    for (auto& v : m_runs.values)
        ar >> v;
    if (!m_runs.IsConsistent()) {
        VYN_TRACE("QXK8322A", "document: run positions out of order");
        Clear();
        throw CArchiveException(CArchiveException::badIndex);
    }
    Rebuild();
}

}  // namespace k8322a
