/*
 * Builds the SPI plug-in's settings dialog and trigger page in code, each in Chinese and English.
 * The strings of each language sit in a constant table, and a builder function places one table
 * into a fixed list of controls, so both languages share the same control ids, kinds and order.
 * RegisterSpiResources runs the builders and registers the four results under the plug-in's
 * module, where the dialog id alone tells the languages apart.
 */
#include "SpiResources.h"

#include "ILogicPlug.h"
#include "platform/ui/Resources.h"

using namespace vyn::ui;
using namespace spi_ids;

namespace {

// The tables below fill this by position and every member is a const char*, so two swapped strings
// still compile and show up on the wrong controls, and a string left off the end becomes a null
// pointer. Change the struct and both tables together.
struct SetupTexts {
    const char *caption, *busGroup, *resultGroup, *use, *clearData, *saveCsv, *browse, *hex, *decimal, *ascii, *ok,
        *cancel;
};

constexpr SetupTexts kChineseSetup{"SPI设置",
                                   "SPI总线信号设置",
                                   "SPI虚拟总线设置",
                                   "使用",
                                   "CS高电平时数据清空",
                                   "保存为CSV文件",
                                   "浏览",
                                   "十六进制",
                                   "十进制",
                                   "字符",
                                   "确定",
                                   "取消"};
constexpr SetupTexts kEnglishSetup{"SPI Setup",
                                   "SPI Bus Property",
                                   "SPI Analysis Result Setup",
                                   "Enable",
                                   "Clear Data When CS is Invalid",
                                   "Save To CSV File",
                                   "Browse",
                                   "Hex",
                                   "Dec",
                                   "ASCII",
                                   "OK",
                                   "Cancel"};

// Signal names such as "CLK" and "LSB" are literals because they read the same in both languages.
// Labels and group boxes share IDC_STATIC, so a control that code must find by id needs its own.
DialogTemplate SetupTemplate(const SetupTexts& t)
{
    DialogTemplate d;
    d.caption = t.caption;
    // WS_GROUP starts a radio group that runs to the next control with the flag: LSB and MSB form
    // one, the three number formats another. Without it on kHex, the formats would join the
    // bit-order group.
    d.controls = {
        {IDC_STATIC, ControlKind::GroupBox, t.busGroup},
        {IDC_STATIC, ControlKind::Static, "CS"},
        {kChipSelect, ControlKind::ComboDropList, ""},
        {IDC_STATIC, ControlKind::Static, "CLK"},
        {kClock, ControlKind::ComboDropList, ""},
        {IDC_STATIC, ControlKind::Static, "Mode"},
        {kMode, ControlKind::ComboDropList, ""},
        {IDC_STATIC, ControlKind::Static, "Bits"},
        {kFrameLength, ControlKind::ComboEditable, ""},
        {kLsb, ControlKind::RadioButton, "LSB", WS_GROUP},
        {kMsb, ControlKind::RadioButton, "MSB"},
        {IDC_STATIC, ControlKind::GroupBox, t.resultGroup},
        {kMosiUsed, ControlKind::CheckBox, t.use},
        {kMosiBus, ControlKind::ComboDropList, ""},
        {kMosiName, ControlKind::Edit, ""},
        {kMosiPosition, ControlKind::ComboDropList, ""},
        {kMosiColour, ControlKind::OwnerDrawButton, ""},
        {kMisoUsed, ControlKind::CheckBox, t.use},
        {kMisoBus, ControlKind::ComboDropList, ""},
        {kMisoName, ControlKind::Edit, ""},
        {kMisoPosition, ControlKind::ComboDropList, ""},
        {kMisoColour, ControlKind::OwnerDrawButton, ""},
        {kClearData, ControlKind::CheckBox, t.clearData},
        {kSaveCsv, ControlKind::CheckBox, t.saveCsv},
        {kCsvPath, ControlKind::Edit, ""},
        {kBrowse, ControlKind::PushButton, t.browse},
        {kHex, ControlKind::RadioButton, t.hex, WS_GROUP},
        {kDecimal, ControlKind::RadioButton, t.decimal},
        {kAscii, ControlKind::RadioButton, t.ascii},
        {IDOK, ControlKind::DefPushButton, t.ok},
        {IDCANCEL, ControlKind::PushButton, t.cancel},
    };
    return d;
}

// The texts "the" and "frame" stand on either side of the frame number field, so the English page
// reads "the 3 Frame trigger" when 3 is typed.
struct TriggerTexts {
    const char *data, *group, *signal, *frameTrigger, *the, *frame, *note;
};

constexpr TriggerTexts kChineseTrigger{
    "特定数据", "SPI触发设置", "触发信号输入", "帧触发", "第", "帧触发", "帧触发仅适合QXK8300以及更高版本的硬件"};
constexpr TriggerTexts kEnglishTrigger{"Data:",
                                       "SPI Trigger Setup",
                                       "Trigger Signal",
                                       "FrameTrigger",
                                       "the",
                                       "Frame trigger",
                                       "Frame Trigger：Only support QXK8300 series  or later"};

DialogTemplate TriggerTemplate(const TriggerTexts& t)
{
    DialogTemplate d;
    // The page is embedded in a parent window, so it gets no caption and no OK or Cancel of its
    // own.
    d.style = WS_CHILD;
    d.controls = {
        {IDC_STATIC, ControlKind::GroupBox, t.group},
        {IDC_STATIC, ControlKind::Static, t.data},
        {kTriggerData, ControlKind::Edit, ""},
        {kTriggerLabel, ControlKind::Static, ""},
        {IDC_STATIC, ControlKind::GroupBox, t.signal},
        {kTriggerMiso, ControlKind::RadioButton, "MISO", WS_GROUP},
        {kTriggerMosi, ControlKind::RadioButton, "MOSI"},
        {kFrameTrigger, ControlKind::CheckBox, t.frameTrigger},
        {IDC_STATIC, ControlKind::Static, t.the},
        {kFrameNumber, ControlKind::Edit, ""},
        {IDC_STATIC, ControlKind::Static, t.frame},
        {IDC_STATIC, ControlKind::Static, t.note},
    };
    return d;
}

}  // namespace

void RegisterSpiResources(HINSTANCE module)
{
    // The Chinese template takes the base id and the English one the next: 4000 and 4001 here,
    // 4002 and 4003 for the trigger page. Another language would need new ids, as these pairs are
    // adjacent.
    RegisterDialog(module, kPlugSetupDialog, SetupTemplate(kChineseSetup));
    RegisterDialog(module, kPlugSetupDialog + 1, SetupTemplate(kEnglishSetup));
    RegisterDialog(module, kPlugTriggerDialog, TriggerTemplate(kChineseTrigger));
    RegisterDialog(module, kPlugTriggerDialog + 1, TriggerTemplate(kEnglishTrigger));
}
