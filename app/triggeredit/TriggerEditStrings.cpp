#include "TriggerEditStrings.h"

#include <mutex>

#include "platform/ui/Resources.h"

void RegisterTriggerEditStrings()
{
    static std::once_flag once;
    std::call_once(once, [] {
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
                                 });
    });
}

CString TriggerEditString(UINT id)
{
    RegisterTriggerEditStrings();
    CString text;
    vyn::ui::LoadStringFrom(AfxGetInstanceHandle(), id, text);
    return text;
}
