/*
 * Turns a driver's settings and runs into one size-prefixed blob in two steps, and reads such a
 * blob back. Snapshot serialises the fields, works out the total size and files the result under
 * the calling thread's id; Size and Store look it up there, so they need an earlier Snapshot on
 * the same thread. The runs are only shared until Store serialises them into the caller's buffer.
 * The lock guards the map alone, and the copying runs outside it on a shared pointer.
 */
#include "SettingsBlob.h"

#include <algorithm>
#include <cstring>

#include "RunDataManager.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"

namespace gen1 {

bool CSettingsBlob::Snapshot(int tag, const std::function<void(CArchive&)>& content,
                             std::shared_ptr<const SampleRuns> runs)
{
    const std::thread::id self = std::this_thread::get_id();
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        const int32_t sizeField = 0;  // filled in once the size is known
        ar << sizeField << tag;
        content(ar);
        // Closing flushes the archive, so the length taken below counts the fields in full.
        ar.Close();
    }
    const size_t size = size_t(file.GetLength()) + (runs ? ArchivedSize(*runs) : 0);
    std::lock_guard guard(m_lock);
    // This thread's old snapshot goes even when the new one proves too large, so Size then gives
    // 0. Another thread's snapshot stays until it has been written.
    std::erase_if(m_kept, [&](const auto& entry) { return entry.first == self || entry.second->written; });
    if (size > size_t(INT32_MAX)) {
        VYN_TRACE("gen1", "settings blob: %zu bytes do not fit its 32-bit size field", size);
        return false;
    }
    auto kept = std::make_shared<Kept>();
    kept->fields = file.Detach();
    const int32_t sizeField = int32_t(size);
    std::memcpy(kept->fields.data(), &sizeField, kBlobSizeField);
    kept->runs = std::move(runs);
    kept->size = size;
    m_kept[self] = std::move(kept);
    return true;
}

int CSettingsBlob::Size() const
{
    std::lock_guard guard(m_lock);
    const auto found = m_kept.find(std::this_thread::get_id());
    return found == m_kept.end() ? 0 : int(found->second->size);
}

std::shared_ptr<const CSettingsBlob::Kept> CSettingsBlob::Take()
{
    std::lock_guard guard(m_lock);
    const auto found = m_kept.find(std::this_thread::get_id());
    if (found == m_kept.end()) return nullptr;
    // The entry is only marked, so the same thread can store again until some later Snapshot
    // erases it.
    found->second->written = true;
    return found->second;
}

BOOL CSettingsBlob::Store(uint8_t* out)
{
    const std::shared_ptr<const Kept> kept = Take();
    if (!kept) return FALSE;  // the size query must come first, on the same thread
    std::memcpy(out, kept->fields.data(), kept->fields.size());
    if (kept->runs) {
        CMemFile file;
        // The window is exactly what the runs need: the total size less the field bytes already
        // copied.
        file.Attach(out + kept->fields.size(), UINT(kept->size - kept->fields.size()));
        CArchive ar(&file, CArchive::store);
        StoreRuns(ar, *kept->runs);  // large blocks go past the archive's buffer, straight into `out`
        ar.Close();
        file.Detach();
    }
    return TRUE;
}

std::vector<uint8_t> CSettingsBlob::Bytes()
{
    std::vector<uint8_t> bytes(static_cast<size_t>(Size()));
    if (!bytes.empty()) Store(bytes.data());
    return bytes;
}

BOOL LoadSettingsBlob(const uint8_t* blob, std::initializer_list<int> tags, const char* traceArea,
                      const std::function<bool(CArchive&, int tag)>& content, int minimumContent)
{
    int32_t size = 0;
    std::memcpy(&size, blob, kBlobSizeField);
    // With no minimum content, 8 bytes (size and tag) are the least accepted. A negative size
    // stops here too, before the subtraction below.
    if (size < kBlobSizeField + kBlobTagField + minimumContent) {
        VYN_TRACE(traceArea, "settings blob: size field %d is too small", int(size));
        return FALSE;
    }
    // read where the bytes lie: the file only reads them
    CMemFile file;
    // The size field counts itself, so a blob of size 28 leaves an archive of 24 bytes.
    file.Attach(const_cast<uint8_t*>(blob) + kBlobSizeField, UINT(size - kBlobSizeField));
    try {
        CArchive ar(&file, CArchive::load);
        int tag = 0;
        ar >> tag;
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
            VYN_TRACE(traceArea, "settings blob: tag %d is not one of this model", tag);
            return FALSE;
        }
        if (!content(ar, tag)) {
            VYN_TRACE(traceArea, "settings blob: settings of tag %d out of range", tag);
            return FALSE;
        }
    } catch (const CException&) {
        VYN_TRACE(traceArea, "settings blob: the archive ends early or its runs are unsound");
        return FALSE;
    }
    return TRUE;
}

}  // namespace gen1
