// The 8051 plug-in's library: CreatePlug and the list of decoded items for
// tools (each row's items with their kind and text).
#include "Bus8051Plug.h"
#include "PlugToolAccess.h"
#include "platform/core/Export.h"
#include "platform/ui/Resources.h"

VYN_EXPORT ILogicPlug* CreatePlug()
{
    CResourceScope scope(AfxGetInstanceHandle());
    return new C8051Plug;
}

VYN_EXPORT LONGLONG VynListPlugItems(ILogicPlug* plug, PlugItemSink sink, void* context)
{
    auto* mcs51 = dynamic_cast<C8051Plug*>(plug);
    if (mcs51 == nullptr || sink == nullptr) return 0;
    LONGLONG count = 0;
    const auto& rows = mcs51->GetAnalyzer().Results();
    for (size_t row = 0; row < rows.size(); ++row)
        for (const TextItem& item : rows[row]) {
            sink(context, static_cast<int>(row), item.Kind, 0, item.Start, item.End, item.Text.GetString());
            ++count;
        }
    return count;
}
