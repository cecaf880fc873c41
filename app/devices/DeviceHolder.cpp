/*
 * Turns a device name into a live device: the name is looked up in the driver list, the library
 * found there is opened, and its exported create function makes the object. A failure on the way
 * does not throw; it leaves the device pointer null and a message in the load error, so callers
 * must test for a device first. The optional driver functions are looked up by symbol at each
 * call, and a driver lacking one gets a neutral answer.
 */
#include "devices/DeviceHolder.h"

#include <algorithm>

#include "TriggerCheck.h"
#include "TriggerStep.h"
#include "devices/DeviceListFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"

namespace {

constexpr int kTriggerRefusalBytes = 1024;  // a driver's reason, cut to fit

}  // namespace

CDeviceHolder::CDeviceHolder(const CString& deviceName) : CDeviceHolder(deviceName, ReadDeviceList(DeviceListPath())) {}

CDeviceHolder::CDeviceHolder(const CString& deviceName, const std::vector<DeviceListEntry>& list)
    : m_wantedName(deviceName)
{
    const CString path = FindLibraryPath(deviceName, list);
    if (path.IsEmpty()) {
        m_loadError.Format("the analyzer \"%s\" is not in the driver list %s", deviceName.GetString(),
                           DeviceListPath().GetString());
        VYN_TRACE("devices", "%s", m_loadError.GetString());
        return;
    }
    MakeDevice(path);
}

CDeviceHolder::~CDeviceHolder()
{
    // Deleting runs a destructor whose code lies in the library, so closing the library first
    // would jump into unmapped memory. Deleting null is harmless when no device was made.
    delete m_device;  // the driver's code: before its library goes
    m_device = nullptr;
    m_library.Close();
}

CString CDeviceHolder::FindLibraryPath(const CString& deviceName, const std::vector<DeviceListEntry>& list)
{
    const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.name == deviceName; });
    if (entry == list.end()) return CString();
    // Set before the library is checked and before anything is loaded, so a listed device whose
    // driver fails still reports its name.
    m_name = entry->name;
    if (entry->library.IsEmpty()) return CString();
    return vyn::JoinPath(vyn::JoinPath(vyn::GetProgramFolder(), kHardwareFolder), entry->library);
}

IChangeBatch* CDeviceHolder::ChangeBatchOf(CGetData* group)
{
    const auto batchOf = m_library.Function<GetChangeBatchProc>(kGetChangeBatchSymbol);
    // Null comes back for a missing export as well as for a null group, and the driver is not
    // called in either case.
    return batchOf != nullptr && group != nullptr ? batchOf(group) : nullptr;
}

CString CDeviceHolder::TriggerRefusal(const std::vector<TriggerStep>& steps)
{
    const auto check = m_library.Function<CheckTriggerProc>(kCheckTriggerSymbol);
    if (check == nullptr || m_device == nullptr) return CString();
    char text[kTriggerRefusalBytes] = {};
    // A nonzero result means the driver accepts the steps. A refusal that writes no reason also
    // yields an empty string, because the buffer starts zeroed.
    if (check(m_device, steps.data(), static_cast<int>(steps.size()), text, sizeof text) != 0) return CString();
    // A driver may fill all 1024 bytes without a terminator; the last one is overwritten, so at
    // most 1023 bytes of the reason are kept.
    text[sizeof text - 1] = '\0';
    return text;
}

CString CDeviceHolder::TriggerTextRefusal(const char* text)
{
    const auto check = m_library.Function<CheckTriggerTextProc>(kCheckTriggerTextSymbol);
    if (check == nullptr || m_device == nullptr) return CString();
    char reason[kTriggerRefusalBytes] = {};
    // A null text reaches the driver as an empty string, so its check is not handed a null
    // pointer.
    if (check(m_device, text ? text : "", reason, sizeof reason) != 0) return CString();
    reason[sizeof reason - 1] = '\0';
    return reason;
}

// Each step needs the one before: the symbol can be looked up only in an open library. When a
// later step fails the library stays open until the holder is destroyed.
void CDeviceHolder::MakeDevice(const CString& libraryPath)
{
    if (!m_library.Open(libraryPath)) {
        m_loadError.Format("the driver %s of \"%s\" cannot be loaded: %s", libraryPath.GetString(),
                           m_wantedName.GetString(), m_library.ErrorText().GetString());
        VYN_TRACE("devices", "%s", m_loadError.GetString());
        return;
    }
    const auto create = m_library.Function<CreateDeviceProc>(kCreateDeviceSymbol);
    if (!create) {
        m_loadError.Format("the driver %s has no %s", libraryPath.GetString(), kCreateDeviceSymbol);
        VYN_TRACE("devices", "%s", m_loadError.GetString());
        return;
    }
    m_device = create(0);
    if (!m_device) {
        m_loadError.Format("the driver %s made no device for \"%s\"", libraryPath.GetString(),
                           m_wantedName.GetString());
        VYN_TRACE("devices", "%s", m_loadError.GetString());
    }
}
