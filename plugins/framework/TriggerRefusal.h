#pragma once
// CTriggerRefusal: why a plug-in's last GetTrigger built no trigger, kept for the program, which
// asks for it through the export kTriggerRefusalSymbol (ILogicPlug.h) when neither records nor
// text came back, shows it and keeps the trigger page open. Both frameworks' plug-in objects
// derive from it; the export lives beside it, so every plug-in built on either has it.
#include "platform/core/CString.h"

class CTriggerRefusal {
public:
    virtual ~CTriggerRefusal();

    // The reason, in the plug-in's language; empty when the last request built its trigger or
    // failed without saying why.
    const CString& TriggerRefusal() const { return m_triggerRefusal; }

protected:
    // Each trigger request starts without a reason.
    void ClearTriggerRefusal() { m_triggerRefusal.Empty(); }
    // The trigger cannot be built, and this is why (traced under `area` as well).
    void RefuseTrigger(const char* area, const CString& why);
    // The same for a builder that traced its reason itself.
    void KeepTriggerRefusal(const CString& why) { m_triggerRefusal = why; }

private:
    CString m_triggerRefusal;
};
