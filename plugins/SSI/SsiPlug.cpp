// The SSI plug-in ("SSI.plu") on the older framework's facade: its dialogs' templates and
// CreatePlug.
#include "SsiDialogs.h"
#include "platform/core/Export.h"

namespace {
const bool g_ssiResources = [] {
    CSsiSetupDlg::RegisterTemplates(AfxGetInstanceHandle());
    CSsiTriggerDlg::RegisterTemplates(AfxGetInstanceHandle());
    return true;
}();
}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    (void)g_ssiResources;
    CResourceScope scope(AfxGetInstanceHandle());
    return new CSsiPlug(kSsiFacadeBuild);
}
