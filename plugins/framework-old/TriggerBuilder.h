#pragma once
// CTriggerBuilder: the older framework's trigger builder base. A plug-in's trigger dialog owns one
// derived builder, hands it the dialog's settings and asks it for compiled TriggerStep records or
// for the trigger program text. The program text is assembled from the current framework's
// trigger-text pieces (framework/TriggerText.h), which write the same fragments.
#include <cstdint>
#include <string>
#include <vector>

#include "ILogicPlug.h"
#include "framework/TriggerText.h"

// Hexadecimal digits without prefix ("1F" -> 31) as an unsigned 32-bit value, wrapping on
// overflow. The dialogs upper-case the text and drop "0x" first; lower-case digits are read too,
// and any other character counts as the digit 0.
uint32_t ParseHexText(const CString& text);

// The older revision's two-text join: "a b".
std::string JoinSpaced3(const std::string& a, const std::string& b);

class CTriggerBuilder {
public:
    virtual ~CTriggerBuilder() = default;

    // Keeps the host's capture information of the trigger dialog's ShowTrigger; returns it.
    virtual const PlugCaptureInfo* SetCaptureInfo(const PlugCaptureInfo* info);
    // Fills the signal list from the capture information; the base keeps it empty.
    virtual void RebuildSignalList() {}
    int GetSignalCount() const { return static_cast<int>(m_signalNames.size()); }
    // Name i, empty when i is out of range.
    CString GetSignalName(int i) const;

    // Writes up to kPlugMaxTriggerSteps records into the host's table; how many (0: no trigger).
    virtual int BuildTriggerRecords(BYTE* table) = 0;
    // Writes the zero-terminated program text into the host's kPlugTriggerTextBytes buffer; 1.
    virtual int BuildTriggerProgram(char* buffer) = 0;

    // Why the settings handed over build no trigger, in the dialog's language (the builder or
    // its dialog says it); the facade passes it to the program. Empty while nothing was refused.
    const CString& Refusal() const { return m_refusal; }
    void Refuse(const CString& why) { m_refusal = why; }
    void ClearRefusal() { m_refusal.Empty(); }

protected:
    // The finished program with its "_0" label suffixes removed, into the host's buffer; 1.
    static int CopyProgram(char* buffer, const std::string& program);

    const PlugCaptureInfo* m_info = nullptr;
    std::vector<CString> m_signalNames;
    std::vector<ChannelMask> m_signalMasks;
    std::vector<int> m_signalBusIndices;

private:
    CString m_refusal;
};
