/*
 * Describes the SD card SPI-mode plug-in to the plug-in kit through tables and adds the few
 * behaviours the kit can't derive from them. Declared() ties the settings record's fields to their
 * stored order, dialog rows and checks, and ItemStyles() ties the decoder's item types to shapes,
 * labels and the colour fields declared there. After a decode the decoder holds two timelines, in
 * and out: GetRows() looks at both to decide whether there is anything to list, and CsvText()
 * walks the in timeline to write the command frames. The field names, the stored numbers and the
 * order of the item types are shared between these parts, so a change to one has to be carried to
 * the others.
 */
#include "SdSerialPlug.h"

#include "framework/TimeText.h"

using namespace sdserial_ids;

namespace {

// Text pairs give the Chinese wording first and the English second, and the pairs in the tables
// below keep that order.
const PlugDescriptor kSdSerialDescriptor{
    "SD",
    "4.5",
    {"SD卡SPI模式协议分析", "SPI Mode protocol analysis for SD card"},
    {"基于SD卡SPI模式协议分析。\n支持SD存储卡、SDIO分析。支持SD3.0协议。",
     "Protocol analysis based on the SPI mode of SD card.\r\nIt support SD memory,SDIO analysis and SD3.0 protocol"},
};

// A position after bus n is stored as n + 1: below bus 2 is 3. The last bus therefore needs one
// value more than the highest bus index.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus
// The index field of a command frame is six bits wide, so indices run from 0 to 63.
constexpr int kCommandIndices = 64;
// The titles over each data line's bus, name and position lists.
const std::vector<LanguageText> kLineTitles{
    {"数据总线", "Data bus"}, {"显示名称", "Display Name"}, {"显示位置", "Display Position"}};

// The command names of a table for every index; an index the table lacks has no name.
std::vector<EnumEntry> CommandNames(const SdSerialTable& table)
{
    // An index missing from the table still gets an entry, with an empty name, so the list has 64
    // entries and the entry at position n is the one for index n. A command such as CMD11, which
    // has no table entry, is then drawn without a name.
    std::vector<EnumEntry> names;
    for (int index = 0; index < kCommandIndices; ++index) {
        const SdCommandEntry* entry = FindSdCommand(table, index);
        names.push_back({index, entry ? entry->name : ""});
    }
    return names;
}

// The clock text names a frequency and the block length is a whole number.
BOOL CheckTexts(const void* record, int language, CString* why)
{
    // The form passes the record untyped. The cast holds because this check is handed over in
    // CSdSerialSettings' own form, in Declared().
    const auto& s = *static_cast<const CSdSerialSettings*>(record);
    const bool chinese = language == kPlugLanguageChinese;
    // Trimming works on a copy, so " 512 " passes the check and the record keeps the text as it
    // was typed.
    CString digits = s.blockLength;
    digits.Trim();
    // SpanIncluding returns the leading run of digits, which equals the text when nothing else is
    // in it: "5l2" gives "5" and is refused, and "-5" gives an empty run. The empty text needs its
    // own test because its run is empty too and would compare equal.
    if (digits.IsEmpty() || digits.SpanIncluding("0123456789") != digits) {
        *why = chinese ? "块长须是整数。" : "The buffer length must be a whole number.";
        return FALSE;
    }
    // The clock is looked at after the length has passed, so a record with both texts wrong
    // reports the length.
    return CheckClockText(s.clockText, chinese, why) ? TRUE : FALSE;
}

}  // namespace

// The number in Stored() is the field's place in the saved record, which is independent of the
// row's place in the dialog: the buffer length is the third value edited but the ninth stored (8),
// and the busy packet colour (29) comes before the data response one (28) on screen. Rows can move
// freely, but renumbering a field makes saved documents load into the wrong members. The SPI
// mode's range starts at -1, below the four listed items, so that records saved without a mode
// still load.
const DeclaredSettings& CSdSerialSettings::Declared()
{
    using S = CSdSerialSettings;
    // Built on the first call and shared by later ones. In the rows with several controls the
    // control ids, labels and Stored() entries are matched by position: a colour needs its id in
    // kFrameColours or kPacketColours, its label and its field at the same place in the three
    // lists. NoSetting() fills the places where an output row has id 0. The two fields marked
    // Since(2) name the members of fields 12 and 13 a second time, so a version 1 record, which
    // lacks them, still fills both members.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "sdserial", kSdSerialSettingsVersion, 1,
            {
                GroupRow({"总线设置", "Bus Setup"}),
                Edits(BusRow(SameText("CS"), kChipSelect, nullptr),
                      {Stored(0, BusField("chipSelectBus", &S::chipSelectBus))}),
                Edits(BusRow(SameText("CLK"), kClock, nullptr), {Stored(1, BusField("clockBus", &S::clockBus))}),
                Edits(TextRow({"块长", "Buffer Length"}, kBlockLength, nullptr),
                      {Stored(8, TextField("blockLength", &S::blockLength))}),
                Edits(TextRow({"CLK频率", "CLK Frequence"}, kClockText, nullptr),
                      {Stored(9, TextField("clockText", &S::clockText))}),
                // The Chinese items are the ones documents were made with, spelling and all.
                Edits(ChoiceRow({"SPI模式", "SPI Mode"}, kSpiMode, nullptr,
                                {{"CPOL=0 CPHA=0", "CPOL=0 CPHA=0"},
                                 {"CP0L=1 CPHA=0", "CPOL=1 CPHA=0"},
                                 {"COPL=0 CPHA=1", "CPOL=0 CPHA=1"},
                                 {"COPL=1 CPHA=1", "CPOL=1 CPHA=1"}}),
                      {Stored(10, IntField("spiMode", &S::spiMode, kSdSerialNoMode, kSdSerialCpol1Cpha1))}),
                GroupRow({"DataIn总线", "DataIn Bus"}),
                Edits(WithPositionEntries(
                          WithColumnTitles(OutputRow(SameText("DataIn"), {0, kInBus, kInName, kInPosition, 0}, {}),
                                           kLineTitles),
                          {"在DataIn总线上方", "Before %s"}, {"在DataIn总线下方", "After %s"}),
                      {NoSetting(), Stored(2, BusField("dataInBus", &S::dataInBus)),
                       Stored(5, TextField("inName", &S::inName)),
                       Stored(4, IntField("inPosition", &S::inPosition, 0, kMaxRowPosition)), NoSetting()}),
                GroupRow({"DataOut总线", "DataOut Bus"}),
                Edits(WithPositionEntries(
                          WithColumnTitles(OutputRow(SameText("DataOut"), {0, kOutBus, kOutName, kOutPosition, 0}, {}),
                                           kLineTitles),
                          {"在DataOut总线上方", "Before %s"}, {"在DataOut总线下方", "After %s"}),
                      {NoSetting(), Stored(3, BusField("dataOutBus", &S::dataOutBus)),
                       Stored(7, TextField("outName", &S::outName)),
                       Stored(6, IntField("outPosition", &S::outPosition, 0, kMaxRowPosition)), NoSetting()}),
                GroupRow({"帧颜色设置", "Frame Color Setup"}),
                Edits(ColoursRow({std::begin(kFrameColours), std::end(kFrameColours)}, {},
                                 {{"开始", "Start"},
                                  {"传输", "Transmission"},
                                  SameText("CRC"),
                                  SameText("END"),
                                  SameText("CMD"),
                                  {"CMD参数", "CMD Param."},
                                  SameText("ACMD"),
                                  {"数据", "Data"},
                                  {"响应", "Response"},
                                  {"数据响应", "Data Resp."}}),
                      {Stored(14, ColourField("startColour", &S::startColour)),
                       Stored(15, ColourField("transmissionColour", &S::transmissionColour)),
                       Stored(16, ColourField("crcColour", &S::crcColour)),
                       Stored(17, ColourField("endColour", &S::endColour)),
                       Stored(18, ColourField("cmdColour", &S::cmdColour)),
                       Stored(19, ColourField("cmdParamColour", &S::cmdParamColour)),
                       Stored(20, ColourField("acmdColour", &S::acmdColour)),
                       Stored(21, ColourField("dataColour", &S::dataColour)),
                       Stored(22, ColourField("responseColour", &S::responseColour)),
                       Stored(23, ColourField("dataResponseColour", &S::dataResponseColour))}),
                // The packet buttons' English labels leave out "Packet": the group names it.
                GroupRow({"包颜色设置", "Packet Color Setup"}),
                Edits(ColoursRow({std::begin(kPacketColours), std::end(kPacketColours)}, {},
                                 {{"CMD包", "CMD"},
                                  {"ACMD包", "ACMD"},
                                  {"响应包", "Response"},
                                  {"数据", "Data"},
                                  {"Busy包", "Busy"},
                                  {"数据响应包", "Data Resp."},
                                  {"停止包", "End"},
                                  {"数据错误包", "Data Error"}}),
                      {Stored(24, ColourField("cmdPacketColour", &S::cmdPacketColour)),
                       Stored(25, ColourField("acmdPacketColour", &S::acmdPacketColour)),
                       Stored(26, ColourField("responsePacketColour", &S::responsePacketColour)),
                       Stored(27, ColourField("dataPacketColour", &S::dataPacketColour)),
                       Stored(29, ColourField("busyPacketColour", &S::busyPacketColour)),
                       Stored(28, ColourField("dataResponsePacketColour", &S::dataResponsePacketColour)),
                       Stored(30, ColourField("stopPacketColour", &S::stopPacketColour)),
                       Stored(31, ColourField("dataErrorPacketColour", &S::dataErrorPacketColour))}),
                GroupRow({"显示方式和存储", "Display Type and Save"}),
                Edits(DisplayFormatRow({kHex, kDecimal, kChar}, nullptr, {"显示格式", "Display"},
                                       {{"十六进制", "Hex Base"}, {"十进制", "Decimal Base"}, {"字符", "Char"}}),
                      {Stored(11, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                Edits(CsvRow({"保存", "Save"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(12, BoolField("saveCsv", &S::saveCsv)), Stored(13, TextField("csvPath", &S::csvPath))}),
            },
            {
                // Version 2 writes the save flag and the path once more at the end.
                Stored(32, BoolField("saveCsvAgain", &S::saveCsv).Since(2)),
                Stored(33, TextField("csvPathAgain", &S::csvPath).Since(2)),
            },
            SetupForm{
                {"SdSerial设置", "SdSerial Setup"},
                {},
                {
                    {SameText("CS"), "chipSelectBus", 1},
                    {SameText("CLK"), "clockBus", 1},
                    {SameText("DataIn"), "dataInBus", 1},
                    {SameText("DataOut"), "dataOutBus", 1},
                },
                CheckTexts,
            })
            .NewerLoadAsCurrent()
            .ShortRecordsLoad();
    return declared;
}

// ApplySettings() runs in the body because the settings and the decoder belong to the base class
// and are constructed by then.
CSdSerialPlug::CSdSerialPlug() : CKitPlug(kSdSerialDescriptor) { ApplySettings(); }

BOOL CSdSerialPlug::GetRows(PlugRowList* rows)
{
    // A timeline counts as decoded when it holds at least one item that isn't idle filler. One
    // that is empty or holds filler alone does not.
    auto decoded = [](const ResultTimeline& timeline) {
        for (const ResultItem& item : timeline)
            if (item.type != kIdleItemType) return true;
        return false;
    };
    // Either line is enough, so a silent card still gets both rows. The early return leaves the
    // caller's list untouched, with the count it came in with.
    if (!decoded(m_decoder.in) && !decoded(m_decoder.out)) return FALSE;
    return CKitPlug::GetRows(rows);
}

// The colour strings are the names given to ColourField() in Declared(), so renaming a field there
// means renaming it here. The four argument types have consecutive numbers, a fact CsvText()
// relies on as well.
const std::vector<ItemStyle>& CSdSerialDecoder::ItemStyles()
{
    // The styles below keep pointers to these two lists, so they are static like the styles and
    // are built before them.
    static const std::vector<EnumEntry> commands = CommandNames(SdSerialCommands());
    static const std::vector<EnumEntry> appCommands = CommandNames(SdSerialAppCommands());
    // Fields lie inside their packet: drawing starts at the packet so its box goes under them.
    auto field = [](int type, ItemShape shape, const char* label, const char* colour, int bits = 8) {
        // The width defaults to 8 bits, which draws an argument byte of 2 as 0x02. CRC items pass
        // 0 instead, because one item type carries both the 7-bit CRC of a command and the 16-bit
        // CRC of a block. The final true is the mark that makes drawing begin at the enclosing
        // packet.
        return ItemStyle{type, shape, SameText(label), nullptr, bits, colour, nullptr, true};
    };
    // Busy, Stop and ErrorData use this form as well: they stand on the timeline by themselves, so
    // they have no enclosing packet to start from.
    auto packet = [](int type, ItemShape shape, const char* label, const char* colour) {
        return ItemStyle{type, shape, SameText(label), nullptr, 0, colour};
    };
    // CMD and ACMD items have separate types because one index can mean different commands: each
    // type looks its value up in its own name list.
    static const std::vector<ItemStyle> styles{
        field(kSdStartItem, ItemShape::Text, "Start", "startColour"),
        field(kSdToHostItem, ItemShape::Text, "ToHost", "transmissionColour"),
        field(kSdToCardItem, ItemShape::Text, "ToCard", "transmissionColour"),
        field(kSdEndItem, ItemShape::Text, "End", "endColour"),
        field(kSdArgument1Item, ItemShape::NameValue, "ARG[1]", "cmdParamColour"),
        field(kSdArgument1Item + 1, ItemShape::NameValue, "ARG[2]", "cmdParamColour"),
        field(kSdArgument1Item + 2, ItemShape::NameValue, "ARG[3]", "cmdParamColour"),
        field(kSdArgument4Item, ItemShape::NameValue, "ARG[4]", "cmdParamColour"),
        field(kSdCrcItem, ItemShape::NameValue, "CRC", "crcColour", 0),
        field(kSdDataItem, ItemShape::NameValue, "Data", "dataColour"),
        field(kSdDataResponseItem, ItemShape::NameValue, "DataResponse", "dataResponseColour"),
        field(kSdR1Item, ItemShape::NameValue, "R1", "responseColour"),
        field(kSdR2FirstItem, ItemShape::NameValue, "R2[1]", "responseColour"),
        field(kSdR2SecondItem, ItemShape::NameValue, "R2[2]", "responseColour"),
        field(kSdR3FirstItem, ItemShape::NameValue, "R3[1]", "responseColour"),
        field(kSdOcrItem, ItemShape::NameValue, "OCR", "responseColour", 0),
        field(kSdR4FirstItem, ItemShape::NameValue, "R4[1]", "responseColour"),
        field(kSdR4SecondItem, ItemShape::NameValue, "R4[2]", "responseColour"),
        field(kSdR5FirstItem, ItemShape::NameValue, "R5[1]", "responseColour"),
        field(kSdR5SecondItem, ItemShape::NameValue, "R5[2]", "responseColour"),
        field(kSdR7FirstItem, ItemShape::NameValue, "R7[1]", "responseColour"),
        field(kSdR7SecondItem, ItemShape::NameValue, "R7[2]", "responseColour", 16),
        field(kSdEchoBackItem, ItemShape::NameValue, "echo_back", "responseColour"),
        {kSdCommandItem, ItemShape::Names, {}, nullptr, 6, "cmdColour", &commands, true},
        {kSdAppCommandItem, ItemShape::Names, {}, nullptr, 6, "acmdColour", &appCommands, true},
        packet(kSdCommandPacket, ItemShape::Box, "", "cmdPacketColour"),
        packet(kSdAppCommandPacket, ItemShape::Box, "", "acmdPacketColour"),
        packet(kSdDataPacket, ItemShape::Box, "", "dataPacketColour"),
        packet(kSdDataResponsePacket, ItemShape::Box, "", "dataResponsePacketColour"),
        packet(kSdResponsePacket, ItemShape::Box, "", "responsePacketColour"),
        packet(kSdBusyItem, ItemShape::Text, "Busy", "busyPacketColour"),
        packet(kSdStopItem, ItemShape::Text, "Stop", "stopPacketColour"),
        packet(kSdErrorDataItem, ItemShape::Text, "ErrorData", "dataErrorPacketColour"),
    };
    return styles;
}

// The text grows in timeline order, so it relies on the decoder placing a frame's start,
// transmitter, index, arguments and CRC in that order. CMD0 gives its time followed by
// ",ToCard,0x0,0x0;0x0;0x0;0x0,0x4A". With an empty timeline the two heading lines remain.
CString CSdSerialPlug::CsvText() const
{
    // One line a command frame: its time, the transmitter, the index, the argument's four bytes
    // and the CRC7; a block the host wrote gives the time of its token and its CRC16.
    const int format = m_settings.displayFormat;
    // Width 0 leaves out the padding to a byte: a zero is exported as 0x0 where the drawing shows
    // 0x00.
    auto value = [format](int v) { return FormatItemValueAs(v, 0, format); };
    CString text = "Time,Transmitter,CMD,CMD Parameter,CRC\r\nBus Name:" + m_settings.inName + "\r\n";
    // Picks the separator: a comma opens the parameter column and semicolons keep the remaining
    // bytes inside that one column.
    bool firstArgument = true;
    // The card's answers lie on the out timeline and are not exported.
    for (const ResultItem& item : m_decoder.in) {
        switch (item.type) {
        case kSdStartItem: {
            CString time;
            // Item positions are sample numbers, and dividing by the sample rate makes seconds:
            // sample 500 at 1000 samples a second is 0.5. The cast keeps the fraction.
            FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
            text += time;
            break;
        }
        case kSdToHostItem:
        // The wording follows the item's value, the transmitter bit, and not its type: 1 is the
        // host talking to the card.
        case kSdToCardItem: text += item.value == 1 ? ",ToCard" : ",ToHost"; break;
        case kSdCommandItem:
        case kSdAppCommandItem: text += "," + value(item.value); break;
        case kSdCrcItem:
            // The CRC is the last field of a frame or block, so it ends the line, and the flag is
            // set again for the next frame's first argument.
            text += "," + value(item.value) + "\r\n";
            firstArgument = true;
            break;
        default:
            // The range test covers the four argument types at once. Packet boxes, data bytes and
            // other types fall through and add nothing.
            if (item.type >= kSdArgument1Item && item.type <= kSdArgument4Item) {
                text += (firstArgument ? "," : ";") + value(item.value);
                firstArgument = false;
            }
            break;
        }
    }
    return text;
}

VYN_PLUG_ENTRY(CSdSerialPlug)
