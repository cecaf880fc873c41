// The A/D plug-in ("AD.plu") on the older framework's facade: its build, its resources, CreatePlug
// and the list of the runs it decoded for tools (each run's value from its first position to the
// next run).
#include "AdDialogs.h"
#include "PlugToolAccess.h"
#include "platform/core/Export.h"
#include "platform/ui/Resources.h"

namespace {

const bool g_resources = [] {
    CADSetupDlg::RegisterTemplates(AfxGetInstanceHandle());
    return true;
}();

}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    (void)g_resources;
    CResourceScope scope(AfxGetInstanceHandle());
    return new CADPlug(kAdFacadeBuild);
}

VYN_EXPORT LONGLONG VynListPlugItems(ILogicPlug* plug, PlugItemSink sink, void* context)
{
    auto* ad = dynamic_cast<CADPlug*>(plug);
    if (ad == nullptr || sink == nullptr) return 0;
    return ListAdRuns(ad->GetAnalyzer(), sink, context);
}
