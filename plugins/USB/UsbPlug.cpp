/*
 * Ties the USB 1.1 decoder to the plug-in kit through tables for the settings, their dialog and
 * the look of the decoded items, and writes the packet list for export. The tables refer to one
 * another by text: a style names its colour by the field name under which the settings declare it,
 * so both must change together. After decoding, the number of items in the decoder's timeline
 * decides whether there is a row and whether the kit's full row handling runs. The export walks
 * the same timeline once and relies on a packet's own item coming before the items of its fields.
 */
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
    DrawGuard{},
    PlugTiming::kMeasuresTime,
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr size_t kRowItems = 4;  // fewer items give no row; exactly this many no export
const char* const kDefaultExportPath = "D:\\USB";

// Indexed by the 4-bit PID value, so the order is fixed: 9 is IN and 13 is SETUP. Both the drawn
// names and the exported ones come from here.
const char* const kPidNames[16] = {"Reserved", "OUT", "ACK", "DATA0", "PING", "SOF",   "NYET",  "DATA2",
                                   "SPLIT",    "IN",  "NAK", "DATA1", "PRE",  "SETUP", "STALL", "MDATA"};

const std::vector<EnumEntry>& PidList()
{
    // Built on the first call and kept for good, because the PID style in ItemStyles holds a
    // pointer to this list.
    static const std::vector<EnumEntry> list = [] {
        std::vector<EnumEntry> made;
        for (int pid = 0; pid < 16; ++pid)
            made.push_back({pid, kPidNames[pid]});
        return made;
    }();
    return list;
}

}  // namespace

// A value outside 0..15 gives an empty string rather than reading past the table.
const char* UsbPidName(int pid) { return pid >= 0 && pid < 16 ? kPidNames[pid] : ""; }

// Builds the one table behind the dialog rows, the stored fields and the setup form. The numbers
// in Stored run from 0 to 28 without gaps and follow the member order of CUsbSettings, not the
// order of the rows: speed is 4 and rowPosition 2, though speed comes first in the dialog. A row
// can therefore move while its number stays.
const DeclaredSettings& CUsbSettings::Declared()
{
    using S = CUsbSettings;
    // Several lists here are matched by place. The choices of speed follow UsbSpeed, "low" being 0
    // and "full" 1. In a colour row the control ids, the labels and the fields share one order, so
    // the fourth field colour is the PID's in all three although its stored number is 8. A colour
    // inserted in one list alone would shift the others against it.
    static const DeclaredSettings declared(
        "usb", kUsbSettingsVersion, kUsbSettingsVersion,
        {
            GroupRow({"总线设置", "Bus Property"}),
            Edits(BusRow(SameText("DATA-"), kDataMinus, nullptr),
                  {Stored(0, BusField("dataMinusBus", &S::dataMinusBus))}),
            Edits(BusRow(SameText("DATA+"), kDataPlus, nullptr), {Stored(1, BusField("dataPlusBus", &S::dataPlusBus))}),
            Edits(RadioRow({"速度：", "Speed:"}, {kLowSpeed, kFullSpeed}, nullptr, {{"低速", "LOW"}, {"全速", "FULL"}}),
                  {Stored(4, ChoiceField("speed", &S::speed, {"low", "full"}))}),
            GroupRow({"虚拟总线设置", "Result Setup"}),
            Edits(TextRow({"总线名称", "Result Name"}, kName, nullptr), {Stored(3, TextField("rowName", &S::rowName))}),
            Edits(PositionRow({"显示位置", "Location"}, kPosition, nullptr, {"dataPlusBus", "dataMinusBus"},
                              {{"在DATA+总线上面", "Before DATA+ Bus"},
                               {"在DATA+总线下面", "After DATA+ Bus"},
                               {"在DATA-总线上面", "Before DATA- Bus"},
                               {"在DATA-总线下面", "After DATA- Bus"}}),
                  {Stored(2, IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition))}),
            Edits(CheckRow({"忽略SOF包", "Ingnor SOF "}, kIgnoreSof, nullptr),
                  {Stored(6, BoolField("ignoreSof", &S::ignoreSof))}),
            Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                  {Stored(5, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
            GroupRow({"场颜色设置", "Color Setup"}),
            Edits(ColoursRow({std::begin(kFieldColours), std::end(kFieldColours)}, {},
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
                  {Stored(7, ColourField("syncColour", &S::syncColour)),
                   Stored(9, ColourField("addrColour", &S::addrColour)),
                   Stored(10, ColourField("endpColour", &S::endpColour)),
                   Stored(8, ColourField("pidColour", &S::pidColour)),
                   Stored(12, ColourField("dataColour", &S::dataColour)),
                   Stored(13, ColourField("crcColour", &S::crcColour)),
                   Stored(14, ColourField("preColour", &S::preColour)),
                   Stored(11, ColourField("fnumColour", &S::fnumColour)),
                   Stored(15, ColourField("eopColour", &S::eopColour)),
                   Stored(16, ColourField("errorColour", &S::errorColour)),
                   Stored(17, ColourField("resetColour", &S::resetColour)),
                   Stored(18, ColourField("otherFieldColour", &S::otherFieldColour))}),
            GroupRow({"包颜色设置", "Color Setup"}),
            Edits(ColoursRow({std::begin(kPacketColours), std::end(kPacketColours)}, {},
                             {{"令牌包", "TOKEN"},
                              {"帧开始", "SOF"},
                              {"数据包", "DATA"},
                              {"握手包", "HAND"},
                              {" PRE包", " PRE"},
                              {"错误包", "ERROR"},
                              {"复位包", "RESET"},
                              {"其他", "OTHER"}}),
                  {Stored(19, ColourField("tokenPacketColour", &S::tokenPacketColour)),
                   Stored(20, ColourField("sofPacketColour", &S::sofPacketColour)),
                   Stored(21, ColourField("dataPacketColour", &S::dataPacketColour)),
                   Stored(22, ColourField("handshakePacketColour", &S::handshakePacketColour)),
                   Stored(23, ColourField("prePacketColour", &S::prePacketColour)),
                   Stored(24, ColourField("errorPacketColour", &S::errorPacketColour)),
                   Stored(25, ColourField("resetPacketColour", &S::resetPacketColour)),
                   Stored(26, ColourField("otherPacketColour", &S::otherPacketColour))}),
            GroupRow({"保存为文件", "Save To File"}),
            // The export is set in each run, not kept in documents.
            Edits(BaseNameRow({"保存", "USE"}, {kExport, kExportPath, kBrowse}, {}, "xls"),
                  {Stored(27, BoolField("exportOn", &S::exportOn).Unarchived()),
                   Stored(28, TextField("exportPath", &S::exportPath).Unarchived())}),
        },
        {},
        SetupForm{
            {"USB1.1设置", "USB1.1Setup"},
            {},
            {
                {SameText("DATA-"), "dataMinusBus", 1},
                {SameText("DATA+"), "dataPlusBus", 1},
            },
        });
    return declared;
}

// The record already holds its in-class defaults; applying them here means the plug-in does not
// depend on a confirmed dialog first.
CUsbPlug::CUsbPlug() : CKitPlug(kUsbDescriptor) { ApplySettings(); }

void CUsbPlug::OnSettingsConfirmed()
{
    CKitPlug::OnSettingsConfirmed();
    // An emptied path goes back to the default the record starts with. ExportPath only appends
    // ".xls", so an empty path would otherwise become a file name of nothing but the extension.
    if (m_settings.exportPath.IsEmpty()) m_settings.exportPath = vyn::DefaultDocumentPath(kDefaultExportPath);
}

// Fewer than four items give no row, and only five or more reach the kit's own GetRows. Idle gaps
// count as items too: a single ACK after a gap is idle, packet, SYNC, PID and EOP, five in all,
// and so passes both limits.
BOOL CUsbPlug::GetRows(PlugRowList* rows)
{
    const size_t count = m_decoder.items.Size();
    if (count < kRowItems) return FALSE;
    if (count == kRowItems) return AddOutputRows(rows, Outputs());  // a row, but nothing worth a file
    return CKitPlug::GetRows(rows);
}

std::vector<KitOutput> CUsbPlug::Outputs() const
{
    // The timeline is passed by address and stays the decoder's, so it must not be replaced or
    // freed while the kit uses this output.
    return {{true, m_settings.rowPosition, m_settings.rowName, 0, &m_decoder.items}};
}

const std::vector<ItemStyle>& CUsbDecoder::ItemStyles()
{
    // Shortens the styles that need no list of value names. The PID style does need one, so it is
    // written out in full below.
    auto field = [](int type, ItemShape shape, const char* name, const char* colour, int bits = 0) {
        return ItemStyle{type, shape, SameText(name), nullptr, bits, colour};
    };
    // Has one entry for each UsbItem value from 1 to 18; a new item type needs its own. The
    // numbers are field widths in bits. CRC has 0 because the same type carries both the 5-bit and
    // the 16-bit CRC.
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
        // The packet types are consecutive in UsbItem and index kPacketNames in that order: a
        // reset is 18 - 12 = 6, the last name. A type added among them needs a name at the same
        // place.
        if (item.type >= kUsbTokenPacket && item.type <= kUsbResetPacket) {
            CString time;
            // The start is a sample number; converting it before the division keeps fractions of a
            // second.
            FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
            // The line break goes before a packet's line, not after it, which is why the text ends
            // without one.
            text += "\r\n" + time + "\t" + kPacketNames[item.type - kUsbTokenPacket] + "\t";
            firstByte = true;
            continue;
        }
        // Field values are appended as they come, and their tabs alone place them in columns.
        // SYNC, CRC, EOP, PRE, reset fields and idle gaps fall to the default and leave nothing.
        switch (item.type) {
        case kUsbPid: text += CString(UsbPidName(item.value)) + "\t"; break;
        case kUsbAddr:
        case kUsbEndp: text += value(item.value) + "\t"; break;
        case kUsbFrameNumber: text += "[FrameNum]" + value(item.value) + "\t"; break;
        // Two tabs before the first byte skip ADDR and ENDP, which a data packet lacks; later
        // bytes join the same column. In hex, 0x12 and 0x34 after DATA0 share the DATA column,
        // parted by a comma.
        case kUsbData:
            text += (firstByte ? "\t\t" : ",") + value(item.value);
            firstByte = false;
            break;
        // The extra tab moves the code one column on from wherever the line stands: after a PID it
        // lands under ENDP, and with no PID read under ADDR.
        case kUsbError: text += "\t[ERROR]" + value(item.value) + "\t"; break;
        default: break;
        }
    }
    return text;
}

VYN_PLUG_ENTRY(CUsbPlug)
