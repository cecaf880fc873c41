#include "framework/TriggerRefusal.h"

#include "ILogicPlug.h"
#include "framework/PlugRows.h"
#include "platform/core/Export.h"
#include "platform/core/Trace.h"

CTriggerRefusal::~CTriggerRefusal() = default;

void CTriggerRefusal::RefuseTrigger(const char* area, const CString& why)
{
    VYN_TRACE(area, "trigger refused: %s", why.GetString());
    KeepTriggerRefusal(why);
}

VYN_EXPORT int VynPlugTriggerRefusal(ILogicPlug* plug, char* text, int size)
{
    if (text == nullptr || size <= 0) return 0;
    const auto* refusal = dynamic_cast<const CTriggerRefusal*>(plug);
    CopyText(text, size, refusal ? refusal->TriggerRefusal().GetString() : "");
    return text[0] != '\0' ? 1 : 0;
}
