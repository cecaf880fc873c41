#pragma once
// ILogicDevice: the one interface between the program and an analyzer driver. Each driver library
// exports CreateDevice, which returns the driver's device object; the program reads the captured
// samples through one CGetData per group of 32 channels. The slots keep their order; every driver
// has slots 0 to 16, and drivers that take trigger text also slot 17 (VLI_SetTrigString),
// announced by kDeviceFlagTrigString in DeviceInfo::Flags.
//
// Results are BOOL (nonzero success); the program tests none of them but VLI_SetTrigString's and
// learns what happened from DeviceStatus.
//
// How the program calls a device over its life:
//  1. CreateDevice(0).
//  2. New document: VLI_GetBusList, then VLI_GetDevInf, VLI_Configure if State is 1,
//     VLI_GetSampleRate, VLI_GetDataManager for each group, VLI_SetLanguage. Opened document:
//     VLI_Serialize mode 1 or 3 instead of the bus list, then the same refresh.
//  3. Every pass of the acquisition thread while it serves the document: VLI_GetDevStatus,
//     VLI_GetTrigCaps, VLI_Configure when State is 1.
//  4. A capture: VLI_SetTrigger, VLI_GetDevInf, VLI_SetTrigString (only if Flags bit 0),
//     VLI_Start; passes as in 3 until CaptureState is 2 or the user stops; then VLI_ReadData
//     (on the UI thread), VLI_GetTrigPos, VLI_GetSampleRate.
//  5. Save: VLI_Serialize mode 0 then 2, or mode 4.
//  6. Document destroyed: VLI_Close, delete (the destructor), then the library is freed.
//
// Threads: the acquisition thread calls VLI_GetDevStatus, VLI_GetTrigCaps, VLI_Configure,
// VLI_SetTrigger, VLI_GetDevInf, VLI_SetTrigString, VLI_Start, VLI_GetTrigPos, VLI_GetSampleRate
// and, when repeated runs save, VLI_Serialize; the UI thread calls VLI_ReadData, VLI_GetSetupWnd,
// VLI_SetLanguage, VLI_GetBusList, VLI_Serialize, VLI_GetDevInf and VLI_GetSampleRate on refresh,
// VLI_Close and the destructor. The program takes no lock around these calls, so a driver
// serialises its own device access and keeps its status and data readers safe against a
// concurrent read-out. CGetData is read from the UI thread and, in repeated runs, from the
// acquisition thread.
#include "CGetData.h"
#include "ChangeBatch.h"
#include "DeviceRecords.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class CWnd;
struct TriggerStep;

// VLI_Serialize modes: what p points to and what the driver does.
enum DeviceSerializeMode : int {
    kSerializeQuerySize = 0,     // p: int; receives the byte size of the blob mode 2 would write
    kSerializeLoadBlob = 1,      // p: the blob as read back; its first int32 is its total size,
                                 //    which the program has checked against the bytes it read
    kSerializeStoreBlob = 2,     // p: a buffer of the size mode 0 gave; the first int32 written is
                                 //    the blob's total size, the driver's own content follows
    kSerializeLoadArchive = 3,   // p: the program's CArchive, loading the driver's section
    kSerializeStoreArchive = 4,  // p: the program's CArchive, storing the driver's section
};

inline constexpr int kMaxTriggerTextLength = 32767;  // VLI_SetTrigString text, without its zero

class ILogicDevice {
public:
    // 0: fills the whole record.
    virtual BOOL VLI_GetDevInf(DeviceInfo* info) = 0;
    // 1: fills every field of the record, each call.
    virtual BOOL VLI_GetDevStatus(DeviceStatus* status) = 0;
    // 2: the default buses for a new document, written from the start of a zeroed buffer of
    //    kMaxDeviceBuses records; *count receives how many (at most kMaxDeviceBuses).
    virtual BOOL VLI_GetBusList(DeviceBus* buses, int* count) = 0;
    // 3: the program's code page: 936 selects Chinese texts and dialogs, anything else English.
    virtual BOOL VLI_SetLanguage(int codePage) = 0;
    // 4: the driver's modeless sampling-settings window as a child of parent, or null. The
    //    program passes null and 0 for the buses.
    virtual CWnd* VLI_GetSetupWnd(CWnd* parent, const DeviceBus* buses, int count) = 0;
    // 5: returns 0; the program never calls it.
    virtual BOOL VLI_Reserved(DWORD first, DWORD second, DWORD third) = 0;
    // 6: the compiled trigger table and its count of valid records, before a capture. Drivers
    //    that take trigger text instead return 0.
    virtual BOOL VLI_SetTrigger(const TriggerStep* steps, int count) = 0;
    // 7: the driver's settings and captured data inside the capture document (DeviceSerializeMode).
    //    Archive errors of modes 3 and 4 propagate to the program's load or save.
    virtual BOOL VLI_Serialize(int mode, void* p) = 0;
    // 8: brings a present but unconfigured device (State 1) to ready; called again until it is.
    virtual BOOL VLI_Configure() = 0;
    // 9: applies the buses (one per bus of the document, in its order) and the driver's own
    //    settings and starts a capture of the union of the buses' masks. From its return until the
    //    capture completes the driver reports CaptureState 1 or 3.
    virtual BOOL VLI_Start(const DeviceBus* buses, int count) = 0;
    // 10: reads the finished or stopped capture into the CGetData objects (UI thread).
    virtual BOOL VLI_ReadData() = 0;
    // 11: called once when the owning document is destroyed, before the object is deleted.
    virtual BOOL VLI_Close() = 0;
    // 12: the bit set of the trigger types the device supports (TriggerTypeBits).
    virtual BOOL VLI_GetTrigCaps(DWORD* caps) = 0;
    // 13: the sample position of the trigger in the last capture.
    virtual BOOL VLI_GetTrigPos(LONGLONG* position) = 0;
    // 14: the CGetData of group (0 .. groups - 1), valid until the device object is destroyed.
    //    A driver with one group may return it for any index; for an index it does not have, a
    //    driver returns 0 and leaves *data unchanged.
    virtual BOOL VLI_GetDataManager(int group, CGetData** data) = 0;
    // 15: the sample rate of the present settings, samples per second (0 with an external clock).
    virtual BOOL VLI_GetSampleRate(float* rate) = 0;
    // 16: the program deletes the device after VLI_Close and before it frees the library.
    virtual ~ILogicDevice() = default;
    // 17: the document's zero-terminated trigger text (a trigger program or a trigger command, at
    //    most kMaxTriggerTextLength characters) for the next VLI_Start. Called only when
    //    kDeviceFlagTrigString is set; drivers without the slot keep this answer. A result of 0
    //    makes the program report a trigger-setting error; the capture starts all the same.
    virtual BOOL VLI_SetTrigString(const char* text)
    {
        (void)text;
        return FALSE;
    }
};

// The one export of a driver library, found by name with dlsym. The program always passes 0;
// null means no device object could be made and the driver is dropped.
extern "C" typedef ILogicDevice* (*CreateDeviceProc)(int deviceIndex);
inline constexpr char kCreateDeviceSymbol[] = "CreateDevice";
VYN_EXPORT ILogicDevice* CreateDevice(int deviceIndex);

// A further export a driver may have: the batch reader of a group it handed out through
// VLI_GetDataManager, or null where the group has none. A driver without it is read change by
// change, as before.
extern "C" typedef IChangeBatch* (*GetChangeBatchProc)(CGetData* group);
inline constexpr char kGetChangeBatchSymbol[] = "GetChangeBatch";
