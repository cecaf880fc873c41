/*
 * Joins the Quad-SPI decoder and its settings record to the plug-in kit. Declared() is the single
 * table behind the record and the dialog: the settings class takes its field list and its form
 * from it, and RegisterResources() hands both to the kit. For display, Outputs() points the kit at
 * the decoder's item list and places the row by the chip-select setting, while ItemStyles() gives
 * each item code a shape and a colour. The colour names used there are those of the colour fields
 * in Declared(), so a field renamed in one place has to be renamed in the other.
 */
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

// Rows stand in the order of the dialog, while the number in Stored() is independent of it: the
// CSV fields, 12 and 13, come before the command colour, 6. Numbers 0 to 13 belong to the archived
// fields and 14 to 18 to the ones marked Unarchived(), which a loaded document leaves as they
// were.
const DeclaredSettings& CQuadSpiSettings::Declared()
{
    using S = CQuadSpiSettings;
    // Built on the first call and shared from then on. The record carries no version number, so
    // adding, removing or reordering archived fields would change its layout with nothing in the
    // document to tell the two apart.
    static const DeclaredSettings declared(
        "quadspi", kUnversionedRecord, kUnversionedRecord,
        {
            GroupRow({"SPI总线信号设置", "SPI Bus Signal Sets"}),
            Edits(BusRow(SameText("CS"), kChipSelect, nullptr),
                  {Stored(0, BusField("chipSelectBus", &S::chipSelectBus))}),
            Edits(BusRow(SameText("CLK"), kClock, nullptr), {Stored(1, BusField("clockBus", &S::clockBus))}),
            Edits(BusRow(SameText("SI/IO0"), kIo0, nullptr), {Stored(2, BusField("io0Bus", &S::io0Bus))}),
            Edits(BusRow(SameText("SO/IO1"), kIo1, nullptr), {Stored(3, BusField("io1Bus", &S::io1Bus))}),
            Edits(BusRow(SameText("WP/IO2"), kIo2, nullptr), {Stored(4, BusField("io2Bus", &S::io2Bus))}),
            Edits(BusRow(SameText("HOLD/IO3"), kIo3, nullptr), {Stored(5, BusField("io3Bus", &S::io3Bus))}),
            GroupRow({"总线协议设定", "Bus Protocol Sets"}),
            Edits(
                ChoiceRow({"器件选择", "Device"}, kFamily, nullptr,
                          {SameText("Atmel AT25DQxxx"), SameText("MXIC MX25Lxxx"), SameText("SPANSION S25Fxx"),
                           SameText("Winbond W25Qxx")}),
                {Stored(14, ChoiceField("family", &S::family, {"atmel", "mxic", "spansion", "winbond"}).Unarchived())}),
            Edits(CsvRow({"保存为CSV文件", "Save To CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                  {Stored(12, BoolField("saveCsv", &S::saveCsv)), Stored(13, TextField("csvPath", &S::csvPath))}),
            GroupRow({"数据显示方式", "Data display pattern"}),
            Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                  {Stored(18,
                          ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}).Unarchived())}),
            GroupRow({"总线协议颜色", "Bus Protocol Color"}),
            Edits(ColoursRow({{"指令", "Command"}, {"地址", "Address"}, {"寄存器值", "Register"}, {"ID值", "ID"}},
                             {kCommandColour, kAddrColour, kRegValColour, kIdValColour}, {}),
                  {Stored(6, ColourField("commandColour", &S::commandColour)),
                   Stored(7, ColourField("addrColour", &S::addrColour)),
                   Stored(15, ColourField("regValColour", &S::regValColour).Unarchived()),
                   Stored(16, ColourField("idValColour", &S::idValColour).Unarchived())}),
            Edits(ColoursRow({{"虚拟数据", "Dummy"},
                              {"串行数据", "Serial data"},
                              {"Dual数据", "Dual data"},
                              {"Quad数据", "Quad data"}},
                             {kDummyColour, kSeriDataColour, kDualDataColour, kQuadDataColour}, {}),
                  {Stored(8, ColourField("dummyColour", &S::dummyColour)),
                   Stored(9, ColourField("seriDataColour", &S::seriDataColour)),
                   Stored(10, ColourField("dualDataColour", &S::dualDataColour)),
                   Stored(11, ColourField("quadDataColour", &S::quadDataColour))}),
            Edits(ColoursRow({{"错误", "Error"}}, {kErrorColour}, {}),
                  {Stored(17, ColourField("errorColour", &S::errorColour).Unarchived())}),
        },
        {},
        SetupForm{
            SameText("Quad SPI"),
            {},
            {
                {SameText("CS"), "chipSelectBus", 1},
                {SameText("CLK"), "clockBus", 1},
                {SameText("IO0"), "io0Bus", 1},
                {SameText("IO1"), "io1Bus", 1},
                {SameText("IO2"), "io2Bus", 1},
                {SameText("IO3"), "io3Bus", 1},
            },
        });
    return declared;
}

CQuadSpiPlug::CQuadSpiPlug() : CKitPlug(kQuadSpiDescriptor, kQuadSpiSetupDialog, kQuadSpiTriggerDialog)
{
    // Runs in the body because the base, which gets the descriptor and the dialog ids, has to be
    // constructed first.
    ApplySettings();
}

void CQuadSpiPlug::RegisterResources(HINSTANCE module)
{
    RegisterSetupForm(module, kQuadSpiSetupDialog, CQuadSpiSettings::Form(), CQuadSpiSettings::Fields());
    RegisterEmptyTriggerTemplates(module);
}

// The output refers to the decoder's own item list by pointer, so it is good only while this
// plug-in lives. The position is the bus index plus one: with chip select on bus 0 the row goes to
// position 1.
std::vector<KitOutput> CQuadSpiPlug::Outputs() const
{
    // One row, "DecodeResult", behind the chip-select bus.
    return {KitOutput{true, m_settings.chipSelectBus + 1, "DecodeResult", 0, &m_decoder.items}};
}

// The list is filled once by the lambda and returned by reference from then on.
const std::vector<ItemStyle>& CQuadSpiDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles = [] {
        std::vector<ItemStyle> list;
        // Relies on the command codes running from 1 to kQuadSpiLastCommand without other kinds of
        // item among them, since each one gets the command colour and shows its name alone.
        for (int code = 1; code <= kQuadSpiLastCommand; ++code)
            list.push_back({code, ItemShape::Text, SameText(QuadSpiItemName(code)), nullptr, 8, "commandColour"});
        // Fields that carry a value, each with its own colour. They are styled without a bit
        // width, so the value is not padded: a 24-bit address of 0x10 reads "Addr:0x10".
        const std::pair<int, const char*> fields[] = {
            {kQuadSpiAddr, "addrColour"},         {kQuadSpiSeriData, "seriDataColour"},
            {kQuadSpiDualData, "dualDataColour"}, {kQuadSpiQuadData, "quadDataColour"},
            {kQuadSpiRegVal, "regValColour"},     {kQuadSpiIdVal, "idValColour"},
        };
        for (auto [code, colour] : fields)
            list.push_back({code, ItemShape::NameValue, SameText(QuadSpiItemName(code)), nullptr, kNoBitWidth, colour});
        // Dummy and error items show a fixed word and no value, whatever was on the lines.
        list.push_back({kQuadSpiDummy, ItemShape::Text, SameText("Dummy"), nullptr, 8, "dummyColour"});
        list.push_back({kQuadSpiError, ItemShape::Text, SameText("Error"), nullptr, 8, "errorColour"});
        return list;
    }();
    return styles;
}

VYN_PLUG_ENTRY(CQuadSpiPlug)
