#include "document/DriverSection.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/MappedFile.h"
#include "platform/core/Trace.h"

namespace {
constexpr int kArchiveFormQxkFrom = 8800;
constexpr int kArchiveFormQxAbove = 9999;
constexpr int kSuffixABonus = 10000;
constexpr int kBlobSizeField = 4;
constexpr int kCountsTheRestModel = 7134;
constexpr size_t kMappedBlobBytes = size_t{2} << 20;  // a blob from here on is read where it lies

[[noreturn]] void ThrowBadSection(const char* why)
{
    VYN_TRACE("document", "driver section: %s", why);
    throw CArchiveException(CArchiveException::badSchema);
}
}  // namespace

ModelName ParseModelName(const CString& deviceName)
{
    ModelName model;
    CString upper = deviceName;
    upper.MakeUpper();
    const char* text = upper.GetString();
    if (std::strncmp(text, "QX", 2) != 0) return model;
    const bool qxk = text[2] == 'K';
    model.series = qxk ? "QXK" : "QX";
    const char* digits = text + (qxk ? 3 : 2);
    const char* end = digits + std::strlen(digits);
    int number = 0;
    const auto [rest, error] = std::from_chars(digits, end, number);
    if (error != std::errc() || rest == digits) return model;  // no number: the name stays number 0
    model.number = number;
    // The suffix (at most 4 characters in the names in use) counts only when it is exactly "A".
    if (end - rest == 1 && rest[0] == 'A') model.number += kSuffixABonus;
    return model;
}

// The QX7134's blob begins with the count of the bytes after that first word; every other
// driver's blob begins with its whole size.
int LeadingBlobWord(const CString& deviceName, int blobSize)
{
    const ModelName model = ParseModelName(deviceName);
    const bool countsTheRest = model.series == "QX" && model.number == kCountsTheRestModel;
    return countsTheRest ? blobSize - kBlobSizeField : blobSize;
}

bool UsesArchiveForm(const CString& deviceName)
{
    const ModelName model = ParseModelName(deviceName);
    if (model.series == "QXK") return model.number >= kArchiveFormQxkFrom;
    if (model.series == "QX") return model.number > kArchiveFormQxAbove;
    return false;
}

// A blob much smaller than the memory held gives the rest back rather than keeping it for good.
BYTE* CDriverBlobMemory::Get(size_t size)
{
    const size_t capacity = m_bytes.get_deleter().bytes;
    if (!m_bytes || size > capacity || size < capacity / 2) {  // none held after a failed allocation
        m_bytes.reset();  // the old block goes before the new one comes: never both at once
        m_bytes = vyn::NewLargeBytes(size);
    }
    return m_bytes.get();
}

BYTE* CDriverBlobMemory::Lease::Get(size_t size)
{
    if (m_kept.owns_lock()) return m_memory.Get(size);
    m_own = vyn::NewLargeBytes(size);
    return m_own.get();
}

void StoreDriverSection(CArchive& ar, ILogicDevice& device, const CString& deviceName, CDriverBlobMemory& memory)
{
    int size = 0;
    device.VLI_Serialize(kSerializeQuerySize, &size);
    if (UsesArchiveForm(deviceName)) {
        ar << size;
        if (!device.VLI_Serialize(kSerializeStoreArchive, &ar)) ThrowBadSection("the driver could not write it");
        return;
    }
    if (size < kBlobSizeField) ThrowBadSection("the driver reported no blob size");
    CDriverBlobMemory::Lease lease(memory);
    BYTE* blob = lease.Get(static_cast<size_t>(size));
    if (!device.VLI_Serialize(kSerializeStoreBlob, blob)) ThrowBadSection("the driver could not write its blob");
    ar << size;
    ar.Write(blob, static_cast<UINT>(size));
}

// A large blob is taken from the file's pages in the page cache (private copies, made in one call
// without clearing fresh memory of the blob's size first, which cost as much as the driver's own
// copy; another program cutting the file short afterwards cannot reach them). Other files (memory files, small blobs, a file the system does not map) are read into memory
// of their own that goes once the driver has taken its content.
BOOL LoadDriverSection(CArchive& ar, ILogicDevice& device, const CString& deviceName)
{
    int size = 0;
    ar >> size;
    if (UsesArchiveForm(deviceName)) return device.VLI_Serialize(kSerializeLoadArchive, &ar);
    if (size < kBlobSizeField) ThrowBadSection("a blob smaller than its own size field");
    ar.EnsureRemaining(static_cast<ULONGLONG>(size));
    vyn::CMappedFile view;
    vyn::LargeBytes read;
    const BYTE* blob = nullptr;
    if (static_cast<size_t>(size) >= kMappedBlobBytes) {
        CFile* file = ar.GetFile();  // gives back what the archive read ahead: the file stands at the blob
        const ULONGLONG at = file->GetPosition();
        view = vyn::CMappedFile::Map(*file, at, static_cast<size_t>(size));
        if (view.Data()) file->Seek(static_cast<LONGLONG>(at + static_cast<ULONGLONG>(size)), CFile::begin);
        blob = view.Data();
    }
    if (!blob) {
        read = vyn::NewLargeBytes(static_cast<size_t>(size));
        ar.ReadExact(read.get(), static_cast<UINT>(size));
        blob = read.get();
    }
    int inner = 0;
    std::memcpy(&inner, blob, kBlobSizeField);
    if (inner != LeadingBlobWord(deviceName, size)) ThrowBadSection("the blob's own size differs from its frame");
    // The driver only reads the blob (mode 1 takes it as input).
    return device.VLI_Serialize(kSerializeLoadBlob, const_cast<BYTE*>(blob));
}
