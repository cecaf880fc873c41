#include "platform/core/NamedObjects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/core/LastError.h"
#include "platform/core/SyncObjects.h"

namespace {

constexpr std::uint32_t kSegmentMagic = 0x4E59564E;  // "NVYN"
// The object's data start one page into its file, so that the header never shares its page.
constexpr std::size_t kPayloadOffset = 4096;
// Encoded names longer than this are replaced by a hash (file names are limited to 255 bytes).
constexpr std::size_t kMaxEncodedName = 180;
constexpr mode_t kOwnerOnly = 0600;
constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;

enum class Kind : std::uint32_t { Mutex = 1, Event = 2, Mapping = 3 };

struct SegmentHeader {
    std::uint32_t magic;
    std::uint32_t kind;
    std::uint64_t payloadSize;
};

char KindLetter(Kind kind)
{
    switch (kind) {
    case Kind::Mutex: return 'm';
    case Kind::Event: return 'e';
    case Kind::Mapping: return 's';
    }
    return 'x';
}

bool PassesUnchanged(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// One-to-one: every byte outside [A-Za-z0-9.-] (including '_' and '/') becomes "_XX".
std::string EncodeName(const char* name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded = "N";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (PassesUnchanged(*p)) {
            encoded += static_cast<char>(*p);
        } else {
            encoded += '_';
            encoded += kHex[*p >> 4];
            encoded += kHex[*p & 0xF];
        }
    }
    if (encoded.size() <= kMaxEncodedName) return encoded;
    std::uint64_t hash = kFnvOffset;
    for (const char* p = name; *p; ++p)
        hash = (hash ^ static_cast<unsigned char>(*p)) * kFnvPrime;
    std::string hashed = "H";
    for (int shift = 60; shift >= 0; shift -= 4)
        hashed += kHex[(hash >> shift) & 0xF];
    return hashed;
}

std::string UserPrefix() { return "/vyn-" + std::to_string(geteuid()) + "-"; }

// The processes that may meet by name: all of the user's, or only those that share the scope
// named by VYN_OBJECT_SCOPE (inherited by child processes). Test runs give each test process
// its own scope, so that parallel runs, which otherwise share the user's fixed names such as an
// analyzer's command server, never see one another's objects. Read on each open: a process
// sets it before it opens any named object.
std::string ScopePrefix()
{
    const char* scope = std::getenv(kNamedObjectScopeVariable);
    if (!scope || !*scope) return UserPrefix();
    return UserPrefix() + EncodeName(scope) + "-";
}

// The layout of the mutex record (MutexState) in its segment, part of the segment's name: a
// process of a build with another layout uses another segment rather than mapping one record
// two ways (the record gained its owner's thread id and hold count in layout 2).
constexpr const char* kMutexLayoutTag = "2";

std::string SegmentPath(Kind kind, const char* name)
{
    const std::string layout = kind == Kind::Mutex ? kMutexLayoutTag : "";
    return ScopePrefix() + KindLetter(kind) + layout + "-" + EncodeName(name);
}

// Refuses files planted by another user or opened up to others.
bool IsOursAlone(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Serialises opening and closing of named objects among all processes of this user, so that
// "does anyone else hold it" and "create / remove it" happen as one step. Each lock opens its
// own descriptor, so it also excludes the other threads of this process.
class RegistryLock {
public:
    RegistryLock()
    {
        m_fd = shm_open((UserPrefix() + "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnly);
        if (m_fd < 0) return;
        if (!IsOursAlone(m_fd) || flock(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
            errno = EACCES;
        }
    }
    ~RegistryLock()
    {
        if (m_fd >= 0) close(m_fd);  // closing drops the lock
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// One named object's file, mapped whole, held with a shared lock while this process has it.
class CSharedSegment {
public:
    enum class Mode { CreateOrOpen, OpenOnly };

    // nullptr with the last error set on failure.
    // `initializeNew` sets up the payload of a new object before any other process can see it.
    static std::shared_ptr<CSharedSegment> Open(Kind kind, const char* name, std::uint64_t payloadSize, Mode mode,
                                                const std::function<bool(void*)>& initializeNew, bool& existed);
    ~CSharedSegment();
    CSharedSegment(const CSharedSegment&) = delete;
    CSharedSegment& operator=(const CSharedSegment&) = delete;

    void* Payload() const { return static_cast<char*>(m_base) + kPayloadOffset; }
    std::uint64_t PayloadSize() const { return m_payloadSize; }

private:
    CSharedSegment(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    bool MapNew(Kind kind, std::uint64_t payloadSize);
    bool MapExisting(Kind kind, std::uint64_t payloadSize);

    std::string m_path;
    int m_fd;
    bool m_holding = false;  // fully opened: closing may have to remove the name
    void* m_base = nullptr;
    std::size_t m_mappedBytes = 0;
    std::uint64_t m_payloadSize = 0;
};

std::shared_ptr<CSharedSegment> CSharedSegment::Open(Kind kind, const char* name, std::uint64_t payloadSize, Mode mode,
                                                     const std::function<bool(void*)>& initializeNew, bool& existed)
{
    if (payloadSize > SIZE_MAX - kPayloadOffset) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    RegistryLock registry;
    if (!registry.Held()) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    const std::string path = SegmentPath(kind, name);
    const int flags = O_RDWR | O_CLOEXEC | (mode == Mode::CreateOrOpen ? O_CREAT : 0);
    const int fd = shm_open(path.c_str(), flags, kOwnerOnly);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    std::shared_ptr<CSharedSegment> segment(new CSharedSegment(path, fd));
    if (!IsOursAlone(fd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Nobody else holds it: new, or left behind by processes that have all ended.
    const bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    existed = !alone;
    if (alone && mode == Mode::OpenOnly) {
        shm_unlink(path.c_str());
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const bool mapped = existed ? segment->MapExisting(kind, payloadSize)
                                : segment->MapNew(kind, payloadSize) && initializeNew(segment->Payload());
    if (!mapped || flock(fd, LOCK_SH) != 0) {
        if (alone) shm_unlink(path.c_str());
        return nullptr;
    }
    segment->m_holding = true;
    return segment;
}

bool CSharedSegment::MapNew(Kind kind, std::uint64_t payloadSize)
{
    const std::size_t bytes = kPayloadOffset + static_cast<std::size_t>(payloadSize);
    // Truncating to 0 first clears whatever a dead holder left behind.
    if (ftruncate(m_fd, 0) != 0 || ftruncate(m_fd, static_cast<off_t>(bytes)) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    m_base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (m_base == MAP_FAILED) {
        m_base = nullptr;
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    m_mappedBytes = bytes;
    m_payloadSize = payloadSize;
    *static_cast<SegmentHeader*>(m_base) = {kSegmentMagic, static_cast<std::uint32_t>(kind), payloadSize};
    return true;
}

bool CSharedSegment::MapExisting(Kind kind, std::uint64_t payloadSize)
{
    struct stat info {};
    if (fstat(m_fd, &info) != 0 || info.st_size < static_cast<off_t>(kPayloadOffset)) {
        SetLastError(ERROR_FILE_INVALID);
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(info.st_size);
    m_base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (m_base == MAP_FAILED) {
        m_base = nullptr;
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    m_mappedBytes = bytes;
    // The header was written by another process: check it before trusting the size in it.
    const SegmentHeader header = *static_cast<const SegmentHeader*>(m_base);
    if (header.magic != kSegmentMagic || header.kind != static_cast<std::uint32_t>(kind) ||
        header.payloadSize != bytes - kPayloadOffset) {
        SetLastError(ERROR_FILE_INVALID);
        return false;
    }
    if (header.payloadSize < payloadSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    m_payloadSize = header.payloadSize;
    return true;
}

CSharedSegment::~CSharedSegment()
{
    if (m_base) munmap(m_base, m_mappedBytes);
    if (!m_holding) {
        close(m_fd);  // a failed open, cleaned up by Open itself under the registry lock
        return;
    }
    RegistryLock registry;
    // The last holder removes the name; with the registry lock nobody can be opening it now.
    if (registry.Held() && flock(m_fd, LOCK_EX | LOCK_NB) == 0) shm_unlink(m_path.c_str());
    close(m_fd);
}

// The objects of this process by file path, so that a second open shares the first object.
struct OpenObjects {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<CKernelObject>> byPath;
};

OpenObjects& Opened()
{
    static OpenObjects* opened = new OpenObjects;
    return *opened;
}

class CFileMappingObject final : public CKernelObject {
public:
    explicit CFileMappingObject(std::shared_ptr<CSharedSegment> segment) : m_segment(std::move(segment)) {}
    char* Data() const { return static_cast<char*>(m_segment->Payload()); }
    std::uint64_t Size() const { return m_segment->PayloadSize(); }

private:
    std::shared_ptr<CSharedSegment> m_segment;
};

struct ViewTable {
    std::mutex lock;
    std::multimap<const void*, std::shared_ptr<CFileMappingObject>> views;
};

ViewTable& Views()
{
    static ViewTable* views = new ViewTable;
    return *views;
}

bool CheckName(const char* name)
{
    if (name && *name) return true;
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

// Finds the object already open in this process, or opens the segment (initialising a new
// payload with `initializeNew`) and builds the object with `make(segment)`; returns a new
// handle to it.
template <class Initialize, class Make>
HANDLE OpenNamed(Kind kind, const char* name, std::uint64_t payloadSize, CSharedSegment::Mode mode,
                 bool* alreadyExisted, Initialize initializeNew, Make make)
{
    if (!CheckName(name)) return nullptr;
    OpenObjects& opened = Opened();
    std::lock_guard guard(opened.lock);
    const std::string path = SegmentPath(kind, name);
    std::shared_ptr<CKernelObject> object = opened.byPath[path].lock();
    bool existed = true;
    if (!object) {
        std::shared_ptr<CSharedSegment> segment =
            CSharedSegment::Open(kind, name, payloadSize, mode, initializeNew, existed);
        if (!segment) return nullptr;
        object = make(std::move(segment), !existed);
        opened.byPath[path] = object;
    } else if (auto* mapping = dynamic_cast<CFileMappingObject*>(object.get());
               mapping && mapping->Size() < payloadSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = RegisterHandle(object);
    if (handle && alreadyExisted) *alreadyExisted = existed;
    return handle;
}

bool NothingToInitialize(void*) { return true; }

}  // namespace

HANDLE CreateNamedEvent(const char* name, bool manualReset, bool initialState, bool* alreadyExisted)
{
    auto initialize = [&](void* payload) {
        CEventObject::Initialize(static_cast<EventState*>(payload), manualReset, initialState);
        return true;
    };
    auto make = [](std::shared_ptr<CSharedSegment> segment, bool) {
        auto* state = static_cast<EventState*>(segment->Payload());
        return std::make_shared<CEventObject>(state, std::move(segment));
    };
    return OpenNamed(Kind::Event, name, sizeof(EventState), CSharedSegment::Mode::CreateOrOpen, alreadyExisted,
                     initialize, make);
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR name)
{
    auto make = [](std::shared_ptr<CSharedSegment> segment, bool) {
        auto* state = static_cast<EventState*>(segment->Payload());
        return std::make_shared<CEventObject>(state, std::move(segment));
    };
    HANDLE handle = OpenNamed(Kind::Event, name, sizeof(EventState), CSharedSegment::Mode::OpenOnly, nullptr,
                              NothingToInitialize, make);
    if (handle) SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE CreateNamedMutex(const char* name, bool initialOwner, bool* alreadyExisted)
{
    // Only the creator receives the initial ownership it asked for, taken before any other
    // process can reach the mutex. Nobody else can hold a mutex that is new, so a try never
    // waits (and never waits while the open holds the registry and the table of open objects).
    auto initialize = [&](void* payload) {
        auto* state = static_cast<MutexState*>(payload);
        if (!CMutexObject::Initialize(state, true)) {
            SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
        if (!initialOwner) return true;
        if (pthread_mutex_trylock(&state->mutex) != 0) return false;
        CMutexObject::NoteLocked(state, false);
        return true;
    };
    auto make = [&](std::shared_ptr<CSharedSegment> segment, bool isNew) {
        auto* state = static_cast<MutexState*>(segment->Payload());
        auto mutex = std::make_shared<CMutexObject>(state, std::move(segment), true);
        if (isNew && initialOwner) mutex->CountInitialOwnership();
        return mutex;
    };
    return OpenNamed(Kind::Mutex, name, sizeof(MutexState), CSharedSegment::Mode::CreateOrOpen, alreadyExisted,
                     initialize, make);
}

HANDLE CreateNamedMapping(const char* name, ULONGLONG size, bool* alreadyExisted)
{
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A new mapping is zero-filled by the system.
    auto make = [](std::shared_ptr<CSharedSegment> segment, bool) {
        return std::make_shared<CFileMappingObject>(std::move(segment));
    };
    return OpenNamed(Kind::Mapping, name, size, CSharedSegment::Mode::CreateOrOpen, alreadyExisted, NothingToInitialize,
                     make);
}

HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                         LPCSTR name)
{
    // Only shared memory between processes: no file-backed and no unnamed mappings.
    if (file != INVALID_HANDLE_VALUE || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ULONGLONG size = (static_cast<ULONGLONG>(maximumSizeHigh) << 32) | maximumSizeLow;
    bool existed = false;
    HANDLE handle = CreateNamedMapping(name, size, &existed);
    if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto object = ReferenceHandleAs<CFileMappingObject>(mapping);
    if (!object) return nullptr;
    const ULONGLONG offset = (static_cast<ULONGLONG>(offsetHigh) << 32) | offsetLow;
    if (offset > object->Size() || bytes > object->Size() - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    char* view = object->Data() + offset;
    ViewTable& table = Views();
    std::lock_guard guard(table.lock);
    table.views.emplace(view, std::move(object));
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view)
{
    std::shared_ptr<CFileMappingObject> released;  // the last view may unmap the segment
    ViewTable& table = Views();
    {
        std::lock_guard guard(table.lock);
        auto found = table.views.find(view);
        if (found == table.views.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        released = std::move(found->second);
        table.views.erase(found);
    }
    return TRUE;
}
