#pragma once
// The analyzer's details for the support mail and the about box, read from a connected analyzer.
#include "DeviceRecords.h"
#include "mail/SupportDetails.h"

inline constexpr char kDeviceNotConnected[] = "设备没有连接";

// The model and the versions as shown to the user: USB "%x.%x" of (value >> 4, value & 0xF),
// firmware "%x.%x" and algorithm "%x.%02x" of (high byte, low byte), the serial number.
DeviceDetails DeviceDetailsFromInfo(const CString& model, const DeviceInfo& info);
// Every field reads "设备没有连接".
DeviceDetails DeviceNotConnectedDetails();

// Loads every installed driver; with exactly one driver, or exactly one analyzer present, reads
// the first present one (the first one when none is) and gives true. The drivers are released again.
bool DetectDevice(DeviceDetails* details);
