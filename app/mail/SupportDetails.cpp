/*
 * Keeps the user's and the device's details in two XML record files and turns them into the lines
 * of a mail. Both kinds share LoadRecords and SaveRecords, which take a RecordFile and a table of
 * attribute names running parallel to the fields. A field is found again by its item number and
 * attribute name, so the field enums, the tables and the files already saved have to agree in
 * order. The InfoText methods return an empty text while required fields are missing.
 */
#include "mail/SupportDetails.h"

#include <sys/stat.h>

#include <span>

#include "CXmlDoc.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "settings/SettingFile.h"

namespace {

// Attribute names in field order; the file's item k (counting from 1) holds field k - 1.
constexpr const char* kUserAttributes[kUserFieldCount] = {
    "CompanyName", "CompanyAddress", "ContactName", "ContactTitle", "ContactPhone", "ContactEmail", "ComputerType",
    "CPU",         "KernelNum",      "MemorySize",  "OSType",       "OSWidth",      "OSLanguage",   "OSVersion",
    "Antivirus",   "OtherInfo"};
// In the order of DeviceField; a new field needs its name at the same position here.
constexpr const char* kDeviceAttributes[kDeviceFieldCount] = {"DevType", "USBVersion", "FIRMVersion",
                                                              "ArithmeticVersion", "SerialNum"};

// What differs between the two files; the code that reads and writes them is common.
struct RecordFile {
    const char* root;
    const char* itemTag;
    int itemCount;  // one item more than fields: the last carries none
};
constexpr RecordFile kUserFile{"UserInfo", "UserInfoItem", kUserFieldCount + 1};
constexpr RecordFile kDeviceFile{"DeviceInfo", "DevInfoItem", kDeviceFieldCount + 1};

// Returns nothing: when the file is absent or does not load, the caller's fields stay as they
// were, which for the Load functions means empty.
void LoadRecords(const RecordFile& file, const CString& path, std::span<const char* const> attributes,
                 std::span<CString> fields)
{
    CXmlDoc doc(file.root);
    if (!vyn::PathExists(path) || !doc.Load(path)) return;
    for (size_t i = 0; i < attributes.size(); ++i)
        doc.GetAttribute(static_cast<DWORD>(i + 1), attributes[i], &fields[i]);
}

// Builds a new document instead of loading the old one, so nothing from an earlier file is merged
// in.
bool SaveRecords(const RecordFile& file, const CString& path, std::span<const char* const> attributes,
                 std::span<const CString> fields)
{
    CXmlDoc doc(file.root);
    const int first = doc.GetChildCount(0);
    // Runs one past the fields: 16 user fields give 17 items, 5 device fields give 6.
    for (int item = 0; item < file.itemCount; ++item) {
        CString name;
        name.Format("Item%d", first + item);
        const DWORD id = doc.AddNode(file.itemTag, name, 0);
        const size_t field = static_cast<size_t>(item);
        // The size test comes first because the last item has no field to index. An empty field
        // still gets its item, just without the attribute, so later fields keep their numbers:
        // without a contact title, the phone is still item 5.
        if (field < fields.size() && !fields[field].IsEmpty()) doc.SetAttribute(id, attributes[field], fields[field]);
    }
    if (!doc.Save(path)) {
        VYN_TRACE("support", "cannot write %s", path.GetString());
        return false;
    }
    chmod(path, 0600);  // personal details; later saves keep the mode
    return true;
}

void AddLine(CString& text, const char* label, const CString& value) { text += CString(label) + value + "\r\n"; }

}  // namespace

CString UserDetailsPath() { return vyn::JoinPath(UserSettingsFolder(), "UserInfo.xml"); }
CString DeviceDetailsPath() { return vyn::JoinPath(UserSettingsFolder(), "VynTraceDeviceInfo.xml"); }

UserDetails LoadUserDetails(const CString& path)
{
    UserDetails details;
    LoadRecords(kUserFile, path, kUserAttributes, details.fields);
    return details;
}

DeviceDetails LoadDeviceDetails(const CString& path)
{
    DeviceDetails details;
    LoadRecords(kDeviceFile, path, kDeviceAttributes, details.fields);
    return details;
}

bool SaveUserDetails(const UserDetails& details, const CString& path)
{
    return SaveRecords(kUserFile, path, kUserAttributes, details.fields);
}

bool SaveDeviceDetails(const DeviceDetails& details, const CString& path)
{
    return SaveRecords(kDeviceFile, path, kDeviceAttributes, details.fields);
}

// The two check box flags are not part of the file, so freshly loaded details start with
// useSenderAddress true and pass without an e-mail address.
bool UserDetails::ContactComplete() const
{
    for (int field : {kCompanyName, kCompanyAddress, kContactName, kContactTitle, kContactPhone})
        if (fields[field].IsEmpty()) return false;
    return useSenderAddress || !fields[kContactEmail].IsEmpty();
}

CString UserDetails::InfoText(bool chinese) const
{
    // The empty text is also the signal on which SendSupportMail opens the dialog to ask for the
    // details.
    if (!ContactComplete()) return {};
    const auto& f = fields;
    CString text;
    AddLine(text, chinese ? "\t公司名称:" : "\tCompany Name:", f[kCompanyName]);
    AddLine(text, chinese ? "\t公司地址:" : "\tCompany Address:", f[kCompanyAddress]);
    AddLine(text, chinese ? "\t联系人:" : "\tContact:", f[kContactName] + " " + f[kContactTitle]);
    AddLine(text, chinese ? "\t电话:" : "\tPhone:", f[kContactPhone]);
    const CString sender = chinese ? "使用发件箱" : "Use Sender";
    AddLine(text, chinese ? "\t电子邮箱:" : "\tEmail:", useSenderAddress ? sender : f[kContactEmail]);
    // The contact lines are complete at this point; the flag drops the whole system section,
    // heading included.
    if (doNotSendSystem) return text;
    text += chinese ? "\r\n系统信息\r\n" : "\r\nSystem Info\r\n";
    AddLine(text, chinese ? "\t计算机类型:" : "\tComputer Type:", f[kComputerType]);
    AddLine(text, "\tCPU:", f[kCpu] + " " + f[kKernelNum]);
    // The unit is added here and is not stored: a field of "8" reads "8G".
    text += CString(chinese ? "\t内存大小:" : "\tMemory:") + f[kMemorySize] + "G\r\n";
    // Version goes before language here, unlike the field order, so the indexes must not be turned
    // into a loop.
    AddLine(text, chinese ? "\t操作系统:" : "\tOS:",
            f[kOsType] + " " + f[kOsWidth] + " " + f[kOsVersion] + " " + f[kOsLanguage]);
    AddLine(text, chinese ? "\t杀毒软件:" : "\tAntivirus:", f[kAntivirus]);
    AddLine(text, chinese ? "\t其他信息:" : "\tOther Info:", f[kOtherInfo]);
    return text;
}

CString DeviceDetails::InfoText(bool chinese) const
{
    // The three versions are not required; an empty one leaves its label with nothing after it.
    if (fields[kDevType].IsEmpty() || fields[kSerialNum].IsEmpty()) return {};
    CString text;
    AddLine(text, chinese ? "\t设备类型:" : "\tDevice Type:", fields[kDevType]);
    AddLine(text, chinese ? "\tUSB版本:" : "\tUSB Version:", fields[kUsbVersion]);
    AddLine(text, chinese ? "\t固件版本:" : "\tFirm Version:", fields[kFirmVersion]);
    AddLine(text, chinese ? "\t算法版本:" : "\tArithmetic Version:", fields[kArithmeticVersion]);
    AddLine(text, chinese ? "\t序列号:" : "\tSerinal:", fields[kSerialNum]);
    return text;
}
