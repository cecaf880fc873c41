#include "plugins/QuadSPI/QuadSpiPlug.h"

using namespace quadspi_ids;

namespace {

const PlugDescriptor kQuadSpiDescriptor{
    "QUAD_SPI",
    "1.00",
    SameText("Quad SPI"),
    {"基于Quad SPI协议的系列芯片，对逻辑分析仪采集回来的数据进行分析和解码。",
     "The Quad SPI Bus analysis can decode the acquired data based on AT25Fxxx Chip specification."},
};

}  // namespace

const CSettingsFields& CQuadSpiSettings::Fields()
{
    using S = CQuadSpiSettings;
    static const CSettingsFields fields(
        "quadspi", kUnversionedRecord, kUnversionedRecord,
        {
            BusField("chipSelectBus", &S::chipSelectBus),
            BusField("clockBus", &S::clockBus),
            BusField("io0Bus", &S::io0Bus),
            BusField("io1Bus", &S::io1Bus),
            BusField("io2Bus", &S::io2Bus),
            BusField("io3Bus", &S::io3Bus),
            ColourField("commandColour", &S::commandColour),
            ColourField("addrColour", &S::addrColour),
            ColourField("dummyColour", &S::dummyColour),
            ColourField("seriDataColour", &S::seriDataColour),
            ColourField("dualDataColour", &S::dualDataColour),
            ColourField("quadDataColour", &S::quadDataColour),
            BoolField("saveCsv", &S::saveCsv),
            TextField("csvPath", &S::csvPath),
            ChoiceField("family", &S::family, {"atmel", "mxic", "spansion", "winbond"}).Unarchived(),
            ColourField("regValColour", &S::regValColour).Unarchived(),
            ColourField("idValColour", &S::idValColour).Unarchived(),
            ColourField("errorColour", &S::errorColour).Unarchived(),
            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}).Unarchived(),
        });
    return fields;
}

const SetupForm& CQuadSpiSettings::Form()
{
    static const SetupForm form{
        SameText("Quad SPI"),
        {
            GroupRow({"SPI总线信号设置", "SPI Bus Signal Sets"}),
            BusRow(SameText("CS"), kChipSelect, "chipSelectBus"),
            BusRow(SameText("CLK"), kClock, "clockBus"),
            BusRow(SameText("SI/IO0"), kIo0, "io0Bus"),
            BusRow(SameText("SO/IO1"), kIo1, "io1Bus"),
            BusRow(SameText("WP/IO2"), kIo2, "io2Bus"),
            BusRow(SameText("HOLD/IO3"), kIo3, "io3Bus"),
            GroupRow({"总线协议设定", "Bus Protocol Sets"}),
            ChoiceRow({"器件选择", "Device"}, kFamily, "family",
                      {SameText("Atmel AT25DQxxx"), SameText("MXIC MX25Lxxx"), SameText("SPANSION S25Fxx"),
                       SameText("Winbond W25Qxx")}),
            CsvRow({"保存为CSV文件", "Save To CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {"saveCsv", "csvPath"}),
            GroupRow({"数据显示方式", "Data display pattern"}),
            DisplayFormatRow({kHex, kDecimal, kAscii}, "displayFormat"),
            GroupRow({"总线协议颜色", "Bus Protocol Color"}),
            ColoursRow({{"指令", "Command"}, {"地址", "Address"}, {"寄存器值", "Register"}, {"ID值", "ID"}},
                       {kCommandColour, kAddrColour, kRegValColour, kIdValColour},
                       {"commandColour", "addrColour", "regValColour", "idValColour"}),
            ColoursRow({{"虚拟数据", "Dummy"},
                        {"串行数据", "Serial data"},
                        {"Dual数据", "Dual data"},
                        {"Quad数据", "Quad data"}},
                       {kDummyColour, kSeriDataColour, kDualDataColour, kQuadDataColour},
                       {"dummyColour", "seriDataColour", "dualDataColour", "quadDataColour"}),
            ColoursRow({{"错误", "Error"}}, {kErrorColour}, {"errorColour"}),
        },
        {
            {SameText("CS"), "chipSelectBus", 1},
            {SameText("CLK"), "clockBus", 1},
            {SameText("IO0"), "io0Bus", 1},
            {SameText("IO1"), "io1Bus", 1},
            {SameText("IO2"), "io2Bus", 1},
            {SameText("IO3"), "io3Bus", 1},
        },
    };
    return form;
}

CQuadSpiPlug::CQuadSpiPlug() : CKitPlug(kQuadSpiDescriptor, kQuadSpiSetupDialog, kQuadSpiTriggerDialog)
{
    ApplySettings();
}

void CQuadSpiPlug::RegisterResources(HINSTANCE module)
{
    RegisterSetupForm(module, kQuadSpiSetupDialog, CQuadSpiSettings::Form(), CQuadSpiSettings::Fields());
    RegisterEmptyTriggerTemplates(module);
}

std::vector<KitOutput> CQuadSpiPlug::Outputs() const
{
    // One row, "DecodeResult", behind the chip-select bus.
    return {KitOutput{true, m_settings.chipSelectBus + 1, "DecodeResult", 0, &m_decoder.items}};
}

const std::vector<ItemStyle>& CQuadSpiDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles = [] {
        std::vector<ItemStyle> list;
        for (int code = 1; code <= kQuadSpiLastCommand; ++code)
            list.push_back({code, ItemShape::Text, SameText(QuadSpiItemName(code)), nullptr, 8, "commandColour"});
        const std::pair<int, const char*> fields[] = {
            {kQuadSpiAddr, "addrColour"},         {kQuadSpiSeriData, "seriDataColour"},
            {kQuadSpiDualData, "dualDataColour"}, {kQuadSpiQuadData, "quadDataColour"},
            {kQuadSpiRegVal, "regValColour"},     {kQuadSpiIdVal, "idValColour"},
        };
        for (auto [code, colour] : fields)
            list.push_back({code, ItemShape::NameValue, SameText(QuadSpiItemName(code)), nullptr, kNoBitWidth, colour});
        list.push_back({kQuadSpiDummy, ItemShape::Text, SameText("Dummy"), nullptr, 8, "dummyColour"});
        list.push_back({kQuadSpiError, ItemShape::Text, SameText("Error"), nullptr, 8, "errorColour"});
        return list;
    }();
    return styles;
}

VYN_PLUG_ENTRY(CQuadSpiPlug)
