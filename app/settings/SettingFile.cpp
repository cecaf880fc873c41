#include "settings/SettingFile.h"

#include <sys/stat.h>
#include <cctype>

#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "settings/LanguageCommands.h"

namespace {

constexpr char kSettingFolder[] = "Korvane/vynTrace";
constexpr char kSettingFileName[] = "setting.xml";

}  // namespace

LONGLONG ReadLeadingNumber(const CString& text)
{
    LONGLONG value = 0;
    for (int i = 0; i < text.GetLength() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 999999999999999999LL) break;  // no overflow from an absurdly long text
    }
    return value;
}

CString UserSettingsFolder()
{
    const CString folder = vyn::JoinPath(vyn::GetAppDataFolder(), kSettingFolder);
    // The folder also holds the user's contact details: closed to other users.
    if (!vyn::CreateFolder(folder, 0700) || chmod(folder, 0700) != 0)
        VYN_TRACE("settings", "cannot create or close %s", folder.GetString());
    return folder;
}

CString CSettingFile::DefaultPath() { return vyn::JoinPath(UserSettingsFolder(), kSettingFileName); }

CSettingFile::CSettingFile() : CSettingFile(DefaultPath()) {}

CSettingFile::CSettingFile(const CString& path) : m_path(path)
{
    CString reason;
    if (vyn::PathExists(path)) m_doc = vyn::XmlDocument::LoadFile(path, &reason);
    if (m_doc && !m_doc->SelectSingleNode("//setting")) m_doc.reset();
    if (!m_doc) {
        if (!reason.IsEmpty())
            VYN_TRACE("settings", "%s unreadable (%s): defaults used", path.GetString(), reason.GetString());
        m_doc = vyn::XmlDocument::Parse(kDefaultSettingText);
    }
}

CSettingFile::~CSettingFile() { Save(); }

bool CSettingFile::Save()
{
    // A file that already holds this document is left as it is: a save then costs a read, not a
    // write that waits for the disk (the program saves its settings as it starts).
    if (!FileHoldsDocument()) {
        CString reason;
        if (!m_doc->SaveFile(m_path, &reason)) {
            VYN_TRACE("settings", "cannot write %s: %s", m_path.GetString(), reason.GetString());
            return false;
        }
    }
    chmod(m_path, 0600);
    return true;
}

// Read anew rather than remembered: another settings object may have written the file since.
bool CSettingFile::FileHoldsDocument() const
{
    if (!vyn::PathExists(m_path)) return false;
    const std::unique_ptr<vyn::XmlDocument> onDisk = vyn::XmlDocument::LoadFile(m_path);
    return onDisk && onDisk->GetEncoding() == m_doc->GetEncoding() &&
           onDisk->GetDocumentElement().GetXml() == m_doc->GetDocumentElement().GetXml();
}

vyn::XmlElement CSettingFile::Element(const char* name)
{
    CString path;
    path.Format("//%s", name);
    vyn::XmlElement element = m_doc->SelectSingleNode(path);
    if (element) return element;
    return m_doc->SelectSingleNode("//setting").AppendChild(m_doc->CreateElement(name));
}

CString CSettingFile::Attribute(const char* element, const char* name)
{
    CString value;
    Element(element).GetAttribute(name, value);
    return value;
}

int CSettingFile::Language(UINT* command, BOOL read)
{
    if (read) {
        *command = LanguageCommandForIndex(static_cast<int>(ReadLeadingNumber(Attribute("language", "default"))));
        return 1;
    }
    CString text;
    text.Format("%d", LanguageIndexOfCommand(*command));
    Element("language").SetAttribute("default", text);
    return 1;
}

int CSettingFile::Update(int* option, LONGLONG* time, BOOL read)
{
    if (read) {
        *option = static_cast<int>(ReadLeadingNumber(Attribute("update", "option")));
        *time = ReadLeadingNumber(Attribute("update", "time"));
        return 1;
    }
    CString text;
    text.Format("%d", *option);
    Element("update").SetAttribute("option", text);
    text.Format("%lld", static_cast<long long>(*time));
    Element("update").SetAttribute("time", text);
    return 1;
}

SupportContact CSettingFile::Support()
{
    vyn::XmlElement support = Element("support");
    SupportContact contact;
    const struct {
        const char* name;
        CString* value;
        const char* shipped;
    } fields[] = {{"name", &contact.name, kShippedSupportName},
                  {"address", &contact.address, kShippedSupportAddress},
                  {"web", &contact.webPage, kShippedWebPage}};
    for (const auto& field : fields) {
        if (!support.GetAttribute(field.name, *field.value)) support.SetAttribute(field.name, "");
        // Earlier versions wrote the attributes empty: an empty one is no choice of the user's.
        if (field.value->IsEmpty()) *field.value = field.shipped;
    }
    return contact;
}
