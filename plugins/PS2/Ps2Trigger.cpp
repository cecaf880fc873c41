#include "Ps2Trigger.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "framework/TriggerForm.h"
#include "framework/TriggerText.h"

using namespace vyn::ui;

namespace {

constexpr int kByteBits = 8;
constexpr int kIdleNs = 50000;      // the bus idle (CLK high) before a frame
constexpr int kRequestNs = 100000;  // the host's request to send: CLK low at least this long

// The value page: the direction and the byte; the Chinese page notes which analyzers it serves.
TriggerForm Ps2TriggerForm()
{
    return {0,
            0,
            {
                {IDC_STATIC, ControlKind::GroupBox, "触发类型", "Trigger Mod"},
                {kValueTriggerModeFirst, ControlKind::RadioButton, "主机到设备", "ToDevice", WS_GROUP},
                {kValueTriggerModeFirst + 1, ControlKind::RadioButton, "设备到主机", "ToHost"},
                {kValueTriggerModeFirst + 2, ControlKind::RadioButton, "双向传输", "Both"},
                {IDC_STATIC, ControlKind::Static, "触发数据", "TriggerData"},
                {kValueTriggerData, ControlKind::Edit, "", ""},
                {IDC_STATIC, ControlKind::Static, "该插件触发只支持QXK系列逻辑分析仪", "", 0, {}, true},
            }};
}

std::string Step(const std::string& name, int index, const std::string& condition, const std::string& then,
                 const std::string& otherwise)
{
    return FormatStepLabel(name, index) + IfClause(condition) + GotoElse(then, otherwise);
}

// The data steps of one direction: first the clock edge of the start bit, which carries no data
// (to the host the START steps leave when DATA goes low, before it; to the device the release of
// CLK is that edge, and they go on at step 1), then per bit, least significant first
// as PS/2 sends it, its clock edge and its value; the last bit's step goes to trigger.
std::string DataSteps(const std::string& name, const char* edge, const CBitPattern& byte)
{
    const std::string edgeCondition = JoinSpaced3("CLK", "goes", edge);
    std::string steps = Step(name, 0, edgeCondition, "next", "self");
    for (int bit = 0; bit < kByteBits; ++bit) {
        const unsigned index = static_cast<unsigned>(kByteBits - 1 - bit);  // the pattern keeps the MSB first
        const std::string then = bit == kByteBits - 1 ? "trigger" : "next";
        steps += Step(name, 2 * bit + 1, edgeCondition, "next", "self");
        if (byte.MaskBit(index))
            steps += Step(name, 2 * bit + 2, JoinNameIndex("Data", "==", byte.ValueBit(index) ? 1 : 0), then, "Init");
        else
            steps += Step(name, 2 * bit + 2, "true", then, then);
    }
    return steps;
}

}  // namespace

void RegisterPs2TriggerTemplates(HINSTANCE module) { RegisterTriggerForm(module, Ps2TriggerForm()); }

BOOL ParsePs2TriggerByte(const CString& text, CBitPattern* byte, CString* why, int language)
{
    CBitPattern typed(64);
    CString trimmed = text;
    if (trimmed.Trim().IsEmpty())
        return *why = InLanguage(language, "没有填写触发数据。", "No trigger byte is given."), FALSE;
    bool digits = true;  // a decimal entry is digits alone
    for (int i = 0; i < trimmed.GetLength(); ++i)
        digits = digits && std::isdigit(static_cast<unsigned char>(trimmed[i])) != 0;
    if (!ParsePattern(text, &typed) || typed.MaskLength() == 0 || (typed.radix == 10 && !digits))
        return why->Format(InLanguage(language, "触发数据“%s”不是一个字节的数值。", "\"%s\" is not a byte value."),
                           text.GetString()),
               FALSE;
    // The pattern keeps the most significant bit first; a byte is its last 8 bits, and every
    // bit before them must be a 0 that is compared.
    const unsigned length = typed.MaskLength();
    for (unsigned i = 0; i + kByteBits < length; ++i) {
        if (!typed.MaskBit(i) || typed.ValueBit(i))
            return why->Format(InLanguage(language, "触发数据“%s”超过一个字节（0到255，0x00到0xFF）。",
                                          "\"%s\" is more than one byte (0 to 255, 0x00 to 0xFF)."),
                               text.GetString()),
                   FALSE;
    }
    byte->Clear();
    byte->SetRadix(2);
    for (unsigned i = 0; i < kByteBits; ++i) {
        const unsigned from = length + i;  // position in the typed pattern, counted from 8 before its end
        const bool present = from >= kByteBits;
        const unsigned index = from - kByteBits;
        byte->AppendDigit(present && typed.MaskBit(index) ? (typed.ValueBit(index) ? '1' : '0') : (present ? '?' : '0'),
                          2);
    }
    return TRUE;
}

BOOL BuildPs2TriggerProgram(const CPs2Settings& settings, const CBusReader& clock, const CBusReader& data,
                            CString* text, CString* why, int language)
{
    DWORD clockMask = 0, dataMask = 0;
    // A trigger on no channel would never fire, and the run would wait for it forever.
    if (clock.Mask().none() || data.Mask().none())
        return *why = InLanguage(language, "CLK或DATA总线尚未确定：请先用当前设置分析一次采集数据。",
                                 "The CLK or DATA bus is not resolved: analyse a capture with these settings first."),
               FALSE;
    if (!clock.LowChannelWord(&clockMask) || !data.LowChannelWord(&dataMask))
        return *why = InLanguage(language, "CLK或DATA总线有高于31的通道，分析仪无法在其上触发。",
                                 "The CLK or DATA bus holds a channel above 31, which the analyzer cannot trigger on."),
               FALSE;
    CBitPattern byte(32);
    if (!ParsePs2TriggerByte(settings.triggerData, &byte, why, language)) return FALSE;
    const int mode = settings.triggerMode;
    const char* t0 = mode == kPs2TriggerToDevice ? "Init" : mode == kPs2TriggerToHost ? "DATA" : "ToHost";
    const std::string t2 = mode == kPs2TriggerToDevice ? FormatStepLabel("DATA", 1)
                           : mode == kPs2TriggerToHost ? "Init"
                                                       : FormatStepLabel("ToDev", 1);
    char declarations[96];
    std::snprintf(declarations, sizeof(declarations), "\n bus CLK =0x%x;\r\n\n bus Data =0x%x;\r\n",
                  static_cast<unsigned>(clockMask), static_cast<unsigned>(dataMask));
    std::string program = declarations;
    program +=
        Step("Init", 0, JoinSpaced3("CLK", "==", "high") + JoinSpaced("lasts", DurationCondition("time", ">", kIdleNs)),
             "next", "self");
    program += Step("START", 0, JoinSpaced3("Data", "==", "low"), t0, "next");
    program += Step("START", 1,
                    JoinSpaced3("CLK", "==", "low") + JoinSpaced("lasts", DurationCondition("time", ">", kRequestNs)),
                    "next", "Init");
    // The host's request to send: CLK held low over 100 us, DATA pulled low, CLK released; the
    // start bit is DATA low where CLK rises.
    program +=
        Step("START", 2, JoinSpaced3("CLK", "goes", "high") + " && " + JoinSpaced3("Data", "==", "low"), t2, "Init");
    // Device to host: read at falling edges; host to device: at rising edges.
    if (mode == kPs2TriggerToDevice)
        program += DataSteps("DATA", "high", byte);
    else if (mode == kPs2TriggerToHost)
        program += DataSteps("DATA", "low", byte);
    else
        program += DataSteps("ToHost", "low", byte) + DataSteps("ToDev", "high", byte);
    *text = StripZeroLabels(program).c_str();
    return TRUE;
}
