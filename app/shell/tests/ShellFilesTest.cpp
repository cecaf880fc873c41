// The program's desktop files agree with each other and with the program; the version is compiled in.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "shell/Version.h"

namespace {

std::string ReadFile(const std::string& name)
{
    std::ifstream file(std::string(VYN_SHELL_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The keys of the "[Desktop Entry]" group.
std::map<std::string, std::string> DesktopEntry(const std::string& text)
{
    std::map<std::string, std::string> keys;
    std::stringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "[Desktop Entry]");
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

TEST(Shell, VersionTextIsCompiledIn)
{
    // Three numbers, dot-separated.
    const std::string version = kVynVersionText;
    int parts = 0;
    for (size_t at = 0; at <= version.size(); ++parts) {
        const size_t dot = std::min(version.find('.', at), version.size());
        const std::string number = version.substr(at, dot - at);
        EXPECT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) << version;
        at = dot + 1;
    }
    EXPECT_EQ(parts, 3) << version;
}

TEST(Shell, TheLauncherOpensCaptureFilesOfTheTypeTheMimeFileDeclares)
{
    const auto entry = DesktopEntry(ReadFile("vyntrace.desktop"));
    for (const char* key : {"Type", "Name", "Exec", "Icon", "Categories", "MimeType"})
        EXPECT_EQ(entry.count(key), 1u) << key;
    EXPECT_EQ(entry.at("Type"), "Application");
    EXPECT_EQ(entry.at("Exec"), "vynTrace %f");  // one file per start; a second start hands it on
    const std::string mime = ReadFile("vyntrace-mime.xml");
    const std::string typeOpen = "<mime-type type=\"";
    const size_t typeAt = mime.find(typeOpen);
    ASSERT_NE(typeAt, std::string::npos) << mime;
    const size_t typeStart = typeAt + typeOpen.size();
    const std::string type = mime.substr(typeStart, mime.find('"', typeStart) - typeStart);
    EXPECT_FALSE(type.empty());
    EXPECT_EQ(entry.at("MimeType"), type + ";");
    // The type wins over other types of the same pattern, and the desktop names it as the
    // program's file chooser does ("VynTrc Files (*.wvx)").
    EXPECT_NE(mime.find(R"(<glob pattern="*.wvx" weight="80"/>)"), std::string::npos);
    EXPECT_NE(mime.find("<comment>VynTrc Files</comment>"), std::string::npos);
}

}  // namespace
