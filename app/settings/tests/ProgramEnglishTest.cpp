// The program's English language file as the build joins it: it parses, says which module it is
// for, gives no key twice, and translates every text the program registers (the frame's menus and
// strings, the setup sheet's pages, every dialog and message) but those of plain ASCII. The
// language list names it and the display library's English file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "LanguageCommands.h"
#include "LanguageIndex.h"
#include "ProgramTexts.h"
#include "platform/core/Paths.h"
#include "platform/testkit/FileText.h"
#include "platform/ui/Help.h"
#include "platform/ui/LanguageFile.h"
#include "platform/ui/Resources.h"

namespace {

const CString kLanguageFolder = VYN_LANGUAGE_FOLDER;

// "[section] key" of every line that gives one a second time.
std::vector<std::string> RepeatedKeys(const std::string& text)
{
    std::set<std::string> seen;
    std::vector<std::string> repeated;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            section = line;
            continue;
        }
        const std::string key = section + " " + line.substr(0, line.find('='));
        if (!seen.insert(key).second) repeated.push_back(key);
    }
    return repeated;
}

// A text of plain ASCII (a number, a name, "If") reads the same in English.
bool IsPlainAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What `english` lacks of `program`, in the language file's own form (ready to translate).
std::string MissingTexts(const vyn::ui::LanguageFile& program, const vyn::ui::LanguageFile& english)
{
    std::map<std::string, std::string> sections;  // section head -> its missing lines
    auto add = [&](const std::string& head, const std::string& key, const std::string& text) {
        if (!IsPlainAscii(text)) sections[head] += key + "=" + text + "\n";
    };
    auto dialog = [](UINT id) { return "[dialog " + std::to_string(id) + "]"; };
    auto menu = [](UINT id) { return "[menu " + std::to_string(id) + "]"; };
    for (const auto& [id, text] : program.strings)
        if (!english.strings.count(id)) add("[strings]", std::to_string(id), text);
    for (const auto& [id, text] : program.dialogCaptions)
        if (!english.dialogCaptions.count(id)) add(dialog(id), "caption", text);
    for (const auto& [key, text] : program.dialogTexts)
        if (!english.dialogTexts.count(key)) add(dialog(key.first), std::to_string(key.second), text);
    for (const auto& [key, text] : program.dialogLabels)
        if (!english.dialogLabels.count(key)) add(dialog(key.first), "label." + std::to_string(key.second), text);
    for (const auto& [key, text] : program.menuPopups)
        if (!english.menuPopups.count(key)) add(menu(key.first), "popup." + std::to_string(key.second), text);
    for (const auto& [key, text] : program.menus)
        if (!english.menus.count(key)) add(menu(key.first), std::to_string(key.second), text);
    std::string missing;
    for (const auto& [head, lines] : sections)
        missing += head + "\n" + lines;
    return missing;
}

TEST(ProgramEnglish, TheJoinedFileParsesGivesNoKeyTwiceAndTranslatesEveryRegisteredText)
{
    const CString path = vyn::JoinPath(kLanguageFolder, "English/vynTrace.lang");
    const std::string text = vyn::testkit::ReadFileText(path.str());
    ASSERT_FALSE(text.empty()) << path.GetString();
    vyn::ui::LanguageFile english;
    CString error;
    ASSERT_TRUE(vyn::ui::ParseLanguageFile(text, &english, &error)) << error.GetString();
    EXPECT_EQ(english.module, "vynTrace");
    EXPECT_EQ(english.codePage, 1252u);
    EXPECT_EQ(RepeatedKeys(text), std::vector<std::string>{});

    RegisterProgramTexts();
    const vyn::ui::LanguageFile program = vyn::ui::RegisteredTexts(AfxGetInstanceHandle());
    ASSERT_FALSE(program.strings.empty());
    const std::string missing = MissingTexts(program, english);
    EXPECT_TRUE(missing.empty()) << "not in the English file:\n" << missing;
}

TEST(ProgramEnglish, TheLanguageListNamesTheProgramsAndTheDisplaysEnglishFiles)
{
    const CLanguageIndex index = CLanguageIndex::Load(vyn::JoinPath(kLanguageFolder, "index.xml"));
    ASSERT_EQ(index.MenuNames(), std::vector<CString>{"English"});
    const LanguageChoice choice =
        ChooseLanguage(kLanguageCommandFirst + 1, index, vyn::JoinPath(kLanguageFolder, ".."));
    ASSERT_TRUE(choice.apply);
    EXPECT_EQ(choice.codePage, 1252u);
    EXPECT_FALSE(choice.rightToLeft);
    EXPECT_TRUE(vyn::PathExists(choice.resourceFile)) << choice.resourceFile.GetString();

    auto doc = vyn::XmlDocument::LoadFile(vyn::JoinPath(kLanguageFolder, "index.xml"));
    ASSERT_TRUE(doc);
    const auto views = doc->GetElementsByTagName("ViewPath");
    ASSERT_EQ(views.size(), 1u);
    vyn::ui::LanguageFile display;
    CString error;
    EXPECT_TRUE(vyn::ui::ReadLanguageFile(vyn::JoinPath(kLanguageFolder, views[0].GetText()), &display, &error))
        << error.GetString();
}

// Every help topic the program's windows and dialogs open has its page in both languages.
TEST(ProgramHelp, EveryTopicThePagesOpenIsInstalledInBothLanguages)
{
    const char* topics[] = {"",
                            "/xiangxishuom/busparticular.htm",
                            "/xiangxishuom/sampleparticular.htm",
                            "/xiangxishuom/springparticular.htm",
                            "/xiangxishuom/superspring.htm",
                            "/xiangxishuom/lookupparticular.htm",
                            "/xiangxishuom/labeldailog.htm",
                            "/xiangxishuom/measuredailog.htm",
                            "/chajianfenxi/concept/add.htm"};
    for (const char* language : {"Chinese", "English"}) {
        const CString file = vyn::JoinPath(vyn::JoinPath(kLanguageFolder, language), "vynTrace.chm");
        for (const char* topic : topics) {
            const CString page = vyn::ui::InstalledHelpPage(file, topic);
            EXPECT_TRUE(vyn::PathExists(page)) << page.GetString();
        }
    }
}

}  // namespace
