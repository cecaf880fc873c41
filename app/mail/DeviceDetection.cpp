/*
 * Chooses one analyzer, reads its information record and turns it into display text. DetectDevice
 * passes the raw record to DeviceDetailsFromInfo and writes the caller's details on success alone,
 * so a false result leaves them untouched.
 */
#include "mail/DeviceDetection.h"

#include <cstring>

#include "devices/DeviceList.h"
#include "platform/core/Trace.h"

DeviceDetails DeviceDetailsFromInfo(const CString& model, const DeviceInfo& info)
{
    DeviceDetails details;
    details.fields[kDevType] = model;
    // The digits are hexadecimal: USB 0x21 gives "2.1". The same value 0x0105 reads "1.5" as
    // firmware but "1.05" as algorithm version, whose low byte is padded to two digits.
    details.fields[kUsbVersion].Format("%x.%x", info.UsbVersion >> 4, info.UsbVersion & 0xF);
    details.fields[kFirmVersion].Format("%x.%x", info.FirmwareVersion >> 8, info.FirmwareVersion & 0xFF);
    details.fields[kArithmeticVersion].Format("%x.%02x", info.AlgorithmVersion >> 8, info.AlgorithmVersion & 0xFF);
    // The driver's record may lack its terminator: read no further than the field.
    details.fields[kSerialNum] =
        CString(info.SerialNumber, static_cast<int>(strnlen(info.SerialNumber, sizeof info.SerialNumber)));
    return details;
}

DeviceDetails DeviceNotConnectedDetails()
{
    DeviceDetails details;
    details.fields.fill(kDeviceNotConnected);
    return details;
}

bool DetectDevice(DeviceDetails* details)
{
    CDeviceList list;
    // One count of 1 is enough: a single driver is tried even with no analyzer present, and
    // several drivers are no obstacle while one analyzer is present.
    if (list.GetCount() != 1 && list.CountPresent() != 1) {
        VYN_TRACE("support", "device detection: %d drivers, %d present: none chosen", list.GetCount(),
                  list.CountPresent());
        return false;
    }
    const int present = list.FirstPresent();
    CDeviceHolder& holder = list.GetAt(present >= 0 ? present : 0);
    DeviceInfo info{};
    if (!holder.Device()->VLI_GetDevInf(&info)) {
        VYN_TRACE("support", "device detection: %s gave no device information", holder.Name().GetString());
        return false;
    }
    *details = DeviceDetailsFromInfo(holder.Name(), info);
    return true;
}
