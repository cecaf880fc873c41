#include "SdSerialPlug.h"

#include "framework/TimeText.h"

using namespace sdserial_ids;

namespace {

const PlugDescriptor kSdSerialDescriptor{
    "SD",
    "4.5",
    {"SD卡SPI模式协议分析", "SPI Mode protocol analysis for SD card"},
    {"基于SD卡SPI模式协议分析。\n支持SD存储卡、SDIO分析。支持SD3.0协议。",
     "Protocol analysis based on the SPI mode of SD card.\r\nIt support SD memory,SDIO analysis and SD3.0 protocol"},
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus
constexpr int kCommandIndices = 64;
// The titles over each data line's bus, name and position lists.
const std::vector<LanguageText> kLineTitles{
    {"数据总线", "Data bus"}, {"显示名称", "Display Name"}, {"显示位置", "Display Position"}};

// The command names of a table for every index; an index the table lacks has no name.
std::vector<EnumEntry> CommandNames(const SdSerialTable& table)
{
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
    const auto& s = *static_cast<const CSdSerialSettings*>(record);
    const bool chinese = language == kPlugLanguageChinese;
    CString digits = s.blockLength;
    digits.Trim();
    if (digits.IsEmpty() || digits.SpanIncluding("0123456789") != digits) {
        *why = chinese ? "块长须是整数。" : "The buffer length must be a whole number.";
        return FALSE;
    }
    return CheckClockText(s.clockText, chinese, why) ? TRUE : FALSE;
}

}  // namespace

const CSettingsFields& CSdSerialSettings::Fields()
{
    using S = CSdSerialSettings;
    static const CSettingsFields fields =
        CSettingsFields("sdserial", kSdSerialSettingsVersion, 1,
                        {
                            BusField("chipSelectBus", &S::chipSelectBus),
                            BusField("clockBus", &S::clockBus),
                            BusField("dataInBus", &S::dataInBus),
                            BusField("dataOutBus", &S::dataOutBus),
                            IntField("inPosition", &S::inPosition, 0, kMaxRowPosition),
                            TextField("inName", &S::inName),
                            IntField("outPosition", &S::outPosition, 0, kMaxRowPosition),
                            TextField("outName", &S::outName),
                            TextField("blockLength", &S::blockLength),
                            TextField("clockText", &S::clockText),
                            IntField("spiMode", &S::spiMode, kSdSerialNoMode, kSdSerialCpol1Cpha1),
                            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
                            BoolField("saveCsv", &S::saveCsv),
                            TextField("csvPath", &S::csvPath),
                            ColourField("startColour", &S::startColour),
                            ColourField("transmissionColour", &S::transmissionColour),
                            ColourField("crcColour", &S::crcColour),
                            ColourField("endColour", &S::endColour),
                            ColourField("cmdColour", &S::cmdColour),
                            ColourField("cmdParamColour", &S::cmdParamColour),
                            ColourField("acmdColour", &S::acmdColour),
                            ColourField("dataColour", &S::dataColour),
                            ColourField("responseColour", &S::responseColour),
                            ColourField("dataResponseColour", &S::dataResponseColour),
                            ColourField("cmdPacketColour", &S::cmdPacketColour),
                            ColourField("acmdPacketColour", &S::acmdPacketColour),
                            ColourField("responsePacketColour", &S::responsePacketColour),
                            ColourField("dataPacketColour", &S::dataPacketColour),
                            ColourField("dataResponsePacketColour", &S::dataResponsePacketColour),
                            ColourField("busyPacketColour", &S::busyPacketColour),
                            ColourField("stopPacketColour", &S::stopPacketColour),
                            ColourField("dataErrorPacketColour", &S::dataErrorPacketColour),
                            // Version 2 writes the save flag and the path once more at the end.
                            BoolField("saveCsvAgain", &S::saveCsv).Since(2),
                            TextField("csvPathAgain", &S::csvPath).Since(2),
                        })
            .NewerLoadAsCurrent()
            .ShortRecordsLoad();
    return fields;
}

const SetupForm& CSdSerialSettings::Form()
{
    static const SetupForm form{
        {"SdSerial设置", "SdSerial Setup"},
        {
            GroupRow({"总线设置", "Bus Setup"}),
            BusRow(SameText("CS"), kChipSelect, "chipSelectBus"),
            BusRow(SameText("CLK"), kClock, "clockBus"),
            TextRow({"块长", "Buffer Length"}, kBlockLength, "blockLength"),
            TextRow({"CLK频率", "CLK Frequence"}, kClockText, "clockText"),
            // The Chinese items are the ones documents were made with, spelling and all.
            ChoiceRow({"SPI模式", "SPI Mode"}, kSpiMode, "spiMode",
                      {{"CPOL=0 CPHA=0", "CPOL=0 CPHA=0"},
                       {"CP0L=1 CPHA=0", "CPOL=1 CPHA=0"},
                       {"COPL=0 CPHA=1", "CPOL=0 CPHA=1"},
                       {"COPL=1 CPHA=1", "CPOL=1 CPHA=1"}}),
            GroupRow({"DataIn总线", "DataIn Bus"}),
            WithPositionEntries(WithColumnTitles(OutputRow(SameText("DataIn"), {0, kInBus, kInName, kInPosition, 0},
                                                           {nullptr, "dataInBus", "inName", "inPosition", nullptr}),
                                                 kLineTitles),
                                {"在DataIn总线上方", "Before %s"}, {"在DataIn总线下方", "After %s"}),
            GroupRow({"DataOut总线", "DataOut Bus"}),
            WithPositionEntries(WithColumnTitles(OutputRow(SameText("DataOut"), {0, kOutBus, kOutName, kOutPosition, 0},
                                                           {nullptr, "dataOutBus", "outName", "outPosition", nullptr}),
                                                 kLineTitles),
                                {"在DataOut总线上方", "Before %s"}, {"在DataOut总线下方", "After %s"}),
            GroupRow({"帧颜色设置", "Frame Color Setup"}),
            ColoursRow({std::begin(kFrameColours), std::end(kFrameColours)},
                       {"startColour", "transmissionColour", "crcColour", "endColour", "cmdColour", "cmdParamColour",
                        "acmdColour", "dataColour", "responseColour", "dataResponseColour"},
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
            // The packet buttons' English labels leave out "Packet": the group names it.
            GroupRow({"包颜色设置", "Packet Color Setup"}),
            ColoursRow({std::begin(kPacketColours), std::end(kPacketColours)},
                       {"cmdPacketColour", "acmdPacketColour", "responsePacketColour", "dataPacketColour",
                        "busyPacketColour", "dataResponsePacketColour", "stopPacketColour", "dataErrorPacketColour"},
                       {{"CMD包", "CMD"},
                        {"ACMD包", "ACMD"},
                        {"响应包", "Response"},
                        {"数据", "Data"},
                        {"Busy包", "Busy"},
                        {"数据响应包", "Data Resp."},
                        {"停止包", "End"},
                        {"数据错误包", "Data Error"}}),
            GroupRow({"显示方式和存储", "Display Type and Save"}),
            DisplayFormatRow({kHex, kDecimal, kChar}, "displayFormat", {"显示格式", "Display"},
                             {{"十六进制", "Hex Base"}, {"十进制", "Decimal Base"}, {"字符", "Char"}}),
            CsvRow({"保存", "Save"}, {kSaveCsv, kCsvPath, kBrowse}, {"saveCsv", "csvPath"}),
        },
        {
            {SameText("CS"), "chipSelectBus", 1},
            {SameText("CLK"), "clockBus", 1},
            {SameText("DataIn"), "dataInBus", 1},
            {SameText("DataOut"), "dataOutBus", 1},
        },
        CheckTexts,
    };
    return form;
}

CSdSerialPlug::CSdSerialPlug() : CKitPlug(kSdSerialDescriptor) { ApplySettings(); }

BOOL CSdSerialPlug::GetRows(PlugRowList* rows)
{
    auto decoded = [](const ResultTimeline& timeline) {
        for (const ResultItem& item : timeline)
            if (item.type != kIdleItemType) return true;
        return false;
    };
    if (!decoded(m_decoder.in) && !decoded(m_decoder.out)) return FALSE;
    return CKitPlug::GetRows(rows);
}

const std::vector<ItemStyle>& CSdSerialDecoder::ItemStyles()
{
    static const std::vector<EnumEntry> commands = CommandNames(SdSerialCommands());
    static const std::vector<EnumEntry> appCommands = CommandNames(SdSerialAppCommands());
    // Fields lie inside their packet: drawing starts at the packet so its box goes under them.
    auto field = [](int type, ItemShape shape, const char* label, const char* colour, int bits = 8) {
        return ItemStyle{type, shape, SameText(label), nullptr, bits, colour, nullptr, true};
    };
    auto packet = [](int type, ItemShape shape, const char* label, const char* colour) {
        return ItemStyle{type, shape, SameText(label), nullptr, 0, colour};
    };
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

CString CSdSerialPlug::CsvText() const
{
    // One line a command frame: its time, the transmitter, the index, the argument's four bytes
    // and the CRC7; a block the host wrote gives the time of its token and its CRC16.
    const int format = m_settings.displayFormat;
    auto value = [format](int v) { return FormatItemValueAs(v, 0, format); };
    CString text = "Time,Transmitter,CMD,CMD Parameter,CRC\r\nBus Name:" + m_settings.inName + "\r\n";
    bool firstArgument = true;
    for (const ResultItem& item : m_decoder.in) {
        switch (item.type) {
        case kSdStartItem: {
            CString time;
            FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
            text += time;
            break;
        }
        case kSdToHostItem:
        case kSdToCardItem: text += item.value == 1 ? ",ToCard" : ",ToHost"; break;
        case kSdCommandItem:
        case kSdAppCommandItem: text += "," + value(item.value); break;
        case kSdCrcItem:
            text += "," + value(item.value) + "\r\n";
            firstArgument = true;
            break;
        default:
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
