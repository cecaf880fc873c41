#include "CXmlDoc.h"

#include <cstdio>

#include "platform/core/Paths.h"

namespace {

// The folder when it exists or could be made, else empty.
CString Existing(const CString& folder)
{
    return !folder.IsEmpty() && vyn::CreateFolder(folder) ? folder : CString();
}

void ShowInErrorBox(const CString& reason)
{
    std::fprintf(stderr, "XML error: %s\n", reason.GetString());
}

xmldoc::ParseErrorSink g_parseErrorSink = nullptr;

}  // namespace

CString ResolvePath(LPCTSTR fileName, int pathKind)
{
    CString folder;
    switch (pathKind) {
    case kXmlPathProgramFolder: folder = vyn::GetProgramFolder(); break;
    case kXmlPathDocuments: folder = Existing(vyn::GetDocumentsFolder()); break;
    case kXmlPathAppData: folder = Existing(vyn::GetAppDataFolder()); break;
    default: break;
    }
    return folder.IsEmpty() ? CString(fileName) : vyn::JoinPath(folder, fileName);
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
