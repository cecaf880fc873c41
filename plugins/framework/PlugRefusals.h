#pragma once
// CPlugRefusals: why a plug-in's last request did nothing, kept for the program, which asks for it
// through an export of ILogicPlug.h and shows it:
//   - the trigger: why the last GetTrigger built neither records nor text (kTriggerRefusalSymbol);
//     the program keeps the trigger page open;
//   - the analysis: why the last Analyze returned 0 without decoding, a capture the plug-in cannot
//     take (kAnalysisRefusalSymbol); the program names the plug-in and says why.
// Both frameworks' plug-in objects derive from it; the exports live beside it, so every plug-in
// built on either has them. Reasons are in the plug-in's language.
#include "platform/core/CString.h"

class CPlugRefusals {
public:
    virtual ~CPlugRefusals();

    // The reasons; empty when the last request did its work or failed without saying why.
    const CString& TriggerRefusal() const { return m_triggerRefusal; }
    const CString& AnalysisRefusal() const { return m_analysisRefusal; }

protected:
    // Each trigger request starts without a reason.
    void ClearTriggerRefusal() { m_triggerRefusal.Empty(); }
    // The trigger cannot be built, and this is why (traced under `area` as well).
    void RefuseTrigger(const char* area, const CString& why);
    // The same for a builder that traced its reason itself.
    void KeepTriggerRefusal(const CString& why) { m_triggerRefusal = why; }

    // Each analysis starts without a reason.
    void ClearAnalysisRefusal() { m_analysisRefusal.Empty(); }
    // The capture cannot be analysed, and this is why (traced under `area` as well).
    void RefuseAnalysis(const char* area, const CString& why);

private:
    CString m_triggerRefusal;
    CString m_analysisRefusal;
};
