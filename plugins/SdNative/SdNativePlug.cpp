/*
 * Connects the SD/MMC decoder to the plug-in kit: it declares the settings, gives each decoded
 * item type a drawing style and turns the CMD row into CSV text. The decoder fills two timelines,
 * `dataItems` and `cmdItems`. `Outputs` hands their addresses to the kit as rows, and
 * `RowItemStyles` recognises the DATA row again by that address. The colour names in the styles
 * are the field names given in `Declared`, so the two lists have to agree. `Serialize` works from
 * the same declaration and adds the rules on versions and bus width that a plain field range
 * cannot express.
 */
#include "SdNativePlug.h"

#include <cmath>

#include "framework/TimeText.h"
#include "platform/core/CArchive.h"

using namespace sdnative_ids;

namespace {

// Texts given as a pair hold Chinese first and English second, here and in the settings rows
// below.
const PlugDescriptor kSdNativeDescriptor{
    "SdNativeBUS",
    "2.6",
    {"SD卡、MMC卡标准模式分析", "SdNativeBUS"},
    {"基于SD卡SD模式,MMC标准模式协议分析.\r\n支持SD2.0、SD3.0、SDIO协议分析\r\n支持MMC4.4、eMMC协议分析\r\n"
     "此版本不兼容1.2及以前版本需要重新配置分析条件。",
     "This Plug_in can decode acquired data base on standard SD bus /MMC bus Specifications"},
    {0, 1},  // a row without a pixel column shows nothing
};

// Position b puts a row before bus b and b + 1 puts it after, so the last bus needs one position
// more than its own index. A row after bus 2 is stored as 3.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus
// A command index is a 6-bit field, which gives 64 values, 0 to 63.
constexpr int kCommandIndices = 64;

// The version of the fields a record holds: 2, 3 or 4; 0 for a version this plug-in cannot read.
int FieldVersion(double version)
{
    // NaN compares false with both bounds and would pass the range test, so it is ruled out first.
    // The upper bound is exclusive at 5.0: 4.7 is accepted and 1.9 and 5.0 are not.
    if (!std::isfinite(version) || version < kSdNativeOldestVersion || version >= kSdNativeSettingsVersion + 1)
        return 0;
    // Truncation drops the minor version, so 2.9 reads as 2 and 4.7 as 4. The range test above
    // keeps the result within 2 to 4.
    return static_cast<int>(version);
}

// The names of a table's commands for every index; an index without an entry is "UNKNOW".
std::vector<EnumEntry> CommandNames(const SdNativeTable& table)
{
    std::vector<EnumEntry> names;
    for (int index = 0; index < kCommandIndices; ++index) {
        // The lookup gives null for an index the table lacks. The loop still adds an entry, so the
        // list has 64 names and each one's position equals its index.
        const SdNativeCommandEntry* entry = FindSdCommand(table, index);
        names.push_back({index, entry ? entry->name : "UNKNOW"});
    }
    return names;
}

// The bus width is one the decoder reads and the clock text names a frequency.
BOOL CheckSettings(const void* record, int language, CString* why)
{
    // The form passes the record untyped. The cast holds because this function is registered only
    // in the form of `CSdNativeSettings`.
    const auto& s = *static_cast<const CSdNativeSettings*>(record);
    const bool chinese = language == kPlugLanguageChinese;
    // The declared field range is 0 to 8, which lets through widths such as 5, so the exact set is
    // tested here. The width comes first: with both settings wrong, the message is about the
    // width.
    if (!IsSdNativeBusWidth(s.busWidth)) {
        *why = chinese ? "总线宽度须是1、4或8。" : "The bus width must be 1, 4 or 8.";
        return FALSE;
    }
    return CheckClockText(s.clockText, chinese, why) ? TRUE : FALSE;
}

// A field drawn from its label, the same in both languages, with no list of value names. `bits`
// stays 0 where the caller gives no width.
ItemStyle Field(int type, ItemShape shape, const char* label, const char* colour, int bits = 0)
{
    return ItemStyle{type, shape, SameText(label), nullptr, bits, colour, nullptr, true};
}
// A packet has neither label nor width. It leaves out the last member that `Field` sets to true,
// so that member keeps its default.
ItemStyle Packet(int type, const char* colour) { return ItemStyle{type, ItemShape::Box, {}, nullptr, 0, colour}; }

// The CMD row's items, the command indices named from the SD or MMC table.
std::vector<ItemStyle> CmdStyles(const std::vector<EnumEntry>* commands)
{
    // The styles keep pointers to these lists, so the lists are static and outlive the call. The
    // same holds for `commands`: the caller must pass a list that lives as long as the styles do.
    static const std::vector<EnumEntry> appCommands = CommandNames(SdNativeAppCommands());
    // The values match the test in `CsvText`, where 1 is written as ToCard and anything else as
    // ToHost.
    static const std::vector<EnumEntry> directions{{0, "ToHost"}, {1, "ToCard"}};
    std::vector<ItemStyle> styles{
        Packet(kSdnCommandPacket, "cmdPacketColour"),
        Packet(kSdnAppCommandPacket, "acmdPacketColour"),
        Packet(kSdnResponsePacket, "responsePacketColour"),
        Packet(kSdnOtherPacket, "otherPacketColour"),
        Field(kSdnStart, ItemShape::Text, "START", "startColour"),
        {kSdnTransmission, ItemShape::Names, {}, nullptr, 1, "transmissionColour", &directions, true},
        Field(kSdnCrc, ItemShape::NameValue, "CRC", "crcColour", 7),
        Field(kSdnEnd, ItemShape::Text, "END", "endColour"),
        {kSdnIndex, ItemShape::Names, {}, nullptr, 6, "cmdColour", commands, true},
        {kSdnAppIndex, ItemShape::Names, {}, nullptr, 6, "acmdColour", &appCommands, true},
        Field(kSdnReserved, ItemShape::NameValue, "Reserved", "otherColour"),
    };
    // The type is computed as `kSdnArgument1 + k`, so the four argument types must stay
    // consecutive in the enum. The seven 16-bit CSD parts below rely on the same.
    for (int k = 0; k < 4; ++k) {
        static const char* const kArguments[] = {"ARG[1]", "ARG[2]", "ARG[3]", "ARG[4]"};
        styles.push_back(Field(kSdnArgument1 + k, ItemShape::NameValue, kArguments[k], "cmdParamColour", 8));
    }
    // Each entry is type, label and width in bits. The width is that of one item, not of the whole
    // register part: the product name comes as five 8-bit items and the revision as two 4-bit
    // ones. The CSD is seven parts of 16 bits and one of 15, 127 bits in all.
    const std::tuple<int, const char*, int> responses[] = {
        {kSdnCardStatusHigh, "R1_CardStatus_H", 16},
        {kSdnCardStatusLow, "R1_CardStatus_L", 16},
        {kSdnCidMid, "MID", 8},
        {kSdnCidOem, "OEM", 8},
        {kSdnCidName, "ProductName", 8},
        {kSdnCidRevision, "ProductRevision", 4},
        {kSdnCidSerial, "serialNo.", 32},
        {kSdnCidDate, "DataCode", 12},
        {kSdnCsd1, "CSD[1]", 16},
        {kSdnCsd1 + 1, "CSD[2]", 16},
        {kSdnCsd1 + 2, "CSD[3]", 16},
        {kSdnCsd1 + 3, "CSD[4]", 16},
        {kSdnCsd1 + 4, "CSD[5]", 16},
        {kSdnCsd1 + 5, "CSD[6]", 16},
        {kSdnCsd1 + 6, "CSD[7]", 16},
        {kSdnCsd8, "CSD[8]", 15},
        {kSdnOcrHigh, "R3_OCR_H", 16},
        {kSdnOcrLow, "R3_OCR_L", 16},
        {kSdnRca, "R6_RCA", 16},
        {kSdnR6Status, "R6_CardStatus", 16},
        {kSdnR4High, "R4_ARG_H", 16},
        {kSdnR4Low, "R4_ARG_L", 16},
        {kSdnR5High, "R5_ARG_H", 16},
        {kSdnR5Low, "R5_ARG_L", 16},
        {kSdnVoltage, "R7_VHS", 4},
        {kSdnCheckPattern, "R7_CKPT", 8},
    };
    // The response parameters share one colour setting, so it is given here and not in the table.
    for (const auto& [type, label, bits] : responses)
        styles.push_back(Field(type, ItemShape::NameValue, label, "responseParamColour", bits));
    styles.push_back(Field(kSdnCmdOther, ItemShape::NameValue, "Other", "otherColour"));
    return styles;
}

}  // namespace

// Stores the version and then the fields, or loads them in that order. The version decides which
// fields follow, so it has to be read before them.
BOOL CSdNativeSettings::Serialize(CArchive& ar)
{
    const CSettingsFields& fields = Fields();
    if (ar.IsStoring()) {
        ar << kSdNativeSettingsVersion;
        fields.StoreFields(ar, this);
        return TRUE;
    }
    // Loading works on a copy that replaces the record only after the last check, so a refusal
    // halfway changes nothing. The copy starts from the current values because a field the record
    // does not hold keeps them: a 2.0 record has no `saveCsv`, and the setting stays as it was.
    CSdNativeSettings loaded = *this;
    CString why;
    try {
        double version = 0;
        ar >> version;
        // Fields are chosen by the whole version number, so a 4.x record is read with the field
        // list of version 4.
        const int fieldVersion = FieldVersion(version);
        if (fieldVersion == 0) {
            VYN_TRACE("sdnative", "settings refused: a record of version %g (this plug-in reads 2.0 to 4.x)", version);
            return FALSE;
        }
        // This refuses values outside the declared ranges, such as a block size of 0. The bus
        // width needs the further step below because its meaning depends on the version.
        if (!fields.LoadFields(ar, &loaded, fieldVersion, &why)) return FALSE;
        // In versions 2 and 3 the value is a flag, so 7 becomes 4 lines and 0 becomes 1 line. From
        // version 4 on it is the width itself, and converting it would turn a stored 8 or 1 into
        // 4.
        if (fieldVersion < 4) {
            loaded.busWidth = loaded.busWidth != 0 ? 4 : 1;  // a flag before version 4
        } else if (!IsSdNativeBusWidth(loaded.busWidth)) {
            // Widths such as 0 and 5 lie within the declared range of 0 to 8 and get this far.
            VYN_TRACE("sdnative", "settings refused: a bus width of %d (1, 4 or 8)", loaded.busWidth);
            return FALSE;
        }
    } catch (const CArchiveException& e) {
        // A record that ends inside the 8 bytes of the version arrives here. One that ends later
        // still loads the fields it holds whole, because the declaration asks for
        // `ShortRecordsLoad`.
        VYN_TRACE("sdnative", "settings refused: the record's version is cut short or damaged (%s)", e.what());
        return FALSE;
    }
    *this = loaded;
    return TRUE;
}

// One table describes each setting for both the dialog and the record. `Edits` pairs a dialog row
// with the settings its controls change, in the same order. The CMD and DATA rows list five
// controls, and the first and last have id 0, so `NoSetting` fills their places to keep the others
// aligned.
const DeclaredSettings& CSdNativeSettings::Declared()
{
    using S = CSdNativeSettings;
    // The number in `Stored` is the field's place in the record, which is not the order of the
    // dialog: the block size is in the second row but is field 8. Changing a number would make
    // existing records load into the wrong fields. Fields added later, marked with `Since`, have
    // the highest numbers: 30 and 31 came with version 3, 32 and 33 with version 4.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "sdnative", 4, 2,
            {
                GroupRow({"总线设置", "Bus Property"}),
                Edits(BusRow(SameText("CLK"), kClock, nullptr), {Stored(0, BusField("clockBus", &S::clockBus))}),
                Edits(ListNumberRow(
                          {"数据块长", "Block Size"}, kBlockSize, nullptr,
                          {SameText("32"), SameText("64"), SameText("128"), SameText("256"), SameText("512"),
                           SameText("1024"), SameText("2048"), SameText("4096"), SameText("8192"), SameText("16384")}),
                      {Stored(8, IntField("blockSize", &S::blockSize, 1, kSdNativeMaxBlockSize))}),
                Edits(TextRow(
                          {"CLK频率", "Frequency"}, kClockText, nullptr,
                          {SameText("2MHz"), SameText("4MHz"), SameText("6MHz"), SameText("10MHz"), SameText("12.5MHz"),
                           SameText("25MHz"), SameText("50MHz"), SameText("52MHz"), SameText("104MHz")}),
                      {Stored(9, TextField("clockText", &S::clockText))}),
                Edits(ChoiceRow({"模式", "Mode"}, kCardType, nullptr, {SameText("SD"), SameText("MMC")}),
                      {Stored(32, ChoiceField("cardType", &S::cardType, {"sd", "mmc"}).Since(4))}),
                Edits(ListNumberRow({"总线宽度", "Bus Width"}, kBusWidth, nullptr,
                                    {SameText("1"), SameText("4"), SameText("8")}),
                      // 1, 4 or 8: checked with the version
                      {Stored(7, IntField("busWidth", &S::busWidth, 0, 8))}),
                Edits(ChoiceRow({"采样模式", "Samp Mode"}, kSampling, nullptr, {SameText("SDR"), SameText("DDR")}),
                      {Stored(33, ChoiceField("samplingMode", &S::samplingMode, {"sdr", "ddr"}).Since(4))}),
                Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                      {Stored(10, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                Edits(CsvRow({"保存", "Save"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(30, BoolField("saveCsv", &S::saveCsv).Since(3)),
                       Stored(31, TextField("csvPath", &S::csvPath).Since(3))}),
                GroupRow({"CMD总线设置", "CMDSetup"}),
                Edits(WithPositionEntries(
                          WithColumnTitles(OutputRow(SameText("CMD"), {0, kCmdBus, kCmdName, kCmdPosition, 0}, {}),
                                           {{"CMD总线", "CMDBUS"}, {"显示名称", "NAME"}, {"显示位置", "Location"}}),
                          {"在CMD总线上方", "Before of CMD Bus"}, {"在CMD总线下方", "After of CMD Bus"}),
                      {NoSetting(), Stored(1, BusField("cmdBus", &S::cmdBus)),
                       Stored(6, TextField("cmdName", &S::cmdName)),
                       Stored(5, IntField("cmdPosition", &S::cmdPosition, 0, kMaxRowPosition)), NoSetting()}),
                GroupRow({"DATA总线设置", "DATASetup"}),
                Edits(WithPositionEntries(
                          WithColumnTitles(OutputRow(SameText("DATA"), {0, kDataBus, kDataName, kDataPosition, 0}, {}),
                                           {{"Data总线", "DATABUS"}, {"显示名称", "NAME"}, {"显示位置", "Location"}}),
                          {"在Data总线上方", "Before of Data Bus"}, {"在Data总线下方", "After of Data Bus"}),
                      {NoSetting(), Stored(2, BusField("dataBus", &S::dataBus)),
                       Stored(4, TextField("dataName", &S::dataName)),
                       Stored(3, IntField("dataPosition", &S::dataPosition, 0, kMaxRowPosition)), NoSetting()}),
                GroupRow({"帧颜色设置", "Color Setup"}),
                Edits(ColoursRow({std::begin(kFieldColours), std::end(kFieldColours)}, {},
                                 {{"开始", "START"},
                                  {"传输", "TRANS"},
                                  SameText("CRC"),
                                  SameText("END"),
                                  SameText("CMD"),
                                  SameText("ACMD"),
                                  {"CMD参数", "CMDARG"},
                                  {"响应参数", "R ARG"},
                                  {"数据", "DATA"},
                                  {"CRC状态", "CRCS"},
                                  SameText("BUSY"),
                                  {"其他", "OTHER"}}),
                      {Stored(11, ColourField("startColour", &S::startColour)),
                       Stored(12, ColourField("transmissionColour", &S::transmissionColour)),
                       Stored(13, ColourField("crcColour", &S::crcColour)),
                       Stored(14, ColourField("endColour", &S::endColour)),
                       Stored(15, ColourField("cmdColour", &S::cmdColour)),
                       Stored(16, ColourField("acmdColour", &S::acmdColour)),
                       Stored(17, ColourField("cmdParamColour", &S::cmdParamColour)),
                       Stored(18, ColourField("responseParamColour", &S::responseParamColour)),
                       Stored(19, ColourField("dataColour", &S::dataColour)),
                       Stored(20, ColourField("crcStatusColour", &S::crcStatusColour)),
                       Stored(21, ColourField("busyColour", &S::busyColour)),
                       Stored(22, ColourField("otherColour", &S::otherColour))}),
                GroupRow({"包颜色设置", "Color Setup"}),
                Edits(ColoursRow({std::begin(kPacketColours), std::end(kPacketColours)}, {},
                                 {{"CMD包", "CMD"},
                                  {"ACMD包", "ACMD"},
                                  {"响应包", "RESPONSE"},
                                  {"数据", "Data"},
                                  {"CRC状态", "CRCS"},
                                  {"Busy包", "BUSY"},
                                  {"其他包", "OTHER"}}),
                      {Stored(23, ColourField("cmdPacketColour", &S::cmdPacketColour)),
                       Stored(24, ColourField("acmdPacketColour", &S::acmdPacketColour)),
                       Stored(25, ColourField("responsePacketColour", &S::responsePacketColour)),
                       Stored(26, ColourField("dataPacketColour", &S::dataPacketColour)),
                       Stored(27, ColourField("crcStatusPacketColour", &S::crcStatusPacketColour)),
                       Stored(28, ColourField("busyPacketColour", &S::busyPacketColour)),
                       Stored(29, ColourField("otherPacketColour", &S::otherPacketColour))}),
            },
            {},
            SetupForm{
                {"SdNative设置", "SdNative Setup"},
                {},
                {
                    {SameText("CLK"), "clockBus", 1},
                    {SameText("CMD"), "cmdBus", 1},
                    // as many lines as the bus width: checked when decoding
                    {SameText("DATA"), "dataBus", kAnyBusWidth},
                },
                CheckSettings,
                nullptr,
                {{kClockText, {"请设置默认开始时时钟频率，可以输入类似145.67KHz，25MHz等模式。", ""}}},
            })
            .ShortRecordsLoad();
    return declared;
}

// The base class, which holds the settings, is complete before this body runs, so `ApplySettings`
// starts from the default record.
CSdNativePlug::CSdNativePlug() : CKitPlug(kSdNativeDescriptor) { ApplySettings(); }

// The rows point into the decoder's own timelines, so they are valid only while this plug-in
// exists. Their order sets the row numbers, with DATA as 0 and CMD as 1.
std::vector<KitOutput> CSdNativePlug::Outputs() const
{
    return {{true, m_settings.dataPosition, m_settings.dataName, 0, &m_decoder.dataItems},
            {true, m_settings.cmdPosition, m_settings.cmdName, 0, &m_decoder.cmdItems}};
}

const std::vector<ItemStyle>& CSdNativePlug::ItemStyles() const
{
    // The name lists are declared before the styles because the styles keep their addresses. Both
    // card types are prepared once, and a change of card type only selects the other set.
    static const std::vector<EnumEntry> sd = CommandNames(SdNativeCommands(false));
    static const std::vector<EnumEntry> mmc = CommandNames(SdNativeCommands(true));
    static const std::vector<ItemStyle> sdStyles = CmdStyles(&sd);
    static const std::vector<ItemStyle> mmcStyles = CmdStyles(&mmc);
    // Any card type other than MMC gets the SD names.
    return m_settings.cardType == kSdNativeMmcCard ? mmcStyles : sdStyles;
}

const std::vector<ItemStyle>& CSdNativePlug::RowItemStyles(const KitOutput& output) const
{
    // The row is recognised by the address of its timeline, not by its position or name, both of
    // which the user can change. Any other row gets the command styles.
    if (output.timeline != &m_decoder.dataItems) return ItemStyles();
    // Nothing here depends on the card type, so a single list serves SD and MMC.
    static const std::vector<ItemStyle> styles{
        Packet(kSdnDataPacket, "dataPacketColour"),
        Packet(kSdnCrcStatusPacket, "crcStatusPacketColour"),
        Packet(kSdnBusyPacket, "busyPacketColour"),
        Packet(kSdnStatusPacket, "otherPacketColour"),
        Field(kSdnDatStart, ItemShape::Text, "START", "startColour"),
        Field(kSdnDataByte, ItemShape::NameValue, "Data", "dataColour", 8),
        Field(kSdnDatCrc, ItemShape::NameValue, "CRC", "crcColour", 16),
        Field(kSdnDatEnd, ItemShape::Text, "END", "endColour"),
        Field(kSdnCrcStatus, ItemShape::NameValue, "CRC Status", "crcStatusColour", 3),
        Field(kSdnBusy, ItemShape::NameValue, "BUSY", "busyColour"),
        Field(kSdnDatOther, ItemShape::NameValue, "Other", "otherColour"),
    };
    return styles;
}

// Builds each line by walking the CMD timeline once. The start item writes the time, later items
// append columns and the CRC item ends the line, so the column order is the order of the items in
// the timeline.
CString CSdNativePlug::CsvText() const
{
    // A line a command or response: time, transmitter, index, the four argument bytes or the two
    // halves of the card status, CRC7.
    const int format = m_settings.displayFormat;
    // The bit width is passed as 0, which leaves hex values without leading zeros: 2 is written as
    // 0x2.
    auto value = [format](int v) { return FormatItemValueAs(v, 0, format); };
    CString text = "Time,Transmitter,CMD,CMD Parameter,CRC\r\nBus Name:" + m_settings.cmdName + "\r\n";
    // The next parameter opens the column with a comma, and those after it are joined with
    // semicolons. Argument 0x200 becomes ",0x0;0x0;0x2;0x0".
    bool firstParameter = true;
    for (const ResultItem& item : m_decoder.cmdItems) {
        switch (item.type) {
        case kSdnStart: {
            CString time;
            // Sample number divided by samples per second gives seconds. The cast makes it a
            // floating-point division: sample 500 at 1 MHz is 0.0005 s.
            FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
            text += time;
            break;
        }
        case kSdnTransmission: text += item.value == 1 ? ",ToCard" : ",ToHost"; break;
        // Ordinary and application commands share the CMD column, so the file shows the bare index
        // for both.
        case kSdnIndex:
        case kSdnAppIndex: text += "," + value(item.value); break;
        case kSdnCrc:
            text += "," + value(item.value) + "\r\n";
            // Without this reset the next line's parameters would start with a semicolon and run
            // into its CMD column.
            firstParameter = true;
            break;
        default:
            // This is a range over the enum, from the first argument byte to the low half of the
            // card status, so it depends on the order of the enumerators. Types outside it that
            // have no case above add nothing to the text.
            if (item.type >= kSdnArgument1 && item.type <= kSdnCardStatusLow) {
                text += (firstParameter ? "," : ";") + value(item.value);
                firstParameter = false;
            }
            break;
        }
    }
    return text;
}

VYN_PLUG_ENTRY(CSdNativePlug)
