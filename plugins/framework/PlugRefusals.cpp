/*
 * Hands a plug-in's refusal reasons to the program as text. Both exports go through one helper,
 * which finds the reasons behind the plug-in interface and copies out the one its getter selects.
 */
#include "framework/PlugRefusals.h"

#include "ILogicPlug.h"
#include "framework/PlugRows.h"
#include "platform/core/Export.h"
#include "platform/core/Trace.h"

namespace {

// An export's answer: the plug-in's reason into the program's buffer; 1 when there is one.
int AnswerRefusal(ILogicPlug* plug, const CString& (CPlugRefusals::*reason)() const, char* text, int size)
{
    if (text == nullptr || size <= 0) return 0;
    // CPlugRefusals does not derive from ILogicPlug, so the cast needs the object's run-time type.
    // A null plug, or an object without that base, gives null and is answered with an empty text
    // and 0.
    const auto* refusals = dynamic_cast<const CPlugRefusals*>(plug);
    CopyText(text, size, refusals ? (refusals->*reason)().GetString() : "");
    return text[0] != '\0' ? 1 : 0;
}

}  // namespace

CPlugRefusals::~CPlugRefusals() = default;

void CPlugRefusals::RefuseTrigger(const char* area, const CString& why)
{
    VYN_TRACE(area, "trigger refused: %s", why.GetString());
    KeepTriggerRefusal(why);
}

void CPlugRefusals::RefuseAnalysis(const char* area, const CString& why)
{
    VYN_TRACE(area, "analysis refused: %s", why.GetString());
    m_analysisRefusal = why;
}

VYN_EXPORT int VynPlugTriggerRefusal(ILogicPlug* plug, char* text, int size)
{
    return AnswerRefusal(plug, &CPlugRefusals::TriggerRefusal, text, size);
}

VYN_EXPORT int VynPlugAnalysisRefusal(ILogicPlug* plug, char* text, int size)
{
    return AnswerRefusal(plug, &CPlugRefusals::AnalysisRefusal, text, size);
}
