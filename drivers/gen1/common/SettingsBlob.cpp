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
    Forget();
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        const int32_t sizeField = 0;  // filled in once the size is known
        ar << sizeField << tag;
        content(ar);
        ar.Close();
    }
    const size_t size = size_t(file.GetLength()) + (runs ? ArchivedSize(*runs) : 0);
    if (size > size_t(INT32_MAX)) {
        VYN_TRACE("gen1", "settings blob: %zu bytes do not fit its 32-bit size field", size);
        return false;
    }
    m_fields = file.Detach();
    const int32_t sizeField = int32_t(size);
    std::memcpy(m_fields.data(), &sizeField, kBlobSizeField);
    m_runs = std::move(runs);
    m_size = size;
    return true;
}

void CSettingsBlob::Forget()
{
    m_fields.clear();
    m_runs.reset();
    m_size = 0;
}

BOOL CSettingsBlob::Store(uint8_t* out) const
{
    if (m_size == 0) return FALSE;  // the size query must come first
    std::memcpy(out, m_fields.data(), m_fields.size());
    if (m_runs) {
        CMemFile file;
        file.Attach(out + m_fields.size(), UINT(m_size - m_fields.size()));
        CArchive ar(&file, CArchive::store);
        StoreRuns(ar, *m_runs);  // large blocks go past the archive's buffer, straight into `out`
        ar.Close();
        file.Detach();
    }
    return TRUE;
}

std::vector<uint8_t> CSettingsBlob::Bytes() const
{
    std::vector<uint8_t> bytes(m_size);
    Store(bytes.data());
    return bytes;
}

BOOL LoadSettingsBlob(const uint8_t* blob, std::initializer_list<int> tags, const char* traceArea,
                      const std::function<bool(CArchive&, int tag)>& content, int minimumContent)
{
    int32_t size = 0;
    std::memcpy(&size, blob, kBlobSizeField);
    if (size < kBlobSizeField + kBlobTagField + minimumContent) {
        VYN_TRACE(traceArea, "settings blob: size field %d is too small", int(size));
        return FALSE;
    }
    // read where the bytes lie: the file only reads them
    CMemFile file;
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
