#include "SettingsBlob.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"

namespace gen1 {

void CSettingsBlob::Snapshot(int tag, const std::function<void(CArchive&)>& content)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << tag;
        content(ar);
        ar.Close();
    }
    const int32_t size = int32_t(kBlobSizeField + file.Data().size());
    m_bytes.resize(size_t(size));
    std::memcpy(m_bytes.data(), &size, kBlobSizeField);
    std::memcpy(m_bytes.data() + kBlobSizeField, file.Data().data(), file.Data().size());
}

BOOL CSettingsBlob::Store(uint8_t* out) const
{
    if (m_bytes.empty()) return FALSE;  // the size query must come first
    std::memcpy(out, m_bytes.data(), m_bytes.size());
    return TRUE;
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
    CMemFile file(blob + kBlobSizeField, UINT(size - kBlobSizeField));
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
