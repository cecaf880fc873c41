#pragma once
// The driver's section of the capture document as one blob (VLI_Serialize modes 0, 1, 2): an
// int32 total size, then an archive holding the family's int tag, its settings fields and the
// store's runs. Shared by every first-generation driver.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/Types.h"

namespace gen1 {

constexpr int kBlobSizeField = 4;
constexpr int kBlobTagField = 4;

class CSettingsBlob {
public:
    // Mode 0: writes the tag and whatever `content` stores into a new blob and keeps it.
    // expectedBytes: about what the content will write (its stores' archive size); the blob is
    // then written in place, once, into memory kept from the last snapshot.
    void Snapshot(int tag, const std::function<void(CArchive&)>& content, size_t expectedBytes = 0);
    int Size() const { return int(m_bytes.size()); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // Mode 2: the blob kept by the last Snapshot, exactly the size that was announced.
    BOOL Store(uint8_t* out) const;

private:
    bool WriteInPlace(int tag, const std::function<void(CArchive&)>& content, size_t capacity);

    std::vector<uint8_t> m_bytes;
};

// Writes (storing) or reads each field in turn, in the order given.
template <typename... Fields>
void ExchangeFields(CArchive& ar, bool storing, Fields&... fields)
{
    if (storing)
        (ar << ... << fields);
    else
        (ar >> ... >> fields);
}

// Mode 1: checks the size field and the tag (one of `tags`), then hands the archive on to
// `content`, which reads the fields and returns false to refuse them. Archive errors (a blob too
// short) and a refusal give FALSE; the trace says which.
BOOL LoadSettingsBlob(const uint8_t* blob, std::initializer_list<int> tags, const char* traceArea,
                      const std::function<bool(CArchive&, int tag)>& content, int minimumContent = 0);

}  // namespace gen1
