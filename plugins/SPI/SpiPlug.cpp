/*
 * Joins the SPI settings, decoder and trigger to the plug-in kit. One declaration ties each dialog
 * row to the record fields it edits, and each field to its storage slot, so that dialog and
 * storage work from the same table. The two trigger builders pass the current settings and the
 * decoder's bus readers to the SPI trigger code, so the trigger looks at the same buses as the
 * decoding. When that code refuses, they keep its reason and report failure through their result.
 */
#include "SpiPlug.h"

using namespace spi_ids;

namespace {

// The texts come in pairs, Chinese first and English second, as they do in the rows and the form
// below.
const PlugDescriptor kSpiDescriptor{
    "SPI",
    "4.14",
    {"SPI总线分析", "SPI Bus Analysis"},
    {"基于SPI总线协议，对逻辑分析仪采集回来的数据根据SPI串行协议对数据进行分析解码。",
     "The SPI Bus analysis plug-in can decode the acquired data based on SPI Bus specification.It supports four "
     "transmission modes of SPI Bus and the variant length SPI data frame;also allows user to decode the MISO and "
     "MOSI signal together or separately."},
};

// The chip-select choice has the same upper limit for another reason: its 0 means no chip select,
// so bus i is choice i + 1.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus

}  // namespace

// The record stores its fields in the order of their slots, which is not the dialog's.
const DeclaredSettings& CSpiSettings::Declared()
{
    using S = CSpiSettings;
    // Slots 0 to 22 are each used once. Rows may move freely, but a changed slot number makes a
    // field read another field's stored value. The order inside a choice list counts as well,
    // because the record holds the index: "lsb" is 0, as in the dialog's radio group. The Bits row
    // offers 4 to 32 while the field itself accepts lengths from 1. The second list holds the
    // trigger page's fields, which have no row in the settings dialog. The form refers to fields
    // by their names as text, so renaming one means changing it there too.
    static const DeclaredSettings declared(
        "spi", kSpiSettingsVersion, kSpiSettingsVersion,
        {
            GroupRow({"SPI总线信号设置", "SPI Bus Property"}),
            Edits(OptionalBusRow(SameText("CS"), kChipSelect, nullptr, SameText("No CS")),
                  {Stored(0, IntField("chipSelectChoice", &S::chipSelectChoice, 0, kMaxFieldBusIndex + 1))}),
            Edits(BusRow(SameText("CLK"), kClock, nullptr), {Stored(1, BusField("clockBus", &S::clockBus))}),
            Edits(ChoiceRow(SameText("Mode"), kMode, nullptr,
                            {SameText("CPOL=0 CPHA=0"), SameText("CPOL=0 CPHA=1"), SameText("CPOL=1 CPHA=0"),
                             SameText("CPOL=1 CPHA=1")}),
                  {Stored(12, ChoiceField("mode", &S::mode, {"0", "1", "2", "3"}))}),
            Edits(NumberRow(SameText("Bits"), kFrameLength, nullptr, 4, 32),
                  {Stored(13, IntField("frameLength", &S::frameLength, 1, kSpiMaxFrameLength))}),
            Edits(RadioRow({"位序", "Bit order"}, {kLsb, kMsb}, nullptr, {SameText("LSB"), SameText("MSB")}),
                  {Stored(11, ChoiceField("bitOrder", &S::bitOrder, {"lsb", "msb"}))}),
            GroupRow({"SPI虚拟总线设置", "SPI Analysis Result Setup"}),
            Edits(OutputRow({kMosiUsed, kMosiBus, kMosiName, kMosiPosition, kMosiColour}, {}),
                  {Stored(14, BoolField("mosiUsed", &S::mosiUsed)), Stored(2, BusField("mosiBus", &S::mosiBus)),
                   Stored(6, TextField("mosiName", &S::mosiName)),
                   Stored(4, IntField("mosiPosition", &S::mosiPosition, 0, kMaxRowPosition)),
                   Stored(9, ColourField("mosiColour", &S::mosiColour))}),
            Edits(OutputRow({kMisoUsed, kMisoBus, kMisoName, kMisoPosition, kMisoColour}, {}),
                  {Stored(15, BoolField("misoUsed", &S::misoUsed)), Stored(3, BusField("misoBus", &S::misoBus)),
                   Stored(7, TextField("misoName", &S::misoName)),
                   Stored(5, IntField("misoPosition", &S::misoPosition, 0, kMaxRowPosition)),
                   Stored(10, ColourField("misoColour", &S::misoColour))}),
            Edits(CheckRow({"CS高电平时数据清空", "Clear Data When CS is Invalid"}, kClearData, nullptr),
                  {Stored(16, BoolField("clearDataWhenCsInvalid", &S::clearDataWhenCsInvalid))}),
            Edits(CsvRow({"保存为CSV文件", "Save To CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                  {Stored(17, BoolField("saveCsv", &S::saveCsv)), Stored(18, TextField("csvPath", &S::csvPath))}),
            Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr, {"显示格式", "Display"},
                                   {{"十六进制", "Hex"}, {"十进制", "Dec"}, {"字符", "ASCII"}}),
                  {Stored(8, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
        },
        {
            Stored(19, ChoiceField("triggerSignal", &S::triggerSignal, {"miso", "mosi"})),
            Stored(20, TextField("triggerText", &S::triggerText)),
            Stored(21, BoolField("frameTriggerOn", &S::frameTriggerOn)),
            Stored(22, IntField("frameNumber", &S::frameNumber, INT_MIN, INT_MAX)),  // the builder clamps it
        },
        SetupForm{
            {"SPI设置", "SPI Setup"},
            {},
            {
                {{"片选", "CS"}, "chipSelectChoice", 1, nullptr, true},
                {{"时钟", "CLK"}, "clockBus", 1},
                {SameText("MOSI"), "mosiBus", 1, "mosiUsed"},
                {SameText("MISO"), "misoBus", 1, "misoUsed"},
            },
        });
    return declared;
}

// The settings and the decoder are inherited, so both exist by the time the settings are applied
// here.
CSpiPlug::CSpiPlug() : CKitPlug(kSpiDescriptor) { ApplySettings(); }

// Being static, this hides the kit's function and does not override it, so the kit's resources are
// registered only through the explicit call. The trigger page's templates are added after them.
void CSpiPlug::RegisterResources(HINSTANCE module)
{
    CKitPlug::RegisterResources(module);
    CSpiTriggerDlg::RegisterTemplates(module);
}

const std::vector<ItemStyle>& CSpiDecoder::ItemStyles()
{
    // The item type is the one Decode gives to each word it emits, and "frameLength" has to match
    // the field name in Declared. The list is built on the first call and shared afterwards, so
    // the returned reference stays valid.
    static const std::vector<ItemStyle> styles{{kSpiWordItem, ItemShape::Value, {}, "frameLength"}};
    return styles;
}

// The text is filled by BuildSpiCommand. On a refusal the reason, asked for in the plug-in's
// language, is kept and the caller gets FALSE.
BOOL CSpiPlug::BuildTriggerProgram(CString* text)
{
    CString why;
    if (BuildSpiCommand(m_settings, m_decoder.clock, m_decoder.chipSelect, m_decoder.mosi, m_decoder.miso, text, &why,
                        Language()))
        return TRUE;
    KeepTriggerRefusal(why);
    return FALSE;
}

int CSpiPlug::BuildTriggerRecords(BYTE* table)
{
    CString why;
    const int count = BuildSpiTriggerRecords(m_settings, m_decoder.clock, m_decoder.chipSelect, m_decoder.mosi,
                                             m_decoder.miso, table, &why, Language());
    // A count of 0 is the only sign of a refusal here, so the reason is kept just for that case;
    // any other count goes back to the caller as it is.
    if (count == 0) KeepTriggerRefusal(why);
    return count;
}

VYN_PLUG_ENTRY(CSpiPlug)
