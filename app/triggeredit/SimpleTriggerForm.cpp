#include "SimpleTriggerForm.h"

#include <atomic>

#include "StateMachineProgram.h"
#include "app/settings/LanguageCommands.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/xml/XmlDocument.h"

namespace {

std::atomic<UINT> g_languageCommand{kLanguageCommandFirst};

struct Labels {
    const char* bus;
    const char* signal;
    const char* op;
    const char* unit;
    const char* edgeSignal;
    const char* comparison;
    const char* value;
    const char* time;
    const char* count;
    const char* queue;
};
constexpr Labels kChinese = {
    "总线:", "信号:", "条件:", "时间单位:", "边沿信号:", "比较:", "数值:", "时间长度:", "次数:", "数据队列:"};
constexpr Labels kEnglish = {
    "Bus:", "Signal:", "Condition:", "Time unit:", "Edge signal:", "Compare:", "Value:", "Time:", "Count:", "Values:"};

struct TypeTitle {
    const char* type;
    const char* chinese;
    const char* english;
};
constexpr TypeTitle kTitles[] = {
    {"Immediately", "立即触发：开始采集即触发", "Immediately: the capture triggers at once"},
    {"External", "外部触发：由外部触发输入触发", "External: the external trigger input triggers"},
    {"Posedge", "上升沿：信号由低变高时触发", "Rising edge: the signal goes from low to high"},
    {"Negedge", "下降沿：信号由高变低时触发", "Falling edge: the signal goes from high to low"},
    {"PosNeg", "边沿：信号变化时触发", "Edge: the signal changes"},
    {"Data", "特定数据：总线数值满足条件时触发", "Data: the bus value meets the condition"},
    {"DataQueue", "数据队列：总线依次出现这些数值时触发", "Data queue: the bus shows these values in turn"},
    {"PosedgePtn", "特定数据及上升沿：数值成立且信号上升时触发",
     "Data and rising edge: the value holds as the signal rises"},
    {"NegedgePtn", "特定数据及下降沿：数值成立且信号下降时触发",
     "Data and falling edge: the value holds as the signal falls"},
    {"DataWidth", "数据宽度：数值持续时间满足比较时触发",
     "Data width: the value lasts longer or shorter than the time"},
    {"Fdelay", "数据到来延时：数值出现后延时触发", "Data arrival delay: the time after the value arrives"},
    {"Bdelay", "数据结束延时：数值结束后延时触发", "Data end delay: the time after the value ends"},
    {"DataCount", "数据次数：数值出现指定次数时触发", "Data count: the value arrives the given number of times"},
};

bool IsType(const CString& type, const char* name) { return type.CompareNoCase(name) == 0; }

std::vector<CString> BusNames(const ITriggerBusList& buses)
{
    std::vector<CString> names;
    for (int i = 0; i < buses.GetBusCount(); ++i)
        names.push_back(buses.GetBusName(i));
    return names;
}

}  // namespace

SimpleFormLayout SimpleFormLayoutFor(const CString& type, const ITriggerBusList& buses, TriggerLabelLanguage language)
{
    const Labels& l = language == TriggerLabelLanguage::Chinese ? kChinese : kEnglish;
    SimpleFormLayout form;
    for (const TypeTitle& title : kTitles) {
        if (IsType(type, title.type))
            form.title = language == TriggerLabelLanguage::Chinese ? title.chinese : title.english;
    }
    const bool edge = IsType(type, "Posedge") || IsType(type, "Negedge") || IsType(type, "PosNeg");
    const bool withEdge = IsType(type, "PosedgePtn") || IsType(type, "NegedgePtn");
    const bool timed = IsType(type, "DataWidth") || IsType(type, "Fdelay") || IsType(type, "Bdelay");
    const bool data = IsType(type, "Data");
    const bool queue = IsType(type, "DataQueue");
    const bool count = IsType(type, "DataCount");
    if (!(edge || withEdge || timed || data || queue || count)) return form;

    if (edge)
        form.fields.push_back({"Select1", l.signal, SignalNames(buses)});
    else
        form.fields.push_back({"Select1", l.bus, BusNames(buses)});
    if (data) form.fields.push_back({"Select2", l.op, {"=", ">", "<", ">=", "<=", "!="}});
    if (timed) form.fields.push_back({"Select2", l.unit, {"ns", "us", "ms", "s"}});
    if (withEdge) form.fields.push_back({"Select3", l.edgeSignal, SignalNames(buses)});
    if (IsType(type, "DataWidth")) form.fields.push_back({"Select3", l.comparison, {">", "<"}});
    if (data || withEdge || timed || count) form.fields.push_back({"Text1", l.value, {}});
    if (timed) form.fields.push_back({"Text2", l.time, {}});
    if (count) form.fields.push_back({"Text2", l.count, {}});
    if (queue) form.fields.push_back({"Text12", l.queue, {}});
    return form;
}

CString TriggerFormFolder(UINT languageCommand, const CString& programFolder)
{
    const int k = LanguageIndexOfCommand(languageCommand);
    if (k == 0) return "Chinese\\XML";
    const CString index = vyn::JoinPath(programFolder, "Language/index.xml");
    CString reason;
    const auto doc = vyn::XmlDocument::LoadFile(index, &reason);
    if (!doc) {
        VYN_TRACE("trigger", "no language list %s for the trigger form: %s", index.GetString(), reason.GetString());
        return "Chinese\\XML";
    }
    const std::vector<vyn::XmlElement> dirs = doc->GetElementsByTagName("TriggerDir");
    if (k - 1 >= static_cast<int>(dirs.size())) {
        VYN_TRACE("trigger", "language %d of %s names no TriggerDir", k, index.GetString());
        return CString();
    }
    return dirs[static_cast<size_t>(k - 1)].GetText();
}

TriggerLabelLanguage LabelLanguageOfFolder(const CString& folder)
{
    CString first = folder;
    first.Replace('\\', '/');
    const int slash = first.Find('/');
    if (slash >= 0) first = first.Left(slash);
    return first.CompareNoCase("Chinese") == 0 ? TriggerLabelLanguage::Chinese : TriggerLabelLanguage::English;
}

void SetTriggerFormLanguage(UINT languageCommand) { g_languageCommand = languageCommand; }
UINT TriggerFormLanguage() { return g_languageCommand; }
