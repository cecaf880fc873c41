#pragma once
// Device interfaces and bulk pipes of USB analyzers, the way the drivers see them: a device
// interface class (a GUID in its "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" text form) names a
// kind of analyzer, each present analyzer is a device path, and each bulk endpoint a pipe below
// it ("<device path>\PIPE01"). Two backends answer: the simulated bus (UsbSimBus.h) when it is
// active, libusb otherwise. Failures are reported as Windows error numbers (UsbError).
#include <string>
#include <vector>

#include "platform/core/Export.h"
#include "platform/core/LastError.h"
#include "platform/core/Types.h"

// The Windows error numbers the drivers test for, by what they mean for a pipe.
namespace UsbError {
constexpr DWORD Success = ERROR_SUCCESS;
constexpr DWORD FileNotFound = ERROR_FILE_NOT_FOUND;  // no such device path or pipe
constexpr DWORD InvalidHandle = ERROR_INVALID_HANDLE;
constexpr DWORD GenFailure = ERROR_GEN_FAILURE;  // the device refused the transfer
constexpr DWORD InvalidParameter = ERROR_INVALID_PARAMETER;
constexpr DWORD InsufficientBuffer = ERROR_INSUFFICIENT_BUFFER;  // more than the buffer holds
constexpr DWORD OperationAborted = ERROR_OPERATION_ABORTED;      // aborted during the transfer
constexpr DWORD DeviceNotConnected = ERROR_DEVICE_NOT_CONNECTED;
constexpr DWORD Timeout = ERROR_TIMEOUT;
}  // namespace UsbError

// Device paths and pipe names are at most this long (the port libraries' table holds 256 chars).
constexpr size_t kUsbMaxPathLength = 255;

enum class UsbDirection { Out, In };

struct UsbPipe;  // one open pipe of either backend

// Present device interfaces of the class, as device paths, in a stable order (sorted by path).
// With a model name, only the devices that are of that model or name no model: analyzers of
// several models may share one interface class, and a driver must never talk to another model.
PLATFORM_API std::vector<std::string> UsbEnumerateInterfaces(const std::string& interfaceGuid,
                                                             const std::string& model = {});
// True while the pipe API talks to the simulated bus (UsbSimBus.h) rather than to libusb: what a
// driver sends then reaches a simulated analyzer, never a real one.
PLATFORM_API bool UsbUsesSimulatedBus();
// A model name as device lists give it: 1 to 31 letters, digits, '-' or '_'.
PLATFORM_API bool UsbIsModelName(const std::string& name);

// Opens "<device path>\<pipe name>" ("PIPE%02x" of the pipe number). Returns nullptr and sets
// *error when it cannot. Pipes of one device may move data at the same time from several threads
// (a read pending while a write goes out).
PLATFORM_API UsbPipe* UsbOpenPipe(const std::string& pipePath, DWORD* error);
PLATFORM_API void UsbClosePipe(UsbPipe* pipe);

// One bulk transfer of at most length bytes; on expiry of timeoutMs the transfer is cancelled
// (and its cancellation awaited) and Timeout is returned. *transferred receives the bytes moved.
// A device that sends more than the buffer holds gives InsufficientBuffer (an overflow).
PLATFORM_API DWORD UsbBulkTransfer(UsbPipe* pipe, UsbDirection direction, void* buffer, DWORD length,
                                   DWORD* transferred, DWORD timeoutMs);

// Cancels the transfers pending on the pipe (they end with OperationAborted) and waits for them to
// end. A transfer that starts after the abort is not touched. A stalled endpoint is cleared by
// UsbResetPipe.
PLATFORM_API DWORD UsbAbortPipe(UsbPipe* pipe);
// Resets the pipe: clears a halt (stall) of its endpoint, so transfers run again.
PLATFORM_API DWORD UsbResetPipe(UsbPipe* pipe);
// The endpoint's maximum packet size in bytes; 0 when it cannot be told.
PLATFORM_API DWORD UsbGetMaxPacketSize(UsbPipe* pipe);

// Splits "<device path>\<pipe name>" at the last backslash; false when there is none.
PLATFORM_API bool UsbSplitPipePath(const std::string& pipePath, std::string* devicePath, std::string* pipeName);
