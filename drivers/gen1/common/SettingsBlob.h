#pragma once
// The driver's section of the capture document as one blob (VLI_Serialize modes 0, 1, 2): an
// int32 total size, then an archive holding the family's int tag, its settings fields and the
// store's runs. Shared by every first-generation driver.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SampleRuns.h"
#include "platform/core/CArchive.h"
#include "platform/core/Types.h"

namespace gen1 {

constexpr int kBlobSizeField = 4;
constexpr int kBlobTagField = 4;

// The host may save from two threads at once (the user's save on the UI thread, a repeated run's
// on the acquisition thread), each asking the size (mode 0) and then writing (mode 2): each thread
// keeps a snapshot of its own, so one save never writes what the other counted.
class CSettingsBlob {
public:
    // Mode 0: keeps, for the calling thread, the tag and the fields `content` writes as bytes and,
    // when given, the runs of a capture, shared rather than copied: a capture that ends before
    // mode 2 replaces the store's runs, not these, so mode 2 writes exactly what was counted here.
    // Returns false, keeping nothing, when the blob would not fit its 32-bit size field.
    bool Snapshot(int tag, const std::function<void(CArchive&)>& content,
                  std::shared_ptr<const SampleRuns> runs = nullptr);
    int Size() const;  // of the calling thread's snapshot; 0 until one is kept
    // Mode 2: the blob the calling thread's last Snapshot kept, exactly the size that was
    // announced, written straight into `out` (the runs as one block each).
    BOOL Store(uint8_t* out);
    // The same blob as a vector of its own (empty before a snapshot).
    std::vector<uint8_t> Bytes();

private:
    struct Kept {
        std::vector<uint8_t> fields;  // size field, tag and settings fields
        std::shared_ptr<const SampleRuns> runs;
        size_t size = 0;
        bool written = false;  // once written, another thread's snapshot lets it go
    };
    std::shared_ptr<const Kept> Take();

    mutable std::mutex m_lock;
    std::map<std::thread::id, std::shared_ptr<Kept>> m_kept;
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

// A document's settings the model cannot take were replaced by its defaults: the trace says so
// and, in the program, the status bar (in Chinese, or in English when `chinese` is false).
void TellSettingsDefaulted(const char* traceArea, const char* model, bool chinese);

}  // namespace gen1
