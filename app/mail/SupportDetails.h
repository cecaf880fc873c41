#pragma once
// The user's contact and computer details ("UserInfo.xml") and the analyzer's details
// ("VynTraceDeviceInfo.xml") that go into a support mail. Both files are records of CXmlDoc:
// item k carries the attribute of field k when that field is not empty. They hold personal
// details, so they are readable by the user only.
#include <array>

#include "platform/core/CString.h"

enum UserField : int {
    kCompanyName,
    kCompanyAddress,
    kContactName,
    kContactTitle,
    kContactPhone,
    kContactEmail,
    kComputerType,
    kCpu,
    kKernelNum,
    kMemorySize,
    kOsType,
    kOsWidth,
    kOsLanguage,
    kOsVersion,
    kAntivirus,
    kOtherInfo,
    kUserFieldCount
};

enum DeviceField : int { kDevType, kUsbVersion, kFirmVersion, kArithmeticVersion, kSerialNum, kDeviceFieldCount };

struct UserDetails {
    std::array<CString, kUserFieldCount> fields;
    bool useSenderAddress = true;  // check box, checked whenever the dialog opens
    bool doNotSendSystem = false;  // check box "do not send the following information"

    // Company, address, contact, title and phone, and an e-mail unless the sender's is used.
    bool ContactComplete() const;
    // The user lines of the mail; empty while the contact details are incomplete.
    CString InfoText(bool chinese) const;
};

struct DeviceDetails {
    std::array<CString, kDeviceFieldCount> fields;
    // The device lines of the mail; empty without a model or a serial number.
    CString InfoText(bool chinese) const;
};

// Paths of the two files in the user's settings folder.
CString UserDetailsPath();
CString DeviceDetailsPath();

// Missing or unreadable files leave every field empty.
UserDetails LoadUserDetails(const CString& path);
DeviceDetails LoadDeviceDetails(const CString& path);
// Rewrites the file whole; false (with the reason traced) when it cannot be written.
bool SaveUserDetails(const UserDetails& details, const CString& path);
bool SaveDeviceDetails(const DeviceDetails& details, const CString& path);
