#pragma once
// Mutexes, events and shared memory that processes of the same user find by name.
//
// Each name lives in its own small file in /dev/shm: "/vyn-<uid>-<kind>-<encoded name>", where
// the name is encoded so that no character of it can reach the path (only [A-Za-z0-9.-] pass;
// every other byte becomes "_XX"; very long names are hashed). Mutexes, events and mappings
// have separate name spaces (a mutex's kind carries its record's layout, "m2"). A process that has the object open holds a shared lock on its
// file, which the system drops when the process ends in any way, a crash included; the
// process that finds no other holder (re)initialises the object and reports it as new, and the
// last one to close removes the file. So an object lives exactly as long as some process has
// it open, and a "created new / already existed" answer never comes from a dead process.
//
// A mutex is recursive for its owning thread; if the owner ends (thread or process) while
// holding it, the next waiter gets WAIT_ABANDONED and owns it. Files of another user, or with
// access for others, are refused (ERROR_ACCESS_DENIED).
//
// Within one process, opening a name again gives a new handle to the same object.
//
// With the environment variable VYN_OBJECT_SCOPE set (before the first open), names are met
// only by processes of the same scope: "/vyn-<uid>-<encoded scope>-<kind>-<encoded name>".
#include "platform/core/Export.h"
#include "platform/core/Handle.h"
#include "platform/core/Sync.h"
#include "platform/core/Types.h"

constexpr const char kNamedObjectScopeVariable[] = "VYN_OBJECT_SCOPE";

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// Direct forms: *alreadyExisted (when given) tells whether another holder had the object.
// nullptr on failure, with the last error set. The initial state, reset kind and initial
// ownership apply only when the object is new.
PLATFORM_API HANDLE CreateNamedEvent(const char* name, bool manualReset, bool initialState, bool* alreadyExisted);
PLATFORM_API HANDLE CreateNamedMutex(const char* name, bool initialOwner, bool* alreadyExisted);
PLATFORM_API HANDLE CreateNamedMapping(const char* name, ULONGLONG size, bool* alreadyExisted);

// Opens an existing named event; nullptr with ERROR_FILE_NOT_FOUND when nobody has it open.
PLATFORM_API HANDLE OpenEvent(DWORD access, BOOL inheritHandle, LPCSTR name);

// Shared memory in the paging-file form only (file = INVALID_HANDLE_VALUE) and with a name.
// GetLastError() is ERROR_ALREADY_EXISTS when it existed. An existing mapping smaller than
// the size asked for is refused (ERROR_INVALID_PARAMETER) rather than handed out too short.
PLATFORM_API HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                                      DWORD maximumSizeLow, LPCSTR name);
// A view of the mapping from `offset` on (0 bytes: to the end). The view keeps the mapping
// alive after its handle is closed, until UnmapViewOfFile.
PLATFORM_API LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
PLATFORM_API BOOL UnmapViewOfFile(LPCVOID view);
