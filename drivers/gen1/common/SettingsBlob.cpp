#include "SettingsBlob.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"

namespace gen1 {

namespace {

// Room beyond the expected size for the settings fields written before the stores.
constexpr size_t kFieldsAllowance = 64 * 1024;

void WriteBlob(CFile& file, int tag, const std::function<void(CArchive&)>& content)
{
    CArchive ar(&file, CArchive::store);
    const int32_t sizeField = 0;  // filled in once the size is known
    ar << sizeField << tag;
    content(ar);
    ar.Close();
}

void PutSizeField(std::vector<uint8_t>& bytes)
{
    const int32_t size = int32_t(bytes.size());
    std::memcpy(bytes.data(), &size, kBlobSizeField);
}

}  // namespace

// Large blobs (a capture's runs) are written straight into the memory the last one used: no
// growing buffer copied over and over, no second copy, and no fresh pages to fault in when a
// document is saved again.
bool CSettingsBlob::WriteInPlace(int tag, const std::function<void(CArchive&)>& content, size_t capacity)
{
    if (capacity > size_t(INT32_MAX)) return false;
    m_bytes.resize(capacity);
    CMemFile file;
    file.Attach(m_bytes.data(), UINT(capacity));
    try {
        WriteBlob(file, tag, content);
    } catch (const CMemoryException&) {
        return false;  // more than expected: written again into a growing buffer
    }
    m_bytes.resize(size_t(file.GetPosition()));
    file.Detach();
    return true;
}

void CSettingsBlob::Snapshot(int tag, const std::function<void(CArchive&)>& content, size_t expectedBytes)
{
    if (expectedBytes == 0 ||
        !WriteInPlace(tag, content, kBlobSizeField + kBlobTagField + expectedBytes + kFieldsAllowance)) {
        CMemFile file;
        WriteBlob(file, tag, content);
        m_bytes = file.Detach();
    }
    PutSizeField(m_bytes);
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
