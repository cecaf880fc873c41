/*
 * Binds the decoder, the settings record and the trigger to the plug-in kit. One declaration table
 * describes the settings for storage, for the dialog rows and for the setup form, and the resource
 * registration reads the form and the fields back from it. After a decode, the output rows point
 * straight at the decoder's two timelines, and the item styles say how each code in them is drawn,
 * finding its colour through the key of a declared setting. The trigger program is built from the
 * same settings and the decoder's own bus readers.
 */
#include "SpiformPlug.h"

using namespace spiform_ids;

namespace {

// Texts given as a pair hold Chinese first and English second; SameText serves where both
// languages share one wording.
const PlugDescriptor kSpiformDescriptor{
    "Spiform",
    "1.00",
    SameText("Spi Form"),
    {"基于Atmel AT25Fxxx系列芯片协议，对逻辑分析仪采集回来的数据进行分析和解码",
     "The Spi Form Bus analysis can decode the acquired data based on AT25Fxxx Chip specification."},
};

}  // namespace

// Built on the first call and shared from then on, since Fields() and Form() both hand out
// references into this one object. The string keys are the link to other code: the setup form
// below and the colour names in ItemStyles() repeat them, so a key must be renamed in all these
// places together.
const DeclaredSettings& CSpiformSettings::Declared()
{
    using S = CSpiformSettings;
    // In each Edits the list runs parallel to the row's controls, with NoSetting() filling a place
    // that has control id 0: the SI row has ids 0, kSiBus, kSiName, 0, 0 and so five entries. The
    // numbers given to Stored run from 0 to 25 without a repeat and do not follow the dialog,
    // where hold is 4 but stands third. Fields 0 to 17 are archived and 18 to 25 are not. The
    // record has no version number, so a change to the archived fields could not be told from the
    // old layout on loading. The trigger opcode has no row here because the trigger page edits it.
    static const DeclaredSettings declared(
        "spiform", kUnversionedRecord, kUnversionedRecord,
        {
            GroupRow({"SPI总线信号设置", "SPI Bus Signal Sets"}),
            Edits(BusRow({"片选", "Chip Select"}, kChipSelect, nullptr),
                  {Stored(0, BusField("chipSelectBus", &S::chipSelectBus))}),
            Edits(BusRow({"串行时钟", "Serial Clock"}, kClock, nullptr),
                  {Stored(1, BusField("clockBus", &S::clockBus))}),
            Edits(BusRow({"数据保持", "Data Hold"}, kHold, nullptr), {Stored(4, BusField("holdBus", &S::holdBus))}),
            GroupRow({"虚拟总线设置", "Vitual Buses Set"}),
            Edits(OutputRow({0, kSiBus, kSiName, 0, 0}, {}),
                  {NoSetting(), Stored(2, BusField("siBus", &S::siBus)), Stored(5, TextField("siName", &S::siName)),
                   NoSetting(), NoSetting()}),
            Edits(OutputRow({0, kSoBus, kSoName, 0, 0}, {}),
                  {NoSetting(), Stored(3, BusField("soBus", &S::soBus)), Stored(6, TextField("soName", &S::soName)),
                   NoSetting(), NoSetting()}),
            GroupRow({"总线协议设定", "Bus Protocol Sets"}),
            Edits(ChoiceRow({"芯片", "Device"}, kDevice, nullptr, {SameText("AT25F1024"), SameText("AT25F512")}),
                  {Stored(18, ChoiceField("device", &S::device, {"AT25F1024", "AT25F512"}).Unarchived())}),
            Edits(CsvRow({"保存为CSV文件", "Save To CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                  {Stored(16, BoolField("saveCsv", &S::saveCsv)), Stored(17, TextField("csvPath", &S::csvPath))}),
            GroupRow({"总线协议颜色", "Bus Protocol Color"}),
            Edits(ColoursRow({SameText("WREN"), SameText("WRDI"), SameText("RDSR"), SameText("WRSR")},
                             {kWrenColour, kWrdiColour, kRdsrColour, kWrsrColour}, {}),
                  {Stored(7, ColourField("wrenColour", &S::wrenColour)),
                   Stored(8, ColourField("wrdiColour", &S::wrdiColour)),
                   Stored(9, ColourField("rdsrColour", &S::rdsrColour)),
                   Stored(10, ColourField("wrsrColour", &S::wrsrColour))}),
            Edits(ColoursRow({SameText("READ"), SameText("PROGRAM"), SameText("Sector Erase"), SameText("Chip Erase")},
                             {kReadColour, kProgramColour, kSectorEraseColour, kChipEraseColour}, {}),
                  {Stored(11, ColourField("readColour", &S::readColour)),
                   Stored(12, ColourField("programColour", &S::programColour)),
                   Stored(13, ColourField("sectorEraseColour", &S::sectorEraseColour)),
                   Stored(14, ColourField("chipEraseColour", &S::chipEraseColour))}),
            Edits(ColoursRow({SameText("RDID"), SameText("SRVAL"), SameText("Address"), SameText("DATA")},
                             {kRdidColour, kStatusColour, kAddressColour, kDataColour}, {}),
                  {Stored(15, ColourField("rdidColour", &S::rdidColour)),
                   Stored(19, ColourField("statusColour", &S::statusColour).Unarchived()),
                   Stored(20, ColourField("addressColour", &S::addressColour).Unarchived()),
                   Stored(21, ColourField("dataColour", &S::dataColour).Unarchived())}),
            Edits(ColoursRow({SameText("Device Code"), SameText("Error")}, {kDeviceCodeColour, kErrorColour}, {}),
                  {Stored(22, ColourField("deviceCodeColour", &S::deviceCodeColour).Unarchived()),
                   Stored(23, ColourField("errorColour", &S::errorColour).Unarchived())}),
            GroupRow({"数据显示方式", "Data display pattern"}),
            Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr, {"显示格式", "Display"},
                                   {{"十六进制", "HEX"}, {"十进制", "DEC"}, {"字符", "ASCII"}}),
                  {Stored(24,
                          ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}).Unarchived())}),
        },
        {Stored(25, IntField("triggerOpcode", &S::triggerOpcode, 0, 0xFF).Unarchived())},
        SetupForm{
            SameText("Dialog"),
            {},
            {
                {{"片选", "chip select"}, "chipSelectBus", 1},
                {{"串行时钟", "serial clock"}, "clockBus", 1},
                {{"数据保持", "data hold"}, "holdBus", 1},
                {SameText("SI"), "siBus", 1},
                {SameText("SO"), "soBus", 1},
            },
        });
    return declared;
}

CSpiformPlug::CSpiformPlug() : CKitPlug(kSpiformDescriptor, kSpiformSetupDialog, kSpiformTriggerDialog)
{
    // The settings still hold their in-class defaults here (chip select 0, clock 1, SI 2, SO 3,
    // hold 4), so a new plug-in starts with those applied.
    ApplySettings();
}

void CSpiformPlug::RegisterResources(HINSTANCE module)
{
    // Form and fields must come from the same declaration, because the form names its buses by
    // field key, such as "clockBus".
    RegisterSetupForm(module, kSpiformSetupDialog, CSpiformSettings::Form(), CSpiformSettings::Fields());
    CSpiformTriggerDlg::RegisterTemplates(module);
}

// The timelines are passed by address and belong to the decoder, so the returned rows must not
// outlive this plug-in. Bus numbers and names are read from the settings at each call. SI comes
// before SO, the order OutputTimeline() also counts in.
std::vector<KitOutput> CSpiformPlug::Outputs() const
{
    // Each row sits behind its data line's bus.
    KitOutput si{true, m_settings.siBus + 1, m_settings.siName, 0, &m_decoder.siItems};
    // With the default buses SI sits at 2 + 1 = 3 and SO at 3 + 1 = 4.
    KitOutput so{true, m_settings.soBus + 1, m_settings.soName, 0, &m_decoder.soItems};
    return {si, so};
}

// Holds one style for each SpiformCode, so a new code needs an entry here as well as a name and a
// colour setting. Opcodes and errors are drawn as text alone, while status, address and data items
// show their name with the value read.
const std::vector<ItemStyle>& CSpiformDecoder::ItemStyles()
{
    // SpiformCodeName() returns null for a code outside its table, so a code needs its case there
    // before it is styled here.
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

// Only chip select, clock and SI are passed on, since the opcode to match travels on SI; the
// opcode itself comes with the settings.
BOOL CSpiformPlug::BuildTriggerProgram(CString* text)
{
    CString why;
    if (BuildSpiformProgram(m_settings, m_decoder.chipSelect, m_decoder.clock, m_decoder.si, text, &why, Language()))
        return TRUE;
    // The return value tells only that no program was built, so the reason is handed to the kit
    // before leaving.
    KeepTriggerRefusal(why);
    return FALSE;
}

VYN_PLUG_ENTRY(CSpiformPlug)
