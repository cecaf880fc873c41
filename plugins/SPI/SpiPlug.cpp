#include "SpiPlug.h"

using namespace spi_ids;

namespace {

const PlugDescriptor kSpiDescriptor{
    "SPI",
    "4.14",
    {"SPI总线分析", "SPI Bus Analysis"},
    {"基于SPI总线协议，对逻辑分析仪采集回来的数据根据SPI串行协议对数据进行分析解码。",
     "The SPI Bus analysis plug-in can decode the acquired data based on SPI Bus specification.It supports four "
     "transmission modes of SPI Bus and the variant length SPI data frame;also allows user to decode the MISO and "
     "MOSI signal together or separately."},
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus

}  // namespace

const CSettingsFields& CSpiSettings::Fields()
{
    using S = CSpiSettings;
    static const CSettingsFields fields(
        "spi", kSpiSettingsVersion, kSpiSettingsVersion,
        {
            IntField("chipSelectChoice", &S::chipSelectChoice, 0, kMaxFieldBusIndex + 1),
            BusField("clockBus", &S::clockBus),
            BusField("mosiBus", &S::mosiBus),
            BusField("misoBus", &S::misoBus),
            IntField("mosiPosition", &S::mosiPosition, 0, kMaxRowPosition),
            IntField("misoPosition", &S::misoPosition, 0, kMaxRowPosition),
            TextField("mosiName", &S::mosiName),
            TextField("misoName", &S::misoName),
            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
            ColourField("mosiColour", &S::mosiColour),
            ColourField("misoColour", &S::misoColour),
            ChoiceField("bitOrder", &S::bitOrder, {"lsb", "msb"}),
            ChoiceField("mode", &S::mode, {"0", "1", "2", "3"}),
            IntField("frameLength", &S::frameLength, 1, kSpiMaxFrameLength),
            BoolField("mosiUsed", &S::mosiUsed),
            BoolField("misoUsed", &S::misoUsed),
            BoolField("clearDataWhenCsInvalid", &S::clearDataWhenCsInvalid),
            BoolField("saveCsv", &S::saveCsv),
            TextField("csvPath", &S::csvPath),
            ChoiceField("triggerSignal", &S::triggerSignal, {"miso", "mosi"}),
            TextField("triggerText", &S::triggerText),
            BoolField("frameTriggerOn", &S::frameTriggerOn),
            IntField("frameNumber", &S::frameNumber, INT_MIN, INT_MAX),  // the builder clamps it
        });
    return fields;
}

const SetupForm& CSpiSettings::Form()
{
    static const SetupForm form{
        {"SPI设置", "SPI Setup"},
        {
            GroupRow({"SPI总线信号设置", "SPI Bus Property"}),
            OptionalBusRow(SameText("CS"), kChipSelect, "chipSelectChoice", SameText("No CS")),
            BusRow(SameText("CLK"), kClock, "clockBus"),
            ChoiceRow(SameText("Mode"), kMode, "mode",
                      {SameText("CPOL=0 CPHA=0"), SameText("CPOL=0 CPHA=1"), SameText("CPOL=1 CPHA=0"),
                       SameText("CPOL=1 CPHA=1")}),
            NumberRow(SameText("Bits"), kFrameLength, "frameLength", 4, 32),
            RadioRow({"位序", "Bit order"}, {kLsb, kMsb}, "bitOrder", {SameText("LSB"), SameText("MSB")}),
            GroupRow({"SPI虚拟总线设置", "SPI Analysis Result Setup"}),
            OutputRow({kMosiUsed, kMosiBus, kMosiName, kMosiPosition, kMosiColour},
                      {"mosiUsed", "mosiBus", "mosiName", "mosiPosition", "mosiColour"}),
            OutputRow({kMisoUsed, kMisoBus, kMisoName, kMisoPosition, kMisoColour},
                      {"misoUsed", "misoBus", "misoName", "misoPosition", "misoColour"}),
            CheckRow({"CS高电平时数据清空", "Clear Data When CS is Invalid"}, kClearData, "clearDataWhenCsInvalid"),
            CsvRow({"保存为CSV文件", "Save To CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {"saveCsv", "csvPath"}),
            DisplayFormatRow({kHex, kDecimal, kAscii}, "displayFormat"),
        },
        {
            {{"片选", "CS"}, "chipSelectChoice", 1, nullptr, true},
            {{"时钟", "CLK"}, "clockBus", 1},
            {SameText("MOSI"), "mosiBus", 1, "mosiUsed"},
            {SameText("MISO"), "misoBus", 1, "misoUsed"},
        },
    };
    return form;
}

CSpiPlug::CSpiPlug() : CKitPlug(kSpiDescriptor) { ApplySettings(); }

void CSpiPlug::RegisterResources(HINSTANCE module)
{
    CKitPlug::RegisterResources(module);
    CSpiTriggerDlg::RegisterTemplates(module);
}

const std::vector<ItemStyle>& CSpiDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{{kSpiWordItem, ItemShape::Value, {}, "frameLength"}};
    return styles;
}

BOOL CSpiPlug::BuildTriggerProgram(CString* text)
{
    return BuildSpiCommand(m_settings, m_decoder.clock, m_decoder.chipSelect, m_decoder.mosi, m_decoder.miso, text);
}

int CSpiPlug::BuildTriggerRecords(BYTE* table)
{
    return BuildSpiTriggerRecords(m_settings, m_decoder.clock, m_decoder.chipSelect, m_decoder.mosi, m_decoder.miso,
                                  table);
}

VYN_PLUG_ENTRY(CSpiPlug)
