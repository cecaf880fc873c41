#include "CXmlDoc.h"

#include <atomic>

#include "platform/core/Paths.h"
#include "platform/core/Trace.h"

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

namespace {
std::atomic<ParseErrorReporter> g_reporter{nullptr};
}  // namespace

ParseErrorReporter SetParseErrorReporter(ParseErrorReporter reporter) { return g_reporter.exchange(reporter); }

void ReportParseError(const CString& reason)
{
    if (ParseErrorReporter reporter = g_reporter.load()) {
        reporter(reason);
        return;
    }
    VYN_TRACE("xml", "a text did not parse: %s", reason.GetString());
}

}  // namespace xmldoc
