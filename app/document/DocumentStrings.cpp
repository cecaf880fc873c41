/*
 * Holds the message table and looks up one text per call, filling the table before the first
 * lookup. Several texts are printf-style formats that the caller completes, so the order and types
 * of their placeholders are tied to the arguments at the call sites. A text that replaces one of
 * them has to keep the same placeholders.
 */
#include "document/DocumentStrings.h"

#include <mutex>

#include "platform/ui/Resources.h"

CString DocumentString(UINT id)
{
    static std::once_flag once;
    // Threads that ask at the same moment wait here until the one registration is complete, so
    // none looks up an id in a half-filled table. If registration throws, the flag stays unset and
    // the next call tries again.
    std::call_once(once, [] {
        // Adjacent literals are joined into one text, even where the break falls inside a
        // placeholder: "%" followed by "s" is still one %s. An edit at such a break must keep both
        // halves together.
        vyn::ui::RegisterStrings(
            AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
            {
                {IDS_TRIGGER_SETTING_FAILED, "设置触发出错，请检查设置。"},
                {IDS_BUSY_STOP_FIRST, "正处在工作状态,请停止后再试一遍!"},
                {IDS_NO_ANALYZER, "没有安装逻辑分析仪的驱动程序：%s"},
                {IDS_DRIVER_MISSING, "本采集所用的分析仪“%s”不可用：%s"},
                {IDS_PART_OF_FILE_UNREADABLE, "%s 有一部分无法读取（%s）。现显示已读取的数据，保存时只写入这些数据。"},
                {IDS_OLDEST_FORM_NO_ANALYZER, "此采集文件没有指明分析仪，也没有选择分析仪。"},
                {IDS_CAPTURE_START_FAILED, "分析仪没有开始采集。"},
                {IDS_REPEAT_FOLDER_UNWRITABLE, "重复采集已停止：%s"},
                {IDS_DRIVER_SECTION_REFUSED, "“%s”的驱动程序无法读取它的设置和采样数据。"},
                {IDS_PLUG_SETTINGS_UNREADABLE,
                 "%s "
                 "中部分插件的设置无法读取（%"
                 "s）。现显示的采集不含这些插件；只要插件及其设置不作改动，保存时照文件原样写回；改动后保存则不再含有这"
                 "些设置。"},
                {IDS_DRIVER_SECTION_DAMAGED, "本文件中“%s”的设置和采样数据已损坏：读取停在第%llu字节（%s）。"},
                {IDS_PLUG_NAMES_UNREADABLE,
                 "%s 的插件部分中还有以下名称下的设置无法读取：%s。名称可能已损坏，也可能是本机没有安装的插件。"
                 "只要插件及其设置不作改动，保存时照文件原样写回；改动后保存则不再含有这些设置。"},
                {IDS_PLUG_COUNT_DIFFERS, "%s 的插件部分记录有 %d 个插件，实际找到 %lld 个插件的设置。"},
                {IDS_PLUG_BYTES_AFTER_BLOCKS,
                 "%s 的插件部分在最后一个插件的设置之后还有 %llu 个字节，不属于任何插件。"},
                {IDS_PLUG_SECTION_CUT,
                 "%s "
                 "的插件部分不完整或已损坏，其中可能有插件的设置无法读取。现显示的采集只含能读取的插件；插件部分的其余"
                 "内容在插件及其设置不作改动时照原样写回；启用、停用插件或改动其设置后保存，只写入能读取的插件和保留的"
                 "设置。"},
                {IDS_PLUGS_NOT_INSTALLED,
                 "%s 使用了本机没有安装的插件：%s。这些插件的设置原样保留，保存时照原样写回；以后安装并启用这些插件时，"
                 "插件读取这些设置，插件不接受时则改用插件自己的设置。"},
                {IDS_PLUG_SETTINGS_REFUSED,
                 "%s 中以下插件不接受保存的设置：%s。现显示的采集不含这些插件；它们的设置原样保留，保存时照原样写回，"
                 "直到重新启用这些插件。"},
                {IDS_PLUG_SETTINGS_PARTLY_READ,
                 "%s 中以下插件的设置比插件所读取的长：%s。现显示的采集不含这些插件；它们的设置原样保留，保存时照原样"
                 "写回，直到重新启用这些插件。"},
                {IDS_PLUG_BLOCK_REPEATED,
                 "%s "
                 "中以下插件的设置出现了不止一次：%"
                 "s。只读取了第一份；其余的按文件原样保留，保存时照原样写回在第一份之后，"
                 "直到停用该插件。"},
                {IDS_TRIGGER_ONLY_AS_TEXT,
                 "%s 无法使用此触发：此触发只以触发程序文本给出，而 %s 只使用触发步骤，不使用触发程序文本（QXK8300 "
                 "及以后的分析仪才使用）。请选择它能使用的触发。"},
                {IDS_TRIGGER_NOT_AS_TEXT, "%s 无法使用此触发：它只使用触发程序文本，而此触发没有给出文本。"},
                {IDS_TRIGGER_CHANNEL_ABSENT,
                 "%s 无法使用此触发：它只有 %d 个通道（0 起计），而此触发要比较第 %d 通道。请在总线页选择它有的通道。"},
                {IDS_TRIGGER_QUEUE_STARTS_INSIDE,
                 "%s 无法使用此数据队列：队列的数值有重复，总线打断队列时，队列可能从已出现的一段中重新开始"
                 "（如 1;2;1;3 遇到 1、2、1、2、1、3），而它的触发步骤在打断之后只再看到一个采样，"
                 "分辨不出这样的重新开始，会漏掉触发。请选择数值不这样重复的队列。"},
            });
    });
    // The text comes back with its placeholders unfilled: IDS_DRIVER_SECTION_DAMAGED still needs a
    // name, a 64-bit unsigned byte position and a reason, in that order.
    return LoadModuleString(id);
}
