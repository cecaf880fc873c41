// The CF plug-in ("CF.plu") on the older framework's facade: its dialog templates and CreatePlug.
#include "CFDialog.h"
#include "platform/core/Export.h"

namespace {
const bool g_cfResources = [] {
    CCFDialog::RegisterTemplates(AfxGetInstanceHandle());
    return true;
}();
}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    (void)g_cfResources;
    CResourceScope scope(AfxGetInstanceHandle());
    return new CCFPlug(kCfFacadeBuild);
}
