#pragma once
// The driver's section of the capture document as one blob (VLI_Serialize modes 0, 1, 2): an
// int32 total size, then an archive holding the family's int tag, its settings fields and the
// store's runs. Shared by every first-generation driver.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "SampleRuns.h"
#include "platform/core/CArchive.h"
#include "platform/core/Types.h"

namespace gen1 {

constexpr int kBlobSizeField = 4;
constexpr int kBlobTagField = 4;

class CSettingsBlob {
public:
    // Mode 0: keeps the tag and the fields `content` writes as bytes and, when given, the runs of
    // a capture, shared rather than copied: a capture that ends before mode 2 replaces the store's
    // runs, not these, so mode 2 writes exactly what was counted here. Returns false, keeping
    // nothing, when the blob would not fit its 32-bit size field.
    bool Snapshot(int tag, const std::function<void(CArchive&)>& content,
                  std::shared_ptr<const SampleRuns> runs = nullptr);
    int Size() const { return int(m_size); }  // 0 until a snapshot is kept
    // Mode 2: the blob kept by the last Snapshot, exactly the size that was announced, written
    // straight into `out` (the runs as one block each).
    BOOL Store(uint8_t* out) const;
    // The same blob as a vector of its own (empty before a snapshot).
    std::vector<uint8_t> Bytes() const;

private:
    void Forget();

    std::vector<uint8_t> m_fields;  // size field, tag and settings fields
    std::shared_ptr<const SampleRuns> m_runs;
    size_t m_size = 0;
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
