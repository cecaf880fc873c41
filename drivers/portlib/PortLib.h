#pragma once
// The USB port library the first-generation drivers import: one blocking, time-limited bulk
// transfer per call on a pipe it opens and closes around the transfer. The same library is
// built once per file name a driver imports (libW5532.so, libW5632.so, ...), and each file
// keeps its own interface class and path table.
#include "platform/core/Guid.h"
#include "platform/core/Types.h"

#define PORTLIB_API __attribute__((visibility("default")))

inline HANDLE const INVALID_PORT_HANDLE = reinterpret_cast<HANDLE>(-1);

constexpr int kPortMaxDevices = 8;
constexpr int kPortPathSize = 256;

// Sets the interface class and forgets every stored device path. Every analyzer of the class is
// the caller's, whatever its model.
PORTLIB_API void InitializeInterface(const GUID* interfaceClass);
// The same for a driver of one model ("QX7134"): analyzers of other models under the class (the
// QX4100 family beside the QX7134, the QXK8322A beside the QX8351) are not its analyzers.
PORTLIB_API void InitializeInterfaceOfModel(const GUID* interfaceClass, const char* model);
// Opens "<path of device>\<pipeName>"; INVALID_PORT_HANDLE when there is no such device or
// pipe. Close the handle with UsbClosePipe (platform/usb/UsbPort.h).
PORTLIB_API HANDLE OpenPort(int device, char* pipeName, DWORD flagsAndAttributes);
// One transfer of at most length bytes on pipe k of the device: reads use PIPE(2k-2), writes
// PIPE(2k-1). Nonzero on success; *transferred is 0 on every failure.
PORTLIB_API int ReadPort(int device, int pipe, void* buffer, DWORD length, DWORD* transferred, DWORD timeoutMs);
PORTLIB_API int WritePort(int device, int pipe, void* buffer, DWORD length, DWORD* transferred, DWORD timeoutMs);
