#pragma once
// The driver's section of the capture document. Its form follows the device name read as a model
// name: the archive form (the driver reads and writes the document's archive itself) for the "QXK"
// series from model 8800 and the "QX" series above 9999, the blob form (a counted block of bytes
// that begins with its own size) for every other name.
#include <cstddef>
#include <memory>
#include <mutex>

#include "ILogicDevice.h"
#include "platform/core/CString.h"
#include "platform/core/LargeBlock.h"

class CArchive;

struct ModelName {
    CString series;  // "QX", "QXK", or empty when the name does not begin with "QX"
    int number = 0;  // the model number; a suffix of exactly "A" adds 10000
};

// Upper-cased; "QX" then "K" gives the series "QXK", anything else the series "QX"; the decimal
// number after the prefix, then a suffix of up to 4 characters.
ModelName ParseModelName(const CString& deviceName);
bool UsesArchiveForm(const CString& deviceName);
// What the first word of a blob of `blobSize` bytes holds for this driver: the blob's size, or
// for the QX7134 the size less that word. Loading checks it; the bytes stay as the driver wrote them.
int LeadingBlobWord(const CString& deviceName, int blobSize);

// Memory for the driver's blob, kept by a document from one save to the next. A capture's blob is
// hundreds of megabytes; it is taken in huge pages, and memory the process already holds is still
// written faster than memory the system must first back and clear, so a document that is saved
// again (repeat mode saves after every capture) pays for it once.
class CDriverBlobMemory {
public:
    // The memory of one save. The user's save and a repeat run's save on the acquisition thread can
    // meet: while one of them writes out of the kept memory, the other takes memory of its own.
    class Lease {
    public:
        explicit Lease(CDriverBlobMemory& memory) : m_memory(memory), m_kept(memory.m_inUse, std::try_to_lock) {}
        // At least `size` bytes, their content undefined, valid while the lease lasts.
        BYTE* Get(size_t size);

    private:
        CDriverBlobMemory& m_memory;
        std::unique_lock<std::mutex> m_kept;
        vyn::LargeBytes m_own;
    };

private:
    BYTE* Get(size_t size);

    std::mutex m_inUse;
    vyn::LargeBytes m_bytes;
};

// Writes the device's section in the form its name asks for. Throws CArchiveException when the
// driver reports no size or fails to write its section.
void StoreDriverSection(CArchive& ar, ILogicDevice& device, const CString& deviceName, CDriverBlobMemory& memory);
// Reads it. The blob's size is checked against the file and against the size the blob begins
// with before the driver sees it. Returns FALSE when the driver refused its section.
BOOL LoadDriverSection(CArchive& ar, ILogicDevice& device, const CString& deviceName);
