#include "SetupSheet.h"

#include "VynTraceDoc.h"
#include "platform/core/Trace.h"
#include "platform/ui/Messages.h"

INT_PTR RunSetupSheet(CVynTraceDoc&, int firstPage, CWnd*, BOOL* busesChanged)
{
    if (busesChanged) *busesChanged = FALSE;
    VYN_TRACE("setup", "setup sheet (page %d) not built yet", firstPage);
    return IDCANCEL;
}

INT_PTR RunTriggerTextDialog(CVynTraceDoc&, CWnd*)
{
    VYN_TRACE("setup", "trigger text dialog not built yet");
    return IDCANCEL;
}
