/*
 * Names and writes the numbered files of repeated runs. Both functions check their input first and
 * report a refusal through Refuse, which traces the reason and throws it. The content is written
 * only once the folder and any existing target have passed.
 */
#include "acquisition/RepeatFiles.h"

#include <sys/stat.h>

#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/SafeFile.h"

RepeatCounters& ProcessRepeatCounters()
{
    static RepeatCounters counters;
    return counters;
}

namespace {
[[noreturn]] void Refuse(const CString& path, const char* why)
{
    CString text;
    text.Format("%s: %s", path.GetString(), why);
    VYN_TRACE("acquisition", "repeat file %s", text.GetString());
    throw CFileException(CFileException::accessDenied, 0, text);
}
}  // namespace

CString RepeatFilePath(const CString& folder, const CString& title, int number, const char* extension)
{
    // The title becomes part of a file name: it may not lead out of the folder.
    if (title.IsEmpty() || title.FindOneOf("/\\") >= 0 || title == "." || title == "..")
        Refuse(title, "the document's title cannot name a file");
    CString name;
    // Title "run", number 3 and extension "csv" give "run_3.csv".
    name.Format("%s_%d.%s", title.GetString(), number, extension);
    return vyn::JoinPath(folder, name);
}

void WriteRepeatFile(const CString& path, const std::function<void(CFile&)>& write)
{
    const int slash = path.ReverseFind('/');
    // Without a slash, ReverseFind gives -1 and the current directory is checked.
    const CString folder = slash > 0 ? path.Left(slash) : CString(".");
    if (!vyn::IsFolder(folder)) Refuse(folder, "the folder for repeated runs does not exist");
    // lstat describes a link itself, where stat would follow it to its target; a path that does
    // not exist yet passes this test.
    struct stat target {};
    if (lstat(path, &target) == 0 && !S_ISREG(target.st_mode))
        Refuse(path, "exists and is not a regular file (a link or a folder); it is left alone");
    vyn::ui::WriteFileReplacing(path, write);
}
