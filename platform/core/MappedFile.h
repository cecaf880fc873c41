#pragma once
// A whole file mapped read-only into memory, for readers that walk large files once (raw sample
// files of gigabytes): no copy into a buffer, and the pages come from the page cache as they are
// read. The bytes stay valid while the object lives.
#include <string>

#include "platform/core/Export.h"

namespace vyn {

class PLATFORM_API CMappedFile {
public:
    CMappedFile() = default;
    ~CMappedFile() { Close(); }
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    // False with the system's reason in Error() (missing, a folder, unreadable, unmappable).
    // An empty file opens with no bytes.
    bool Open(const std::string& path);
    void Close();
    const unsigned char* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    const std::string& Error() const { return m_error; }
    // Tells the system the bytes are read front to back once (read-ahead, early reuse).
    void AdviseSequential() const;

private:
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    std::string m_error;
};

}  // namespace vyn
