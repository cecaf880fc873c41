#include "UsbPlug.h"

#include "framework/TimeText.h"

using namespace usb_ids;

namespace {

const PlugDescriptor kUsbDescriptor{
    "USB",
    "1.32",
    {"USB1.1", "USB1.1"},
    {"基于USB1.1(低速、全速)传输协议，对逻辑分析仪采集回来的数据按照USB1.1协议进行解码",
     "This Plug_in can decode acquired data base on standard USB bus Specifications"},
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr size_t kRowItems = 4;  // fewer items give no row; exactly this many no export
const char* const kDefaultExportPath = "D:\\USB";

const char* const kPidNames[16] = {"Reserved", "OUT", "ACK", "DATA0", "PING", "SOF",   "NYET",  "DATA2",
                                   "SPLIT",    "IN",  "NAK", "DATA1", "PRE",  "SETUP", "STALL", "MDATA"};

const std::vector<EnumEntry>& PidList()
{
    static const std::vector<EnumEntry> list = [] {
        std::vector<EnumEntry> made;
        for (int pid = 0; pid < 16; ++pid)
            made.push_back({pid, kPidNames[pid]});
        return made;
    }();
    return list;
}

}  // namespace

const char* UsbPidName(int pid) { return pid >= 0 && pid < 16 ? kPidNames[pid] : ""; }

const CSettingsFields& CUsbSettings::Fields()
{
    using S = CUsbSettings;
    static const CSettingsFields fields(
        "usb", kUsbSettingsVersion, kUsbSettingsVersion,
        {
            BusField("dataMinusBus", &S::dataMinusBus),
            BusField("dataPlusBus", &S::dataPlusBus),
            IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition),
            TextField("rowName", &S::rowName),
            ChoiceField("speed", &S::speed, {"low", "full"}),
            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
            BoolField("ignoreSof", &S::ignoreSof),
            ColourField("syncColour", &S::syncColour),
            ColourField("pidColour", &S::pidColour),
            ColourField("addrColour", &S::addrColour),
            ColourField("endpColour", &S::endpColour),
            ColourField("fnumColour", &S::fnumColour),
            ColourField("dataColour", &S::dataColour),
            ColourField("crcColour", &S::crcColour),
            ColourField("preColour", &S::preColour),
            ColourField("eopColour", &S::eopColour),
            ColourField("errorColour", &S::errorColour),
            ColourField("resetColour", &S::resetColour),
            ColourField("otherFieldColour", &S::otherFieldColour),
            ColourField("tokenPacketColour", &S::tokenPacketColour),
            ColourField("sofPacketColour", &S::sofPacketColour),
            ColourField("dataPacketColour", &S::dataPacketColour),
            ColourField("handshakePacketColour", &S::handshakePacketColour),
            ColourField("prePacketColour", &S::prePacketColour),
            ColourField("errorPacketColour", &S::errorPacketColour),
            ColourField("resetPacketColour", &S::resetPacketColour),
            ColourField("otherPacketColour", &S::otherPacketColour),
            // The export is set in each run, not kept in documents.
            BoolField("exportOn", &S::exportOn).Unarchived(),
            TextField("exportPath", &S::exportPath).Unarchived(),
        });
    return fields;
}

const SetupForm& CUsbSettings::Form()
{
    static const SetupForm form{
        {"USB1.1设置", "USB1.1Setup"},
        {
            GroupRow({"总线设置", "Bus Property"}),
            BusRow(SameText("DATA-"), kDataMinus, "dataMinusBus"),
            BusRow(SameText("DATA+"), kDataPlus, "dataPlusBus"),
            RadioRow({"速度：", "Speed:"}, {kLowSpeed, kFullSpeed}, "speed", {{"低速", "LOW"}, {"全速", "FULL"}}),
            GroupRow({"虚拟总线设置", "Result Setup"}),
            TextRow({"总线名称", "Result Name"}, kName, "rowName"),
            PositionRow({"显示位置", "Location"}, kPosition, "rowPosition", {"dataPlusBus", "dataMinusBus"},
                        {{"在DATA+总线上面", "Before DATA+ Bus"},
                         {"在DATA+总线下面", "After DATA+ Bus"},
                         {"在DATA-总线上面", "Before DATA- Bus"},
                         {"在DATA-总线下面", "After DATA- Bus"}}),
            CheckRow({"忽略SOF包", "Ingnor SOF "}, kIgnoreSof, "ignoreSof"),
            DisplayFormatRow({kHex, kDecimal, kAscii}, "displayFormat"),
            GroupRow({"场颜色设置", "Color Setup"}),
            ColoursRow({std::begin(kFieldColours), std::end(kFieldColours)},
                       {"syncColour", "addrColour", "endpColour", "pidColour", "dataColour", "crcColour", "preColour",
                        "fnumColour", "eopColour", "errorColour", "resetColour", "otherFieldColour"},
                       {{"同步场", "SYNC"},
                        {"地址场", "ADDR"},
                        {"端点场", "ENDP"},
                        {"PID 场", "PID"},
                        {"数据场", "DATA"},
                        {"CRC场", "CRC"},
                        {"PRE场", "PRE"},
                        {"帧号码", "FNUM"},
                        {"包结束", "EOP"},
                        {"错误场", "ERROR"},
                        {"复  位", "RESET"},
                        {" 其  他", "OTHER"}}),
            GroupRow({"包颜色设置", "Color Setup"}),
            ColoursRow({std::begin(kPacketColours), std::end(kPacketColours)},
                       {"tokenPacketColour", "sofPacketColour", "dataPacketColour", "handshakePacketColour",
                        "prePacketColour", "errorPacketColour", "resetPacketColour", "otherPacketColour"},
                       {{"令牌包", "TOKEN"},
                        {"帧开始", "SOF"},
                        {"数据包", "DATA"},
                        {"握手包", "HAND"},
                        {" PRE包", " PRE"},
                        {"错误包", "ERROR"},
                        {"复位包", "RESET"},
                        {"其他", "OTHER"}}),
            GroupRow({"保存为文件", "Save To File"}),
            BaseNameRow({"保存", "USE"}, {kExport, kExportPath, kBrowse}, {"exportOn", "exportPath"}, "xls"),
        },
        {
            {SameText("DATA-"), "dataMinusBus", 1},
            {SameText("DATA+"), "dataPlusBus", 1},
        },
    };
    return form;
}

CUsbPlug::CUsbPlug() : CKitPlug(kUsbDescriptor) { ApplySettings(); }

void CUsbPlug::OnSettingsConfirmed()
{
    CKitPlug::OnSettingsConfirmed();
    if (m_settings.exportPath.IsEmpty()) m_settings.exportPath = vyn::DefaultDocumentPath(kDefaultExportPath);
}

BOOL CUsbPlug::GetRows(PlugRowList* rows)
{
    const size_t count = m_decoder.items.Size();
    if (count < kRowItems) return FALSE;
    if (count == kRowItems) return AddOutputRows(rows, Outputs());  // a row, but nothing worth a file
    return CKitPlug::GetRows(rows);
}

std::vector<KitOutput> CUsbPlug::Outputs() const
{
    return {{true, m_settings.rowPosition, m_settings.rowName, 0, &m_decoder.items}};
}

const std::vector<ItemStyle>& CUsbDecoder::ItemStyles()
{
    auto field = [](int type, ItemShape shape, const char* name, const char* colour, int bits = 0) {
        return ItemStyle{type, shape, SameText(name), nullptr, bits, colour};
    };
    static const std::vector<ItemStyle> styles{
        field(kUsbSync, ItemShape::Text, "SYNC", "syncColour"),
        {kUsbPid, ItemShape::Names, SameText("PID"), nullptr, 4, "pidColour", &PidList()},
        field(kUsbAddr, ItemShape::NameValue, "ADDR", "addrColour", 7),
        field(kUsbEndp, ItemShape::NameValue, "ENDP", "endpColour", 4),
        field(kUsbFrameNumber, ItemShape::NameValue, "FNUM", "fnumColour", 11),
        field(kUsbData, ItemShape::NameValue, "DATA", "dataColour", 8),
        field(kUsbCrc, ItemShape::NameValue, "CRC", "crcColour", 0),
        field(kUsbEop, ItemShape::Text, "EOP", "eopColour"),
        field(kUsbPreField, ItemShape::Text, "PRE", "preColour"),
        field(kUsbError, ItemShape::NameValue, "ERROR", "errorColour"),
        field(kUsbReset, ItemShape::Text, "RESET", "resetColour"),
        field(kUsbTokenPacket, ItemShape::Box, "", "tokenPacketColour"),
        field(kUsbSofPacket, ItemShape::Box, "", "sofPacketColour"),
        field(kUsbDataPacket, ItemShape::Box, "", "dataPacketColour"),
        field(kUsbHandshakePacket, ItemShape::Box, "", "handshakePacketColour"),
        field(kUsbPrePacket, ItemShape::Box, "", "prePacketColour"),
        field(kUsbErrorPacket, ItemShape::Box, "", "errorPacketColour"),
        field(kUsbResetPacket, ItemShape::Box, "", "resetPacketColour"),
    };
    return styles;
}

CString CUsbPlug::CsvText() const
{
    // One line a packet: its time and kind, the PID, the address and endpoint or frame number,
    // the data bytes after two empty columns, and error codes; no line break at the end.
    static const char* const kPacketNames[] = {"TOKEN", "SOF", "DATA", "HAND", "PRE", "ERROR", "RESET"};
    const int format = m_settings.displayFormat;
    auto value = [format](int v) { return FormatItemValueAs(v, 0, format); };
    CString text = "Time\tPacket Type\tPID\tADDR\tENDP\tDATA\t……";
    bool firstByte = true;
    for (const ResultItem& item : m_decoder.items) {
        if (item.type >= kUsbTokenPacket && item.type <= kUsbResetPacket) {
            CString time;
            FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
            text += "\r\n" + time + "\t" + kPacketNames[item.type - kUsbTokenPacket] + "\t";
            firstByte = true;
            continue;
        }
        switch (item.type) {
        case kUsbPid: text += CString(UsbPidName(item.value)) + "\t"; break;
        case kUsbAddr:
        case kUsbEndp: text += value(item.value) + "\t"; break;
        case kUsbFrameNumber: text += "[FrameNum]" + value(item.value) + "\t"; break;
        case kUsbData:
            text += (firstByte ? "\t\t" : ",") + value(item.value);
            firstByte = false;
            break;
        case kUsbError: text += "\t[ERROR]" + value(item.value) + "\t"; break;
        default: break;
        }
    }
    return text;
}

VYN_PLUG_ENTRY(CUsbPlug)
