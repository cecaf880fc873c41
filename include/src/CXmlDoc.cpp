#include "CXmlDoc.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kDocumentsFolderName = "Documents";
constexpr const char* kConfigFolderName = ".config";

// The folder of the running program's file, without a trailing '/'; empty when unknown.
CString ProgramFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? CString() : CString(program.parent_path().string());
}

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
CString AppDataFolder()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') return CString(configHome);
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? CString(home) + "/" + kConfigFolderName : CString();
}

CString DocumentsFolder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? CString(home) + "/" + kDocumentsFolderName : CString();
}

// The folder when it exists or could be made, else empty.
CString Existing(const CString& folder)
{
    if (folder.IsEmpty()) return folder;
    std::error_code error;
    std::filesystem::create_directories(folder.GetString(), error);
    return std::filesystem::is_directory(folder.GetString(), error) ? folder : CString();
}

// folder + '/' + name, the name's backslashes taken as folder separators.
CString InFolder(const CString& folder, LPCTSTR fileName)
{
    CString relative(fileName);
    relative.Replace('\\', '/');
    relative.TrimLeft('/');
    return folder + "/" + relative;
}

void ShowInErrorBox(const CString& reason)
{
    std::fprintf(stderr, "XML error: %s\n", reason.GetString());
}

xmldoc::ParseErrorSink g_parseErrorSink = nullptr;

}  // namespace

CString ResolvePath(LPCTSTR fileName, int pathKind)
{
    const CString name(fileName);
    CString folder;
    switch (pathKind) {
    case kXmlPathProgramFolder: folder = ProgramFolder(); break;
    case kXmlPathDocuments: folder = Existing(DocumentsFolder()); break;
    case kXmlPathAppData: folder = Existing(AppDataFolder()); break;
    default: break;
    }
    return folder.IsEmpty() ? name : InFolder(folder, fileName);
}

namespace xmldoc {

void ShowParseError(const CString& reason)
{
    if (g_parseErrorSink != nullptr) {
        g_parseErrorSink(reason);
    } else {
        ShowInErrorBox(reason);
    }
}

void SetParseErrorSink(ParseErrorSink sink)
{
    g_parseErrorSink = sink;
}

}  // namespace xmldoc
