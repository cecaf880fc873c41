/*
 * Turns the bus list into XML text and stores it as a file encoded in GB18030. BusNameXml builds
 * the whole text in memory from names and channel counts; WriteBusNameFile converts it and hands
 * the bytes over in one write. Since the conversion comes first, an error there leaves the file
 * untouched.
 */
#include "triggeredit/BusNameFile.h"

#include <string>

#include "platform/core/CodePage.h"
#include "platform/core/Paths.h"
#include "platform/core/SafeFile.h"

namespace {

CString EscapeXmlText(const CString& text)
{
    std::string out;
    // One pass over the source, so an "&" put in by a replacement is not escaped again: "<&"
    // becomes "&lt;&amp;".
    for (const char* p = text.GetString(); *p != '\0'; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *p; break;
        }
    }
    return CString(std::move(out));
}

void AppendBus(CString& xml, const CString& escapedName, int channels)
{
    xml.AppendFormat("<Bus>\r\n<BusName>%s</BusName>\r\n<DataLen>%d</DataLen>\r\n</Bus>\r\n", escapedName.GetString(),
                     channels);
}

}  // namespace

CString BusNameXml(const ITriggerBusList& buses)
{
    CString xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Buses>\r\n";
    for (int bus = 0; bus < buses.GetBusCount(); ++bus) {
        const CString name = EscapeXmlText(buses.GetBusName(bus));
        const int channels = static_cast<int>(buses.GetBusMask(bus).count());
        AppendBus(xml, name, channels);
        // A bus D of four channels gives five entries: D with 4, then D[0] to D[3] with 1 each; a
        // bus of one channel gives just its own.
        if (channels < 2) continue;
        for (int j = 0; j < channels; ++j) {
            CString channel;
            channel.Format("%s[%d]", name.GetString(), j);
            AppendBus(xml, channel, 1);
        }
    }
    xml += "</Buses>";
    return xml;
}

CString WriteBusNameFile(const ITriggerBusList& buses, const char* folder)
{
    const CString path = vyn::JoinPath(folder, "BusName.xml");
    const std::string bytes = vyn::Utf8ToGb18030(BusNameXml(buses).GetString());
    vyn::WriteFileReplacing(path, [&](CFile& file) { file.Write(bytes.data(), static_cast<UINT>(bytes.size())); });
    return path;
}
