#include "SpiformPlug.h"

using namespace spiform_ids;

namespace {

const PlugDescriptor kSpiformDescriptor{
    "Spiform",
    "1.00",
    SameText("Spi Form"),
    {"基于Atmel AT25Fxxx系列芯片协议，对逻辑分析仪采集回来的数据进行分析和解码",
     "The Spi Form Bus analysis can decode the acquired data based on AT25Fxxx Chip specification."},
};

}  // namespace

const CSettingsFields& CSpiformSettings::Fields()
{
    using S = CSpiformSettings;
    static const CSettingsFields fields(
        "spiform", kUnversionedRecord, kUnversionedRecord,
        {
            BusField("chipSelectBus", &S::chipSelectBus),
            BusField("clockBus", &S::clockBus),
            BusField("siBus", &S::siBus),
            BusField("soBus", &S::soBus),
            BusField("holdBus", &S::holdBus),
            TextField("siName", &S::siName),
            TextField("soName", &S::soName),
            ColourField("wrenColour", &S::wrenColour),
            ColourField("wrdiColour", &S::wrdiColour),
            ColourField("rdsrColour", &S::rdsrColour),
            ColourField("wrsrColour", &S::wrsrColour),
            ColourField("readColour", &S::readColour),
            ColourField("programColour", &S::programColour),
            ColourField("sectorEraseColour", &S::sectorEraseColour),
            ColourField("chipEraseColour", &S::chipEraseColour),
            ColourField("rdidColour", &S::rdidColour),
            BoolField("saveCsv", &S::saveCsv),
            TextField("csvPath", &S::csvPath),
            ChoiceField("device", &S::device, {"AT25F1024", "AT25F512"}).Unarchived(),
            ColourField("statusColour", &S::statusColour).Unarchived(),
            ColourField("addressColour", &S::addressColour).Unarchived(),
            ColourField("dataColour", &S::dataColour).Unarchived(),
            ColourField("deviceCodeColour", &S::deviceCodeColour).Unarchived(),
            ColourField("errorColour", &S::errorColour).Unarchived(),
            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}).Unarchived(),
            IntField("triggerOpcode", &S::triggerOpcode, 0, 0xFF).Unarchived(),
        });
    return fields;
}

const SetupForm& CSpiformSettings::Form()
{
    static const SetupForm form{
        SameText("Dialog"),
        {
            GroupRow({"SPI总线信号设置", "SPI Bus Signal Sets"}),
            BusRow({"片选", "Chip Select"}, kChipSelect, "chipSelectBus"),
            BusRow({"串行时钟", "Serial Clock"}, kClock, "clockBus"),
            BusRow({"数据保持", "Data Hold"}, kHold, "holdBus"),
            GroupRow({"虚拟总线设置", "Vitual Buses Set"}),
            OutputRow({0, kSiBus, kSiName, 0, 0}, {nullptr, "siBus", "siName", nullptr, nullptr}),
            OutputRow({0, kSoBus, kSoName, 0, 0}, {nullptr, "soBus", "soName", nullptr, nullptr}),
            GroupRow({"总线协议设定", "Bus Protocol Sets"}),
            ChoiceRow({"芯片", "Device"}, kDevice, "device", {SameText("AT25F1024"), SameText("AT25F512")}),
            CsvRow({"保存为CSV文件", "Save To CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {"saveCsv", "csvPath"}),
            GroupRow({"总线协议颜色", "Bus Protocol Color"}),
            ColoursRow({SameText("WREN"), SameText("WRDI"), SameText("RDSR"), SameText("WRSR")},
                       {kWrenColour, kWrdiColour, kRdsrColour, kWrsrColour},
                       {"wrenColour", "wrdiColour", "rdsrColour", "wrsrColour"}),
            ColoursRow({SameText("READ"), SameText("PROGRAM"), SameText("Sector Erase"), SameText("Chip Erase")},
                       {kReadColour, kProgramColour, kSectorEraseColour, kChipEraseColour},
                       {"readColour", "programColour", "sectorEraseColour", "chipEraseColour"}),
            ColoursRow({SameText("RDID"), SameText("SRVAL"), SameText("Address"), SameText("DATA")},
                       {kRdidColour, kStatusColour, kAddressColour, kDataColour},
                       {"rdidColour", "statusColour", "addressColour", "dataColour"}),
            ColoursRow({SameText("Device Code"), SameText("Error")}, {kDeviceCodeColour, kErrorColour},
                       {"deviceCodeColour", "errorColour"}),
            GroupRow({"数据显示方式", "Data display pattern"}),
            DisplayFormatRow({kHex, kDecimal, kAscii}, "displayFormat", {"显示格式", "Display"},
                             {{"十六进制", "HEX"}, {"十进制", "DEC"}, {"字符", "ASCII"}}),
        },
        {
            {{"片选", "chip select"}, "chipSelectBus", 1},
            {{"串行时钟", "serial clock"}, "clockBus", 1},
            {{"数据保持", "data hold"}, "holdBus", 1},
            {SameText("SI"), "siBus", 1},
            {SameText("SO"), "soBus", 1},
        },
    };
    return form;
}

CSpiformPlug::CSpiformPlug() : CKitPlug(kSpiformDescriptor, kSpiformSetupDialog, kSpiformTriggerDialog)
{
    ApplySettings();
}

void CSpiformPlug::RegisterResources(HINSTANCE module)
{
    RegisterSetupForm(module, kSpiformSetupDialog, CSpiformSettings::Form(), CSpiformSettings::Fields());
    CSpiformTriggerDlg::RegisterTemplates(module);
}

std::vector<KitOutput> CSpiformPlug::Outputs() const
{
    // Each row sits behind its data line's bus.
    KitOutput si{true, m_settings.siBus + 1, m_settings.siName, 0, &m_decoder.siItems};
    KitOutput so{true, m_settings.soBus + 1, m_settings.soName, 0, &m_decoder.soItems};
    return {si, so};
}

const std::vector<ItemStyle>& CSpiformDecoder::ItemStyles()
{
    auto name = [](int code) { return SameText(SpiformCodeName(code)); };
    static const std::vector<ItemStyle> styles{
        {kSpiformWren, ItemShape::Text, name(kSpiformWren), nullptr, 8, "wrenColour"},
        {kSpiformWrdi, ItemShape::Text, name(kSpiformWrdi), nullptr, 8, "wrdiColour"},
        {kSpiformRdsr, ItemShape::Text, name(kSpiformRdsr), nullptr, 8, "rdsrColour"},
        {kSpiformWrsr, ItemShape::Text, name(kSpiformWrsr), nullptr, 8, "wrsrColour"},
        {kSpiformRead, ItemShape::Text, name(kSpiformRead), nullptr, 8, "readColour"},
        {kSpiformProgram, ItemShape::Text, name(kSpiformProgram), nullptr, 8, "programColour"},
        {kSpiformSectorErase, ItemShape::Text, name(kSpiformSectorErase), nullptr, 8, "sectorEraseColour"},
        {kSpiformChipErase, ItemShape::Text, name(kSpiformChipErase), nullptr, 8, "chipEraseColour"},
        {kSpiformRdid, ItemShape::Text, name(kSpiformRdid), nullptr, 8, "rdidColour"},
        {kSpiformStatusValue, ItemShape::NameValue, name(kSpiformStatusValue), nullptr, kNoBitWidth, "statusColour"},
        {kSpiformAddress, ItemShape::NameValue, name(kSpiformAddress), nullptr, kNoBitWidth, "addressColour"},
        {kSpiformData, ItemShape::NameValue, name(kSpiformData), nullptr, kNoBitWidth, "dataColour"},
        {kSpiformDeviceCode, ItemShape::NameValue, name(kSpiformDeviceCode), nullptr, kNoBitWidth, "deviceCodeColour"},
        {kSpiformError, ItemShape::Text, name(kSpiformError), nullptr, 8, "errorColour"},
    };
    return styles;
}

BOOL CSpiformPlug::BuildTriggerProgram(CString* text)
{
    return BuildSpiformProgram(m_settings, m_decoder.chipSelect, m_decoder.clock, m_decoder.si, text);
}

VYN_PLUG_ENTRY(CSpiformPlug)
