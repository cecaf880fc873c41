/*
 * Supplies the trigger page's built-in texts to a language-neutral string table and looks them up
 * by id. TriggerEditString registers before it loads, so its callers need no set-up call of their
 * own, and RegisterTriggerEditStrings may also be called directly and repeatedly. The compilers'
 * refusal texts come in through their own functions on the way, while the table here goes in once
 * per process. Callers use several entries as Format patterns, so a text and the arguments passed
 * for it have to change together.
 */
#include "triggeredit/TriggerEditStrings.h"

#include <mutex>

#include "platform/ui/Resources.h"
#include "trigger/SimpleTriggerCompiler.h"
#include "trigger/StateMachineCompiler.h"
#include "triggeredit/TriggerTypeTree.h"

// Works in two parts: first the two compilers' own registrations, then the table below. A further
// call skips the table but still goes through the compilers' functions.
void RegisterTriggerEditStrings()
{
    // The simple and advanced triggers' refusals come from their compilers; they are the page's
    // texts too.
    RegisterSimpleTriggerCompilerStrings();
    // This call and the one before it stand outside the once_flag, so they run again at each
    // lookup through TriggerEditString; both functions have to bear being repeated.
    RegisterStateMachineCompilerStrings();
    // Static, so that calls share it. A second thread that arrives during the first registration
    // waits in call_once until the table is in; had the registration thrown, the flag would stay
    // unset and the next call would try again.
    static std::once_flag once;
    std::call_once(once, [] {
        // The ids must match the header's combo arrays and constants: kTargetKindTexts {183, 184,
        // 185}, for one, lists 不操作, 采集 and 停止 in that order. Placeholders are filled by position:
        // IDS_PLUGIN_TRIGGER_REFUSED takes the plug-in's name and then its reason,
        // IDS_STATE_BUS_GONE the step and then the condition row. A text that replaces one of
        // these must keep the number, type and order of its placeholders, or Format reads the
        // wrong arguments.
        vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                                 {
                                     {130, "触发类型"},
                                     {131, "立即触发"},
                                     {132, "单信号"},
                                     {133, "上升沿"},
                                     {134, "下降沿"},
                                     {135, "边沿"},
                                     {136, "总线"},
                                     {137, "特定数据"},
                                     {138, "数据队列"},
                                     {139, "综合"},
                                     {140, "特定数据及上升沿"},
                                     {141, "特定数据及下降沿"},
                                     {142, "时间相关"},
                                     {143, "数据宽度"},
                                     {144, "数据到来延时"},
                                     {145, "数据结束延时"},
                                     {146, "插件相关"},
                                     {147, "高级触发"},
                                     {158, "数据次数"},
                                     {205, "外部触发"},
                                     {183, "不操作"},
                                     {184, "采集"},
                                     {185, "停止"},
                                     {186, "忽略计数器"},
                                     {187, "计数器+1"},
                                     {188, "计数器-1"},
                                     {189, "计数器=0"},
                                     {190, "忽略定时器"},
                                     {191, "开启定时器"},
                                     {192, "停止定时器"},
                                     {193, "定时器清零"},
                                     {194, "信号"},
                                     {195, "计数器"},
                                     {196, "定时器"},
                                     {197, "任何条件"},
                                     {IDS_SIMPLE_IMMEDIATELY, "立即触发：开始采集即触发"},
                                     {IDS_SIMPLE_EXTERNAL, "外部触发：由外部触发输入触发"},
                                     {IDS_SIMPLE_POSEDGE, "上升沿：信号由低变高时触发"},
                                     {IDS_SIMPLE_NEGEDGE, "下降沿：信号由高变低时触发"},
                                     {IDS_SIMPLE_POSNEG, "边沿：信号变化时触发"},
                                     {IDS_SIMPLE_DATA, "特定数据：总线数值满足条件时触发"},
                                     {IDS_SIMPLE_DATA_QUEUE,
                                      "数据队列：总线依次出现这些数值时触发"
                                      "（每个至少两个采样）"},
                                     {IDS_SIMPLE_POSEDGE_PATTERN, "特定数据及上升沿：数值成立且信号上升时触发"},
                                     {IDS_SIMPLE_NEGEDGE_PATTERN, "特定数据及下降沿：数值成立且信号下降时触发"},
                                     {IDS_SIMPLE_DATA_WIDTH, "数据宽度：数值持续时间满足比较时触发"},
                                     {IDS_SIMPLE_ARRIVAL_DELAY, "数据到来延时：数值出现后延时触发"},
                                     {IDS_SIMPLE_END_DELAY, "数据结束延时：数值结束后延时触发"},
                                     {IDS_SIMPLE_DATA_COUNT, "数据次数：数值出现指定次数时触发"},
                                     {IDS_SIMPLE_BUS_LABEL, "总线:"},
                                     {IDS_SIMPLE_SIGNAL_LABEL, "信号:"},
                                     {IDS_SIMPLE_OPERATOR_LABEL, "条件:"},
                                     {IDS_SIMPLE_UNIT_LABEL, "时间单位:"},
                                     {IDS_SIMPLE_EDGE_SIGNAL_LABEL, "边沿信号:"},
                                     {IDS_SIMPLE_COMPARISON_LABEL, "比较:"},
                                     {IDS_SIMPLE_VALUE_LABEL, "数值:"},
                                     {IDS_SIMPLE_TIME_LABEL, "时间长度:"},
                                     {IDS_SIMPLE_COUNT_LABEL, "次数:"},
                                     {IDS_SIMPLE_QUEUE_LABEL, "数据队列:"},
                                     {IDS_STATE_VALUE_NOT_NUMBER,
                                      "高级触发：Step %d 的数值框须填 0 到 4294967295 之间的数"
                                      "（十进制，或以 0x 开头的十六进制）。"},
                                     {IDS_PLUGIN_TRIGGER_REFUSED, "%s触发未能建立。\n%s"},
                                     {IDS_PLUGIN_TRIGGER_NOT_BUILT,
                                      "%s触发未能建立：触发页的设置不能生成触发。请检查触发值和插件的总线设置。"},
                                     {IDS_STATE_BUS_GONE,
                                      "高级触发：Step %d 的第 %d 个条件"
                                      "所用的总线已不存在，请另选一个。"},
                                     {IDS_TRIGGER_TEXT_ITEM, "触发语言文本"},
                                     {IDS_TRIGGER_TEXT_IN_USE,
                                      "运行时使用下面的触发语言文本（在“设置 → 触发语言”中修改）。"
                                      "在左侧选择其他触发类型并确定，则改用该触发。"},
                                     {IDS_TRIGGER_TEXT_NOT_USED,
                                      "%s 不使用触发程序文本：它的触发来自设置中的触发页，"
                                      "此处的修改不会改变它的触发。"},
                                 });
    });
}

CString TriggerEditString(UINT id)
{
    // Registering first lets a text be asked for before a page exists, as ConfirmTrigger may do
    // when it words a refusal.
    RegisterTriggerEditStrings();
    return LoadModuleString(id);
}
