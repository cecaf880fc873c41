/*
 * Picks an ordinary save or a separate copy and returns whether the document was written.
 */
#include "commands/SaveCopy.h"

#include "platform/core/Trace.h"

bool SaveCopy(ISaveCopyTarget& document)
{
    if (document.FilePath().IsEmpty()) return document.SaveOrdinary();
    CString copyPath;
    // Cancelling returns false too, but without the trace of a failed write.
    if (!document.AskCopyName(&copyPath)) return false;
    if (copyPath == document.FilePath()) return document.SaveOrdinary();  // a "copy" over its own file is a save
    if (document.WriteCopy(copyPath)) return true;
    VYN_TRACE("document", "save a copy: cannot write %s", copyPath.GetString());
    return false;
}
