/*
 * Turns hexadecimal text into numbers, joins program fragments and gives derived trigger builders
 * their shared base behaviour. A finished program passes through StripZeroLabels before CopyText
 * bounds it to the host's buffer size.
 */
#include "framework-old/TriggerBuilder.h"

#include "framework/PlugRows.h"

namespace {
uint32_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    return 0;
}
}  // namespace

uint32_t ParseHexText(const CString& text)
{
    uint32_t value = 0;
    // Each digit shifts the earlier ones up by four bits: "a0" gives 10, then 10 * 16 + 0 = 160.
    // Empty text stays 0.
    for (int i = 0; i < text.GetLength(); ++i)
        value = value * 16u + HexDigitValue(text[i]);
    return value;
}

std::string JoinSpaced3(const std::string& a, const std::string& b) { return a + " " + b; }

const PlugCaptureInfo* CTriggerBuilder::SetCaptureInfo(const PlugCaptureInfo* info)
{
    m_info = info;
    return info;
}

CString CTriggerBuilder::GetSignalName(int i) const
{
    if (i < 0 || i >= GetSignalCount()) return CString();
    return m_signalNames[static_cast<size_t>(i)];
}

int CTriggerBuilder::CopyProgram(char* buffer, const std::string& program)
{
    CopyText(buffer, kPlugTriggerTextBytes, StripZeroLabels(program).c_str());
    return 1;
}
