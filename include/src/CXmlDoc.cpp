#include "CXmlDoc.h"

#include "platform/core/Paths.h"
#include "platform/ui/Services.h"

namespace {

// The folder when it exists or could be made, else empty.
CString Existing(const CString& folder) { return !folder.IsEmpty() && vyn::CreateFolder(folder) ? folder : CString(); }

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

void ShowParseError(const CString& reason) { AfxMessageBox(reason, MB_OK | MB_ICONERROR); }

}  // namespace xmldoc
