/*
 * Reads the driver list from its XML file into pairs of name and library. A file that cannot be
 * loaded is traced and gives an empty list, so callers see no error of their own.
 */
#include "devices/DeviceListFile.h"

#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/xml/XmlDocument.h"

CString DeviceListPath()
{
    return vyn::JoinPath(vyn::JoinPath(vyn::GetProgramFolder(), kHardwareFolder), kDeviceListFileName);
}

std::vector<DeviceListEntry> ReadDeviceList(const CString& path)
{
    CString reason;
    const auto document = vyn::XmlDocument::LoadFile(path, &reason);
    if (!document) {
        VYN_TRACE("devices", "cannot read the driver list %s: %s", path.GetString(), reason.GetString());
        return {};
    }
    // The two element lists are matched by index over the whole document, so a missing interface
    // element shifts the later libraries up by one name.
    const auto names = document->GetElementsByTagName(kDeviceNameElement);
    const auto libraries = document->GetElementsByTagName(kDeviceInterfaceElement);
    std::vector<DeviceListEntry> entries;
    for (size_t i = 0; i < names.size(); ++i) {
        DeviceListEntry entry{names[i].GetText(), i < libraries.size() ? libraries[i].GetText() : CString()};
        // An empty name ends the list rather than being skipped: names A, "", C give only A.
        if (entry.name.IsEmpty()) break;
        entries.push_back(std::move(entry));
    }
    return entries;
}
