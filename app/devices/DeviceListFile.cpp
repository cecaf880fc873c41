#include "devices/DeviceListFile.h"

#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/xml/XmlDocument.h"

CString DeviceListPath()
{
    return vyn::JoinPath(vyn::JoinPath(vyn::GetProgramFolder(), kHardwareFolder), kDeviceListFileName);
}

CString ReadNthElementText(const CString& path, const char* element, int n)
{
    CString reason;
    const auto document = vyn::XmlDocument::LoadFile(path, &reason);
    if (!document) {
        VYN_TRACE("devices", "cannot read the driver list %s: %s", path.GetString(), reason.GetString());
        return CString();
    }
    const auto elements = document->GetElementsByTagName(element);
    if (n < 0 || n >= static_cast<int>(elements.size())) return CString();
    return elements[static_cast<size_t>(n)].GetText();
}
