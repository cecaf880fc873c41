/*
 * Turns a menu command into what applying its language means, from a language list held as an XML
 * document. Every lookup goes through Text, which gathers the elements of one name across the
 * document and picks the k-th; ChooseLanguage and LanguageFolder then build their paths from that
 * entry. Index 0 stands for the built-in language, so both subtract 1 before asking for an entry.
 */
#include "settings/LanguageIndex.h"

#include <clocale>

#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "settings/LanguageCommands.h"
#include "settings/SettingFile.h"

CLanguageIndex CLanguageIndex::Load(const CString& path)
{
    CLanguageIndex index;
    CString reason;
    index.m_doc = vyn::XmlDocument::LoadFile(path, &reason);
    if (!index.m_doc) VYN_TRACE("language", "no language list %s: %s", path.GetString(), reason.GetString());
    return index;
}

CLanguageIndex CLanguageIndex::FromProgramFolder()
{
    return Load(vyn::JoinPath(vyn::GetProgramFolder(), "Language/index.xml"));
}

CString CLanguageIndex::Text(const char* element, int k) const
{
    if (!m_doc || k < 0) return {};
    // Positions are counted per element name across the whole file, so an entry that omits its
    // Path moves the Paths of the entries after it down by one.
    const std::vector<vyn::XmlElement> all = m_doc->GetElementsByTagName(element);
    return k < static_cast<int>(all.size()) ? all[static_cast<size_t>(k)].GetText() : CString();
}

LanguageEntry CLanguageIndex::Entry(int k) const
{
    LanguageEntry entry{Text("Name", k), Text("Path", k), Text("Page", k)};
    entry.rightToLeft = Text("RTLLayout", k).CompareNoCase("true") == 0;
    return entry;
}

std::vector<CString> CLanguageIndex::MenuNames() const
{
    std::vector<CString> names;
    for (int k = 0; k < kMaxListedLanguages; ++k) {
        CString name = Text("Name", k);
        // Stopping at a gap instead of skipping it keeps a name's place in the menu equal to its
        // entry number.
        if (name.IsEmpty()) break;
        names.push_back(name);
    }
    return names;
}

LanguageChoice ChooseLanguage(UINT command, const CLanguageIndex& index, const CString& programFolder)
{
    LanguageChoice choice;
    if (!IsLanguageCommand(command)) return choice;
    if (command == kLanguageCommandFirst) {
        choice.apply = choice.builtIn = true;
        choice.codePage = kBuiltInCodePage;
        return choice;
    }
    const LanguageEntry entry = index.Entry(LanguageIndexOfCommand(command) - 1);
    if (entry.path.IsEmpty() || entry.page.IsEmpty()) {
        VYN_TRACE("language", "entry %u has no Path or Page: language kept", command - kLanguageCommandFirst);
        return choice;
    }
    choice.apply = true;
    choice.resourceFile = vyn::JoinPath(vyn::JoinPath(programFolder, "Language"), entry.path);
    choice.codePage = static_cast<UINT>(ReadLeadingNumber(entry.page));
    choice.rightToLeft = entry.rightToLeft;
    return choice;
}

CString LanguageFolder(UINT command, const CLanguageIndex& index, const CString& programFolder)
{
    const int k = LanguageIndexOfCommand(command);
    const CString name = k == 0 ? CString("Chinese") : index.Entry(k - 1).name;
    return vyn::JoinPath(vyn::JoinPath(programFolder, "Language"), name);
}

void ApplyLanguageLocale()
{
    if (!std::setlocale(LC_ALL, "")) VYN_TRACE("language", "the environment's locale is not installed");
    // LC_ALL has just set the number format too, so this has to come second; in a decimal-comma
    // locale 1.5 would otherwise print as "1,5".
    std::setlocale(LC_NUMERIC, "C");
}
