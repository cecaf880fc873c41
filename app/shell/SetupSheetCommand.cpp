#include "shell/SetupSheetCommand.h"

#include "platform/ui/Services.h"
#include "setup/SetupSheet.h"
#include "shell/CaptureDocument.h"

bool RunDocumentSetupSheet(CCaptureDocument& document, int page)
{
    DWORD caps = 0;
    if (document.Device() && document.Device()->VLI_GetTrigCaps(&caps)) document.RunState().triggerCaps = caps;
    BOOL busesChanged = FALSE;
    const INT_PTR result = RunSetupSheet(document, page, AfxGetMainWnd(), &busesChanged);
    // Plug-ins the sheet loaded but the user left unticked are not kept loaded.
    document.PlugHost().DropUnused();
    if (result != IDOK) return false;
    if (busesChanged) document.InsertPlugRows();
    return true;
}
